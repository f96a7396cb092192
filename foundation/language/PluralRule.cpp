/*
 * Turns a catalogue's plural expression into a tree and evaluates it for a count. Tokens splits
 * the text into numbers, n and C operators; ExpressionParser builds an immutable tree by recursive
 * descent and refuses input that is too long, too deeply nested or not fully consumed; Evaluate
 * walks the tree with unsigned 64-bit arithmetic; FormFor clamps the result into the rule's form
 * count. FromHeader finds the nplurals and plural values on the Plural-Forms line and hands them
 * to Parse.
 */
#include "foundation/language/PluralRule.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

// The operators a plural expression may use, each read once into this.
enum class Op : std::uint8_t { Or, And, Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, Add, Subtract,
                               Multiply, Divide, Remainder, Not, Open, Close, Question, Colon };

struct Token {
    enum class Kind : std::uint8_t { Number, N, Operator, End } kind = Kind::End;
    Op op = Op::Or;
    std::uint64_t value = 0;
};

// Real rules are a line of a catalogue header (the longest in use is under 200 characters); an
// expression past these bounds is refused, so no header can make the reader or the evaluation go
// deep enough to exhaust a stack.
constexpr std::size_t kMaxExpressionLength = 1024;
constexpr int kMaxDepth = 64;

// The tokens of TEXT, ending with an End token; nothing when TEXT holds a character no rule uses
// (a lone "=" included).
std::optional<std::vector<Token>> Tokens(std::string_view text)
{
    struct Spelling {
        std::string_view text;
        Op op;
    };
    // Two-character operators before their one-character beginnings.
    static constexpr Spelling kOperators[] = {
        {"||", Op::Or},       {"&&", Op::And},          {"==", Op::Equal},     {"!=", Op::NotEqual},
        {"<=", Op::LessEqual}, {">=", Op::GreaterEqual}, {"<", Op::Less},       {">", Op::Greater},
        {"+", Op::Add},       {"-", Op::Subtract},      {"*", Op::Multiply},   {"/", Op::Divide},
        {"%", Op::Remainder}, {"!", Op::Not},           {"(", Op::Open},       {")", Op::Close},
        {"?", Op::Question},  {":", Op::Colon}};
    std::vector<Token> tokens;
    for (std::size_t pos = 0; pos < text.size();) {
        const auto c = static_cast<unsigned char>(text[pos]);
        if (std::isspace(c)) {
            ++pos;
            continue;
        }
        // Only a lowercase "n" is the variable; any other letter matches no operator and refuses
        // the whole text.
        if (c == 'n') {
            tokens.push_back({Token::Kind::N});
            ++pos;
            continue;
        }
        if (std::isdigit(c)) {
            Token number{Token::Kind::Number};
            for (; pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])); ++pos) {
                // Digits stop accumulating once the value reaches 1,000,000,000, so a long literal
                // cannot overflow: "12345678901" is read as 1234567890.
                if (number.value < 1'000'000'000)
                    number.value = number.value * 10 + static_cast<std::uint64_t>(text[pos] - '0');
            }
            tokens.push_back(number);
            continue;
        }
        const Spelling* found = nullptr;
        for (const Spelling& spelling : kOperators) {
            // The first match wins, which is why the table lists "<=" before "<": "n<=1" reads as
            // one LessEqual, not Less followed by a refused "=".
            if (text.substr(pos, spelling.text.size()) == spelling.text) {
                found = &spelling;
                break;
            }
        }
        if (found == nullptr)
            return std::nullopt;
        tokens.push_back({Token::Kind::Operator, found->op});
        pos += found->text.size();
    }
    // The End token lets the parser read tokens_[pos_] without a bounds check, because nothing
    // advances past it.
    tokens.push_back({Token::Kind::End});
    return tokens;
}

} // namespace

struct PluralRule::Node {
    enum class Kind : std::uint8_t { Number, N, Not, Binary, Choice } kind = Kind::Number;
    Op op = Op::Or; // for Binary
    std::uint64_t value = 0;
    std::shared_ptr<const Node> a, b, c;
    int depth = 1; // of the tree below and including this node
};

