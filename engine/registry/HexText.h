#pragma once

// Bytes and numbers written as hexadecimal text.

#include <cstdint>
#include <string>
#include <string_view>

// The upper-case digit of VALUE's low 4 bits.
char HexDigit(std::uint8_t value);
std::string ByteToHex(std::uint8_t value);
std::string ByteToHexLower(std::uint8_t value);
// Two digits per byte with SEPARATOR between the pairs. A single byte is always written in upper
// case. A zero byte at the end of two or more bytes is a string terminator and is not written.
std::string StringToHex(std::string_view bytes, std::string_view separator, bool lowerCase);
// Upper-case pairs separated by blanks.
std::string StringToHexSpaced(std::string_view bytes);
// Eight upper-case digits, most significant first.
std::string DWordToHex(std::uint32_t value);
// Sixteen upper-case digits: the high 32 bits, then the low 32 bits.
std::string QWordToHex(std::uint64_t value);
