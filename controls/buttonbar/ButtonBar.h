#pragma once

// The button bar: the animated strip at the bottom of the main window with the main items, their
// sub-items, and the page view (caption with Home, Apply and Close). The height and keyboard rules
// are pure functions so tables can test them.

#include "controls/buttonbar/ButtonBarItems.h"
#include "controls/buttonbar/ButtonBarPainter.h"
#include "controls/ControlBase.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Modes of the bar.
inline constexpr std::int32_t kButtonBarCollapsed = 0;
inline constexpr std::int32_t kButtonBarExpanded = 1;
inline constexpr std::int32_t kButtonBarSubItems = 2;
inline constexpr std::int32_t kButtonBarPageView = 3;

// Rows of sub-items shown for an opened item with SUBCOUNT sub-items. A zero MAXPERROW (possible
// from a style file) counts as 1.
int ButtonBarSubItemRows(bool multiRow, bool openedValid, int subCount, int maxPerRow);
// Height of the bar in MODE from the scaled collapsed, expanded and row heights.
int ButtonBarModeHeight(std::int32_t mode, int collapsed, int expanded, int rowHeight, int subRows);
// Vertical offset of the content while the height animates; REMAINING is the remaining share of
// the animation (1 at its start, 0 at its end).
int ButtonBarAnimationOffset(double remaining, std::int32_t mode, int delta);

// The keyboard state the bar's key table reads and writes.
struct TButtonBarKeyState {
    std::int32_t Mode = kButtonBarCollapsed;
    std::int32_t FocusLevel = 0;
    std::int32_t SelectedIndex = 0;
    std::int32_t SelectedSubIndex = -1;
    std::int32_t OpenedIndex = -1;
    int MainCount = 0;
    int SubCount = 0;
    bool CloseFocused = false;
    bool JumperFocused = false;
    bool ApplyFocused = false;
    bool HomeFocused = false;
    // What the page view shows to focus; with none, its caption keeps the focus.
    bool CloseShown = true;
    bool JumperShown = true;
    bool ApplyShown = false;
    bool HomeShown = false;
    bool operator==(const TButtonBarKeyState&) const = default;
};

enum class TButtonBarKeyOutcome {
    Ignored,    // not consumed, not logged
    Logged,     // not consumed; the key code goes to the debug log
    Consumed,
    Collapse,   // consumed; the bar collapses
};

// Applies a key press (a Qt key code) to STATE and says what the bar does with it.
TButtonBarKeyOutcome ButtonBarKeyDown(TButtonBarKeyState& state, int key);

using TButtonBarClock = std::function<std::chrono::steady_clock::time_point()>;

class TKorvexPravelButtonBar : public TCustomKorvexBGRAControl {
public:
    // Posted by the animation timer; runs one animation step.
    static constexpr int kAnimationStepEvent = 1000 + 74;

    explicit TKorvexPravelButtonBar(QWidget* owner = nullptr);
    ~TKorvexPravelButtonBar() override;
    // The window builds its bar this way: placed in OWNER with DESIGN.
    static TKorvexPravelButtonBar* CreateWithDesign(QWidget* owner, const TKorvexButtonBarDesignSettings& design);

    void SetDesignSettings(const TKorvexButtonBarDesignSettings& design);
    const TKorvexButtonBarDesignSettings& Design() const { return design_; }
    TKorvexButtonBarMainItems& MenuItems() { return menuItems_; }
    void SetMenuItems(const TKorvexButtonBarMainItems& items) { menuItems_.Assign(items); }
    const TKorvexButtonBarRuntimeSettings& Runtime() const { return runtime_; }
    std::int32_t Mode() const { return mode_; }
    const std::string& PageViewCaption() const { return pageViewCaption_; }
    // The time the animation is measured in (tests pin it).
    void SetClock(TButtonBarClock clock) { clock_ = std::move(clock); }

