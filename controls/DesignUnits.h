#pragma once

// Units of the design records: colours in 0x00BBGGRR order and the rounding that turns scaled
// sizes into pixels.

#include <cstdint>

class QColor;
class QPalette;

// A colour as the design records and the style file carry it: red in the low byte.
using TColor = std::uint32_t;

// "No colour": transparent where a painter draws it.
inline constexpr TColor clNone = 0x1FFFFFFF;
// The default colour of the surface a control sits on (the palette's window colour).
inline constexpr TColor clDefault = 0x20000000;
// System colours are this flag plus the index of the system's colour of that role.
inline constexpr TColor kSystemColorFlag = 0x80000000;

// x to the nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2). A value outside the
// 32-bit range saturates at its limit and NaN gives 0, so a wild size from a hand-edited style
// file can never abort a paint.
[[nodiscard]] std::int32_t N(double x) noexcept;

// N(dpi * value / 96), evaluated left to right in double as every getter does.
[[nodiscard]] std::int32_t ScaleByDpi(double dpi, double value) noexcept;

[[nodiscard]] constexpr std::uint8_t RedOf(TColor c) noexcept { return c & 0xFF; }
[[nodiscard]] constexpr std::uint8_t GreenOf(TColor c) noexcept { return (c >> 8) & 0xFF; }
[[nodiscard]] constexpr std::uint8_t BlueOf(TColor c) noexcept { return (c >> 16) & 0xFF; }
[[nodiscard]] constexpr TColor RGBToColor(std::uint8_t r, std::uint8_t g, std::uint8_t b) noexcept
{
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}

// The opaque Qt colour of c. clNone gives a fully transparent colour; clDefault and system colours
// take the matching role of the palette (the application's palette when none is given).
[[nodiscard]] QColor ToQColor(TColor c, const QPalette* palette = nullptr);
