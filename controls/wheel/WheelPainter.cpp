#include "controls/wheel/WheelPainter.h"

#include "controls/DesignUnits.h"
#include "controls/IconCache.h"
#include "controls/ResourceProvider.h"
#include "controls/style/ShippedFonts.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

TWheelRadii WheelRadii(int width, int outerWidth, int distance, int innerWidth, double scaleFactor)
{
    TWheelRadii r;
    r.R0 = width / 2;
    r.R1 = r.R0 - N(outerWidth * scaleFactor);
    r.R2 = r.R1 - distance;
    r.R3 = r.R2 - N(innerWidth * scaleFactor);
    return r;
}

int WheelTextLeft(int width, int r1) { return (width - 2 * r1) / 2; }

int WheelFitWidth(int r1) { return N(2.0 * r1 * 0.85); }

double WheelAngleFraction(double cx, double cy, double x, double y)
{
    double degrees = std::atan2(cy - y, cx - x) * 180.0 / std::numbers::pi + 90.0;
    if (degrees < 0)
        degrees += 360.0;
    return degrees / 360.0;
}

double WheelIncompleteEndAngle(double progress)
{
    return (1.0 - progress) * 2.0 * std::numbers::pi - std::numbers::pi / 2.0;
}

TWheelFitMode WheelFitModeOf(std::int32_t value)
{
    switch (value) {
    case 1: return TWheelFitMode::Both;
    case 2: return TWheelFitMode::JustShrink;
    default: return TWheelFitMode::Fixed;
    }
}

namespace {

// The first index K in 1..LAST at which HOLDS turns true, for a HOLDS that is false at 0, true at
// LAST and never false again once true. Starts at GUESS and walks from there, so a good guess
// asks HOLDS two or three times.
int FirstHolding(int guess, int last, const std::function<bool(int)>& holds)
{
    int k = std::clamp(guess, 1, last);
    if (holds(k)) {
        while (k > 1 && holds(k - 1))
            --k;
    } else {
        do
            ++k;
        while (!holds(k));
    }
    return k;
}

// The lattice step at which a text WIDTH wide at START would be FITWIDTH wide, were the width
// proportional to the height: a guess, rounded up, never past LAST.
int ProportionalGuess(int start, int width, int fitWidth, int last, int direction)
{
    if (width <= 0)
        return last;
    const double height = static_cast<double>(start) * fitWidth / width;
    const double steps = std::ceil((height - start) * direction / 2.0);
    return static_cast<int>(std::clamp(steps, 1.0, static_cast<double>(last)));
}

} // namespace

int WheelFitTextHeight(TWheelFitMode mode, int start, int fitWidth, int maxHeight,
                       const std::function<int(int height)>& widthAt)
{
    // The rule steps the height by 2 from START: growing, to the last height before the first one
    // that is as wide as FITWIDTH or reaches MAXHEIGHT; shrinking, to the first one that fits, or
    // 1 px. A measurement is the expensive part (a font engine per height), and a text two pixels
    // higher is never narrower, so the first step that ends the walk is found from a proportional
    // guess and its neighbours instead of measuring every step on the way.
    if (mode == TWheelFitMode::Fixed)
        return start;
    if (mode == TWheelFitMode::JustShrink && start <= 1)
        return start;
    const int w0 = widthAt(start);
    if (mode == TWheelFitMode::Both && w0 <= fitWidth) {
        if (start >= maxHeight || w0 >= fitWidth)
            return std::max(1, start - 2);
        const int last = (maxHeight - start + 1) / 2;   // the first step at or past MAXHEIGHT
        const auto ends = [&](int k) {
            const int h = start + 2 * k;
            return h >= maxHeight || widthAt(h) >= fitWidth;
        };
        const int k = FirstHolding(ProportionalGuess(start, w0, fitWidth, last, 1), last, ends);
        return std::max(1, start + 2 * k - 2);
    }
    if (start <= 1 || w0 <= fitWidth)
        return start;
    const int last = start / 2;   // the first step at or below 1 px
    const auto fits = [&](int k) {
        const int h = std::max(1, start - 2 * k);
        return h <= 1 || widthAt(h) <= fitWidth;
    };
    const int k = FirstHolding(ProportionalGuess(start, w0, fitWidth, last, -1), last, fits);
    return std::max(1, start - 2 * k);
}

// ---- row spans ---------------------------------------------------------------------------------

std::size_t TWheelRowSpans::Count() const
{
    std::size_t count = 0;
    for (const auto& [first, last] : Runs)
        count += last >= first ? static_cast<std::size_t>(last - first + 1) : 0;
    return count;
}

