#pragma once

// A pixel rectangle stored by its four edges (right and bottom are coordinates, not sizes, and
// whether an edge belongs to the rectangle is up to the hit test that reads it).

#include <QRect>

struct EdgeRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};

// The Qt rectangle covering Left..Right-1 and Top..Bottom-1.
[[nodiscard]] inline QRect ToQRect(const EdgeRect& r)
{
    return {r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
}
