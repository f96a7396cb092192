#pragma once

// The one reader of UTF-8 every part of the program shares: names are bytes, and whether some of
// those bytes are text must have a single answer. Strict, as Unicode defines well-formed UTF-8: no
// overlong forms, no surrogates (U+D800..U+DFFF), nothing past U+10FFFF. What a caller does with
// bytes that are not text (replace, escape, refuse) is its own choice.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// One step through UTF-8: a character, or the bytes that cannot become one.
struct TUtf8Step {
    // The character; only when Valid.
    char32_t CodePoint = 0;
    // The bytes taken: the character's, or (not Valid) the longest start of a sequence that the
    // bytes after it could not complete, at least one byte: Unicode's "maximal subpart", the part a
    // reader that writes U+FFFD in place of bad bytes replaces as one.
    std::size_t Length = 0;
    bool Valid = false;
    // Not Valid only because the text ended inside a sequence that more bytes could still complete.
    bool CutShort = false;
};

// Reads the sequence at the start of TEXT, which must not be empty.
[[nodiscard]] TUtf8Step DecodeUtf8(std::string_view text);
// Whether all of TEXT is well-formed UTF-8.
[[nodiscard]] bool IsUtf8(std::string_view text);
// Appends the UTF-8 bytes of C, a Unicode scalar value (no surrogate, at most U+10FFFF), to OUT.
void AppendUtf8(std::string& out, char32_t c);

} // namespace platform