namespace {

// A pixel's distance is compared with a radius exactly; these ranges keep a pixel of margin either
// side, far beyond any rounding of the distance, so only the ranges' pixels need comparing.

// The pixels of row Y, WIDTH wide, that may lie within R of (CX, CY); empty when first > last.
std::pair<int, int> RowReach(double cx, double cy, double r, int y, int width)
{
    const double dy = y - cy;
    const double reach = r * r - dy * dy;
    if (!(reach >= 0))
        return {0, -1};
    const double half = std::sqrt(reach);
    return {std::max(0, static_cast<int>(std::floor(cx - half)) - 1),
            std::min(width - 1, static_cast<int>(std::ceil(cx + half)) + 1)};
}

// The pixels of row Y that certainly lie within R of (CX, CY); empty when first > last.
std::pair<int, int> RowInside(double cx, double cy, double r, int y)
{
    const double dy = y - cy;
    const double reach = r * r - dy * dy;
    if (!(reach > 0) || r <= 0)
        return {0, -1};
    const double half = std::sqrt(reach);
    return {static_cast<int>(std::ceil(cx - half)) + 1, static_cast<int>(std::floor(cx + half)) - 1};
}

// The smallest range holding both A and B, either of which may be empty.
std::pair<int, int> Cover(std::pair<int, int> a, std::pair<int, int> b)
{
    if (a.first > a.second)
        return b;
    if (b.first > b.second)
        return a;
    return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

} // namespace

std::vector<TWheelRowSpans> WheelAnnulusRowSpans(int width, int height, double cx, double cy, double inner, double outer)
{
    std::vector<TWheelRowSpans> rows(static_cast<std::size_t>(std::max(0, height)));
    for (int y = 0; y < height; ++y) {
        const auto [first, last] = RowReach(cx, cy, outer, y, width);
        if (first > last)
            continue;
        const auto [holeFirst, holeLast] = RowInside(cx, cy, inner, y);
        auto& runs = rows[static_cast<std::size_t>(y)].Runs;
        if (holeFirst > holeLast) {
            runs[0] = {first, last};
        } else {
            runs[0] = {first, std::min(last, holeFirst - 1)};
            runs[1] = {std::max(first, holeLast + 1), last};
        }
    }
    return rows;
}

// ---- painter ----------------------------------------------------------------------------------

namespace {

// The pixel layers hold premultiplied colours; every colour computed here is opaque, so it is the
// plain colour too.
QRgb Opaque(TColor c) { return qRgb(RedOf(c), GreenOf(c), BlueOf(c)); }

QColor OpaqueColor(TColor c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// Start + round((end - start) x share), per channel.
QRgb Blend(QRgb start, QRgb end, double share)
{
    auto channel = [share](int s, int e) { return s + N((e - s) * share); };
    return qRgb(channel(qRed(start), qRed(end)), channel(qGreen(start), qGreen(end)),
                channel(qBlue(start), qBlue(end)));
}

// Qt puts pixel (x, y) at the square from (x, y) to (x + 1, y + 1); the wheel's geometry names
// pixel centres. Every shape is drawn half a pixel further on so both agree.
constexpr double kPixelCentre = 0.5;

QRectF Disc(double cx, double cy, double r)
{
    return {cx + kPixelCentre - r, cy + kPixelCentre - r, 2 * r, 2 * r};
}

// The incomplete share of a ring: a pie from 6 o'clock counter-clockwise to the end angle.
void DrawIncompletePie(QPainter& p, double cx, double cy, int r, double progress, TColor color, int outline)
{
    QPen pen(OpaqueColor(color));
    pen.setWidth(outline);
    p.setPen(pen);
    p.setBrush(OpaqueColor(color));
    const double spanDegrees = (WheelIncompleteEndAngle(progress) + std::numbers::pi / 2) * 180.0 / std::numbers::pi;
    p.drawPie(Disc(cx, cy, r), -90 * 16, static_cast<int>(std::lround(spanDegrees * 16)));
}

void FillDisc(QPainter& p, double cx, double cy, double r, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(Disc(cx, cy, r));
}

// The pixel loops run over every pixel of the wheel; std::hypot's overflow care costs several
// times a plain square root there, and wheel coordinates are small.
double Distance(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

// Progress outside 0..1 (or not a number) is drawn as the nearest end.
double ClampProgress(double p)
{
    if (!(p >= 0.0))
        return 0.0;
    return std::min(p, 1.0);
}

QFont WheelFont(const std::string& name, int pixelHeight) { return MakeQFont(name, std::max(1, pixelHeight)); }

constexpr TColor kDebugGreen = 0x00008000;
constexpr TColor kDebugRed = 0x000000FF;

} // namespace

namespace {

// Each channel of the premultiplied pixel PIXEL times ALPHA / 255, rounded as the raster painter
// rounds it, so the pictures stay the same to the bit.
std::uint32_t ScaledPixel(std::uint32_t pixel, std::uint32_t alpha)
{
    std::uint64_t t = ((std::uint64_t{pixel} | (std::uint64_t{pixel} << 24)) & 0x00ff00ff00ff00ffULL) * alpha;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return static_cast<std::uint32_t>(t) | static_cast<std::uint32_t>(t >> 24);
}

} // namespace

// Done here rather than by the raster painter, which hands an image this large to its thread pool
// and waits for it: on a busy machine that wait stalled the window for tens of milliseconds at a
// repaint.
void ApplyMask(QImage& image, const QImage& mask)
{
    constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
    if (image.format() != kFormat || mask.format() != kFormat || image.size() != mask.size()) {
        QPainter p(&image);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
        return;
    }
    for (int y = 0; y < image.height(); ++y) {
        auto* pixels = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        const auto* alphas = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t alpha = alphas[x] >> 24;
            if (alpha != 255)
                pixels[x] = alpha == 0 ? 0 : ScaledPixel(pixels[x], alpha);
        }
    }
}


TKorvexPravelWheelBitmapCreator::TKorvexPravelWheelBitmapCreator() = default;
TKorvexPravelWheelBitmapCreator::~TKorvexPravelWheelBitmapCreator() = default;

void TKorvexPravelWheelBitmapCreator::SetRuntimeSettings(const TKorvexWheelRuntimeSettings& settings)
{
    runtime_ = settings;
    if (runtime_.TickMode != lastTickMode_ || runtime_.ShowInnerWheel != lastShowInnerWheel_) {
        ticksStale_ = true;
        lastTickMode_ = runtime_.TickMode;
        lastShowInnerWheel_ = runtime_.ShowInnerWheel;
    }
    if (design_.OuterShadowParallax && (runtime_.OuterShadowLightOffsetX != lastLightX_ ||
                                        runtime_.OuterShadowLightOffsetY != lastLightY_)) {
        shadowStale_ = true;
        lastLightX_ = runtime_.OuterShadowLightOffsetX;
        lastLightY_ = runtime_.OuterShadowLightOffsetY;
    }
}

void TKorvexPravelWheelBitmapCreator::SetDesignSettings(const TKorvexWheelDesignSettings& settings)
{
    design_ = settings;
    fits_.clear();
    ticksStale_ = true;
    shadowStale_ = true;
    Layout();
}

const TWheelTextRects& TKorvexPravelWheelBitmapCreator::TextRects(std::int32_t textMode) const
{
    switch (textMode) {
    case txmProgress: return progress_;
    case txmLevel: return level_;
    default: return twoLines_;
    }
}

int TKorvexPravelWheelBitmapCreator::FittedHeight(std::int32_t textMode, int line, const std::string& text) const
{
    const auto lines = fits_.find({textMode, line});
    if (lines == fits_.end())
        return 0;
    const auto fit = lines->second.find(text);
    return fit == lines->second.end() ? 0 : fit->second.height;
}

void TKorvexPravelWheelBitmapCreator::Layout()
{
    const int W = BitmapWidth;
    const int H = BitmapHeight;
    cx_ = static_cast<float>((W - 1) * 0.5f);
    cy_ = static_cast<float>((H - 1) * 0.5f);
    radii_ = WheelRadii(W, design_.ScaledOuterProgressWidth(), design_.ScaledProgressDistance(),
                        design_.ScaledInnerProgressWidth(), runtime_.ScaleFactor);
    const int left = WheelTextLeft(W, radii_.R1);
    oneLineLeft_ = left;
    oneLineRight_ = left + 2 * radii_.R1;
    auto place = [&](TWheelTextRects& rects, const TKorvexWheelDesignTextSettings& text) {
        rects = {left, oneLineRight_, 0, text.Upper.ScaledFontBottomLine(), text.Lower.ScaledFontBottomLine(), H};
    };
    place(twoLines_, design_.StandardText);
    place(progress_, design_.ProgressText);
    place(level_, design_.LevelText);
}

void TKorvexPravelWheelBitmapCreator::PrepareOuterBand()
{
    // Made when a colouring first needs it (a wheel at rest has none to do), and kept: the band
    // depends on the size and the outer ring only.
    const std::array<int, 4> key{BitmapWidth, BitmapHeight, radii_.R0, radii_.R1};
    if (key == bandKey_ && !bandIndex_.empty())
        return;
    bandKey_ = key;
    bandIndex_.clear();
    bandFraction_.clear();
    const int W = BitmapWidth;
    const int H = BitmapHeight;
    // Two pixels either side of the ring keep its smoothed edges in the band.
    const double inner = std::max(0, radii_.R1 - 2);
    const double outer = radii_.R0 + 2;
    const auto inBand = [&](int x, int y) {
        const double dx = x - cx_;
        const double dy = y - cy_;
        const double d2 = dx * dx + dy * dy;
        return d2 >= inner * inner && d2 <= outer * outer;
    };
    // Only the pixels of a row near the band's two arcs are asked; the lists are made once at
    // the size those rows give, as grown pixel by pixel they would take fresh memory several
    // times over before the first frame.
    const std::vector<TWheelRowSpans> rows = WheelAnnulusRowSpans(W, H, cx_, cy_, inner, outer);
    std::size_t candidates = 0;
    for (const TWheelRowSpans& row : rows)
        candidates += row.Count();
    bandIndex_.reserve(candidates);
    bandFraction_.reserve(candidates);
    for (int y = 0; y < H; ++y)
        rows[y].ForEach([&](int x) {
            if (!inBand(x, y))
                return;
            bandIndex_.push_back(y * W + x);
            bandFraction_.push_back(WheelAngleFraction(cx_, cy_, x, y));
        });
}

void TKorvexPravelWheelBitmapCreator::AllocateBitmaps()
{
    TKorvexPravelControlBitmapCreator::AllocateBitmaps();
    const QSize size(BitmapWidth, BitmapHeight);
    ring_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    tickMask_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    shadow_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    image_ = QImage();
    ticksStale_ = true;
    shadowStale_ = true;
    PrepareBackgroundPicture();
}

void TKorvexPravelWheelBitmapCreator::PrepareBackgroundPicture()
{
    const QString name = QString::fromStdString(runtime_.BackgroundResourceName).toUpper();
    QByteArray data;
    for (const char* type : {"JPEG", "RCDATA"}) {
        QFile file(QStringLiteral(":/res/%1/%2").arg(QLatin1String(type), name));
        if (file.open(QIODevice::ReadOnly)) {
            data = file.readAll();
            break;
        }
    }
    // Without a picture in the resources there is nothing to decode: asking the image reader
    // anyway makes it load every image-format plugin to probe the empty data.
    const QImage picture = data.isEmpty() ? QImage() : QImage::fromData(data);
    if (picture.isNull() || BitmapWidth == 0 || BitmapHeight == 0) {
        runtime_.ShowImage = false;
        return;
    }
    image_ = picture.scaled(BitmapWidth, BitmapHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage mask(image_.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        FillDisc(p, cx_, cy_, radii_.R3, Qt::white);
    }
    ApplyMask(image_, mask);
}

void TKorvexPravelWheelBitmapCreator::DrawOuterProgress(QImage& ring)
{
    const double raw = runtime_.OuterProgress;
    const double p = ClampProgress(raw);
    TColor start = 0;
    TColor end = 0;
    design_.GetCompleteColors(raw, start, end);
    if (design_.OuterGradientMode == wgmPlain) {
        switch (design_.GetLevel(raw)) {
        case 0: ring.fill(OpaqueColor(design_.OuterCompleteColorCriticalStart)); break;
        case 1: ring.fill(OpaqueColor(design_.OuterCompleteColorWarningStart)); break;
        default: ring.fill(OpaqueColor(design_.OuterCompleteColorProtectedStart)); break;
        }
    } else if (design_.OuterGradientMode == wgmCircular && p <= 0.0) {
        // Nothing complete: the band would take the gradient's start colour everywhere, and the
        // incomplete disc drawn below covers all of it but the smoothed rim, where that colour
        // shows; the rest of the layer is masked off. One fill gives the same wheel.
        ring.fill(OpaqueColor(start));
    } else {
        ring.fill(BackgroundColor());
        if (design_.OuterGradientMode == wgmCircular) {
            PrepareOuterBand();
            auto* pixels = reinterpret_cast<QRgb*>(ring.bits());
            const QRgb s = Opaque(start);
            const QRgb e = Opaque(end);
            for (std::size_t i = 0; i < bandIndex_.size(); ++i) {
                const double q = bandFraction_[i] / p;
                if (q <= 1.0)
                    pixels[bandIndex_[i]] = Blend(s, e, q);
            }
        }
    }
    if (p == 1.0)
        return;
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    if (p <= 0.0)
        FillDisc(painter, cx_, cy_, radii_.R0, OpaqueColor(design_.OuterIncompleteColor));
    else
        DrawIncompletePie(painter, cx_, cy_, radii_.R0, p, design_.OuterIncompleteColor, 1);
}

void TKorvexPravelWheelBitmapCreator::DrawContinuousArc(QImage& ring)
{
    const QRgb incomplete = Opaque(design_.OuterIncompleteColor);
    ring.fill(incomplete);
    const double arc = design_.ContinuousArcLength;
    if (!(arc > 0.0))
        return;
    PrepareOuterBand();
    const QRgb head = Opaque(design_.ContinuousColor);
    const double q = runtime_.ContinuousPosition;
    auto* pixels = reinterpret_cast<QRgb*>(ring.bits());
    for (std::size_t i = 0; i < bandIndex_.size(); ++i) {
        double v = bandFraction_[i] + q;
        if (v > 1.0)
            v -= 1.0;
        if (v <= arc)
            pixels[bandIndex_[i]] = Blend(incomplete, head, v / arc);
    }
}

void TKorvexPravelWheelBitmapCreator::RebuildShadow()
{
    const int W = BitmapWidth;
    const int H = BitmapHeight;
    shadow_.fill(Qt::transparent);
    const double r0 = radii_.R0;
    if (r0 <= 0)
        return;
    auto* pixels = reinterpret_cast<QRgb*>(shadow_.bits());
    auto grey = [](double g) { const int v = N(g * 255); return qRgba(v, v, v, 255); };
    if (design_.OuterShadow == wsmSilhouette) {
        const int opacity = N(design_.OuterShadowOpacity * 255);
        const double diameter = design_.ScaledDiameter();
        // A zero offset would divide by zero: the shade then falls off over one pixel.
        const double d = std::max(1, N(diameter * design_.OuterShadowOffset));
        double lx = cx_ + d;
        double ly = cy_ + d;
        if (design_.OuterShadowParallax) {
            lx = cx_ + N(diameter * design_.OuterShadowOffset * runtime_.OuterShadowLightOffsetX);
            ly = cy_ + N(diameter * design_.OuterShadowOffset * runtime_.OuterShadowLightOffsetY);
        }
        const double ri = diameter * design_.OuterShadowSpread + radii_.R2 + 4;
        const QColor colour = OpaqueColor(design_.OuterShadowColor);
        const QRgb full = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), 255));
        // Only pixels within R0 of the centre or RI of the light are shaded. Well inside the
        // light's disc (and not past R0 from it) the shade is at full strength: no need to measure.
        const double core = opacity > 0 ? std::min(ri - 255.0 * d / opacity, r0) : 0.0;
        for (int y = 0; y < H; ++y) {
            const auto [first, last] = Cover(RowReach(cx_, cy_, r0, y, W), RowReach(lx, ly, ri, y, W));
            const auto [coreFirst, coreLast] = RowInside(lx, ly, core, y);
            QRgb* row = pixels + static_cast<std::ptrdiff_t>(y) * W;
            for (int x = first; x <= last; ++x) {
                if (x >= coreFirst && x <= coreLast) {
                    row[x] = full;
                    continue;
                }
                const double dc = Distance(x - cx_, y - cy_);
                const double dl = Distance(x - lx, y - ly);
                int alpha = 0;
                if (dl > r0 && dc < r0)
                    alpha = std::clamp(N(opacity * (dl - r0) / d), 0, 255);
                else if (dl < ri)
                    alpha = std::min(255, N(opacity * (ri - dl) / d));
                if (alpha > 0)
                    row[x] = qPremultiply(qRgba(colour.red(), colour.green(), colour.blue(), alpha));
            }
        }
    } else if (design_.OuterShadow == wsmFrostyAll) {
        for (int y = 0; y < H; ++y) {
            const auto [first, last] = RowReach(cx_, cy_, r0, y, W);
            for (int x = first; x <= last; ++x) {
                const double dc = Distance(x - cx_, y - cy_);
                if (dc < r0)
                    pixels[y * W + x] = grey(1.0 - dc / r0);
            }
        }
    } else if (design_.OuterShadow == wsmFrostyWheel) {
        const double rf = radii_.R1 - 1;
        for (int y = 0; y < H; ++y) {
            const auto [first, last] = RowReach(cx_, cy_, r0, y, W);
            for (int x = first; x <= last; ++x) {
                const double dc = Distance(x - cx_, y - cy_);
                if (rf < dc && dc < r0)
                    pixels[y * W + x] = grey(1.0 - (dc - rf) / (r0 - rf));
            }
        }
    }
    shadowStale_ = false;
}

