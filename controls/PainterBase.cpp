#include "controls/PainterBase.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "controls/ControlBase.h"
#include "controls/style/ShippedFonts.h"

namespace {

// A transparent layer on memory the system hands out zeroed (a transparent premultiplied pixel
// is all zero bits): the pages nobody draws on are never touched, so a layer that stays empty
// costs no page faults at all.
QImage transparentLayer(int width, int height)
{
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    void* memory = std::calloc(static_cast<std::size_t>(bytesPerLine) * static_cast<std::size_t>(height), 1);
    if (memory == nullptr) {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        return image;
    }
    return QImage(static_cast<uchar*>(memory), width, height, bytesPerLine, QImage::Format_ARGB32_Premultiplied,
                  [](void* data) { std::free(data); }, memory);
}

} // namespace

void TKorvexPravelControlBitmapCreator::AllocateBitmaps()
{
    for (QImage* layer : {&BaseBitmap, &OverlayBitmap})
        *layer = transparentLayer(std::max(BitmapWidth, 1), std::max(BitmapHeight, 1));
    overlayCleanKey_ = OverlayBitmap.cacheKey();
    // The output is made by the first composition that needs it (see DrawLayers).
    OutputBitmap = QImage();
    Layout();
}

void TKorvexPravelControlBitmapCreator::Render(bool) { DebugRectCounter = 0; }

void TKorvexPravelControlBitmapCreator::ResizeIfNeeded(int width, int height)
{
    if (width != BitmapWidth || height != BitmapHeight || BaseBitmap.isNull()) {
        BitmapWidth = width;
        BitmapHeight = height;
        AllocateBitmaps();
    }
}

void TKorvexPravelControlBitmapCreator::AttachControl(QWidget* control)
{
    Control = control;
    if (control == nullptr) {
        return;
    }
    if (const auto* area = qobject_cast<const QAbstractScrollArea*>(control)) {
        const QScrollBar* bar = area->verticalScrollBar();
        const int range = bar->maximum() - bar->minimum() + bar->pageStep();
        ResizeIfNeeded(area->viewport()->width(), std::max(range, area->viewport()->height()));
        return;
    }
    ResizeIfNeeded(control->width(), control->height());
}

void TKorvexPravelControlBitmapCreator::AttachSize(int width, int height)
{
    Control = nullptr;
    ResizeIfNeeded(width, height);
}

void TKorvexPravelControlBitmapCreator::AttachControlPart(QWidget* control, int width, int height)
{
    Control = control;
    ResizeIfNeeded(width, height);
}

QColor TKorvexPravelControlBitmapCreator::BackgroundColor() const
{
    if (const auto* drawn = dynamic_cast<const TCustomKorvexBGRAControl*>(Control)) {
        return drawn->BackgroundQColor();
    }
    if (Control != nullptr) {
        return Control->palette().color(QPalette::Window);
    }
    return QGuiApplication::palette().color(QPalette::Window);
}

void TKorvexPravelControlBitmapCreator::ClearBase() { BaseBitmap.fill(BackgroundColor()); }

void TKorvexPravelControlBitmapCreator::ClearOverlay()
{
    if (OverlayIsClear())
        return;
    OverlayBitmap.fill(Qt::transparent);
    overlayCleanKey_ = OverlayBitmap.cacheKey();
}

bool TKorvexPravelControlBitmapCreator::OverlayIsClear() const
{
    // Every way of changing a picture (a painter, fill, bits, scanLine) gives it a new cache key.
    return !OverlayBitmap.isNull() && OverlayBitmap.cacheKey() == overlayCleanKey_;
}

void TKorvexPravelControlBitmapCreator::FillBackground(QImage& image, const QRect& rect) const
{
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect, BackgroundColor());
}

namespace {

Qt::Alignment ToQtAlignment(TKorvexTextAlign horizontal, TKorvexTextAlign vertical)
{
    Qt::Alignment a;
    switch (horizontal) {
    case TKorvexTextAlign::Start: a |= Qt::AlignLeft; break;
    case TKorvexTextAlign::Center: a |= Qt::AlignHCenter; break;
    case TKorvexTextAlign::End: a |= Qt::AlignRight; break;
    }
    switch (vertical) {
    case TKorvexTextAlign::Start: a |= Qt::AlignTop; break;
    case TKorvexTextAlign::Center: a |= Qt::AlignVCenter; break;
    case TKorvexTextAlign::End: a |= Qt::AlignBottom; break;
    }
    return a;
}

} // namespace

