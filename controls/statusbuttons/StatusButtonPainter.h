#pragma once

// Geometry and colour rules of a status button: the progress circle with its centre and radii,
// the text rectangles, the symbol rectangle and points, the pie's end angle and the level colour.

#include "controls/EdgeRect.h"
#include "controls/PainterBase.h"
#include "controls/statusbuttons/StatusButtonDesign.h"

#include <QColor>
#include <QFont>
#include <QString>

class QFontMetrics;

class QImage;

struct StatusButtonPoint {
    double X = 0;
    double Y = 0;
    bool operator==(const StatusButtonPoint&) const = default;
};

// Scaled height and width of the button and the unscaled fractions the layout derives from.
struct StatusButtonMetrics {
    int Height = 0;             // Hs
    int Width = 0;              // Ws
    int ProgressWidth = 0;      // scaled: diameter of the circle
    int WheelWidth = 0;         // scaled: width of the ring
    int TextTopOffset = 0;      // scaled
    int TextLeftOffset = 0;     // scaled
    double ProgressWidthFraction = 0; // of the height, unscaled
    double HeightFraction = 0;        // of the reference height, unscaled
};

struct StatusButtonGeometry {
    double CenterX = 0;
    double CenterY = 0;
    double OuterRadius = 0;
    double InnerRadius = 0;
    EdgeRect Text;
    EdgeRect TextLower; // the second line
    EdgeRect Whole;
    EdgeRect Symbol;
    // Check mark p0-p1-p2, exclamation stroke p3-p4 and its dot p5.
    StatusButtonPoint Check0, Check1, Check2, StrokeTop, StrokeBottom, Dot;
};

[[nodiscard]] StatusButtonGeometry LayoutStatusButton(const StatusButtonMetrics& metrics);

// The width of a button of HEIGHT whose texts start TEXTLEFTOFFSET right of the circle that shows
// the widest of its texts (WIDESTTEXT pixels) whole on its own line, with the same offset after
// it; never below DESIGNWIDTH nor above MAXWIDTH (when MAXWIDTH is above 0, and not below
// DESIGNWIDTH). A text still wider wraps or is cut and shown whole in the tool tip.
// The pixels TEXT takes whole in FONT: the advance rounded up. Drawing elides a text whose exact
// (fractional) advance exceeds its rectangle, so a rounded-down integer width would leave it cut.
[[nodiscard]] int WholeTextWidth(const QFont& font, const QString& text);
[[nodiscard]] int StatusButtonWidthFor(int height, int textLeftOffset, int widestText, int designWidth, int maxWidth);

// Where the coloured pie ends (radians, counter-clockwise from 3 o'clock); it starts at 6 o'clock.
[[nodiscard]] float StatusButtonEndAngle(double progress);
// The counter-clockwise sweep from 6 o'clock to the end angle, in (0, 2*pi]: equal angles mean
// the full circle.
[[nodiscard]] double StatusButtonPieSweep(double progress);

// Which of the three complete colours a progress shows: fixed thirds, bounds included below.
enum class StatusButtonLevel { Critical, Warning, Good };
[[nodiscard]] StatusButtonLevel StatusButtonLevelOf(double progress);


// Everything the circle needs besides the geometry.
struct StatusCircleStyle {
    double Progress = 0;
    QColor Critical, Warning, Good, Incomplete;
    QColor Hover, Focus;
    int HoverMode = sbfhmTextColor;
    int FocusMode = sbfhmTextFocusFrame;
    bool Hovered = false;
    bool Focused = false;
    int TickCount = 0;
    int TickWidth = 1;
    // The window's colour: its lightness is how much of a coloured background stays.
    QColor FormColor;
    bool DebugRects = false;
};

// Draws the progress ring onto LAYER (the base layer, already cleared to the background): the
// coloured background of mode 3, the incomplete disc with the level-coloured pie, the mask that
// keeps only the ring (cut by the ticks, the first at 6 o'clock), the focus and hover discs of
// mode 1 and the debug square.
void DrawStatusCircle(QImage& layer, const StatusButtonGeometry& geometry, const StatusCircleStyle& style);

// Draws the inner check mark or exclamation mark as lines in COLOR.
void DrawStatusSymbolLines(QImage& layer, const StatusButtonGeometry& geometry, bool checkMark,
                           const QColor& color);

// The inner symbol as text: "!" below THRESHOLD, else the check mark.
[[nodiscard]] QString StatusSymbolText(double progress, double threshold);

// How a title without a second line fits its rectangle: on one line, wrapped at word
// boundaries onto the lines the rectangle holds, or (only when even that is too long) cut with
// an ellipsis on one line.
enum class StatusTitleFit { OneLine, Wrapped, Cut };
[[nodiscard]] StatusTitleFit FitStatusTitle(const QFont& font, const QString& title, int width, int height);
// FONT for a title in WIDTH x HEIGHT: its own size when the title fits (on one line or wrapped),
// else the largest size down to three quarters of it that lets it fit wrapped; FIT says how.
// Cut (and the font at its own size) when none does.
[[nodiscard]] QFont FittedStatusTitleFont(QFont font, const QString& title, int width, int height, StatusTitleFit& fit);
// FONT for a title that keeps to one line of WIDTH above a second line: its own size when it fits,
// else the largest size down to three quarters of it that does; its own size when none does.
[[nodiscard]] QFont OneLineStatusTitleFont(QFont font, const QString& title, int width);

struct TKorvexStatusButtonRuntimeSettings {
    QString StatusTitle;
    QString SubTitle;
    double Progress = 0;
    // The part of the second line (a path) that, when the line is too long for the button, loses
    // its middle, so the words around it and the path's file name stay; empty: the line's end goes.
    QString SubTitleMiddleCut = {};
};

// Draws the ring and the inner symbol on the base layer and the texts and frame highlights on the
// overlay.
class TKorvexPravelStatusButtonBitmapCreator : public TKorvexPravelControlBitmapCreator {
public:
    void SetDesignSettings(const TKorvexStatusButtonDesignSettings& design);
    void SetRuntimeSettings(const TKorvexStatusButtonRuntimeSettings& runtime) { Runtime = runtime; }
    void Layout() override;
    void Render(bool full) override;

    TKorvexStatusButtonDesignSettings Design;
    TKorvexStatusButtonRuntimeSettings Runtime;
    StatusButtonGeometry Geometry;
    // The button's width when its panel made it wider than the design's to show a long text
    // whole; 0 keeps the design's width.
    int ButtonWidth = 0;
    // Whether the last render showed a text cut (the button then shows it whole in a tool tip).
    bool TextCut = false;
    // What the second line showed at the last render (cut where it did not fit); empty when the
    // title took both lines.
    QString ShownSubTitle;
    // What the first line showed at the last render when a second line was drawn below it (the
    // title, cut at its end where even a smaller face did not fit it); empty otherwise.
    QString ShownTitle;

private:
    void DrawSymbol();
    void DrawTexts();
    // The texts' colour: focused, else hovered, else the font's own.
    [[nodiscard]] QColor TextColor() const;
    // The second line as it fits WIDTH in FONT.
    QString CutSubTitle(const QFont& font, int width) const;
    void DrawFrame(TColor color);
};