void TKorvexPravelWheelBitmapCreator::DrawShadow(QImage& ring)
{
    if (shadowStale_)
        RebuildShadow();
    if (design_.OuterShadow == wsmSilhouette) {
        QPainter p(&ring);
        p.drawImage(0, 0, shadow_);
        return;
    }
    // The frosty modes use the grey levels as a mask: black cuts, white keeps.
    QImage mask = shadow_;
    auto* pixels = reinterpret_cast<QRgb*>(mask.bits());
    const qsizetype count = static_cast<qsizetype>(mask.width()) * mask.height();
    for (qsizetype i = 0; i < count; ++i) {
        const int level = qRed(pixels[i]);
        pixels[i] = qRgba(level, level, level, level);
    }
    ApplyMask(ring, mask);
}

void TKorvexPravelWheelBitmapCreator::DrawInnerRing(QImage& ring)
{
    const double p = ClampProgress(runtime_.InnerProgress);
    const bool highlighted = (Focused && design_.FocusMode == fhmInnerCircleColor) ||
                             (Hovered && design_.HoverMode == fhmInnerCircleColor);
    const TColor complete = highlighted ? design_.OneLineTextFont.FontColor : design_.InnerCompleteColorStart;
    if (design_.InnerGradientMode == wgmPlain) {
        QPainter painter(&ring);
        painter.setRenderHint(QPainter::Antialiasing);
        // Highlighted, the whole inner circle takes the highlight colour, as with the gradient:
        // an idle wheel (progress 0) would otherwise show its focus nowhere.
        if (p > 0 || highlighted)
            FillDisc(painter, cx_, cy_, radii_.R2, OpaqueColor(complete));
        if (p < 1 && !highlighted)
            DrawIncompletePie(painter, cx_, cy_, radii_.R2, p, design_.InnerIncompleteColor, 5);
    } else if (design_.InnerGradientMode == wgmLinear) {
        QImage inner(ring.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&inner);
            painter.setRenderHint(QPainter::Antialiasing);
            if (highlighted) {
                inner.fill(OpaqueColor(complete));
            } else {
                // The gradient's two points are fixed pixel positions, not scaled.
                QLinearGradient gradient(50, 50, 200, 200);
                gradient.setColorAt(0, OpaqueColor(design_.InnerCompleteColorStart));
                gradient.setColorAt(1, OpaqueColor(design_.InnerCompleteColorEnd));
                painter.fillRect(inner.rect(), gradient);
                if (p < 1)
                    DrawIncompletePie(painter, cx_, cy_, radii_.R2, p, design_.InnerIncompleteColor, 5);
            }
        }
        QImage mask(ring.size(), QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            QPainter painter(&mask);
            painter.setRenderHint(QPainter::Antialiasing);
            FillDisc(painter, cx_, cy_, radii_.R2 + 1, Qt::white);
        }
        ApplyMask(inner, mask);
        QPainter painter(&ring);
        painter.drawImage(0, 0, inner);
    }
}

