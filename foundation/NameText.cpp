#include "foundation/NameText.h"

#include "platform/AsciiText.h"
#include "platform/Utf8Text.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// The byte the two hex digits at AT of TEXT stand for; -1 when there are no two hex digits there.
int hexByte(std::string_view text, std::size_t at)
{
    if (at + 1 >= text.size())
        return -1;
    const int high = platform::HexDigitValue(text[at]);
    const int low = platform::HexDigitValue(text[at + 1]);
    return high < 0 || low < 0 ? -1 : (high << 4) | low;
}

void appendByteEscape(std::string& out, unsigned char byte)
{
    out += "\\x";
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

// Whether a backslash before REST would be read as an escape: only such a backslash is doubled,
// so a registry path or a Windows name keeps its look.
bool startsEscape(std::string_view rest)
{
    return rest.empty() || std::string_view("\\nrtxu").find(rest.front()) != std::string_view::npos;
}

// Characters that end a line, reorder, join or hide what a line shows, or pass for a plain space:
// two names that differ only by one of them would look alike ("a.txt" and "a" U+2060 ".txt",
// "nbsp .txt" with a no-break space). The other spaces and blanks, the invisible formatting
// characters and those Unicode says to draw as nothing (fillers, variation selectors, tags).
bool isDisguisingCharacter(char32_t c)
{
    return (c >= 0x80 && c <= 0xA0) || c == 0xAD || c == 0x034F || c == 0x061C || c == 0x115F || c == 0x1160 ||
           c == 0x1680 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) || (c >= 0x2000 && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202F) || (c >= 0x205F && c <= 0x206F) || c == 0x2800 || c == 0x3000 ||
           c == 0x3164 || (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) ||
           (c >= 0x1D173 && c <= 0x1D17A) || (c >= 0xE0000 && c <= 0xE0FFF);
}

void appendCodePointEscape(std::string& out, char32_t c)
{
    std::string digits;
    for (; c != 0 || digits.size() < 4; c >>= 4)
        digits.insert(digits.begin(), kHexDigits[c & 0xF]);
    out += "\\u{" + digits + "}";
}

// C, written as one line shows it (SOURCE: its UTF-8 bytes); a backslash is left to the caller.
void appendCharacter(std::string& out, char32_t c, std::string_view source)
{
    if (c == '\n')
        out += "\\n";
    else if (c == '\r')
        out += "\\r";
    else if (c == '\t')
        out += "\\t";
    else if (c < 0x20 || c == 0x7F)
        appendByteEscape(out, static_cast<unsigned char>(c));
    else if (isDisguisingCharacter(c))
        appendCodePointEscape(out, c);
    else
        out.append(source);
}

} // namespace

namespace {

// Printable ASCII other than the backslash is written as it is, whatever stands around it.
bool isPlainByte(char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }

} // namespace

namespace {

// NAME, written as one line shows it, after OUT; a backslash at its end is doubled (what follows
// is either nothing or an escape).
void appendPrintable(std::string& out, std::string_view name)
{
    // Nearly every name is plain ASCII up to its end: that part is copied in one go, and only the
    // rest is looked at character by character (a drop of many thousands of names writes each one).
    const auto plainEnd = std::find_if_not(name.begin(), name.end(), isPlainByte);
    out.append(name.begin(), plainEnd);
    name.remove_prefix(static_cast<std::size_t>(plainEnd - name.begin()));
    if (name.empty())
        return;
    out.reserve(out.size() + name.size());
    // A backslash is written once its successor is known: doubled when what follows it could be
    // read as an escape, which includes every escape the successor itself is written as.
    bool backslashPending = false;
    while (!name.empty()) {
        std::string piece;
        const platform::TUtf8Step step = platform::DecodeUtf8(name);
        // A byte that is not text is written as its escape, one at a time.
        const std::size_t length = step.Valid ? step.Length : 1;
        if (!step.Valid)
            appendByteEscape(piece, static_cast<unsigned char>(name[0]));
        else if (step.CodePoint != '\\')
            appendCharacter(piece, step.CodePoint, name.substr(0, length));
        if (backslashPending)
            out += startsEscape(piece.empty() ? std::string_view("\\") : std::string_view(piece)) ? "\\\\" : "\\";
        backslashPending = step.Valid && step.CodePoint == '\\';
        out += piece;
        name.remove_prefix(length);
    }
    if (backslashPending)
        out += "\\\\";
}

} // namespace

std::string PrintableName(std::string_view name)
{
    // A space at either end shows as nothing at all ("trail.txt" and "trail.txt "): each space of a
    // run that starts or ends the name is escaped; one between other characters shows as a gap and
    // stays a space.
    const std::size_t leading = std::min(name.find_first_not_of(' '), name.size());
    const std::size_t trailing = leading == name.size() ? 0 : name.size() - 1 - name.find_last_not_of(' ');
    std::string out;
    for (std::size_t i = 0; i < leading; ++i)
        out += "\\x20";
    appendPrintable(out, name.substr(leading, name.size() - leading - trailing));
    for (std::size_t i = 0; i < trailing; ++i)
        out += "\\x20";
    return out;
}

