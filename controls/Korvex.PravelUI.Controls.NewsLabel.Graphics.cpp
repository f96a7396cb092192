/*
 * Splits the label into a fixed 20-pixel header, the body below it and an inset frame.
 */
#include "controls/Korvex.PravelUI.Controls.NewsLabel.Graphics.h"

NewsLabelBands LayoutNewsLabel(int width, int height)
{
    NewsLabelBands b;
    b.Header = {0, 0, width, 20};
    b.Body = {0, 20, width, height};
    b.Frame = {4, 0, width - 8, height - 4};
    return b;
}