void TKorvexPravelWheelBitmapCreator::RebuildTickMask()
{
    const int W = BitmapWidth;
    const int H = BitmapHeight;
    tickMask_.fill(Qt::transparent);
    QPainter p(&tickMask_);
    p.setRenderHint(QPainter::Antialiasing);
    // White keeps, black cuts: here opaque keeps and cutting clears.
    auto keep = [&](double r) {
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        FillDisc(p, cx_, cy_, r, Qt::white);
    };
    auto cutDisc = [&](double r) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        FillDisc(p, cx_, cy_, r, Qt::black);
    };
    auto cutLine = [&](QPointF from, QPointF to, int width) {
        p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        QPen pen(Qt::black);
        pen.setWidth(width);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLine(from + QPointF(kPixelCentre, kPixelCentre), to + QPointF(kPixelCentre, kPixelCentre));
    };
    auto rim = [&](double a) {
        const double r = radii_.R0 + 1;
        return QPointF(N(cx_ + std::cos(a) * r), N(cy_ - std::sin(a) * r));
    };
    keep(radii_.R0);
    cutDisc(radii_.R1);
    const double pi = std::numbers::pi;
    if (runtime_.TickMode == tmStatus && design_.StatusTickCount > 0) {
        const int n = design_.StatusTickCount;
        for (int k = 0; k < n; ++k)
            cutLine(rim(k * 2 * pi / n - pi / 2), QPointF(N(cx_), N(cy_)), design_.ScaledStatusTickWidth());
    } else if ((runtime_.TickMode == tmProgress || runtime_.TickMode == tmContinuous) && design_.TickCount > 0) {
        const int n = design_.TickCount;
        for (int k = 0; k < n / 2; ++k) {
            const QPointF from = rim(k * 2 * pi / n);
            cutLine(from, QPointF(W - from.x(), H - from.y()), design_.ScaledTickWidth());
        }
    }
    if (runtime_.ShowInnerWheel) {
        keep(radii_.R2);
        cutDisc(radii_.R3);
        const int width = design_.ScaledStatusTickWidth();
        const double x = N(cx_) - width / 2;
        cutLine(QPointF(x, N(cy_)), QPointF(x, N(radii_.R2 + cy_)), width);
    }
    ticksStale_ = false;
}

