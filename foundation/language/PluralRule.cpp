#include "foundation/language/PluralRule.h"

#include <cctype>
#include <string>
#include <utility>

struct PluralRule::Node {
    enum class Kind { Number, N, Not, Binary, Choice } kind = Kind::Number;
    std::uint64_t value = 0;
    std::string op; // for Binary
    std::shared_ptr<const Node> a, b, c;
};

namespace {

using NodePtr = std::shared_ptr<const PluralRule::Node>;
using Node = PluralRule::Node;

// Recursive descent over the C operators a plural expression may use, by precedence:
// ?:  ||  &&  == !=  < <= > >=  + -  * / %  !  ( ) n number
class ExpressionParser {
public:
    explicit ExpressionParser(std::string_view text) : text_(text) {}

    NodePtr Run()
    {
        NodePtr root = Choice();
        Skip();
        return pos_ == text_.size() ? root : nullptr;
    }

private:
    void Skip()
    {
        while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_])))
            ++pos_;
    }
    bool Take(std::string_view token)
    {
        Skip();
        if (text_.substr(pos_, token.size()) != token)
            return false;
        // "<" must not take the first half of "<=", nor "!" of "!=".
        if (token.size() == 1 && (token == "<" || token == ">" || token == "!" || token == "=") &&
            text_.substr(pos_ + 1, 1) == "=")
            return false;
        pos_ += token.size();
        return true;
    }
    static NodePtr Binary(std::string op, NodePtr a, NodePtr b)
    {
        if (!a || !b)
            return nullptr;
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Binary;
        node->op = std::move(op);
        node->a = std::move(a);
        node->b = std::move(b);
        return node;
    }
    NodePtr Choice()
    {
        NodePtr condition = Level(0);
        if (!condition || !Take("?"))
            return condition;
        NodePtr yes = Choice();
        if (!yes || !Take(":"))
            return nullptr;
        NodePtr no = Choice();
        if (!no)
            return nullptr;
        auto node = std::make_shared<Node>();
        node->kind = Node::Kind::Choice;
        node->a = std::move(condition);
        node->b = std::move(yes);
        node->c = std::move(no);
        return node;
    }
    // Binary levels from the loosest: each a list of its operators.
    NodePtr Level(std::size_t level)
    {
        static constexpr std::string_view kLevels[][4] = {
            {"||"}, {"&&"}, {"==", "!="}, {"<=", ">=", "<", ">"}, {"+", "-"}, {"*", "/", "%"}};
        if (level == std::size(kLevels))
            return Unary();
        NodePtr left = Level(level + 1);
        for (bool more = true; left && more;) {
            more = false;
            for (const std::string_view op : kLevels[level]) {
                if (!op.empty() && Take(op)) {
                    left = Binary(std::string(op), left, Level(level + 1));
                    more = true;
                    break;
                }
            }
        }
        return left;
    }
    NodePtr Unary()
    {
        if (Take("!")) {
            NodePtr operand = Unary();
            if (!operand)
                return nullptr;
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::Not;
            node->a = std::move(operand);
            return node;
        }
        if (Take("(")) {
            NodePtr inner = Choice();
            return inner && Take(")") ? inner : nullptr;
        }
        Skip();
        auto node = std::make_shared<Node>();
        if (pos_ < text_.size() && text_[pos_] == 'n') {
            ++pos_;
            node->kind = Node::Kind::N;
            return node;
        }
        if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_])))
            return nullptr;
        while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])) && node->value < 1'000'000'000)
            node->value = node->value * 10 + static_cast<std::uint64_t>(text_[pos_++] - '0');
        return node;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::uint64_t Evaluate(const Node& node, std::uint64_t n)
{
    switch (node.kind) {
    case Node::Kind::Number:
        return node.value;
    case Node::Kind::N:
        return n;
    case Node::Kind::Not:
        return Evaluate(*node.a, n) == 0 ? 1 : 0;
    case Node::Kind::Choice:
        return Evaluate(*node.a, n) != 0 ? Evaluate(*node.b, n) : Evaluate(*node.c, n);
    case Node::Kind::Binary:
        break;
    }
    const std::uint64_t a = Evaluate(*node.a, n);
    const std::string& op = node.op;
    if (op == "||")
        return (a != 0 || Evaluate(*node.b, n) != 0) ? 1 : 0;
    if (op == "&&")
        return (a != 0 && Evaluate(*node.b, n) != 0) ? 1 : 0;
    const std::uint64_t b = Evaluate(*node.b, n);
    if (op == "==") return a == b ? 1 : 0;
    if (op == "!=") return a != b ? 1 : 0;
    if (op == "<") return a < b ? 1 : 0;
    if (op == "<=") return a <= b ? 1 : 0;
    if (op == ">") return a > b ? 1 : 0;
    if (op == ">=") return a >= b ? 1 : 0;
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    // A division by zero in a broken rule picks form 0 rather than stopping the program.
    if (op == "/") return b == 0 ? 0 : a / b;
    return b == 0 ? 0 : a % b;
}

std::string_view ValueOf(std::string_view text, std::string_view key)
{
    const auto at = text.find(key);
    if (at == std::string_view::npos)
        return {};
    text.remove_prefix(at + key.size());
    return text.substr(0, text.find(';'));
}

} // namespace

std::optional<PluralRule> PluralRule::Parse(std::string_view expression, int forms)
{
    if (forms < 1 || forms > 16)
        return std::nullopt;
    NodePtr root = ExpressionParser(expression).Run();
    if (!root)
        return std::nullopt;
    PluralRule rule;
    rule.root_ = std::move(root);
    rule.forms_ = forms;
    return rule;
}

std::optional<PluralRule> PluralRule::FromHeader(std::string_view header)
{
    const auto line = header.find("Plural-Forms:");
    if (line == std::string_view::npos)
        return std::nullopt;
    header.remove_prefix(line);
    header = header.substr(0, header.find('\n'));
    const std::string_view count = ValueOf(header, "nplurals=");
    int forms = 0;
    for (const char c : count) {
        if (!std::isdigit(static_cast<unsigned char>(c)) || forms > 16)
            return std::nullopt;
        forms = forms * 10 + (c - '0');
    }
    return Parse(ValueOf(header, "plural="), forms);
}

int PluralRule::FormFor(std::uint64_t n) const
{
    const std::uint64_t form = root_ ? Evaluate(*root_, n) : EnglishPluralForm(n);
    return form < static_cast<std::uint64_t>(forms_) ? static_cast<int>(form) : forms_ - 1;
}
