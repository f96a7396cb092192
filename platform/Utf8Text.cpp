/*
 * Reads and writes UTF-8 one code point at a time. DecodeUtf8 decodes the sequence at the start of
 * a view, IsUtf8 walks a whole text through it while skipping ASCII bytes directly, and AppendUtf8
 * encodes a scalar value back into one to four bytes.
 */
#include "platform/Utf8Text.h"

namespace platform {

TUtf8Step DecodeUtf8(std::string_view text)
{
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80)
        return {lead, 1, true, false};
    // The range of the byte after the lead is what keeps overlong forms (E0, F0), surrogates (ED)
    // and values past U+10FFFF (F4) out; every later byte is a plain continuation.
    std::size_t length = 0;
    char32_t codePoint = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        // Continuation bytes 80..BF used as leads, the overlong leads C0 and C1, and F5..FF all
        // end here, taking one byte.
        return {0, 1, false, false};
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i == text.size())
            return {0, i, false, true};
        const auto next = static_cast<unsigned char>(text[i]);
        // Only the first continuation byte has a narrowed range: E0 9F is refused as overlong with
        // Length 1.
        if (next < (i == 1 ? low : 0x80) || next > (i == 1 ? high : 0xBF))
            return {0, i, false, false};
        // Each continuation adds six bits: E2 82 AC builds 0x2, then 0x82, then 0x20AC.
        codePoint = (codePoint << 6) | (next & 0x3F);
    }
    return {codePoint, length, true, false};
}

bool IsUtf8(std::string_view text)
{
    while (!text.empty()) {
        // ASCII, most of any text, needs no decoding.
        if (static_cast<unsigned char>(text.front()) < 0x80) {
            text.remove_prefix(1);
            continue;
        }
        const TUtf8Step step = DecodeUtf8(text);
        if (!step.Valid)
            return false;
        text.remove_prefix(step.Length);
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // Two bytes for U+0080..U+07FF: U+00E9 gives C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        // Values from U+10000 take four bytes; keeping c within the scalar range is the caller's
        // precondition.
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace platform