namespace {

using NodePtr = std::shared_ptr<const PluralRule::Node>;
using Node = PluralRule::Node;

// Recursive descent over the C operators of a plural expression, by precedence:
// ?:  ||  &&  == !=  < <= > >=  + -  * / %  !  ( ) n number
// Every node records how deep its tree is; a tree deeper than kMaxDepth is refused, so the
// evaluation (and the release of the tree) stays as shallow as the reading.
class ExpressionParser {
public:
    explicit ExpressionParser(const std::vector<Token>& tokens) : tokens_(tokens) {}

    NodePtr Run()
    {
        NodePtr root = Choice(0);
        // A read that stops before End is refused, so "n n" or "n)" fail instead of yielding their
        // first part.
        return root && tokens_[pos_].kind == Token::Kind::End ? root : nullptr;
    }

private:
    bool Take(Op op)
    {
        const Token& token = tokens_[pos_];
        if (token.kind != Token::Kind::Operator || token.op != op)
            return false;
        ++pos_;
        return true;
    }
    static Node Shape(Node::Kind kind, Op op = Op::Or, std::uint64_t value = 0, NodePtr a = nullptr,
                      NodePtr b = nullptr, NodePtr c = nullptr)
    {
        Node node;
        node.kind = kind;
        node.op = op;
        node.value = value;
        node.a = std::move(a);
        node.b = std::move(b);
        node.c = std::move(c);
        return node;
    }
    // NODE, whose children must all have been read (COUNT of them), unless the tree gets too deep.
    static NodePtr Make(Node node, int count)
    {
        int below = 0;
        // Only the first COUNT children are checked; a null child means its read failed, and that
        // fails this node too.
        for (const NodePtr* child : {&node.a, &node.b, &node.c}) {
            if (count-- <= 0)
                break;
            if (!*child)
                return nullptr;
            below = std::max(below, (*child)->depth);
        }
        node.depth = below + 1;
        // Depth grows by one per node even along a flat chain: "n+n+...+n" with 64 additions
        // builds a left spine 65 deep and is refused.
        if (node.depth > kMaxDepth)
            return nullptr;
        return std::make_shared<const Node>(std::move(node));
    }
    NodePtr Choice(int nesting)
    {
        // NESTING bounds the reader's own recursion, separately from the tree depth that Make
        // checks; it rises with each "(", "!" and branch of "?:".
        if (nesting > kMaxDepth)
            return nullptr;
        NodePtr condition = Level(0, nesting);
        if (!condition || !Take(Op::Question))
            return condition;
        // The branches are read with Choice, so "?:" is right-associative: "a ? b : c ? d : e"
        // nests inside the second branch.
        NodePtr yes = Choice(nesting + 1);
        if (!yes || !Take(Op::Colon))
            return nullptr;
        NodePtr no = Choice(nesting + 1);
        return Make(Shape(Node::Kind::Choice, Op::Or, 0, condition, yes, no), 3);
    }
    // Binary levels from the loosest: each a list of its operators.
    NodePtr Level(std::size_t level, int nesting)
    {
        static const std::vector<Op> kLevels[] = {{Op::Or},
                                                  {Op::And},
                                                  {Op::Equal, Op::NotEqual},
                                                  {Op::LessEqual, Op::GreaterEqual, Op::Less, Op::Greater},
                                                  {Op::Add, Op::Subtract},
                                                  {Op::Multiply, Op::Divide, Op::Remainder}};
        // Past the tightest binary level come the unary forms; each level reads its operands from
        // the next tighter one, which sets the precedence.
        if (level == std::size(kLevels))
            return Unary(nesting);
        NodePtr left = Level(level + 1, nesting);
        // Operators of one level fold to the left: "n - 1 - 1" is (n - 1) - 1. A failed right
        // operand makes LEFT null and ends the loop.
        for (bool more = true; left && more;) {
            more = false;
            for (const Op op : kLevels[level]) {
                if (Take(op)) {
                    NodePtr right = Level(level + 1, nesting);
                    left = Make(Shape(Node::Kind::Binary, op, 0, left, right), 2);
                    more = true;
                    break;
                }
            }
        }
        return left;
    }
    NodePtr Unary(int nesting)
    {
        if (nesting > kMaxDepth)
            return nullptr;
        if (Take(Op::Not)) {
            NodePtr operand = Unary(nesting + 1);
            return Make(Shape(Node::Kind::Not, Op::Or, 0, operand), 1);
        }
        if (Take(Op::Open)) {
            NodePtr inner = Choice(nesting + 1);
            return inner && Take(Op::Close) ? inner : nullptr;
        }
        const Token& token = tokens_[pos_];
        if (token.kind == Token::Kind::N) {
            ++pos_;
            return Make(Shape(Node::Kind::N), 0);
        }
        if (token.kind == Token::Kind::Number) {
            ++pos_;
            return Make(Shape(Node::Kind::Number, Op::Or, token.value), 0);
        }
        return nullptr;
    }

