/*
 * Lays out and paints the status button: a progress ring on the left, cut into segments by ticks
 * and coloured by progress level, an inner symbol, and one or two text lines to its right.
 * LayoutStatusButton turns scaled pixel metrics into a StatusButtonGeometry, which the drawing
 * functions only read. Render paints the ring and symbol on the base layer only on a full render,
 * but clears the overlay and redraws the texts and frames on every render. The title's face may
 * shrink by at most a quarter before the title is wrapped or cut.
 */
#include "controls/statusbuttons/StatusButtonPainter.h"

#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/DesignUnits.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include "controls/style/ShippedFonts.h"

// Example: Height 44, Width 320, ProgressWidth 30, WheelWidth 2 and both text offsets 6 give
// centre (22, 22), radii 15 and 13, and Text {50, 6, 314, 37}. TextLower then starts at 6 + 31 / 2
// = 21.
StatusButtonGeometry LayoutStatusButton(const StatusButtonMetrics& m)
{
    StatusButtonGeometry g;
    const int Hs = m.Height;
    const int Ws = m.Width;
    // Hs / 2 is an integer division done before the conversion, so an odd height still puts the
    // centre on a whole pixel: 45 gives 22.0.
    g.CenterX = g.CenterY = static_cast<double>(Hs / 2);
    const double r = m.ProgressWidth / 2.0;
    g.OuterRadius = r;
    g.InnerRadius = r - m.WheelWidth;

    g.Text = {Hs + m.TextLeftOffset, m.TextTopOffset, Ws - m.TextLeftOffset, Hs - m.TextTopOffset - 1};
    g.TextLower = g.Text;
    g.TextLower.Top = g.Text.Top + (g.Text.Bottom - g.Text.Top) / 2;
    g.Whole = {0, 0, Ws, Hs};

    const int o = N((1 - m.ProgressWidthFraction) * m.HeightFraction);
    const int d = static_cast<int>(2 * r);
    g.Symbol = {o + 12, o + 15, o + d, o + d};

    // k scales a symbol designed for a 15-pixel radius to the real radius, rounding each
    // coordinate. At r = 15, k(n) = n, so the check mark runs (cx - 5, cy), (cx - 1, cy + 4), (cx
    // + 6, cy - 3). The exclamation stroke runs from cy - 6 to cy + 2, with its dot below at cy +
    // 6.
    const auto k = [r](int n) { return static_cast<double>(N(n * r / 15)); };
    const double cx = g.CenterX;
    const double cy = g.CenterY;
    g.Check0 = {cx - k(5), cy};
    g.Check1 = {cx - k(1), cy + k(4)};
    g.Check2 = {cx + k(6), cy - k(3)};
    g.StrokeTop = {cx, cy - k(6)};
    g.StrokeBottom = {cx, cy + k(2)};
    g.Dot = {cx, cy + k(6)};
    return g;
}

// Progress 0 and 1 are handled separately so both ends lie a whole number of turns from the start
// at -π/2. Any other progress lies 2π·progress below -π/2, so 0.25 gives -π.
float StatusButtonEndAngle(double progress)
{
    constexpr float pi = std::numbers::pi_v<float>;
    if (progress == 0)
        return -5 * pi / 2;
    if (progress == 1)
        return -pi / 2;
    return static_cast<float>(-2 * pi * progress - pi / 2);
}

double StatusButtonPieSweep(double progress)
{
    constexpr double twoPi = 2 * std::numbers::pi;
    // The start is computed in single precision like the end angle, so at progress 1 the two terms
    // cancel exactly.
    const double start = -std::numbers::pi_v<float> / 2;
    // The difference is folded into [0, 2π) by fmod plus one added turn. Traces: 0 gives -2π,
    // folded to about 0 and taken as a full turn; 1 gives 0, also a full turn; 0.25 gives 3π/2;
    // 0.75 gives π/2.
    double sweep = std::fmod(static_cast<double>(StatusButtonEndAngle(progress)) - start, twoPi);
    if (sweep < 0)
        sweep += twoPi;
    // The end angle is single precision: what is left of a turn below that precision is a turn.
    if (sweep < 1e-5 || sweep > twoPi - 1e-5)
        sweep = twoPi;
    return sweep;
}

