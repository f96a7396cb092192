/*
 * Draws the wheel and the button bar through their bitmap painters alone, with no control around
 * them. WindowColour swaps the application's window colour for the style's for as long as a scene
 * runs, and puts the old palette back when the scene ends. Each painter is set up, sized and given
 * a full Render. Layers then flattens its base and overlay bitmaps into one image. The wheel
 * pictures go into a grid through Sheet, and the button-bar pictures are stacked with no gap.
 */
#include "WheelScenes.h"

#include <QApplication>
#include <QPainter>
#include <QPalette>

#include <string>
#include <vector>

#include "controls/buttonbar/ButtonBarPainter.h"
#include "controls/wheel/WheelPainter.h"
#include "controls/IconCache.h"
#include "controls/ScreenDpi.h"

namespace {

// Painters without a control fill with the application's window colour: the style's, here.
class WindowColour {
public:
    // The constructor keeps the whole current palette and changes only its Window role. The
    // destructor restores what was kept, so the change lasts exactly as long as the object.
    explicit WindowColour(TColor colour) : saved_(QApplication::palette())
    {
        QPalette palette = saved_;
        palette.setColor(QPalette::Window, ToQColor(colour));
        QApplication::setPalette(palette);
    }
    ~WindowColour() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

// The result is the size of the base bitmap. It is filled with the painter's background, and the
// base and then the overlay are drawn over it at the origin.
QImage Layers(const TKorvexPravelControlBitmapCreator& painter)
{
    QImage out(painter.BaseBitmap.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(painter.BackgroundColor());
    QPainter p(&out);
    p.drawImage(0, 0, painter.BaseBitmap);
    p.drawImage(0, 0, painter.OverlayBitmap);
    return out;
}

// Pictures in rows of COLUMNS, on the window colour.
QImage Sheet(const std::vector<QImage>& pictures, int columns, TColor background)
{
    // Every cell takes the size of the first picture, so pictures must not be empty. The row count
    // rounds up: 7 pictures in 4 columns give (7 + 3) / 4 = 2 rows.
    const int w = pictures.front().width();
    const int h = pictures.front().height();
    const int rows = (static_cast<int>(pictures.size()) + columns - 1) / columns;
    QImage sheet(columns * w, rows * h, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(ToQColor(background));
    QPainter p(&sheet);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        p.drawImage(static_cast<int>(i % columns) * w, static_cast<int>(i / columns) * h, pictures[i]);
    return sheet;
}

TKorvexWheelRuntimeSettings Shredding(double progress)
{
    TKorvexWheelRuntimeSettings r;
    r.TickMode = tmProgress;
    r.TextMode = txmProgress;
    r.OuterProgress = progress;
    // The cast cuts off the fraction, so 0.25 gives "25%" and 0.75 gives "75%".
    r.Title = std::to_string(static_cast<int>(progress * 100)) + "%";
    r.SubTitle = "SHREDDING";
    return r;
}

} // namespace

// Idle, 0.25, 0.75, the circling arc, status ticks with the level texts, hovered, focused.
QImage WheelScene(const TKorvex3Style& AStyle)
{
    // Held as a local for the whole scene, so every painter made below sees the style's window
    // colour.
    const WindowColour colour(AStyle.Window.BackgroundColor);
    TKorvexWheelRuntimeSettings arc;
    arc.TickMode = tmContinuous;
    arc.TextMode = txmTwoLines;
    arc.Title = "Checking";
    arc.SubTitle = "PLEASE WAIT";
    arc.ContinuousPosition = 0.3;
    TKorvexWheelRuntimeSettings status;
    status.TextMode = txmLevel;
    status.Title = "3";
    status.SubTitle = "files left";
    status.OuterProgress = 0.3;
    struct Scene {
        TKorvexWheelRuntimeSettings runtime;
        bool focused, hovered;
    };
    // Seven wheels: idle, 25%, 75%, the arc, the status level, idle hovered and idle focused. The
    // idle ones use default runtime settings.
    const Scene scenes[] = {{{}, false, false}, {Shredding(0.25), false, false}, {Shredding(0.75), false, false},
                            {arc, false, false},  {status, false, false},        {{}, false, true},
                            {{}, true, false}};
    std::vector<QImage> pictures;
    for (const Scene& s : scenes) {
        TKorvexPravelWheelBitmapCreator painter;
        painter.SetRuntimeSettings(s.runtime);
        painter.SetDesignSettings(AStyle.Wheel);
        // Each wheel is painted on a square of the style's scaled diameter.
        painter.AttachSize(AStyle.Wheel.ScaledDiameter(), AStyle.Wheel.ScaledDiameter());
        painter.Focused = s.focused;
        painter.Hovered = s.hovered;
        painter.Render(true);
        pictures.push_back(Layers(painter));
    }
    // Seven pictures in 4 columns make two rows. The eighth cell stays in the window colour.
    return Sheet(pictures, 4, AStyle.Window.BackgroundColor);
}

// Collapsed, page view, expanded and with two rows of sub-items; focused with one item hovered
// (Apply focused in the page view); last the page view with nothing to press, its caption focused.
QImage ButtonBarScene(const TKorvex3Style& AStyle)
{
    const WindowColour colour(AStyle.Window.BackgroundColor);
    const TKorvexButtonBarDesignSettings& design = AStyle.ButtonBar;
    TKorvexButtonBarMainItems items;
    const std::pair<const char*, TKorvexPravelIcon> entries[] = {{"Shred files", siButtonBarShredder},
                                                                 {"Clean traces", siButtonBarFullScan},
                                                                 {"Templates", siButtonBarScan},
                                                                 {"Settings", siButtonBarImmunization}};
    for (const auto& [caption, icon] : entries) {
        TKorvexButtonBarMainItem* item = items.Add();
        item->Caption = caption;
        item->Icon = icon;
    }
    // Entry 1 gets eight sub-items, which the expanded mode with two rows of sub-items opens.
    for (int i = 0; i < 8; ++i)
        items.Items(1)->Items.Add()->Caption = "Browser " + std::to_string(i + 1);
    // The bar is 880 pixels wide at 96 dpi and 1320 at 144 dpi.
    const int width = N(ScreenDpiY() * 880 / 96.0);
    const int C = design.ScaledCollapsedBarHeight();
    const int E = design.ScaledExpandedBarHeight();
    // Five bars, each a mode paired with its height. Mode 3 appears twice, and the second time it
    // is drawn with only a caption.
    const std::pair<std::int32_t, int> modes[] = {{0, C}, {3, C}, {1, E}, {2, 2 * E + design.ScaledIconRowHeight()}, {3, C}};
    std::vector<QImage> pictures;
    int height = 0;
    for (const auto& [mode, barHeight] : modes) {
        TKorvex3ButtonBarBitmapCreator painter;
        painter.SetDesignSettings(design);
        painter.SetMainItems(&items);
        if (mode == 2)
            painter.SetOpenedSubItems(&items.Items(1)->Items);
        TKorvexButtonBarRuntimeSettings r;
        r.HoverIndex = 2;
        r.HoverSubIndex = 3;
        // pictures.size() counts the bars already drawn, so this is true only on the fifth pass,
        // when it reaches 4 = 5 - 1.
        const bool captionOnly = pictures.size() == std::size(modes) - 1;
        r.ShowApply = r.ShowClose = r.ShowHome = !captionOnly;
        r.HoverClose = !captionOnly;
        r.ApplyFocused = !captionOnly;
        painter.SetRuntime(r, mode, captionOnly ? "Korvex Ferrox" : "Settings");
        painter.AttachSize(width, barHeight);
        painter.Focused = true;
        painter.Hovered = true;
        painter.Render(true);
        pictures.push_back(Layers(painter));
        // The heights add up to the sheet's height: three collapsed bars, one expanded bar and the
        // two-row bar.
        height += barHeight;
    }
    QImage sheet(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&sheet);
    int y = 0;
    for (const QImage& picture : pictures) {
        p.drawImage(0, y, picture);
        y += picture.height();
    }
    return sheet;
}