    const std::vector<Token>& tokens_;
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
    // Or and And evaluate their right side only when needed, as in C, and answer 1 or 0.
    if (node.op == Op::Or)
        return (a != 0 || Evaluate(*node.b, n) != 0) ? 1 : 0;
    if (node.op == Op::And)
        return (a != 0 && Evaluate(*node.b, n) != 0) ? 1 : 0;
    const std::uint64_t b = Evaluate(*node.b, n);
    switch (node.op) {
    case Op::Equal: return a == b ? 1 : 0;
    case Op::NotEqual: return a != b ? 1 : 0;
    case Op::Less: return a < b ? 1 : 0;
    case Op::LessEqual: return a <= b ? 1 : 0;
    case Op::Greater: return a > b ? 1 : 0;
    case Op::GreaterEqual: return a >= b ? 1 : 0;
    case Op::Add: return a + b;
    // Unsigned arithmetic wraps: n - 2 for n = 1 is 2^64 - 1, which compares larger than any other
    // value.
    case Op::Subtract: return a - b;
    case Op::Multiply: return a * b;
    // A division by zero in a broken rule picks form 0 rather than stopping the program.
    case Op::Divide: return b == 0 ? 0 : a / b;
    case Op::Remainder: return b == 0 ? 0 : a % b;
    // Binary nodes only carry the level operators, all handled above, so this is not reached.
    default: return 0;
    }
}

std::string_view ValueOf(std::string_view text, std::string_view key)
{
    // Answers what follows KEY up to the next ";" or the end, untrimmed; "" when KEY is absent.
    const auto at = text.find(key);
    if (at == std::string_view::npos)
        return {};
    text.remove_prefix(at + key.size());
    return text.substr(0, text.find(';'));
}

} // namespace

std::optional<PluralRule> PluralRule::Parse(std::string_view expression, int forms)
{
    if (forms < 1 || forms > 16 || expression.size() > kMaxExpressionLength)
        return std::nullopt;
    const auto tokens = Tokens(expression);
    if (!tokens)
        return std::nullopt;
    NodePtr root = ExpressionParser(*tokens).Run();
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
    // Only the Plural-Forms line is searched, so keys on other header lines cannot be picked up.
    header = header.substr(0, header.find('\n'));
    // Example: "Plural-Forms: nplurals=2; plural=(n != 1);" gives count "2" and expression "(n !=
    // 1)"; the search for "plural=" cannot hit "nplurals=", whose "plural" is followed by "s".
    const std::string_view count = ValueOf(header, "nplurals=");
    int forms = 0;
    for (const char c : count) {
        // Any non-digit, a space after "=" included, refuses the header; the check before each
        // step keeps the count below 170, and Parse refuses an empty count (0) or anything above
        // 16.
        if (!std::isdigit(static_cast<unsigned char>(c)) || forms > 16)
            return std::nullopt;
        forms = forms * 10 + (c - '0');
    }
    return Parse(ValueOf(header, "plural="), forms);
}

int PluralRule::FormFor(std::uint64_t n) const
{
    // Without a tree the form comes from EnglishPluralForm.
    const std::uint64_t form = root_ ? Evaluate(*root_, n) : EnglishPluralForm(n);
    // A result past the last form is clamped to it: with 2 forms, a rule answering 5 gives form 1.
    return form < static_cast<std::uint64_t>(forms_) ? static_cast<int>(form) : forms_ - 1;
}