    // Design sizes the bar exposes (fractions of the reference height).
    void SetIconHeight(double value);
    void SetCollapsedBarHeight(double value);
    void SetExpandedBarHeight(double value);
    void SetFocusLevel(std::int32_t value) { runtime_.FocusLevel = value; }
    std::int32_t FocusLevel() const { return runtime_.FocusLevel; }

    void SetTextApply(const std::string& text);
    void SetTextClose(const std::string& text);
    void SetTextHome(const std::string& text);
    void SetTextPageAction(const std::string& text) { textPageAction_ = text; }
    const std::string& TextApply() const { return textApply_; }
    const std::string& TextClose() const { return textClose_; }
    const std::string& TextHome() const { return textHome_; }
    const std::string& TextPageAction() const { return textPageAction_; }

    void SetShowApply(bool value) { runtime_.ShowApply = value; }
    void SetShowClose(bool value) { runtime_.ShowClose = value; }
    void SetShowHome(bool value) { runtime_.ShowHome = value; }

    // Mode changes, each animated.
    void ShowPageView(const std::string& caption);
    void Collapse();
    void Expand();
    void ShowSubItems(std::int32_t index);
    void SetOpenedIndex(std::int32_t index);

    void PerformItemAction(std::int32_t index);
    void PerformSubItemAction(std::int32_t index);
    virtual void DoPageViewClosed(bool fromCloseButton);
    virtual void DoGoHome();

    std::function<void(TKorvexPravelButtonBar*)> OnGoHome;
    std::function<void(TKorvexPravelButtonBar*, bool fromCloseButton)> OnPageViewClosed;
    // Kept for the window to set; the bar never raises them.
    std::function<void(TKorvexPravelButtonBar*)> OnItemClicked;
    std::function<void(TKorvexPravelButtonBar*)> OnGetBackground;

    bool AnimationRunning() const { return timer_.isActive(); }

    void SetBounds(int left, int top, int width, int height) override;
    void MarkBitmapDirty() override;
    void DoActivate() override;
    void HighlightEnter() override;
    void HighlightLeave() override;

    void UpdateCreatorSettings() override;

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    TKorvex3ButtonBarBitmapCreator* BarPainter();
    int HeightOfMode(std::int32_t mode, std::int32_t openedIndex) const;
    bool PageViewJumperShown() const;
    void StartModeChange(std::int32_t mode, int targetHeight);
    void StopAnimation();
    void AnimationStep();
    void SetHeightKeepBottom(int height);
    void PlaceInParent();
    void ResizeWindowByDrag(int globalY);
    void SetHoverApply(bool value);
    void SetHoverClose(bool value);
    void SetHoverHome(bool value);
    void SetCloseFocused(bool value);
    // Clears the focus of every page-view part (jumper, Home, Apply, Back).
    void ClearPageViewFocus();
    void SpeakPageAction(const char* what);
    // Stores a changed design size and renders the bar anew with it.
    void SetDesignSize(double& field, double value);
    // Stores a changed page-view flag, speaking the button's name as it changes.
    void SetSpokenFlag(bool& flag, bool value, const char* what);

    TKorvexButtonBarDesignSettings design_;
    TKorvexButtonBarRuntimeSettings runtime_;
    TKorvexButtonBarMainItems menuItems_{this};
    std::int32_t mode_ = kButtonBarCollapsed;
    std::string pageViewCaption_;
    std::string textApply_ = "Apply", textClose_ = "Close", textHome_ = "Home", textPageAction_;
    std::chrono::steady_clock::time_point animationStart_{}, animationEnd_{};
    int animationStartHeight_ = 0, animationTargetHeight_ = 0, animationDelta_ = 0;
    QTimer timer_;
    TButtonBarClock clock_ = [] { return std::chrono::steady_clock::now(); };
    std::int32_t lastHoverIndex_ = -1, lastHoverSubIndex_ = -1;
    bool dragging_ = false;
    int dragStartGlobalY_ = 0;
    int dragStartWindowHeight_ = 0;
};
