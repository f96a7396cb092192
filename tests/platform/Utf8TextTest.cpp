/*
 * Checks the UTF-8 helpers against a table of byte sequences, each with its expected reading.
 * Every sequence is decoded once on its own and once followed by "x". This shows whether the
 * reader takes too many bytes and whether a cut-off form is flagged only at the end of the text.
 * IsUtf8 must agree with the table, and AppendUtf8 must write each valid code point back to
 * exactly the listed bytes.
 */
#include "platform/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace platform;

namespace {

// One sequence, followed by "x" in the runs below so that a reader that takes too much shows.
struct TCase {
    const char* what;
    std::string_view bytes;
    bool valid;
    char32_t codePoint;  // when valid
    std::size_t length;  // bytes taken: the character, or the ill-formed part replaced as one
    bool cutShort;       // ill-formed only because the text ends
};

// An ill-formed lead byte that can never start a valid form takes one byte. A lead byte followed
// by fitting continuation bytes that then stop takes all of them. For example, E2 82 followed by A
// takes 2.
constexpr TCase kCases[] = {
    {"NUL", {"\0", 1}, true, 0x0, 1, false},
    {"U+7F, the last one-byte form", "\x7F", true, 0x7F, 1, false},
    {"U+80, the first two-byte form", "\xC2\x80", true, 0x80, 2, false},
    {"U+E9", "\xC3\xA9", true, 0xE9, 2, false},
    {"U+7FF, the last two-byte form", "\xDF\xBF", true, 0x7FF, 2, false},
    {"U+800, the first three-byte form", "\xE0\xA0\x80", true, 0x800, 3, false},
    {"U+20AC", "\xE2\x82\xAC", true, 0x20AC, 3, false},
    {"U+D7FF, below the surrogates", "\xED\x9F\xBF", true, 0xD7FF, 3, false},
    {"U+E000, above the surrogates", "\xEE\x80\x80", true, 0xE000, 3, false},
    {"U+FFFF, the last three-byte form", "\xEF\xBF\xBF", true, 0xFFFF, 3, false},
    {"U+10000, the first four-byte form", "\xF0\x90\x80\x80", true, 0x10000, 4, false},
    {"U+1F600", "\xF0\x9F\x98\x80", true, 0x1F600, 4, false},
    {"U+10FFFF, the last character", "\xF4\x8F\xBF\xBF", true, 0x10FFFF, 4, false},
    {"overlong NUL", "\xC0\x80", false, 0, 1, false},
    {"overlong U+7F", "\xC1\xBF", false, 0, 1, false},
    {"overlong U+0 in three bytes", "\xE0\x80\x80", false, 0, 1, false},
    {"overlong U+7FF in three bytes", "\xE0\x9F\xBF", false, 0, 1, false},
    {"overlong U+0 in four bytes", "\xF0\x80\x80\x80", false, 0, 1, false},
    {"overlong U+FFFF in four bytes", "\xF0\x8F\xBF\xBF", false, 0, 1, false},
    {"surrogate U+D800", "\xED\xA0\x80", false, 0, 1, false},
    {"surrogate U+DFFF", "\xED\xBF\xBF", false, 0, 1, false},
    {"U+110000", "\xF4\x90\x80\x80", false, 0, 1, false},
    {"lead F5, past U+10FFFF", "\xF5\x80\x80\x80", false, 0, 1, false},
    {"lead FF", "\xFF", false, 0, 1, false},
    {"stray continuation 80", "\x80", false, 0, 1, false},
    {"stray continuation BF", "\xBF", false, 0, 1, false},
    {"two-byte form cut off", "\xC3", false, 0, 1, true},
    {"three-byte form cut off after two", "\xE2\x82", false, 0, 2, true},
    {"four-byte form cut off after three", "\xF0\x9F\x98", false, 0, 3, true},
    {"ASCII in place of a continuation", "\xC3" "A", false, 0, 1, false},
    {"ASCII in place of the third byte", "\xE2\x82" "A", false, 0, 2, false},
    {"ASCII in place of the fourth byte", "\xF0\x9F\x98" "A", false, 0, 3, false},
};

TEST(Utf8TextTest, EachSequenceIsReadAsUnicodeDefinesWellFormedUtf8)
{
    for (const TCase& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string followed = std::string(c.bytes) + "x";
        // A cut-off sequence only counts as cut off at the end of the text.
        for (const std::string_view text : {c.bytes, std::string_view(followed)}) {
            const TUtf8Step step = DecodeUtf8(text);
            EXPECT_EQ(step.Valid, c.valid);
            EXPECT_EQ(step.Length, c.length);
            // A case marked cut short is expected to be flagged only when the sequence is the
            // whole text; with "x" after it, the same bytes are plain ill-formed.
            EXPECT_EQ(step.CutShort, c.cutShort && text.size() == c.bytes.size());
            if (c.valid) {
                EXPECT_EQ(step.CodePoint, c.codePoint);
            }
        }
        // The leading "a" puts the sequence in the middle of the text, so validity must not depend
        // on its position.
        EXPECT_EQ(IsUtf8("a" + followed), c.valid);
        if (c.valid) {
            std::string written;
            AppendUtf8(written, c.codePoint);
            EXPECT_EQ(written, c.bytes);
        }
    }
}

} // namespace
