/*
 * Produces .reg export text. ExportRegValues writes a key header and opens the key through
 * TMyRegistry. WriteRegValue then formats each named value with FormatValueLines, and WriteText
 * writes it, converted to UTF-16LE when kRegExportUtf16 is set. Each value kind picks its own line
 * form (quoted string, dword, or a hex list built by BinaryToRegHex), and read failures become
 * comment lines, so one bad value does not stop the rest. SplitRegistryPath and the display
 * helpers stand apart from this export path.
 */
#include "engine/registry/RegistryText.h"

#include "engine/registry/RegistryAccess.h"
#include "engine/registry/HexText.h"

#include <fmt/core.h>

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::size_t kWrapColumn = 76;

// Comments quote names as they are, except that a line break must not end the comment.
std::string WithoutLineBreaks(std::string_view text)
{
    std::string result;
    for (char c : text) {
        if (c == '\r')
            result += "\\r";
        else if (c == '\n')
            result += "\\n";
        else
            result += c;
    }
    return result;
}

// Columns count characters, not bytes.
std::size_t CharacterCount(std::string_view utf8)
{
    std::size_t count = 0;
    for (char c : utf8) {
        // A byte of the form 10xxxxxx continues a UTF-8 sequence, so only lead bytes are counted:
        // "é" is 2 bytes but 1 column.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    }
    return count;
}

void WriteText(std::ostream& stream, std::string_view text, std::uint32_t flags)
{
    if (flags & kRegExportUtf16) {
        const std::string wide = Utf8ToUtf16Le(text);
        stream.write(wide.data(), static_cast<std::streamsize>(wide.size()));
    } else {
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
}

std::string HexLine(const std::string& prefix, std::string_view bytes)
{
    return prefix + BinaryToRegHex(bytes, CharacterCount(prefix), false);
}

std::string QuotedForComment(std::string_view name)
{
    return "\"" + WithoutLineBreaks(name) + "\"";
}

// The line (or, for a missing value with a deletion line, two lines) without the final line end.
std::string FormatValueLines(const TMyRegistry& registry, std::string_view name, std::uint32_t flags)
{
    // An empty name is the key's default value and is written as @.
    const std::string namePart = name.empty() ? std::string("@") : "\"" + EscapeRegString(name) + "\"";
    // Read failures name the kind of value and then the value, after an opening quote.
    const std::string failedValue = "\"" + WithoutLineBreaks(name);
    try {
        const auto info = registry.GetDataInfo(name);
        if (!info) {
            std::string lines = "// the value " + QuotedForComment(name) + " does not exist";
            // A line such as "name"=- asks the importing tool to delete the value; it is added
            // only when kRegExportDeleteMissing is set.
            if (flags & kRegExportDeleteMissing)
                lines += std::string(kLineEnd) + namePart + "=-";
            return lines;
        }
        switch (info->RegData) {
        case TMyRegDataType::rdString:
            try {
                return namePart + "=\"" + EscapeRegString(registry.ReadString(name)) + "\"";
            } catch (...) {
                return "// an exception occured while reading AnsiString value " + failedValue;
            }
        case TMyRegDataType::rdExpandString:
            try {
                // Written as the UTF-16LE bytes plus a 2-byte terminator, which is the layout the
                // .reg format uses for hex(2).
                std::string bytes = Utf8ToUtf16Le(registry.ReadString(name));
                bytes.append(2, '\0');
                return HexLine(namePart + "=hex(2):", bytes);
            } catch (...) {
                return "// an exception occured while reading expand AnsiString value " + failedValue;
            }
        case TMyRegDataType::rdInteger:
        case TMyRegDataType::rdLittleEndianInteger:
            try {
                // Example: 42 gives "=dword:0000002a", with eight lower-case digits.
                return namePart + fmt::format("=dword:{:08x}", registry.ReadInteger(name));
            } catch (...) {
                return "// an exception occured while reading integer value " + failedValue;
            }
        case TMyRegDataType::rdNone:
            return "// the type of value " + QuotedForComment(name) + " is not set";
        case TMyRegDataType::rdUnknown:
            return "// the type of value " + QuotedForComment(name) + " is unknown";
        case TMyRegDataType::rdBinary:
            try {
                return HexLine(namePart + "=hex:", registry.ReadBinaryData(name));
            } catch (...) {
                return "// an exception occured while reading binary value " + failedValue;
            }
        default:
            // The type number in hex digits, as .reg files spell it: hex(b) for a QWORD.
            try {
                // Example: a multi-string has type 7 and is written as hex(7): followed by the raw
                // bytes RegValueRawBytes builds.
                return HexLine(namePart + fmt::format("=hex({:x}):", info->DataType), registry.ReadRawData(name));
            } catch (...) {
                return "// an exception occured while reading binary value " + failedValue;
            }
        }
    } catch (...) {
        // Reached when GetDataInfo itself throws; each per-kind branch catches its own read
        // errors.
        return "// an unknown exception occured while creating value " + failedValue;
    }
}

} // namespace

TRegistryPath SplitRegistryPath(std::string_view fullPath)
{
    TRegistryPath result;
    // Example: "HKLM\Software\Foo\Bar" gives the HKLM handle, key path "Software\Foo\" and value
    // "Bar". "HKCU\Software" gives key path "Software\" and no value name.
    const std::size_t firstSeparator = fullPath.find('\\');
    // Without any separator the text is not looked up as a root name, so RootKey stays 0.
    if (firstSeparator == std::string_view::npos) {
        result.KeyPath = "\\";
        return result;
    }
    result.RootKey = RootKeyFromName(fullPath.substr(0, firstSeparator));
    const std::string_view rest = fullPath.substr(firstSeparator + 1);
    const std::size_t lastSeparator = rest.rfind('\\');
    if (rest.empty()) {
        result.KeyPath = "\\";
    } else if (lastSeparator == std::string_view::npos) {
        result.KeyPath = std::string(rest) + "\\";
    } else if (lastSeparator + 1 == rest.size()) {
        result.KeyPath = std::string(rest.substr(0, lastSeparator));
        result.ValueName = "\\";
    } else {
        result.KeyPath = std::string(rest.substr(0, lastSeparator + 1));
        result.ValueName = std::string(rest.substr(lastSeparator + 1));
        if (result.ValueName == "@")
            result.ValueName.clear();
    }
    return result;
}

std::string EscapeRegString(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            // Example: the text a"b\c becomes a\"b\\c.
            result += "\\\\";
            break;
        case '"':
            result += "\\\"";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\n':
            result += "\\n";
            break;
        default:
            result += c;
        }
    }
    return result;
}

