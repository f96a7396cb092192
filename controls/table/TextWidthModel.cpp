/*
 * Estimates one-line text widths from the shaped widths of single characters and character pairs,
 * shaping each lazily through Shape, which counts every call. Estimate walks the text unit by
 * unit, where a unit is a character or a pair the font joins into one glyph. It adds each unit's
 * width, plus the pair kerning between two plain neighbours or the shaped gap around a joined
 * unit. Results are kept in Advances_, Pairs_ and AroundJoined_, so repeated characters cost no
 * further shaping.
 */
#include "controls/table/TextWidthModel.h"

TTextWidthModel::TShaped TTextWidthModel::Shape(std::string_view AText)
{
    ++Shapings_;
    return Shaper_(AText);
}

std::int64_t TTextWidthModel::ShapeAdvance(int AChar)
{
    const char text[] = {static_cast<char>(kFirst + AChar)};
    const TShaped shaped = Shape(std::string_view(text, 1));
    // A character that does not shape to exactly one glyph becomes kNone, which leaves every pair
    // and text holding it unestimated.
    return shaped.Glyphs == 1 ? shaped.Width : kNone;
}

const TTextWidthModel::TPair& TTextWidthModel::ShapePair(int AFirst, int ASecond)
{
    TPair& pair = Pairs_[static_cast<std::size_t>(AFirst * kCount + ASecond)];
    const std::int64_t first = Advance(AFirst);
    const std::int64_t second = Advance(ASecond);
    // Set before the early return, so a pair with an unmodelled character stays Opaque and Pair
    // never shapes it again.
    pair.Kind = TKind::Opaque;
    if (first == kNone || second == kNone)
        return pair;
    const char text[] = {static_cast<char>(kFirst + AFirst), static_cast<char>(kFirst + ASecond)};
    const TShaped shaped = Shape(std::string_view(text, 2));
    if (shaped.Glyphs == 2)
        pair = {shaped.Width - first - second, TKind::Plain};
    else if (shaped.Glyphs == 1)
        pair = {shaped.Width, TKind::Joined};
    return pair;
}

std::optional<std::int64_t> TTextWidthModel::AroundJoined(const TUnit& ALeft, const TUnit& ARight)
{
    // The font may kern a joined glyph otherwise than its parts: the neighbours are shaped
    // together once.
    char text[4];
    std::size_t length = 0;
    std::uint32_t key = 0; // the characters' codes, none of them zero
    for (const int c : {ALeft.First, ALeft.Second, ARight.First, ARight.Second}) {
        if (c < 0)
            continue;
        text[length++] = static_cast<char>(kFirst + c);
        key = (key << 8) | static_cast<std::uint32_t>(kFirst + c);
    }
    if (const auto kept = AroundJoined_.find(key); kept != AroundJoined_.end())
        return kept->second;
    std::optional<std::int64_t> between;
    const std::int64_t left = UnitWidth(ALeft);
    const std::int64_t right = UnitWidth(ARight);
    if (left != kNone && right != kNone) {
        const TShaped shaped = Shape(std::string_view(text, length));
        if (shaped.Glyphs == 2) // a joined unit is one glyph
            between = shaped.Width - left - right;
    }
    // A failed shaping is kept too (as nothing), so the same neighbours are not shaped again.
    AroundJoined_.emplace(key, between);
    return between;
}

std::optional<std::int64_t> TTextWidthModel::Estimate(std::string_view AText)
{
    const std::size_t length = AText.size();
    std::int64_t total = 0;
    TUnit previous{-1};
    // The kerning between the previous character and this one, when both stand alone.
    std::int64_t kerning = 0;
    // Holds the index of the character at i; an empty text skips the loop and estimates 0.
    int current = length > 0 ? IndexOf(AText[0]) : 0;
    for (std::size_t i = 0; i < length;) {
        if (current < 0)
            return std::nullopt;
        TUnit unit{current};
        int next = -1;
        std::int64_t nextKerning = 0;
        if (i + 1 < length) {
            next = IndexOf(AText[i + 1]);
            if (next < 0)
                return std::nullopt;
            const TPair& pair = Pair(current, next);
            if (pair.Kind == TKind::Opaque)
                return std::nullopt;
            if (pair.Kind == TKind::Joined) {
                // A joined pair whose second character joins the next one as well: which of the
                // two the font joins, or whether it joins all three, is the font's choice.
                if (i + 2 < length) {
                    const int after = IndexOf(AText[i + 2]);
                    // The third character must stay plain beside the second; otherwise two joins
                    // overlap and the text is left to real shaping.
                    if (after < 0 || Pair(next, after).Kind != TKind::Plain)
                        return std::nullopt;
                }
                unit.Second = next;
            } else {
                nextKerning = pair.Value;
            }
        }
        const std::int64_t width = UnitWidth(unit);
        if (width == kNone)
            return std::nullopt;
        total += width;
        if (previous.First >= 0) {
            if (previous.Second < 0 && unit.Second < 0) {
                // This kerning was read from the pair (previous, current) on the last step.
                total += kerning;
            } else {
                const auto between = AroundJoined(previous, unit);
                if (!between)
                    return std::nullopt;
                total += *between;
            }
        }
        previous = unit;
        kerning = nextKerning;
        i += unit.Second < 0 ? 1 : 2;
        // A joined unit consumes next as well, so the character after it is read afresh; e.g. in
        // "fix" with "fi" joined, i becomes 2 and current is 'x'.
        current = unit.Second < 0 ? next : (i < length ? IndexOf(AText[i]) : 0);
    }
    return total;
}
