#pragma once

// A pixel rectangle stored by its four edges (right and bottom are coordinates, not sizes, and
// whether an edge belongs to the rectangle is up to the hit test that reads it).

struct EdgeRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const EdgeRect&) const = default;
};
