#pragma once

// The wheel painter: rings, shadows, ticks, texts and icon of the progress wheel, drawn into the
// painter layers. The geometry and fitting rules are pure functions so tables can test them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The four ring radii of a wheel W pixels wide: R0 outer edge of the outer ring, R1 its inner edge,
// R2 outer edge of the inner ring, R3 its inner edge.
struct TWheelRadii {
    int R0 = 0;
    int R1 = 0;
    int R2 = 0;
    int R3 = 0;
    bool operator==(const TWheelRadii&) const = default;
};

// OUTERWIDTH, DISTANCE and INNERWIDTH are scaled pixel sizes; the ring widths follow SCALEFACTOR,
// the distance between the rings does not.
TWheelRadii WheelRadii(int width, int outerWidth, int distance, int innerWidth, double scaleFactor);

// Left edge of every text rectangle: the texts span the inside of the outer ring.
int WheelTextLeft(int width, int r1);
// The width a text line is fitted to: 85 % of the inner diameter of the outer ring.
int WheelFitWidth(int r1);

// Where a pixel lies around the centre, as a share of a full turn: 0 at 6 o'clock, growing
// clockwise on screen (0.25 at 9, 0.5 at 12, 0.75 at 3 o'clock).
double WheelAngleFraction(double cx, double cy, double x, double y);

// The pie that covers the incomplete share of a ring with progress P runs counter-clockwise from
// 6 o'clock (-pi/2) to this angle, in radians.
double WheelIncompleteEndAngle(double progress);

// How a line of text is sized to the fit width.
enum class TWheelFitMode { Fixed = 0, Both = 1, JustShrink = 2 };
TWheelFitMode WheelFitModeOf(std::int32_t value);

// Fits a font height for a text whose width at height h is WIDTHAT(h). Starts from START and steps
// by 2. Growth stops at MAXHEIGHT (an empty text would otherwise grow for ever) and shrinking stops
// at 1 px (a text that never fits would otherwise shrink for ever). WIDTHAT must not narrow as the
// height grows by 2: the walk measures only the heights around a proportional guess.
[[nodiscard]] int WheelFitTextHeight(TWheelFitMode mode, int start, int fitWidth, int maxHeight,
                       const std::function<int(int height)>& widthAt);

// The pixels of one row worth asking about: up to two runs [first, last] of x, in order; a run
// whose last is below its first is empty.
struct TWheelRowSpans {
    std::array<std::pair<int, int>, 2> Runs{{{0, -1}, {0, -1}}};
    [[nodiscard]] std::size_t Count() const;
    template <class Visit>
    void ForEach(Visit visit) const
    {
        for (const auto& [first, last] : Runs)
            for (int x = first; x <= last; ++x)
                visit(x);
    }
};

// Per row of a WIDTH x HEIGHT picture, the pixels whose distance from (CX, CY) may lie between
// INNER and OUTER: every such pixel is in a run, and a run holds only pixels less than 2 px off
// that band. The per-pixel loops then skip the rest of the picture without asking each pixel.
[[nodiscard]] std::vector<TWheelRowSpans> WheelAnnulusRowSpans(int width, int height, double cx, double cy,
                                                               double inner, double outer);

#include "controls/PainterBase.h"
#include "controls/wheel/WheelDesign.h"

#include <QImage>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Keeps each pixel of IMAGE only as far as MASK is opaque (what the raster painter's
// destination-in drawing of MASK gives, to the bit), on the calling thread.
void ApplyMask(QImage& image, const QImage& mask);

class QFont;
class QPainter;
class QSvgRenderer;

// The state the wheel hands its painter before every paint.
struct TKorvexWheelRuntimeSettings {
    double InnerProgress = 1.0;
    double OuterProgress = 1.0;
    double OuterShadowLightOffsetX = 0.0;
    double OuterShadowLightOffsetY = 0.0;
    std::int32_t TickMode = tmStatus;
    std::int32_t TextMode = txmOneLine;
    std::string Title = "Korvex";
    std::string SubTitle = "version 3.0";
    bool ShowInnerWheel = true;
    double AnimationTarget = 0.0;
    double ContinuousPosition = 0.0;
    std::int32_t Icon = 0;
    std::string IconResourceName;
    double ScaleFactor = 1.0;
    bool ShowImage = false;
    std::uint8_t ImageTransparency = 127;
    std::string BackgroundResourceName = "WHEELPIC";
};

// Upper and lower text rectangle of a two-line text mode (Left, Top, Right, Bottom).
struct TWheelTextRects {
    int Left = 0, Right = 0;
    int UpperTop = 0, UpperBottom = 0;
    int LowerTop = 0, LowerBottom = 0;
};

class TKorvexPravelWheelBitmapCreator : public TKorvexPravelControlBitmapCreator {
public:
    TKorvexPravelWheelBitmapCreator();
    ~TKorvexPravelWheelBitmapCreator() override;

    void SetRuntimeSettings(const TKorvexWheelRuntimeSettings& settings);
    void SetDesignSettings(const TKorvexWheelDesignSettings& settings);

    void Layout() override;
    void AllocateBitmaps() override;
    void Render(bool full) override;

    const TWheelRadii& Radii() const { return radii_; }
    // The text rectangles of a two-line mode (txmTwoLines, txmProgress, txmLevel).
    const TWheelTextRects& TextRects(std::int32_t textMode) const;
    // The picture layer the background picture was prepared into (null when none).
    const QImage& ImageBitmap() const { return image_; }
    // The font height the last render fitted for TEXT in line LINE (0 upper or one-line, 1 lower).
    int FittedHeight(std::int32_t textMode, int line, const std::string& text) const;

private:
    struct Fit {
        int height = 0;
        int width = 0;
    };

    void PrepareBackgroundPicture();
    void PrepareOuterBand();
    void DrawOuterProgress(QImage& ring);
    void DrawContinuousArc(QImage& ring);
    void DrawShadow(QImage& ring);
    void RebuildShadow();
    void DrawInnerRing(QImage& ring);
    void RebuildTickMask();
    void DrawTexts(QPainter& painter);
    void DrawIcon(QPainter& painter);
    void DrawDebugLines();
    Fit FitLine(std::int32_t textMode, int line, const std::string& text, const QFont& font,
                std::int32_t mode, int maxHeight);
    TColor TextColor(TColor normal) const;

    TKorvexWheelDesignSettings design_;
    TKorvexWheelRuntimeSettings runtime_;
    TWheelRadii radii_;
    double cx_ = 0.0;
    double cy_ = 0.0;
    int oneLineLeft_ = 0, oneLineRight_ = 0;
    TWheelTextRects twoLines_, progress_, level_;
    // Fitted font heights per text mode and line, keyed by text; emptied with every new design.
    std::map<std::pair<int, int>, std::map<std::string, Fit>> fits_;

    // Pixels of the outer ring's band (with a margin for the smoothed edges) and their angle
    // fractions: the per-pixel colourings touch only these.
    std::vector<int> bandIndex_;
    std::vector<double> bandFraction_;
    std::array<int, 4> bandKey_{};

    QImage ring_;
    QImage tickMask_;
    QImage shadow_;
    QImage image_;
    std::unique_ptr<QSvgRenderer> svgIcon_;
    bool ticksStale_ = true;
    bool shadowStale_ = true;
    std::int32_t lastTickMode_ = 0;
    bool lastShowInnerWheel_ = true;
    double lastLightX_ = 0.0;
    double lastLightY_ = 0.0;
};