TColor TKorvexPravelWheelBitmapCreator::TextColor(TColor normal) const
{
    // As designed, a hovered wheel takes the focus text colour and a focused one the hover text
    // colour (both white in every style).
    if (Hovered && design_.HoverMode == fhmWheelBackground)
        return design_.FocusTextColor;
    if (Focused && design_.FocusMode == fhmWheelBackground)
        return design_.HoverTextColor;
    return normal;
}

TKorvexPravelWheelBitmapCreator::Fit TKorvexPravelWheelBitmapCreator::FitLine(
    std::int32_t textMode, int line, const std::string& text, const QFont& font, std::int32_t mode, int maxHeight)
{
    auto& known = fits_[{textMode, line}];
    if (const auto found = known.find(text); found != known.end())
        return found->second;
    const QString qtext = QString::fromStdString(text);
    // Each height measured is a font engine made; the fitted height's width is asked for again.
    std::map<int, int> measured;
    auto widthAt = [&](int height) {
        height = std::max(1, height);
        if (const auto known = measured.find(height); known != measured.end())
            return known->second;
        QFont sized = font;
        sized.setPixelSize(height);
        const int width = QFontMetrics(sized).horizontalAdvance(qtext);
        measured.emplace(height, width);
        return width;
    };
    Fit fit;
    fit.height = WheelFitTextHeight(WheelFitModeOf(mode), font.pixelSize(), WheelFitWidth(radii_.R1), maxHeight, widthAt);
    fit.width = widthAt(fit.height);
    known.emplace(text, fit);
    return fit;
}