StatusButtonLevel StatusButtonLevelOf(double progress)
{
    // Both bounds are inclusive: exactly 1/3 is Critical and exactly 2/3 is Warning. Anything
    // above 2/3, including values past 1, is Good.
    if (progress <= 1.0 / 3)
        return StatusButtonLevel::Critical;
    if (progress <= 2.0 / 3)
        return StatusButtonLevel::Warning;
    return StatusButtonLevel::Good;
}

namespace {

// The square bounding a circle of RADIUS about the button's centre, in the form QPainter's ellipse
// and pie calls take.
QRectF Disc(const StatusButtonGeometry& g, double radius)
{
    return {g.CenterX - radius, g.CenterY - radius, 2 * radius, 2 * radius};
}

// Keeps of LAYER what the grey MASK shows: white keeps, black removes.
void ApplyGreyMask(QImage& layer, const QImage& mask)
{
    // Each grey level becomes alpha and colour alike, which is a valid premultiplied pixel because
    // no channel exceeds alpha. DestinationIn then multiplies the layer by that alpha, so grey
    // antialiased edges fade the layer in proportion.
    QImage alpha(mask.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(alpha.scanLine(y));
        for (int x = 0; x < mask.width(); ++x) {
            const int grey = qGray(from[x]);
            to[x] = qRgba(grey, grey, grey, grey);
        }
    }
    QPainter p(&layer);
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.drawImage(0, 0, alpha);
}

} // namespace

void DrawStatusCircle(QImage& layer, const StatusButtonGeometry& g, const StatusCircleStyle& st)
{
    const double r = g.OuterRadius;
    const double ri = g.InnerRadius;
    const QRect whole(g.Whole.Left, g.Whole.Top, g.Whole.Right - g.Whole.Left, g.Whole.Bottom - g.Whole.Top);
    bool colouredBackground = false;
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Marks that the mask must keep the background. The border is drawn at half-pixel offsets
        // so the antialiased one-pixel line falls on whole pixels just inside the edge.
        const auto background = [&](const QColor& fill) {
            colouredBackground = true;
            p.fillRect(whole, fill);
            p.setPen(QPen(QColor(0x00, 0x8D, 0xFF), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(QRectF(0.5, 0.5, whole.width() - 1, whole.height() - 1));
        };
        // Hover wins over focus when both select the coloured background.
        if (st.Hovered && st.HoverMode == sbfhmColoredBackground)
            background(st.Hover);
        else if (st.Focused && st.FocusMode == sbfhmColoredBackground)
            background(st.Focus);

        // The whole disc first gets the incomplete colour. The level colour is then painted over
        // it as a pie from -90 degrees with StatusButtonPieSweep's sweep; QPainter counts these
        // angles in sixteenths of a degree.
        p.setPen(QPen(st.Incomplete, 1));
        p.setBrush(st.Incomplete);
        p.drawEllipse(Disc(g, r));
        const QColor level = StatusButtonLevelOf(st.Progress) == StatusButtonLevel::Critical ? st.Critical
            : StatusButtonLevelOf(st.Progress) == StatusButtonLevel::Warning                 ? st.Warning
                                                                                             : st.Good;
        p.setPen(QPen(level, 1));
        p.setBrush(level);
        const double sweepDegrees = StatusButtonPieSweep(st.Progress) * 180 / std::numbers::pi;
        p.drawPie(Disc(g, r), -90 * 16, static_cast<int>(std::lround(sweepDegrees * 16)));
    }

    // The mask decides what survives of the layer. Without a coloured background it starts black
    // and only the outer disc is white, so everything outside the ring goes. With a coloured
    // background it starts at the form colour, so every pixel keeps that colour's grey share. In
    // both cases the inner disc is painted black and becomes a hole.
    QImage mask(layer.size(), QImage::Format_RGB32);
    mask.fill(colouredBackground ? st.FormColor : QColor(Qt::black));
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        if (!colouredBackground) {
            p.setBrush(Qt::white);
            p.drawEllipse(Disc(g, r));
        }
        p.setBrush(Qt::black);
        p.drawEllipse(Disc(g, ri));
        // Ticks are plain pixel lines from just outside the ring to the centre.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Flat caps and no antialiasing make each tick a hard cut TickWidth pixels wide. The first
        // angle, -π/2, lands at the bottom because y = CenterY - sin; three ticks fall at the
        // bottom, upper right and upper left. A TickCount of 0 draws none, since the loop never
        // reaches the division.
        p.setPen(QPen(Qt::black, st.TickWidth, Qt::SolidLine, Qt::FlatCap));
        for (int k = 0; k < st.TickCount; ++k) {
            const double a = k * 2 * std::numbers::pi / st.TickCount - std::numbers::pi / 2;
            const QPoint outer(N(g.CenterX + std::cos(a) * (r + 1)),
                               N(g.CenterY - std::sin(a) * (r + 1)));
            p.drawLine(outer, QPoint(N(g.CenterX), N(g.CenterY)));
        }
    }
    ApplyGreyMask(layer, mask);

    // Wheel-background discs are drawn after masking, 2 pixels inside the ring's hole. Hover is
    // painted after focus and covers it when both apply.
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    if (st.Focused && st.FocusMode == sbfhmWheelBackground) {
        p.setBrush(st.Focus);
        p.drawEllipse(Disc(g, ri - 2));
    }
    if (st.Hovered && st.HoverMode == sbfhmWheelBackground) {
        p.setBrush(st.Hover);
        p.drawEllipse(Disc(g, ri - 2));
    }
    // The debug square outlines the outer disc's bounds.
    if (st.DebugRects) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::red, 1));
        p.drawRect(QRectF(g.CenterX - r, g.CenterY - r, 2 * r, 2 * r));
    }
}

