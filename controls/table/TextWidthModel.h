#pragma once

// The width a one-line text will shape to, worked out from the widths of its characters and of
// the pairs of characters it holds, so a column of a hundred thousand file names needs a few
// hundred shapings instead of one per name. Only plain texts are modelled: printable ASCII
// (line breaks count as blanks, as a one-line cell draws them). A pair that the font joins into
// one glyph (a ligature such as "fi") becomes one unit; a text where two such pairs overlap
// ("ffi") or any other surprise of the font is left to real shaping.
//
// The model is an estimate checked by its user against real shaping (see the table measurer),
// never a replacement for it: widths are in 1/64 pixel, the unit the shaper itself adds up, so a
// right estimate is exactly equal.

#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

class TTextWidthModel {
public:
    // What shaping one text gives: its advance in 1/64 pixel and how many glyphs it became.
    struct TShaped {
        std::int64_t Width = 0;
        std::int32_t Glyphs = 0;
    };
    using TShaper = std::function<TShaped(std::string_view)>;

    explicit TTextWidthModel(TShaper AShaper) : Shaper_(std::move(AShaper)) {}

    // The width AText is expected to shape to, in 1/64 pixel; nothing when the model cannot say.
    // Shapes the characters and pairs it meets for the first time.
    [[nodiscard]] std::optional<std::int64_t> Estimate(std::string_view AText);

    // Shapings the model asked for (characters, pairs and the units around a ligature).
    [[nodiscard]] std::size_t Shapings() const { return Shapings_; }

private:
    static constexpr int kFirst = 0x20;
    static constexpr int kCount = 0x7F - kFirst; // printable ASCII
    // Advances not shaped yet, and of characters the model leaves alone.
    static constexpr std::int64_t kUnknown = INT64_MIN;
    static constexpr std::int64_t kNone = INT64_MIN + 1;
    enum class TKind : std::uint8_t { Unknown, Plain, Joined, Opaque };
    struct TPair {
        std::int64_t Value = 0; // Plain: the kerning between the two; Joined: the joined unit's width
        TKind Kind = TKind::Unknown;
    };
    // A unit: one character, or two that the font joins (Second >= 0).
    struct TUnit {
        int First = 0;
        int Second = -1;
    };

    TShaped Shape(std::string_view AText);
    // The character's index in the tables, -1 when it is not modelled.
    [[nodiscard]] static int IndexOf(char AChar) { return kIndexOf[static_cast<unsigned char>(AChar)]; }
    static constexpr std::array<std::int8_t, 256> kIndexOf = [] {
        std::array<std::int8_t, 256> index{};
        for (int code = 0; code < 256; ++code)
            index[static_cast<std::size_t>(code)] =
                static_cast<std::int8_t>(code >= kFirst && code < kFirst + kCount ? code - kFirst : -1);
        // A one-line cell draws a line break as a blank.
        index['\n'] = index['\r'] = static_cast<std::int8_t>(' ' - kFirst);
        return index;
    }();
    std::int64_t Advance(int AChar)
    {
        std::int64_t& advance = Advances_[static_cast<std::size_t>(AChar)];
        if (advance == kUnknown)
            advance = ShapeAdvance(AChar);
        return advance;
    }
    std::int64_t ShapeAdvance(int AChar);
    const TPair& Pair(int AFirst, int ASecond)
    {
        const TPair& pair = Pairs_[static_cast<std::size_t>(AFirst * kCount + ASecond)];
        return pair.Kind != TKind::Unknown ? pair : ShapePair(AFirst, ASecond);
    }
    const TPair& ShapePair(int AFirst, int ASecond);
    std::int64_t UnitWidth(const TUnit& AUnit)
    {
        return AUnit.Second < 0 ? Advance(AUnit.First) : Pair(AUnit.First, AUnit.Second).Value;
    }
    // The width two neighbouring units gain or lose together, around a joined one; nothing when
    // they shape otherwise.
    std::optional<std::int64_t> AroundJoined(const TUnit& ALeft, const TUnit& ARight);

    TShaper Shaper_;
    std::size_t Shapings_ = 0;
    std::vector<std::int64_t> Advances_ = std::vector<std::int64_t>(kCount, kUnknown);
    std::vector<TPair> Pairs_ = std::vector<TPair>(static_cast<std::size_t>(kCount * kCount));
    // Neighbours of joined units, by their up to four characters.
    std::unordered_map<std::uint32_t, std::optional<std::int64_t>> AroundJoined_;
};