void TKorvexPravelWheelBitmapCreator::DrawTexts(QPainter& painter)
{
    const int W = BitmapWidth;
    const int H = BitmapHeight;
    const std::int32_t mode = runtime_.TextMode;
    if (mode == txmOneLine) {
        const auto& f = design_.OneLineTextFont;
        QFont font = WheelFont(f.FontName, f.ScaledFontSize());
        const Fit fit = FitLine(mode, 0, runtime_.Title, font, design_.LineOneAutoSize, H);
        font.setPixelSize(std::max(1, fit.height));
        painter.setFont(font);
        painter.setPen(OpaqueColor(TextColor(f.FontColor)));
        painter.drawText(QRect(oneLineLeft_, 0, oneLineRight_ - oneLineLeft_, H), Qt::AlignCenter | Qt::TextSingleLine,
                         QString::fromStdString(runtime_.Title));
        return;
    }
    const TKorvexWheelDesignTextSettings* text = nullptr;
    switch (mode) {
    case txmTwoLines: text = &design_.StandardText; break;
    case txmProgress: text = &design_.ProgressText; break;
    case txmLevel: text = &design_.LevelText; break;
    default: return;
    }
    const TWheelTextRects& rects = TextRects(mode);

    QFont upper = WheelFont(text->Upper.FontName, text->Upper.ScaledFontSize());
    const Fit top = FitLine(mode, 0, runtime_.Title, upper, text->Upper.TextSizeMode, rects.UpperBottom - rects.UpperTop);
    upper.setPixelSize(std::max(1, top.height));
    painter.setFont(upper);
    painter.setPen(OpaqueColor(TextColor(text->Upper.FontColor)));
    painter.drawText(QPointF((W - top.width) / 2, rects.UpperBottom), QString::fromStdString(runtime_.Title));

    QFont lower = WheelFont(text->Lower.FontName, text->Lower.ScaledFontSize());
    const Fit bottom = FitLine(mode, 1, runtime_.SubTitle, lower, text->Lower.TextSizeMode, rects.LowerBottom - rects.LowerTop);
    lower.setPixelSize(std::max(1, bottom.height));
    painter.setFont(lower);
    const int x = rects.Left + (rects.Right - rects.Left - bottom.width) / 2;
    if (design_.TextBackgroundColor != clNone) {
        const int height = QFontMetrics(lower).height();
        painter.fillRect(QRect(x - 6, rects.LowerTop - 6, bottom.width + 12, height + 12),
                         OpaqueColor(design_.TextBackgroundColor));
    }
    painter.setPen(OpaqueColor(TextColor(text->Lower.FontColor)));
    painter.drawText(QPointF(x, rects.LowerTop), QString::fromStdString(runtime_.SubTitle));
}