std::string BinaryToRegHex(std::string_view bytes, std::size_t startColumn, bool wide)
{
    std::string result;
    std::size_t column = startColumn;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        result += ByteToHexLower(static_cast<std::uint8_t>(bytes[i]));
        result += ',';
        // Each pair with its comma takes 3 columns, or 6 in wide mode.
        column += 3;
        if (wide) {
            result += "00,";
            column += 3;
        }
        // A wrap after the last byte would leave a dangling continuation line.
        if (column > kWrapColumn && i + 1 < bytes.size()) {
            result += "\\\r\n  ";
            column = 2;
        }
    }
    if (!result.empty())
        result.pop_back();
    return result;
}

std::string DWordToHexDisplay(std::uint32_t value)
{
    // Example: 255 gives "0x000000FF (255)".
    return "0x" + DWordToHex(value) + " (" + std::to_string(value) + ")";
}

std::string QWordToHexDisplay(std::uint64_t value)
{
    return "0x" + QWordToHex(value) + " (" + std::to_string(value) + ")";
}

void WriteRegValue(const TMyRegistry& registry, std::string_view name, std::ostream& stream, std::uint32_t flags)
{
    // The line end is appended before conversion, so in UTF-16 mode it is written as UTF-16 too.
    WriteText(stream, FormatValueLines(registry, name, flags) + std::string(kLineEnd), flags);
}

void ExportRegValues(TRootKey rootKey, std::string_view keyPath, const std::vector<std::string>& valueNames,
                     std::ostream& stream, std::uint32_t flags)
{
    const std::string rootName = RootKeyToName(rootKey);
    const std::string safeKeyPath = WithoutLineBreaks(keyPath);
    // The header is written before the key is opened, so a key that does not exist leaves an empty
    // section.
    WriteText(stream, "\r\n[" + rootName + safeKeyPath + "]\r\n", flags);
    // Declared outside the try block so the error comment can name the value being written when
    // the exception left. It is empty if the failure came before the first value.
    std::string current;
    try {
        TMyRegistry registry(rootKey);
        if (flags & kRegExport64BitView)
            registry.SetBitness(64);
        if (!registry.OpenKeyQuery(keyPath))
            return;
        for (const auto& name : valueNames) {
            current = name;
            WriteRegValue(registry, name, stream, flags);
        }
    } catch (...) {
        WriteText(stream,
                  "\r\n// an error occured while writing:\r\n//   RootKey: " + rootName + "\r\n//   Key    : " +
                      safeKeyPath + "\r\n//   Value  : " + WithoutLineBreaks(current) + "\r\n",
                  flags);
    }
}
