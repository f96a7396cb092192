#pragma once

// Comparison of dotted version texts such as "3.1.10" or "4.0 (build 5)".

#include <cstdint>
#include <string_view>

// Negative when A is older than B, positive when newer, 0 when equal up to the shorter of the two
// ("3.1" equals "3.1.2"). Anything after the first blank is ignored; a part that is not a 32-bit
// number counts as 0. The answer is the difference of the first differing parts, clamped to 32 bits.
std::int32_t CompareVersions(std::string_view a, std::string_view b);