// Draws straight onto LAYER with a 2-pixel round-capped pen: either the three check-mark points as
// one polyline, or the exclamation stroke with a filled dot of radius 1.5.
void DrawStatusSymbolLines(QImage& layer, const StatusButtonGeometry& g, bool checkMark, const QColor& color)
{
    QPainter p(&layer);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (checkMark) {
        const QPointF points[] = {{g.Check0.X, g.Check0.Y}, {g.Check1.X, g.Check1.Y}, {g.Check2.X, g.Check2.Y}};
        p.drawPolyline(points, 3);
        return;
    }
    p.drawLine(QPointF(g.StrokeTop.X, g.StrokeTop.Y), QPointF(g.StrokeBottom.X, g.StrokeBottom.Y));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QPointF(g.Dot.X, g.Dot.Y), 1.5, 1.5);
}

// Progress below THRESHOLD gives the exclamation mark, and progress at or above it the check mark,
// matching DrawSymbol's choice for the line symbol.
QString StatusSymbolText(double progress, double threshold)
{
    return progress < threshold ? QStringLiteral("!") : QStringLiteral("\u2713");
}

void TKorvexPravelStatusButtonBitmapCreator::SetDesignSettings(const TKorvexStatusButtonDesignSettings& design)
{
    Design = design;
    // DebugRects is also copied into the base painter's field. The layout is redone because every
    // scaled size comes from the design.
    DebugRects = Design.DebugRects;
    Layout();
}

void TKorvexPravelStatusButtonBitmapCreator::Layout()
{
    StatusButtonMetrics m;
    m.Height = Design.ScaledHeight();
    // A positive ButtonWidth overrides the design's width, and the text rectangle's right edge
    // follows it.
    m.Width = ButtonWidth > 0 ? ButtonWidth : Design.ScaledWidth();
    m.ProgressWidth = Design.ScaledProgressWidth();
    m.WheelWidth = Design.ScaledWheelWidth();
    m.TextTopOffset = Design.ScaledTextTopOffset();
    m.TextLeftOffset = Design.ScaledTextLeftOffset();
    // The raw fractions are passed as well; the layout derives the symbol box's offset from them.
    m.ProgressWidthFraction = Design.ProgressWidth;
    m.HeightFraction = Design.Height;
    Geometry = LayoutStatusButton(m);
}

