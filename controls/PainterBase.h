#pragma once

// The painter base of every drawn control. A painter owns images of the control's client size: the
// base layer (redrawn only by a full render), the overlay layer (focus and hover decorations,
// redrawn by every render) and, once composed, the output they are composed into. It measures and
// places the control's elements (Layout) and draws them (Render); it owns no widget, so tests can
// drive a painter directly.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

#include "controls/DesignUnits.h"
#include "controls/SharedDesign.h"

class QPainter;
class QWidget;

// Horizontal and vertical placement of a text inside its rectangle.
enum class TKorvexTextAlign { Start, Center, End };

class TKorvexPravelControlBitmapCreator {
public:
    TKorvexPravelControlBitmapCreator() = default;
    virtual ~TKorvexPravelControlBitmapCreator() = default;
    TKorvexPravelControlBitmapCreator(const TKorvexPravelControlBitmapCreator&) = delete;
    TKorvexPravelControlBitmapCreator& operator=(const TKorvexPravelControlBitmapCreator&) = delete;

    // Measures and places every element for the current bitmap size.
    virtual void Layout() = 0;
    // Resizes the base and overlay to BitmapWidth x BitmapHeight (transparent), drops the output,
    // then runs Layout.
    virtual void AllocateBitmaps();
    // Draws the base layer when FULL and always the overlay. The base resets the outline counter;
    // painters call it first.
    virtual void Render(bool full);

    // Remembers the control; when its client size differs from the layers', reallocates them.
    // For a scroll area the height is its whole scroll range and the width its viewport's.
    void AttachControl(QWidget* control);
    // The same for a painter driven without a widget (tests, pictures, benchmarks).
    void AttachSize(int width, int height);
    // Layers of WIDTH x HEIGHT for the part of CONTROL in view; the colours stay the control's.
    void AttachControlPart(QWidget* control, int width, int height);

    // The control's colour; without a control, the application palette's window colour.
    [[nodiscard]] QColor BackgroundColor() const;
    void ClearBase();
    // Makes the overlay transparent; one that is still so is left untouched.
    void ClearOverlay();
    // True while nothing was drawn on the overlay since it was made or cleared.
    [[nodiscard]] bool OverlayIsClear() const;
    // Fills RECT of IMAGE with BackgroundColor, replacing its pixels.
    void FillBackground(QImage& image, const QRect& rect) const;

    // Draws TEXT on one line clipped to RECT, into the overlay when focused, hovered or ONOVERLAY,
    // else into the base. Colour: focused, else hovered, else the normal font colour. With
    // ELLIPSIS a text that does not fit ends in an ellipsis, otherwise it is cut at the edge.
    void DrawTextInRect(const QRect& rect, const QString& text, const TKorvexFontDesignSettings& font,
                        TKorvexTextAlign horizontal, TKorvexTextAlign vertical, bool focused, bool hovered,
                        bool onOverlay, bool ellipsis);

    // Gives every pixel the hue and saturation of COLOR, keeping its lightness and alpha (icon
    // tinting: a black or white picture stays black or white, mid-grey art takes the colour).
    static void Colorize(QImage& image, TColor color);

    // RECT shifted up by ScrollOffset.
    [[nodiscard]] QRect ToScrolled(const QRect& rect) const;
    // True when any part of RECT (shifted by ScrollOffset unless ALREADYSCROLLED) lies within the
    // layer's height.
    [[nodiscard]] bool IsRectVisible(const QRect& rect, bool alreadyScrolled) const;
    // Output := background, then the base layer, then the overlay, blended by alpha (the output
    // is made at the layers' size when it has another).
    void ComposeLayers();
    // Puts the composed layers on PAINTER with their top left at AT, replacing what lies there:
    // the same pixels as copying the output of ComposeLayers.
    void DrawLayers(QPainter& painter, QPoint at);

    QImage BaseBitmap;
    QImage OutputBitmap;
    QWidget* Control = nullptr; // not owned
    bool DebugRects = false;
    TKorvexControlMargins* Margins = nullptr; // the control's, not owned
    QImage OverlayBitmap;
    bool Focused = false;
    bool Hovered = false;
    std::int32_t BitmapWidth = 0;
    std::int32_t BitmapHeight = 0;
    std::int32_t DebugRectCounter = 0;
    std::int32_t ScrollOffset = 0;

private:
    void ResizeIfNeeded(int width, int height);

    // The overlay's cache key when it was last known transparent.
    qint64 overlayCleanKey_ = 0;
};

// The outline colours of text boxes while debug outlines are on, in the order they are used:
// green, red, yellow, blue.
inline constexpr TColor kDebugRectColors[4] = {0x00008000, 0x000000FF, 0x0000FFFF, 0x00FF0000};