void TKorvexPravelWheelBitmapCreator::DrawIcon(QPainter& painter)
{
    const int W = BitmapWidth;
    const int H = BitmapHeight;
    const std::int32_t mode = runtime_.TextMode;
    const bool twoLines = mode == txmTwoLines || mode == txmProgress || mode == txmLevel;
    const int top = twoLines ? TextRects(mode).LowerTop : 0;
    const int bottom = twoLines ? TextRects(mode).LowerBottom : 0;
    if (runtime_.IconResourceName.empty()) {
        if (runtime_.Icon == siNone || !IsKorvexPravelIcon(runtime_.Icon))
            return;
        const QImage* png = IconCache().GetPNG(static_cast<TKorvexPravelIcon>(runtime_.Icon));
        if (png == nullptr)
            return;
        const int x = (W - png->width()) / 2;
        const int y = top + (radii_.R3 + (H - top) - radii_.R0 - png->height()) / 2;
        painter.drawImage(x, y, *png);
        return;
    }
    if (!svgIcon_) {
        const std::optional<QByteArray> data =
            TQtResourceProvider().Find(QStringLiteral("SVGICONS"), QString::fromStdString(runtime_.IconResourceName));
        svgIcon_ = std::make_unique<QSvgRenderer>(data.value_or(QByteArray()));
    }
    // The side left below the lower text is negative in the two-line modes: no icon then.
    const int side = radii_.R3 + H / 2 - bottom;
    if (side <= 0 || !svgIcon_->isValid())
        return;
    const int x = (W - side) / 2;
    const int y = top + (radii_.R3 + (H - top) - radii_.R0 - side) / 2;
    svgIcon_->render(&painter, QRectF(x, y, side, side));
}

