/*
 * Reads gettext .po text into a PoCatalogue and serves lookups from the catalogues added to a
 * PoTranslator. Parser walks the text line by line and gathers keyword values into a pending
 * entry. It closes that entry when a comment, a new msgctxt or msgid, or the end of text begins
 * another. It keeps only translated, non-fuzzy entries with a non-empty original, and holds the
 * header entry's text for the plural rule. Every syntax fault throws ParseError, which Parse turns
 * into a message carrying the line number; PoTranslator copies kept entries into hash maps under a
 * shared mutex, writers taking it exclusively and readers shared.
 */
#include "foundation/language/PoCatalogue.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "platform/AsciiText.h"

namespace {

// Thrown from anywhere inside Parser and caught only by PoCatalogue::Parse; MESSAGE holds the
// fault without its line number, which Parse adds.
struct ParseError {
    std::string message;
};

bool isOctal(char c) { return c >= '0' && c <= '7'; }

using platform::HexDigitValue;

// Maps the letter after a backslash to the character it stands for; '\0' means it is no simple
// escape. unquote handles octal digits and x before asking here, so '8' or '9' are the only digits
// that can arrive, and they give '\0'.
char simpleEscape(char c)
{
    switch (c) {
    case 'n':
        return '\n';
    case 't':
        return '\t';
    case 'r':
        return '\r';
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'v':
        return '\v';
    case '"':
    case '\\':
    case '\'':
    case '?':
        return c;
    default:
        return '\0';
    }
}

// REST starts at the opening quote; only blanks may follow the closing one.
std::string unquote(std::string_view rest)
{
    // Returns the text between the quotes with escapes resolved; every fault throws ParseError.
    if (rest.empty() || rest.front() != '"')
        throw ParseError{"a quoted string is expected"};
    std::string out;
    std::size_t i = 1;
    for (;;) {
        if (i >= rest.size())
            throw ParseError{"the string has no closing quote"};
        const char c = rest[i++];
        if (c == '"')
            break;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (i >= rest.size())
            throw ParseError{"the string has no closing quote"};
        const char e = rest[i++];
        // Octal takes one to three digits, masked to a byte: \101 gives 65, and \777 gives 511 &
        // 0xFF = 255.
        if (isOctal(e)) {
            int value = e - '0';
            for (int digits = 1; digits < 3 && i < rest.size() && isOctal(rest[i]); ++digits)
                value = value * 8 + (rest[i++] - '0');
            out += static_cast<char>(value & 0xFF);
        } else if (e == 'x') {
            int value = 0;
            int digits = 0;
            while (digits < 2 && i < rest.size() && HexDigitValue(rest[i]) >= 0) {
                value = value * 16 + HexDigitValue(rest[i++]);
                ++digits;
            }
            if (digits == 0)
                throw ParseError{"\\x without hexadecimal digits"};
            out += static_cast<char>(value);
        } else if (const char plain = simpleEscape(e); plain != '\0') {
            out += plain;
        } else {
            throw ParseError{fmt::format("unknown escape \\{}", e)};
        }
    }
    // Only blanks and tabs may follow the closing quote; a trailing '\r' was already stripped by
    // trimmed.
    for (; i < rest.size(); ++i) {
        if (rest[i] != ' ' && rest[i] != '\t')
            throw ParseError{"text after the closing quote"};
    }
    return out;
}

// Drops blanks and tabs at both ends and a carriage return at the end, so a file with CRLF line
// ends parses like one with LF.
std::string_view trimmed(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
        line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

// Holds one entry in progress (pending_) and the string that a following bare quoted line extends
// (current_); Run returns the kept entries, after which Header holds the header's translation.
class Parser {
public:
    std::vector<PoEntry> Run(std::string_view text)
    {
        if (text.substr(0, 3) == "\xEF\xBB\xBF")
            text.remove_prefix(3);
        // Splits on '\n' only, so a last line without a newline is still parsed; lineNumber_
        // counts the line being read so that an error names it.
        while (!text.empty()) {
            const auto end = text.find('\n');
            ++lineNumber_;
            ParseLine(trimmed(text.substr(0, end)));
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
        // Closes the last entry, since no later keyword or comment will.
        Finish();
        return std::move(entries_);
    }

    int LineNumber() const { return lineNumber_; }
    const std::string& Header() const { return header_; }

private:
    // FORMS holds msgstr[0], msgstr[1] and so on in order; each msgstr[n] also sets TEXT (empty),
    // so Finish sees a msgstr for plural entries too.
    struct Pending {
        bool fuzzy = false;
        bool plural = false;
        std::optional<std::string> context;
        std::optional<std::string> id;
        std::optional<std::string> text;
        std::vector<std::string> forms;
    };

    void ParseLine(std::string_view line)
    {
        // Blank lines close nothing, so an entry may span them.
        if (line.empty())
            return;
        if (line.front() == '#') {
            // A comment after a msgid closes that entry. So a flags comment such as "#, fuzzy"
            // marks the entry that follows it, obsolete "#~" lines are skipped like any comment,
            // and a comment between a msgid and its msgstr makes Finish throw.
            StartNewEntryIfBegun();
            if (line.substr(0, 2) == "#," && line.find("fuzzy") != std::string_view::npos)
                pending_.fuzzy = true;
            return;
        }
        // A bare quoted line appends to the last keyword's value: msgid "" followed by "Hello"
        // gives Hello.
        if (line.front() == '"') {
            if (current_ == nullptr)
                throw ParseError{"a continued string without a keyword before it"};
            *current_ += unquote(line);
            return;
        }
        // The keyword runs to the first blank or tab; a keyword with nothing after it leaves REST
        // empty, and unquote throws.
        const auto blank = line.find_first_of(" \t");
        const std::string_view keyword = line.substr(0, blank);
        const std::string_view rest = blank == std::string_view::npos ? std::string_view() : trimmed(line.substr(blank));
        Keyword(keyword, unquote(rest));
    }

    void Keyword(std::string_view keyword, std::string value)
    {
        // Only msgctxt and msgid may open a new entry; the others attach to the current one and
        // need its msgid. current_ is aimed at the stored value so that continuation lines extend
        // it in place.
        if (keyword == "msgctxt") {
            StartNewEntryIfBegun();
            if (pending_.context)
                throw ParseError{"msgctxt given twice"};
            current_ = &pending_.context.emplace(std::move(value));
        } else if (keyword == "msgid") {
            StartNewEntryIfBegun();
            current_ = &pending_.id.emplace(std::move(value));
        } else if (keyword == "msgid_plural") {
            RequireId(keyword);
            pending_.plural = true;
            // The plural original goes to scratch_ only so that continuation lines have a target;
            // the entry does not keep it.
            current_ = &scratch_.emplace(std::move(value));
        } else if (keyword == "msgstr") {
            RequireId(keyword);
            if (pending_.text)
                throw ParseError{"msgstr given twice"};
            current_ = &pending_.text.emplace(std::move(value));
        } else if (keyword.substr(0, 7) == "msgstr[" && keyword.back() == ']') {
            RequireId(keyword);
            if (!pending_.plural)
                throw ParseError{"msgstr[n] without msgid_plural"};
            // The bracketed index must be one digit equal to the number of forms read so far, so
            // forms come in order from msgstr[0], with at most ten; msgstr[1] before msgstr[0]
            // throws.
            const std::string_view digits = keyword.substr(7, keyword.size() - 8);
            if (digits.size() != 1 || digits[0] < '0' || digits[0] > '9' ||
                static_cast<std::size_t>(digits[0] - '0') != pending_.forms.size())
                throw ParseError{fmt::format("{} out of order", keyword)};
            pending_.text.emplace();
            current_ = &pending_.forms.emplace_back(std::move(value));
        } else {
            throw ParseError{fmt::format("unknown keyword '{}'", keyword)};
        }
    }

    void RequireId(std::string_view keyword)
    {
        if (!pending_.id)
            throw ParseError{fmt::format("{} without msgid", keyword)};
    }

    // Only a pending msgid closes the entry, so a msgctxt or flags comment read before a msgid
    // stays with the entry it precedes.
    void StartNewEntryIfBegun()
    {
        if (pending_.id)
            Finish();
    }

    // Validates the pending entry, keeps it if it qualifies, and resets everything. With nothing
    // pending, as for leading comments or an empty text, it keeps nothing and throws nothing.
    void Finish()
    {
        if (pending_.context && !pending_.id)
            throw ParseError{"msgctxt without msgid"};
        if (pending_.id && !pending_.text)
            throw ParseError{"msgid without msgstr"};
        // The entry with an empty msgid and no context is the header; its text is taken even when
        // it is fuzzy.
        const bool header = pending_.id && pending_.id->empty() && !pending_.context;
        if (header)
            header_ = *pending_.text;
        const bool translated =
            pending_.plural ? !pending_.forms.empty() && std::ranges::none_of(pending_.forms, &std::string::empty)
                            : pending_.text && !pending_.text->empty();
        // An empty original names no text of the program (gettext keeps it for the header): with a
        // context it would be accepted but never asked for, so it is left out like the header.
        if (pending_.id && !pending_.id->empty() && !pending_.fuzzy && translated) {
            // A plural entry's Text is its first form and Plurals holds all forms; a singular
            // entry leaves Plurals empty, which is how PoTranslator tells the two apart.
            std::string text = pending_.plural ? pending_.forms.front() : std::move(*pending_.text);
            entries_.push_back(PoEntry{pending_.context.has_value(), pending_.context.value_or(""),
                                       std::move(*pending_.id), std::move(text), std::move(pending_.forms)});
        }
        // Replacing pending_ takes away the string current_ points at, hence the reset.
        pending_ = Pending{};
        current_ = nullptr;
    }

    std::vector<PoEntry> entries_;
    std::string header_;
    Pending pending_;
    std::optional<std::string> scratch_;
    std::string* current_ = nullptr;
    int lineNumber_ = 0;
};

} // namespace

// A header without a usable Plural-Forms gives a catalogue without a rule. Only ParseError is
// caught; other exceptions pass through.
std::optional<PoCatalogue> PoCatalogue::Parse(std::string_view text, std::string* error)
{
    Parser parser;
    try {
        PoCatalogue catalogue;
        catalogue.entries_ = parser.Run(text);
        catalogue.plurals_ = PluralRule::FromHeader(parser.Header());
        return catalogue;
    } catch (const ParseError& e) {
        if (error != nullptr)
            *error = fmt::format("line {}: {}", parser.LineNumber(), e.message);
        return std::nullopt;
    }
}

std::optional<PoCatalogue> PoCatalogue::LoadFromFile(const std::string& path, std::string* error)
{
    // Binary mode keeps the bytes as they are; trimmed later removes any '\r'.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error != nullptr)
            *error = "cannot open " + path;
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) {
        if (error != nullptr)
            *error = "cannot read " + path;
        return std::nullopt;
    }
    return Parse(content.str(), error);
}

// A later catalogue overwrites existing keys, which is how it wins. Each entry goes in the map for
// its original, and with a context also in the context map, keyed by the context text alone.
// Plural entries carry their catalogue's rule and live in separate maps, so Find never returns a
// plural entry's first form.
void PoTranslator::Add(const PoCatalogue& catalogue)
{
    std::unique_lock lock(lock_);
    for (const auto& entry : catalogue.Entries()) {
        if (!entry.Plurals.empty()) {
            const PluralForms forms{entry.Plurals, catalogue.Plurals()};
            if (entry.HasContext)
                pluralsByContext_[entry.Context] = forms;
            pluralsByOriginal_[entry.Id] = forms;
            continue;
        }
        if (entry.HasContext)
            byContext_[entry.Context] = entry.Text;
        byOriginal_[entry.Id] = entry.Text;
    }
}

std::string PoTranslator::TranslatePlural(std::string_view context, std::string_view singular,
                                          std::string_view plural, std::uint64_t n) const
{
    std::shared_lock lock(lock_);
    const PluralForms* found = nullptr;
    // The context map is tried only for a non-empty context; a miss falls back to the singular.
    if (!context.empty())
        if (const auto at = pluralsByContext_.find(std::string(context)); at != pluralsByContext_.end())
            found = &at->second;
    if (found == nullptr)
        if (const auto at = pluralsByOriginal_.find(std::string(singular)); at != pluralsByOriginal_.end())
            found = &at->second;
    if (found == nullptr)
        return std::string(EnglishPluralForm(n) == 0 ? singular : plural);
    // A catalogue without a rule is read with the English one.
    const int form = found->Rule ? found->Rule->FormFor(n) : EnglishPluralForm(n);
    // The index is clamped to the last stored form: with three forms, a rule result of 5 picks
    // index 2, and a negative result, cast to size_t, is clamped too. Forms is never empty,
    // because Finish keeps no plural entry without forms.
    return found->Forms[std::min(static_cast<std::size_t>(form), found->Forms.size() - 1)];
}

std::optional<std::string> PoTranslator::Find(std::string_view context, std::string_view original) const
{
    std::shared_lock lock(lock_);
    // An empty context skips the context map; a context that is not found falls back to the
    // original.
    if (!context.empty()) {
        if (const auto found = byContext_.find(std::string(context)); found != byContext_.end())
            return found->second;
    }
    if (const auto found = byOriginal_.find(std::string(original)); found != byOriginal_.end())
        return found->second;
    return std::nullopt;
}

std::string PoTranslator::Translate(std::string_view context, std::string_view original) const
{
    return Find(context, original).value_or(std::string(original));
}

bool PoTranslator::KnowsPlural(std::string_view context, std::string_view singular) const
{
    std::shared_lock lock(lock_);
    // Uses the same lookup as TranslatePlural, so true here means TranslatePlural will use
    // catalogue forms.
    return (!context.empty() && pluralsByContext_.contains(std::string(context))) ||
           pluralsByOriginal_.contains(std::string(singular));
}

void PoTranslator::Clear()
{
    std::unique_lock lock(lock_);
    byContext_.clear();
    byOriginal_.clear();
    pluralsByContext_.clear();
    pluralsByOriginal_.clear();
}

bool PoTranslator::Empty() const
{
    std::shared_lock lock(lock_);
    // pluralsByContext_ needs no check, because Add puts every plural entry in pluralsByOriginal_
    // as well.
    return byContext_.empty() && byOriginal_.empty() && pluralsByOriginal_.empty();
}

PoTranslator& Korvex3Translator()
{
    // Built on the first call; a function-local static is initialised once, even when the first
    // calls run concurrently.
    static PoTranslator translator;
    return translator;
}
