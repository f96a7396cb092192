/*
 * Turns bytes and integers into hexadecimal text by looking up each 4-bit nibble in a 16-character
 * digit table. Wider forms are built from narrower ones: QWordToHex joins two DWordToHex results,
 * and StringToHex joins ByteToHex or ByteToHexLower pairs.
 */
#include "engine/registry/HexText.h"

namespace {

char LowerHexDigit(std::uint8_t value)
{
    return "0123456789abcdef"[value & 0x0F];
}

} // namespace

char HexDigit(std::uint8_t value)
{
    return "0123456789ABCDEF"[value & 0x0F];
}

std::string ByteToHex(std::uint8_t value)
{
    return {HexDigit(value >> 4), HexDigit(value)};
}

std::string ByteToHexLower(std::uint8_t value)
{
    return {LowerHexDigit(value >> 4), LowerHexDigit(value)};
}

std::string StringToHex(std::string_view bytes, std::string_view separator, bool lowerCase)
{
    if (bytes.size() == 1)
        return ByteToHex(static_cast<std::uint8_t>(bytes[0]));
    // Example: the bytes 41 42 00 with separator ':' give "41:42", because the final zero is
    // dropped.
    if (bytes.size() >= 2 && bytes.back() == '\0')
        bytes.remove_suffix(1);
    std::string result;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            result += separator;
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        result += lowerCase ? ByteToHexLower(byte) : ByteToHex(byte);
    }
    return result;
}

std::string StringToHexSpaced(std::string_view bytes)
{
    return StringToHex(bytes, " ", false);
}

std::string DWordToHex(std::uint32_t value)
{
    std::string result(8, '0');
    // Fills from the right and shifts four bits out per step, so 0x1A2B gives "00001A2B".
    for (int i = 7; i >= 0; --i, value >>= 4)
        result[static_cast<std::size_t>(i)] = HexDigit(static_cast<std::uint8_t>(value));
    return result;
}

std::string QWordToHex(std::uint64_t value)
{
    return DWordToHex(static_cast<std::uint32_t>(value >> 32)) + DWordToHex(static_cast<std::uint32_t>(value));
}
