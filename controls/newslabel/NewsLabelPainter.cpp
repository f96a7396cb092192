/*
 * Places the news label's header band, body band and highlight frame from the bitmap size and dpi,
 * then paints them. The texts go on the base layer on a full render; the hover or focus highlight
 * goes on the overlay on every render.
 */
#include "controls/newslabel/NewsLabelPainter.h"

#include <QPainter>

#include "controls/ScreenDpi.h"

// Example at 96 dpi with a 200 × 60 bitmap: Header {0, 0, 200, 20}, Body {0, 20, 200, 60}, Frame
// {4, 0, 192, 56}, so the frame's right edge lies two insets in from the width.
NewsLabelBands LayoutNewsLabel(int width, int height, std::int32_t dpi)
{
    const int header = ScaleByDpi(dpi, 20);
    const int inset = ScaleByDpi(dpi, 4);
    NewsLabelBands b;
    b.Header = {0, 0, width, header};
    b.Body = {0, header, width, height};
    b.Frame = {inset, 0, width - 2 * inset, height - inset};
    return b;
}

void TKorvex3NewsLabelBitmapCreator::SetDesignSettings(const TKorvexNewsLabelDesignSettings& design)
{
    Design = design;
    Layout();
}

void TKorvex3NewsLabelBitmapCreator::Layout()
{
    Bands = LayoutNewsLabel(BitmapWidth, BitmapHeight, ScreenDpiY());
}

void TKorvex3NewsLabelBitmapCreator::DrawHeader(bool focused, bool hovered, bool onOverlay)
{
    DrawTextInRect(ToQRect(Bands.Header), Runtime.HeaderText, Design.HeaderFont, TKorvexTextAlign::Center,
                   TKorvexTextAlign::End, focused, hovered, onOverlay, false);
}

void TKorvex3NewsLabelBitmapCreator::RedrawHeaderOnOverlay(bool focused, bool hovered)
{
    // The header below on the base layer is covered first: its anti-aliased edges would show
    // around the new colour's.
    QPainter(&OverlayBitmap).fillRect(ToQRect(Bands.Header), BackgroundColor());
    DrawHeader(focused, hovered, true);
}

void TKorvex3NewsLabelBitmapCreator::DrawDottedFrame(TColor color)
{
    QPainter p(&OverlayBitmap);
    p.setPen(QPen(ToQColor(color), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    const EdgeRect& f = Bands.Frame;
    // Width and height are one less because a one-pixel outline of a QRect covers one pixel past
    // them; the frame then ends on pixels Right - 1 and Bottom - 1.
    p.drawRect(QRect(f.Left, f.Top, f.Right - f.Left - 1, f.Bottom - f.Top - 1));
}

void TKorvex3NewsLabelBitmapCreator::Render(bool full)
{
    TKorvexPravelControlBitmapCreator::Render(full);
    if (full) {
        ClearBase();
        DrawHeader(false, false, false);
        DrawTextInRect(ToQRect(Bands.Body), Runtime.BodyText, Design.TextFont, TKorvexTextAlign::Center,
                       TKorvexTextAlign::Start, false, false, false, false);
    }
    ClearOverlay();
    // Hover takes precedence over focus. Mode 1 draws the dotted frame, mode 2 redraws the header
    // in its highlight colour, and any other value draws nothing.
    if (Hovered) {
        if (Design.HoverMode == 1)
            DrawDottedFrame(Design.TextFont.FontHoveredColor);
        else if (Design.HoverMode == 2)
            RedrawHeaderOnOverlay(false, true);
    } else if (Focused) {
        if (Design.FocusMode == 1)
            DrawDottedFrame(Design.TextFont.FontFocusedColor);
        else if (Design.FocusMode == 2)
            RedrawHeaderOnOverlay(true, false);
    }
}