void TKorvexPravelStatusButtonBitmapCreator::DrawSymbol()
{
    // Written as a negated less-than so it agrees with StatusSymbolText: progress at or above the
    // threshold shows the check mark.
    const bool check = !(Runtime.Progress < Design.CheckmarkThreshold);
    // Mode 2 draws the line symbol in the normal font colour. Mode 3 draws the glyph at size 20 in
    // the symbol box, in the focus or hover colour only when the wheel-background mode puts a disc
    // behind it. Any other mode draws nothing.
    if (Design.InnerSymbolMode == 2) {
        DrawStatusSymbolLines(BaseBitmap, Geometry, check, ToQColor(Design.Font.FontColor));
        return;
    }
    if (Design.InnerSymbolMode != 3)
        return;
    const bool focusDisc = Focused && Design.FocusMode == sbfhmWheelBackground;
    const bool hoverDisc = Hovered && Design.HoverMode == sbfhmWheelBackground;
    const TColor color = focusDisc ? Design.Font.FontFocusedColor
        : hoverDisc                ? Design.Font.FontHoveredColor
                                   : Design.Font.FontColor;
    QPainter p(&BaseBitmap);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(MakeQFont(Design.Font.FontName, 20));
    p.setPen(ToQColor(color));
    p.drawText(ToQRect(Geometry.Symbol), Qt::AlignCenter, StatusSymbolText(Runtime.Progress, Design.CheckmarkThreshold));
}

