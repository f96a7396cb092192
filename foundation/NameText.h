#pragma once

// A file name is bytes: these functions carry names between their bytes and the text forms they
// travel in (a dropped URI list, a line written for a person) without ever changing which file
// they name.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// NAME as a person reads it on one line. Valid UTF-8 stays as it is, except what could break or
// disguise the line or make two names look alike: line feed, carriage return and tab become "\n",
// "\r", "\t", other control characters (C0, DEL) "\xHH", a space at either end "\x20" (an inner
// one stays), and C1 controls, line separators, bidirectional formatting characters (such as a
// right-to-left override), spaces other than the plain one (a no-break space U+00A0, U+2000 to
// U+200A, U+3000, ...) and characters drawn as nothing (U+00AD, U+200B, U+2060, U+FEFF, variation
// selectors, ...) "\u{HHHH}". Each byte that is not part of valid UTF-8 becomes
// "\xHH", so a bad byte and a literal U+FFFD stay apart. A backslash is doubled wherever what is
// written after it could be read as an escape (at the end, before a "\", "n", "r", "t", "x", "u",
// and before every escape), so a registry path keeps its look and two different names are never
// written alike. NameFromPrintable gives the bytes back.
[[nodiscard]] std::string PrintableName(std::string_view name);

struct TParsedName {
    std::string Name;
    // Why the text names no file (an escape PrintableName never writes, a NUL byte); empty when
    // Name holds its bytes.
    std::string Error;
};
// The bytes PRINTABLE stands for, or why it stands for no file name.
[[nodiscard]] TParsedName ParsedPrintableName(std::string_view printable);
// The bytes PRINTABLE stands for; nothing when ParsedPrintableName refuses it.
[[nodiscard]] std::optional<std::string> NameFromPrintable(std::string_view printable);

// The local files of a drop's "text/uri-list" data: each a "file:" URI with an empty host, the host
// "localhost" or LOCALHOST, whose path is percent-decoded to its bytes. What is not escaped must be
// UTF-8 text without control characters, and no query or fragment; a path holding a NUL is
// refused. Lines end with CR LF or LF; empty lines and "#" comments are skipped.
struct TDroppedFiles {
    std::vector<std::string> Paths;
    // Why the drop is refused as a whole (another scheme, a remote host, a path that cannot be
    // decoded exactly): Reason, ": " and Entry; empty when Paths holds every entry.
    std::string Error;
    // The reason alone, a fixed English text to translate before it is shown, and the entry it
    // concerns as PrintableName writes it.
    std::string Reason;
    std::string Entry;
};
[[nodiscard]] TDroppedFiles LocalFilesFromUriList(std::string_view uriList, std::string_view localHost);

// The bytes TEXT's percent escapes stand for; nothing when a "%" is not followed by two hex digits.
[[nodiscard]] std::optional<std::string> PercentDecoded(std::string_view text);
