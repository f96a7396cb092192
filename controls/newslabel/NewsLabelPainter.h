#pragma once

// The news label's bands: a header band on top (20 pixels at 96 dpi), the body band below it and
// the highlight frame. Like every drawn control they grow with the screen's dpi, so a header font
// that grows keeps the accents of its capitals inside the band.

#include "controls/EdgeRect.h"
#include "controls/PainterBase.h"
#include "controls/style/StyleRecord.h"

#include <QString>

#include <cstdint>

struct NewsLabelBands {
    EdgeRect Header;
    EdgeRect Body;
    EdgeRect Frame;
};

[[nodiscard]] NewsLabelBands LayoutNewsLabel(int width, int height, std::int32_t dpi);

struct TKorvexNewsLabelRuntimeSettings {
    QString HeaderText;
    QString BodyText;
};

// The header is centred at the bottom of its band, the body centred at the top of its band. The
// normal texts always go to the base layer, so a full render while the label is hovered or focused
// keeps them; the overlay adds the highlight (the header again in its highlight colour, or a
// dotted frame).
class TKorvex3NewsLabelBitmapCreator : public TKorvexPravelControlBitmapCreator {
public:
    void SetDesignSettings(const TKorvexNewsLabelDesignSettings& design);
    void SetRuntimeSettings(const TKorvexNewsLabelRuntimeSettings& runtime) { Runtime = runtime; }
    void Layout() override;
    void Render(bool full) override;

    TKorvexNewsLabelDesignSettings Design;
    TKorvexNewsLabelRuntimeSettings Runtime;
    NewsLabelBands Bands;

private:
    void DrawHeader(bool focused, bool hovered, bool onOverlay);
    // The header again in its hover or focus colour, over a cleared band of the overlay.
    void RedrawHeaderOnOverlay(bool focused, bool hovered);
    void DrawDottedFrame(TColor color);
};