void TKorvexPravelWheelBitmapCreator::DrawDebugLines()
{
    if (!design_.DebugRects)
        return;
    struct Lines {
        int green1, green2, red1, red2;
    };
    Lines lines{};
    switch (runtime_.TextMode) {
    case txmTwoLines: lines = {122, 160, 146, 169}; break;
    case txmProgress: lines = {111, 160, 146, 169}; break;
    case txmLevel: lines = {85, 139, 122, 162}; break;
    default: return;
    }
    QPainter p(&OverlayBitmap);
    const int W = BitmapWidth;
    auto line = [&](int y, TColor c) {
        p.setPen(OpaqueColor(c));
        p.drawLine(0, y, W - 1, y);
    };
    line(lines.green1, kDebugGreen);
    line(lines.green2, kDebugGreen);
    line(lines.red1, kDebugRed);
    line(lines.red2, kDebugRed);
}

void TKorvexPravelWheelBitmapCreator::Render(bool full)
{
    TKorvexPravelControlBitmapCreator::Render(full);
    const int W = BitmapWidth;
    const int H = BitmapHeight;
    if (W == 0 || H == 0)
        return;
    ClearBase();
    ClearOverlay();
    // Both colourings fill the ring layer first.
    if (runtime_.TickMode == tmContinuous)
        DrawContinuousArc(ring_);
    else
        DrawOuterProgress(ring_);
    if (design_.OuterShadow != wsmNone)
        DrawShadow(ring_);
    if (runtime_.ShowInnerWheel)
        DrawInnerRing(ring_);
    if (ticksStale_)
        RebuildTickMask();
    ApplyMask(ring_, tickMask_);

    QPainter base(&BaseBitmap);
    base.setRenderHint(QPainter::Antialiasing);
    base.setRenderHint(QPainter::TextAntialiasing);
    base.drawImage(0, 0, ring_);
    if (runtime_.ShowImage && !image_.isNull()) {
        base.setOpacity(runtime_.ImageTransparency / 255.0);
        base.drawImage(0, 0, image_);
        base.setOpacity(1.0);
    }
    const double disc = radii_.R3 - 2;
    if (Focused && design_.FocusMode == fhmWheelBackground && disc > 0)
        FillDisc(base, cx_, cy_, disc, OpaqueColor(design_.FocusColor));
    if (Hovered && design_.HoverMode == fhmWheelBackground && disc > 0)
        FillDisc(base, cx_, cy_, disc, OpaqueColor(design_.HoverColor));
    DrawTexts(base);
    DrawIcon(base);
    base.end();
    DrawDebugLines();
}