TParsedName ParsedPrintableName(std::string_view printable)
{
    TParsedName parsed;
    std::string& out = parsed.Name;
    const auto refuse = [&parsed](std::string reason) {
        parsed.Name.clear();
        parsed.Error = std::move(reason);
        return parsed;
    };
    for (std::size_t i = 0; i < printable.size(); ++i) {
        if (printable[i] != '\\') {
            out += printable[i];
            continue;
        }
        if (i + 1 == printable.size() || !startsEscape(printable.substr(i + 1))) {
            out += '\\';
            continue;
        }
        switch (printable[++i]) {
        case '\\':
            out += '\\';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'x': {
            const int byte = hexByte(printable, i + 1);
            if (byte < 0)
                return refuse("\"\\x\" is not followed by two hex digits");
            out += static_cast<char>(byte);
            i += 2;
            break;
        }
        case 'u': {
            const auto close = printable.find('}', i);
            if (i + 1 >= printable.size() || printable[i + 1] != '{' || close == std::string_view::npos ||
                close == i + 2 || close - i - 2 > 6)
                return refuse("\"\\u\" is not followed by one to six hex digits in braces");
            char32_t c = 0;
            for (std::size_t d = i + 2; d < close; ++d) {
                const int value = platform::HexDigitValue(printable[d]);
                if (value < 0)
                    return refuse("\"\\u{...}\" holds something other than hex digits");
                c = (c << 4) | static_cast<char32_t>(value);
            }
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                return refuse("\"\\u{...}\" is not a Unicode character");
            platform::AppendUtf8(out, c);
            i = close;
            break;
        }
        default:
            return refuse("an escape that is not known");
        }
    }
    if (out.find('\0') != std::string::npos)
        return refuse("a file name cannot hold a NUL byte");
    return parsed;
}

std::optional<std::string> NameFromPrintable(std::string_view printable)
{
    TParsedName parsed = ParsedPrintableName(printable);
    if (!parsed.Error.empty())
        return std::nullopt;
    return std::move(parsed.Name);
}

std::optional<std::string> PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // The plain stretches between escapes are copied whole: a drop's list holds megabytes of them.
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t escape = std::min(text.find('%', i), text.size());
        out.append(text.substr(i, escape - i));
        if (escape == text.size())
            break;
        const int byte = hexByte(text, escape + 1);
        if (byte < 0)
            return std::nullopt;
        out += static_cast<char>(byte);
        i = escape + 3;
    }
    return out;
}

namespace {

// Whether TEXT is valid UTF-8 without control characters: what an address may hold unescaped.
bool isPlainUtf8(std::string_view text)
{
    while (!text.empty()) {
        // Printable ASCII, nearly all of an address, needs no decoding.
        const auto first = static_cast<unsigned char>(text.front());
        if (first >= 0x20 && first < 0x7F) {
            text.remove_prefix(1);
            continue;
        }
        const platform::TUtf8Step step = platform::DecodeUtf8(text);
        if (!step.Valid || step.CodePoint < 0x20 || step.CodePoint == 0x7F)
            return false;
        text.remove_prefix(step.Length);
    }
    return true;
}

// The path of one "file:" URI, or why there is none.
std::optional<std::string> localPath(std::string_view uri, std::string_view localHost, const char*& reason)
{
    // Bytes of a name travel %-escaped; a raw byte that is not UTF-8 (an overlong form among them)
    // would be taken as it is, though its sender may have meant another name.
    if (!isPlainUtf8(uri)) {
        reason = "a file address with unescaped bytes that are not UTF-8 text";
        return std::nullopt;
    }
    if (!platform::EqualsIgnoringAsciiCase(uri.substr(0, 5), "file:")) {
        reason = "not a local file";
        return std::nullopt;
    }
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost" && host != localHost) {
            reason = "a file on another computer";
            return std::nullopt;
        }
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // A query or fragment has no place in a file's name; "?" and "#" in a name arrive escaped.
    if (rest.find('?') != std::string_view::npos || rest.find('#') != std::string_view::npos) {
        reason = "not a plain file address";
        return std::nullopt;
    }
    std::optional<std::string> path = PercentDecoded(rest);
    if (!path) {
        reason = "a file address with a broken %-escape";
        return std::nullopt;
    }
    if (path->find('\0') != std::string::npos) {
        reason = "a file name cannot hold a NUL byte";
        return std::nullopt;
    }
    if (path->empty() || path->front() != '/') {
        reason = "not an absolute file name";
        return std::nullopt;
    }
    return path;
}

} // namespace

TDroppedFiles LocalFilesFromUriList(std::string_view uriList, std::string_view localHost)
{
    TDroppedFiles dropped;
    dropped.Paths.reserve(static_cast<std::size_t>(std::count(uriList.begin(), uriList.end(), '\n')) + 1);
    while (!uriList.empty()) {
        const auto end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        uriList = end == std::string_view::npos ? std::string_view() : uriList.substr(end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        const char* reason = "";
        std::optional<std::string> path = localPath(line, localHost, reason);
        if (!path) {
            dropped.Paths.clear();
            dropped.Reason = reason;
            dropped.Entry = PrintableName(line);
            dropped.Error = dropped.Reason + ": " + dropped.Entry;
            return dropped;
        }
        dropped.Paths.push_back(std::move(*path));
    }
    return dropped;
}
