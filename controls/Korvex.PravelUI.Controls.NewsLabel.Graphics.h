#pragma once

// The news label's fixed bands: a 20-pixel header band on top, the body band below it and the
// highlight frame. They are pixel counts, not scaled with the screen's dpi.

struct NewsLabelRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const NewsLabelRect&) const = default;
};

struct NewsLabelBands {
    NewsLabelRect Header;
    NewsLabelRect Body;
    NewsLabelRect Frame;
};

[[nodiscard]] NewsLabelBands LayoutNewsLabel(int width, int height);