void TKorvexPravelControlBitmapCreator::DrawTextInRect(const QRect& rect, const QString& text,
                                                       const TKorvexFontDesignSettings& font,
                                                       TKorvexTextAlign horizontal, TKorvexTextAlign vertical,
                                                       bool focused, bool hovered, bool onOverlay, bool ellipsis)
{
    QImage& target = (focused || hovered || onOverlay) ? OverlayBitmap : BaseBitmap;
    if (target.isNull()) {
        return;
    }
    QPainter p(&target);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QFont qfont = MakeQFont(font);
    p.setFont(qfont);
    const TColor color = focused ? font.FontFocusedColor : (hovered ? font.FontHoveredColor : font.FontColor);
    if (DebugRects) {
        // The colour is taken before counting, so the first box of a render is green and every
        // fourth after it is green again.
        p.setPen(ToQColor(kDebugRectColors[DebugRectCounter % 4]));
        DebugRectCounter += 1;
        p.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    p.setClipRect(rect);
    p.setPen(ToQColor(color));
    const QString shown = ellipsis ? QFontMetrics(qfont).elidedText(text, Qt::ElideRight, rect.width()) : text;
    p.drawText(rect, int(ToQtAlignment(horizontal, vertical) | Qt::TextSingleLine), shown);
}

void TKorvexPravelControlBitmapCreator::Colorize(QImage& image, TColor color)
{
    if (image.isNull()) {
        return;
    }
    if (image.format() != QImage::Format_ARGB32_Premultiplied) {
        image.convertTo(QImage::Format_ARGB32_Premultiplied);
    }
    // Hue and saturation are fixed, so the result depends on the pixel's lightness alone:
    // one table over (max + min) of the channels, 0 to 510.
    const QColor tint = ToQColor(color);
    const float hue = std::max(tint.hslHueF(), 0.0f); // achromatic tints report -1
    const float saturation = tint.hslSaturationF();
    std::array<QRgb, 511> byLightness{};
    for (int sum = 0; sum <= 510; ++sum) {
        byLightness[std::size_t(sum)] = QColor::fromHslF(hue, saturation, float(sum) / 510.0f).rgb();
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = line[x];
            const int alpha = qAlpha(px);
            if (alpha == 0) {
                continue;
            }
            // Un-premultiply before measuring lightness.
            const int r = qRed(px) * 255 / alpha;
            const int g = qGreen(px) * 255 / alpha;
            const int b = qBlue(px) * 255 / alpha;
            const int sum = std::min(std::max({r, g, b}) + std::min({r, g, b}), 510);
            const QRgb tinted = byLightness[std::size_t(sum)];
            line[x] = qPremultiply(qRgba(qRed(tinted), qGreen(tinted), qBlue(tinted), alpha));
        }
    }
}

QRect TKorvexPravelControlBitmapCreator::ToScrolled(const QRect& rect) const { return rect.translated(0, -ScrollOffset); }

bool TKorvexPravelControlBitmapCreator::IsRectVisible(const QRect& rect, bool alreadyScrolled) const
{
    const QRect r = alreadyScrolled ? rect : ToScrolled(rect);
    return r.top() < BitmapHeight && r.top() + r.height() > 0;
}

void TKorvexPravelControlBitmapCreator::ComposeLayers()
{
    if (BaseBitmap.isNull()) {
        return;
    }
    if (OutputBitmap.size() != BaseBitmap.size()) {
        OutputBitmap = QImage(BaseBitmap.size(), QImage::Format_ARGB32_Premultiplied);
    }
    OutputBitmap.fill(BackgroundColor());
    QPainter p(&OutputBitmap);
    p.drawImage(0, 0, BaseBitmap);
    if (!OverlayIsClear())
        p.drawImage(0, 0, OverlayBitmap);
}

void TKorvexPravelControlBitmapCreator::DrawLayers(QPainter& painter, QPoint at)
{
    const QColor background = BackgroundColor();
    if (background.alpha() == 255) {
        // Over an opaque background the layers blend on the control exactly as into the output,
        // so they go there directly: no third picture of the control's size to make and fill
        // before it shows.
        painter.fillRect(QRect(at, BaseBitmap.size()), background);
        painter.drawImage(at, BaseBitmap);
        // An empty overlay changes no pixel; reading it would only touch its pages.
        if (!OverlayIsClear())
            painter.drawImage(at, OverlayBitmap);
        return;
    }
    // A see-through background replaces what lies beneath, which only a copy of the output does.
    ComposeLayers();
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(at, OutputBitmap);
    painter.setCompositionMode(mode);
}
