#pragma once

// Where the menu bar's logo, items, drop-down arrows and system buttons sit, and which of them a
// point hits. Pure arithmetic on pixels so it can be checked without a window.

#include "controls/EdgeRect.h"
#include "controls/PainterBase.h"
#include "controls/style/StyleRecord.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

#include <vector>

// Hit codes of the menu bar: an item index >= 0, or one of these.
inline constexpr int mbiampNone = -1;
inline constexpr int mbiampLogo = -2;
inline constexpr int mbiampClose = -3;
inline constexpr int mbiampMinimize = -4;

// What the layout needs to know about one item.
struct MenuBarItemMetrics {
    bool HasIcon = false;
    bool HasSubMenu = false;
    int CaptionWidth = 0;  // measured in the bar's font
    int CaptionHeight = 0; // the font's line height; sizes the drop-down arrow
};

// The bar's scaled sizes (pixels at the screen's dpi).
struct MenuBarMetrics {
    int Width = 0;  // W
    int Height = 0; // H
    int LeftOffset = 0;
    int TopOffset = 0;
    int LogoTopOffset = 0;
    int ButtonWidth = 0;
    int ButtonSpacer = 0;
    int SystemButtonWidth = 0;    // s
    int SystemButtonDistance = 0; // g
    double LogoAspectRatio = 1.0;
    bool ShowSystemButtons = false;
    // Before anything can be measured the items get provisional slots of ButtonWidth.
    bool CanMeasure = true;
};

struct MenuBarGeometry {
    EdgeRect Logo;
    EdgeRect Close;
    EdgeRect Minimize;
    bool SystemButtonsShown = false;
    std::vector<EdgeRect> Items;
    std::vector<EdgeRect> Arrows;
    // The client point a sub-menu pops up at: the item's bottom-left corner.
    std::vector<int> PopupX;
    std::vector<int> PopupY;
};

[[nodiscard]] MenuBarGeometry LayoutMenuBar(const MenuBarMetrics& metrics,
                                            const std::vector<MenuBarItemMetrics>& items);

// Only x is examined; rectangles hold both their edges.
[[nodiscard]] int MenuBarHitTestItem(const MenuBarGeometry& geometry, int x);
// The first item whose arrow zone, grown by 5 pixels on each side, holds x; else -1.
[[nodiscard]] int MenuBarHitTestArrow(const MenuBarGeometry& geometry, int x);

// Left and Right keys move the keyboard focus and wrap around; from no focus Left gives the last
// item and Right the first. Without items there is nothing to focus (-1).
[[nodiscard]] int MenuBarNextFocus(int focused, int count, bool forward);

// What a mouse press on the bar does, decided from the hit codes alone.
struct MenuBarPressOutcome {
    int ExecuteItem = -1;         // the item whose action runs
    bool AppTitleClick = false;   // OnAppTitleClick (the logo)
    bool SystemMenu = false;      // the window's system menu below the logo
    bool Minimize = false;
    bool Close = false;
    bool MoveWindow = false;      // drag the window by its caption
    int PopupItem = -1;           // the item whose drop-down menu opens
};

// HIT is MenuBarHitTestItem's code, ARROW MenuBarHitTestArrow's; ARROWOPENS tells whether that
// item has a drop-down menu. A press that opens a drop-down menu never starts a window drag as
// well: the menu would open under a moving window.
[[nodiscard]] MenuBarPressOutcome MenuBarPress(int hit, int arrow, bool arrowOpens, bool leftButton,
                                               bool replacesTitleBar);

// The hover memory: a move only counts when its hit code differs from the last one. Leaving the
// bar forgets the last code, so coming back over the same item highlights it again.
struct MenuBarHoverState {
    int LastHit = mbiampNone;
    int Hovered = -1;
    // True when the bar must repaint.
    bool Move(int hit);
    bool Leave();
};

class QImage;
class QColor;
class QSvgRenderer;

// The downward chevron of a drop-down item: two one-pixel lines from the arrow's top corners to
// the middle of its bottom edge.
void DrawMenuBarChevron(QImage& layer, const EdgeRect& arrow, const QColor& color);
// The minimise glyph (a line across at top + s / 2) and the close glyph (both diagonals).
void DrawMenuBarSystemGlyphs(QImage& layer, const MenuBarGeometry& geometry, int systemButtonWidth,
                             const QColor& color);
// The logo stretched into its rectangle keeping the picture's aspect ratio, centred.
void DrawMenuBarLogo(QImage& layer, const EdgeRect& logo, QSvgRenderer& picture);

class TKorvexPravelMenuBarItemList;

struct TKorvexMenuBarRuntimeSettings {
    int FocusedIndex = -1;
    int HoveredIndex = -1;
    QString AppTitle = QStringLiteral("Korvex"); // handed over, not drawn
};

// Lays the bar out from the right and draws the logo, the items with their drop-down chevrons, the
// highlights and the system buttons' glyphs.
class TKorvex3MenuBarBitmapCreator : public TKorvexPravelControlBitmapCreator {
public:
    TKorvex3MenuBarBitmapCreator();
    ~TKorvex3MenuBarBitmapCreator() override;

    void SetDesignSettings(const TKorvexMenuBarDesignSettings& design);
    void SetRuntimeSettings(const TKorvexMenuBarRuntimeSettings& runtime) { Runtime = runtime; }
    // Naming the light logo loads its picture; the dark one is loaded when a design first shows
    // it (most windows never do). A missing picture draws nothing.
    void SetLogoName(const QString& name);
    void SetDarkLogoName(const QString& name);
    [[nodiscard]] int HitTestItem(int x) const { return MenuBarHitTestItem(Geometry, x); }
    [[nodiscard]] int HitTestArrow(int x) const { return MenuBarHitTestArrow(Geometry, x); }
    void Layout() override;
    void Render(bool full) override;

    // Shown when the window has no frame of its own or the design forces them.
    [[nodiscard]] bool SystemButtonsShown() const;

    TKorvexMenuBarDesignSettings Design;
    TKorvexMenuBarRuntimeSettings Runtime;
    TKorvexPravelMenuBarItemList* Items = nullptr; // the bar's, not owned
    MenuBarGeometry Geometry;
    QString LogoName = QStringLiteral("LOGO-POSITIVE");
    QString DarkLogoName = QStringLiteral("LOGO-NEGATIVE");
    double LogoAspectRatio = 1.0; // of the logo loaded last

private:
    std::unique_ptr<QSvgRenderer> LoadLogo(const QString& name);
    // The logo the design shows, the dark one loaded on its first use.
    QSvgRenderer* ShownLogo();
    void DrawItem(int index, bool focused, bool hovered);
    void DrawHighlight(int index, bool focused);

    std::unique_ptr<QSvgRenderer> Logo_;
    std::unique_ptr<QSvgRenderer> DarkLogo_;
    bool DarkLogoLoaded_ = false; // DarkLogo_ holds DarkLogoName's picture (or its absence)
};