int WholeTextWidth(const QFont& font, const QString& text)
{
    // Rounds the fractional advance up, so a text measured as fitting never overruns its width by
    // part of a pixel.
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

int StatusButtonWidthFor(int height, int textLeftOffset, int widestText, int designWidth, int maxWidth)
{
    // Example: height 44, offset 6, widest text 300 and design width 240 give 356. A maxWidth of
    // 320 caps this at 320, while a maxWidth of 200 caps it at the design width of 240, since the
    // cap never drops below that. A maxWidth of 0 or less means no cap.
    int width = std::max(designWidth, height + 2 * textLeftOffset + widestText);
    if (maxWidth > 0)
        width = std::min(width, std::max(designWidth, maxWidth));
    return width;
}

// A title that fits whole on one line is OneLine. Otherwise it is word-wrapped in a box four times
// the allowed height, so text running past HEIGHT is still measured. It counts as Wrapped only
// when the result fits both WIDTH and HEIGHT, and as Cut otherwise.
StatusTitleFit FitStatusTitle(const QFont& font, const QString& title, int width, int height)
{
    if (WholeTextWidth(font, title) <= width)
        return StatusTitleFit::OneLine;
    const QFontMetrics metrics(font);
    const QRect wrapped = metrics.boundingRect(QRect(0, 0, width, std::max(height, 1) * 4),
                                               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
    return wrapped.width() <= width && wrapped.height() <= height ? StatusTitleFit::Wrapped : StatusTitleFit::Cut;
}

QFont FittedStatusTitleFont(QFont font, const QString& title, int width, int height, StatusTitleFit& fit)
{
    const int size = font.pixelSize();
    // Tries each pixel size from the font's own down to three quarters of it, at least 1: size 16
    // tries 16 to 12. The first size that is not Cut is returned with FIT set. When every size is
    // Cut, the original size comes back and FIT stays Cut.
    for (int px = size; px >= std::max(1, size * 3 / 4); --px) {
        font.setPixelSize(px);
        fit = FitStatusTitle(font, title, width, height);
        if (fit != StatusTitleFit::Cut)
            return font;
    }
    font.setPixelSize(size);
    return font;
}

QFont OneLineStatusTitleFont(QFont font, const QString& title, int width)
{
    const int size = font.pixelSize();
    // Uses the same descent as FittedStatusTitleFont, but only a whole single line counts. If no
    // size fits, the original size is returned for the caller to elide.
    for (int px = size; px >= std::max(1, size * 3 / 4); --px) {
        font.setPixelSize(px);
        if (WholeTextWidth(font, title) <= width)
            return font;
    }
    font.setPixelSize(size);
    return font;
}

QString TKorvexPravelStatusButtonBitmapCreator::CutSubTitle(const QFont& font, int width) const
{
    const QFontMetrics metrics(font);
    const QString& line = Runtime.SubTitle;
    const QString& part = Runtime.SubTitleMiddleCut;
    // With no middle part, with a part not found in the line, or when the whole line fits, the
    // line is only cut at its end, and an elision that fits leaves it unchanged. Otherwise the
    // text before and after the part stays whole and only the part is elided in its middle.
    // Example: width 200 with 60 before and 80 after leaves a room of 58.
    const qsizetype at = part.isEmpty() ? -1 : line.indexOf(part);
    if (at < 0 || WholeTextWidth(font, line) <= width)
        return metrics.elidedText(line, Qt::ElideRight, width);
    const QString before = line.left(at);
    const QString after = line.mid(at + part.size());
    // A pixel or two spare: the pieces are measured apart, and drawn together they must not be
    // cut again at the end.
    const int room = width - WholeTextWidth(font, before) - WholeTextWidth(font, after) - 2;
    // With less room than four ellipsis widths, the whole line is elided in its middle instead.
    if (room < 4 * metrics.horizontalAdvance(QChar(0x2026)))
        return metrics.elidedText(line, Qt::ElideMiddle, width);
    return before + metrics.elidedText(part, Qt::ElideMiddle, room) + after;
}

void TKorvexPravelStatusButtonBitmapCreator::DrawTexts()
{
    const QRect text = ToQRect(Geometry.Text);
    FillBackground(OverlayBitmap, text);
    const QFont plain = MakeQFont(Design.Font);
    // Both shown texts are emptied first, so they stay empty whenever there is no subtitle.
    ShownSubTitle.clear();
    ShownTitle.clear();
    if (Runtime.SubTitle.isEmpty()) {
        // Alone, a title too long for its line takes the second line too (a translation, a large
        // or wide face).
        QRect wrapped = text;
        // A lone title may wrap down to the button's bottom edge, not only to the text rectangle's
        // bottom.
        wrapped.setBottom(ToQRect(Geometry.Whole).bottom());
        StatusTitleFit fit = StatusTitleFit::Cut;
        const QFont font = FittedStatusTitleFont(MakeQFont(Design.Font), Runtime.StatusTitle, text.width(),
                                                 wrapped.height(), fit);
        TextCut = fit == StatusTitleFit::Cut;
        // OneLine and Cut titles are drawn in the text rectangle through the shared text drawing
        // with the design font, with TextCut passed on. Only a wrapped title is drawn here, in the
        // fitted font and clipped to the taller rectangle.
        if (fit != StatusTitleFit::Wrapped) {
            DrawTextInRect(text, Runtime.StatusTitle, Design.Font, TKorvexTextAlign::Start, TKorvexTextAlign::Start,
                           Focused, Hovered, true, TextCut);
            return;
        }
        FillBackground(OverlayBitmap, wrapped);
        QPainter p(&OverlayBitmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setClipRect(wrapped);
        p.setPen(TextColor());
        p.drawText(wrapped, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Runtime.StatusTitle);
        return;
    }
    // With a second line (an error, a log's path: what the user acts on) the title keeps to its
    // own line, in a face up to a quarter smaller where that lets it fit, cut at its end where
    // not; both lines show whole in the tool tip then.
    const QRect lower = ToQRect(Geometry.TextLower);
    FillBackground(OverlayBitmap, lower);
    const QFont titleFont = OneLineStatusTitleFont(plain, Runtime.StatusTitle, text.width());
    ShownTitle = QFontMetrics(titleFont).elidedText(Runtime.StatusTitle, Qt::ElideRight, text.width());
    ShownSubTitle = CutSubTitle(plain, lower.width());
    // TextCut is set when the title had to be elided even in its smallest face, or when the
    // subtitle in the plain face is wider than its line.
    TextCut = ShownTitle != Runtime.StatusTitle || WholeTextWidth(plain, Runtime.SubTitle) > lower.width();
    {
        QRect upper = text;
        // The title's line ends just above the lower line. With Text {50, 6, 314, 37} and a lower
        // top of 21, the title gets rows 6 to 20.
        upper.setBottom(lower.top() - 1);
        FillBackground(OverlayBitmap, upper);
        QPainter p(&OverlayBitmap);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(titleFont);
        p.setClipRect(upper);
        p.setPen(TextColor());
        // On the line the title has at its own size: a smaller face keeps its top there.
        p.drawText(upper, Qt::AlignLeft | Qt::AlignTop, ShownTitle);
    }
    // The subtitle is already cut to width and is drawn in the design font in the lower half.
    DrawTextInRect(lower, ShownSubTitle, Design.Font, TKorvexTextAlign::Start, TKorvexTextAlign::Start, Focused,
                   Hovered, true, true);
}

QColor TKorvexPravelStatusButtonBitmapCreator::TextColor() const
{
    // Focus takes precedence over hover, and hover over the normal colour.
    return ToQColor(Focused   ? Design.Font.FontFocusedColor
                    : Hovered ? Design.Font.FontHoveredColor
                              : Design.Font.FontColor);
}

void TKorvexPravelStatusButtonBitmapCreator::DrawFrame(TColor color)
{
    QPainter p(&OverlayBitmap);
    p.setPen(QPen(ToQColor(color), 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    // One pixel less each way, because a one-pixel outline of a QRect covers one pixel past its
    // width and height; this keeps the frame inside the bitmap.
    p.drawRect(QRect(0, 0, BitmapWidth - 1, BitmapHeight - 1));
}

void TKorvexPravelStatusButtonBitmapCreator::Render(bool full)
{
    TKorvexPravelControlBitmapCreator::Render(full);
    if (full) {
        ClearBase();
        StatusCircleStyle st;
        st.Progress = Runtime.Progress;
        st.Critical = ToQColor(Design.CompleteColorCritical);
        st.Warning = ToQColor(Design.CompleteColorWarning);
        st.Good = ToQColor(Design.CompleteColorGood);
        st.Incomplete = ToQColor(Design.IncompleteColor);
        st.Hover = ToQColor(Design.HoverColor);
        st.Focus = ToQColor(Design.FocusColor);
        st.HoverMode = Design.HoverMode;
        st.FocusMode = Design.FocusMode;
        st.Hovered = Hovered;
        st.Focused = Focused;
        st.TickCount = Design.StatusTickCount;
        st.TickWidth = Design.StatusTickWidth;
        // Without a control, the painter's own background colour serves as the form colour for the
        // mask.
        st.FormColor = Control != nullptr ? Control->window()->palette().color(QPalette::Window) : BackgroundColor();
        st.DebugRects = Design.DebugRects;
        // The ring, the symbol, the coloured background and the wheel discs all sit on the base
        // layer, so hover and focus change them only on a full render. The texts and frames below
        // are redrawn on the overlay every time.
        DrawStatusCircle(BaseBitmap, Geometry, st);
        DrawSymbol();
    }
    ClearOverlay();
    DrawTexts();
    // Frames are drawn last, over the texts; hover is drawn after focus and covers it.
    if (Focused && Design.FocusMode == sbfhmTextFocusFrame)
        DrawFrame(Design.FocusColor);
    if (Hovered && Design.HoverMode == sbfhmTextFocusFrame)
        DrawFrame(Design.HoverColor);
}
