#pragma once

// The news label's fixed bands: a 20-pixel header band on top, the body band below it and the
// highlight frame. They are pixel counts, not scaled with the screen's dpi.

#include "controls/EdgeRect.h"

struct NewsLabelBands {
    EdgeRect Header;
    EdgeRect Body;
    EdgeRect Frame;
};

[[nodiscard]] NewsLabelBands LayoutNewsLabel(int width, int height);
