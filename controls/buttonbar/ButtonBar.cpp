/*
 * Drives the bottom button bar through four modes, each with its own height, and animates the
 * change between them. The free functions compute row counts, mode heights, animation offsets and
 * key handling without touching a widget. Every mode change goes through StartModeChange, which
 * records the start and target heights and starts a timer. The timer posts a custom event that
 * event() turns into AnimationStep until the end time passes. MarkBitmapDirty hands the runtime
 * state, mode and caption to the painter before each repaint. Mouse handlers hit-test through the
 * painter. Key presses run on a copy of the state and are written back only when consumed.
 */
#include "controls/buttonbar/ButtonBar.h"

#include "controls/DesignUnits.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/language/CaptionReplacers.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <Qt>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

int ButtonBarSubItemRows(bool multiRow, bool openedValid, int subCount, int maxPerRow)
{
    if (!multiRow || !openedValid)
        return 1;
    // This is a ceiling division: 7 sub-items at 3 per row give (7-1)/3+1 = 3 rows. A maxPerRow of
    // 0 or below divides by 1, giving one row per sub-item. A subCount of 0 gives -1/3+1 = 1,
    // because integer division truncates toward zero.
    return (subCount - 1) / std::max(1, maxPerRow) + 1;
}

int ButtonBarModeHeight(std::int32_t mode, int collapsed, int expanded, int rowHeight, int subRows)
{
    switch (mode) {
    case kButtonBarExpanded: return expanded;
    // The sub-item area sits on top of a second expanded height. With expanded 60, row height 40
    // and 3 rows, the result is 120 + 80 = 200. The page view falls to the default and takes the
    // collapsed height.
    case kButtonBarSubItems: return 2 * expanded + (subRows - 1) * rowHeight;
    default: return collapsed;
    }
}

int ButtonBarAnimationOffset(double remaining, std::int32_t mode, int delta)
{
    // Collapsing uses the elapsed share and the other modes use the remaining share, so an opening
    // bar's offset shrinks toward 0 while a collapsing bar's offset grows. The square root eases
    // the curve: remaining 0.25 with delta 80 gives 0.5 * 80 = 40. abs makes the offset
    // nonnegative even when delta is negative.
    const double share = mode == kButtonBarCollapsed ? 1.0 - remaining : remaining;
    return std::abs(N(std::sqrt(share) * delta));
}

namespace {

// One step left (-1) or right (+1) through COUNT entries, wrapping; nothing to step through leaves
// the index alone.
void Step(std::int32_t& index, int count, int direction)
{
    if (count <= 0)
        return;
    index += direction;
    // Wrapping works at both ends: from 0, a step left lands on count-1, and from count-1, a step
    // right lands on 0. Starting from -1, a step right gives 0.
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
}

// Left or Right in the page view: the focus steps through the parts as they are drawn from left
// to right (the jumper, Home, Apply, Back), wrapping, each only where it is shown: a focus on a
// place with nothing drawn would be seen nowhere, and Enter there would act on nothing seen.
TButtonBarKeyOutcome StepPageViewFocus(TButtonBarKeyState& s, int direction)
{
    // Each pair holds a shown flag and a pointer to the matching focus flag in S, in drawing
    // order.
    const std::array<std::pair<bool, bool*>, 4> parts = {{{s.JumperShown, &s.JumperFocused},
                                                          {s.HomeShown, &s.HomeFocused},
                                                          {s.ApplyShown, &s.ApplyFocused},
                                                          {s.CloseShown, &s.CloseFocused}}};
    std::vector<bool*> shown;
    std::int32_t focused = -1;
    for (const auto& [isShown, flag] : parts) {
        if (!isShown)
            continue;
        // Positions count only the shown parts. A focus flag on a hidden part is not found, so
        // stepping starts as if nothing were focused.
        if (*flag)
            focused = static_cast<std::int32_t>(shown.size());
        shown.push_back(flag);
    }
    // With no part shown, the focus flags stay untouched and the key is reported as unconsumed.
    if (shown.empty())
        return TButtonBarKeyOutcome::Logged;
    if (focused < 0)
        focused = direction < 0 ? 0 : -1; // from none: Left takes the last, Right the first
    // Example: with Home and Back shown and Back at position 1, Right wraps to 0 and focuses Home.
    Step(focused, static_cast<int>(shown.size()), direction);
    // All four flags are cleared, hidden parts included, so exactly one shown part ends up
    // focused.
    for (const auto& part : parts)
        *part.second = false;
    *shown[static_cast<std::size_t>(focused)] = true;
    return TButtonBarKeyOutcome::Consumed;
}

TButtonBarKeyOutcome PageViewKey(TButtonBarKeyState& s, int key)
{
    switch (key) {
    case Qt::Key_Escape:
        return TButtonBarKeyOutcome::Collapse;
    case Qt::Key_Left:
    case Qt::Key_Right:
        return StepPageViewFocus(s, key == Qt::Key_Left ? -1 : 1);
    default:
        return TButtonBarKeyOutcome::Logged;
    }
}

} // namespace

TButtonBarKeyOutcome ButtonBarKeyDown(TButtonBarKeyState& s, int key)
{
    // The page view has its own table, so Up, Down and the item selection do not apply there.
    if (s.Mode == kButtonBarPageView)
        return PageViewKey(s, key);
    switch (key) {
    case Qt::Key_Escape:
        return TButtonBarKeyOutcome::Collapse;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int direction = key == Qt::Key_Left ? -1 : 1;
        // A nonzero FocusLevel means the sub-item row holds the selection. The arrows then move
        // SelectedSubIndex through SubCount; otherwise they move SelectedIndex through MainCount.
        if (s.FocusLevel != 0)
            Step(s.SelectedSubIndex, s.SubCount, direction);
        else
            Step(s.SelectedIndex, s.MainCount, direction);
        return TButtonBarKeyOutcome::Consumed;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Rows can be switched only while sub-items are open. In other modes, Up and Down go
        // unconsumed and are not logged.
        if (s.Mode != kButtonBarSubItems)
            return TButtonBarKeyOutcome::Ignored;
        // Up on the main row moves to the first sub-item and clears the main selection. Down on
        // the sub row returns to the opened item. Up on the sub row or Down on the main row
        // changes nothing but is still consumed.
        if (key == Qt::Key_Up && s.FocusLevel == 0) {
            s.FocusLevel = 1;
            s.SelectedIndex = -1;
            s.SelectedSubIndex = 0;
        } else if (key == Qt::Key_Down && s.FocusLevel != 0) {
            s.FocusLevel = 0;
            s.SelectedSubIndex = -1;
            s.SelectedIndex = s.OpenedIndex;
        }
        return TButtonBarKeyOutcome::Consumed;
    default:
        return TButtonBarKeyOutcome::Logged;
    }
}

// ---- control ----------------------------------------------------------------------------------

TKorvexPravelButtonBar::TKorvexPravelButtonBar(QWidget* owner)
    : TCustomKorvexBGRAControl(owner, std::make_unique<TKorvex3ButtonBarBitmapCreator>())
{
    // Tracking makes mouseMoveEvent run without a pressed button, which the hover states and the
    // grip cursor need.
    setMouseTracking(true);
    // The timer posts an event rather than stepping directly, so each step runs through event() on
    // the event loop. Once destruction has begun, nothing more is posted.
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
        if (!BeingDestroyed_)
            QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kAnimationStepEvent)));
    });
    // The painter gets a pointer to menuItems_, so later item changes reach it through that
    // pointer.
    BarPainter()->SetMainItems(&menuItems_);
    SetDesignSettings(DefaultStyle().ButtonBar);
    SetTextApply("Apply");
    SetTextClose("Close");
    SetTextHome("Home");
    mode_ = kButtonBarCollapsed;
    // mode_ is set first so the height fits the collapsed mode; -1 means no item is opened.
    SetHeightKeepBottom(HeightOfMode(mode_, -1));
    runtime_.SelectedIndex = 0;
    runtime_.HoverIndex = -1;
    // A negative index never opens sub-items; it only records the index when it differs.
    SetOpenedIndex(-1);
    runtime_.FocusLevel = 0;
    // Without a parent this does nothing; the ParentChange event places the bar later.
    PlaceInParent();
}

TKorvexPravelButtonBar::~TKorvexPravelButtonBar()
{
    // The flag is set before the timer stops, so step events already queued return early.
    BeingDestroyed_ = true;
    timer_.stop();
}

TKorvexPravelButtonBar* TKorvexPravelButtonBar::CreateWithDesign(QWidget* owner,
                                                                 const TKorvexButtonBarDesignSettings& design)
{
    auto* bar = new TKorvexPravelButtonBar(owner);
    bar->SetDesignSettings(design);
    return bar;
}

TKorvex3ButtonBarBitmapCreator* TKorvexPravelButtonBar::BarPainter()
{
    // The cast relies on the constructor having given the base a TKorvex3ButtonBarBitmapCreator.
    return static_cast<TKorvex3ButtonBarBitmapCreator*>(&BitmapCreator());
}

void TKorvexPravelButtonBar::UpdateCreatorSettings()
{
    BarPainter()->SetRuntime(runtime_, mode_, pageViewCaption_);
}

void TKorvexPravelButtonBar::MarkBitmapDirty()
{
    TKorvex3ButtonBarBitmapCreator* painter = BarPainter();
    // The runtime state goes to the painter before the base marks the bitmap dirty, so the next
    // render uses the current state.
    painter->SetRuntime(runtime_, mode_, pageViewCaption_);
    painter->UpdateJumperAndGrip();
    TCustomKorvexBGRAControl::MarkBitmapDirty();
}

void TKorvexPravelButtonBar::SetDesignSettings(const TKorvexButtonBarDesignSettings& design)
{
    design_ = design;
    BarPainter()->SetDesignSettings(design_);
    // A new design can change every mode's height, so the bar is resized with its bottom edge
    // kept.
    SetHeightKeepBottom(HeightOfMode(mode_, runtime_.OpenedIndex));
    MarkBitmapDirty();
    update();
}

void TKorvexPravelButtonBar::SetDesignSize(double& field, double value)
{
    // Only a changed value reaches the painter and Changed.
    if (value == field)
        return;
    field = value;
    BarPainter()->SetDesignSettings(design_);
    Changed();
}

void TKorvexPravelButtonBar::SetIconHeight(double value) { SetDesignSize(design_.IconHeight, value); }

void TKorvexPravelButtonBar::SetCollapsedBarHeight(double value) { SetDesignSize(design_.CollapsedBarHeight, value); }

void TKorvexPravelButtonBar::SetExpandedBarHeight(double value) { SetDesignSize(design_.ExpandedBarHeight, value); }

void TKorvexPravelButtonBar::SetTextApply(const std::string& text)
{
    textApply_ = text;
    // Each text setter hands all three texts, so the painter always holds the current set.
    BarPainter()->SetTexts(textApply_, textClose_, textHome_);
}

void TKorvexPravelButtonBar::SetTextClose(const std::string& text)
{
    textClose_ = text;
    BarPainter()->SetTexts(textApply_, textClose_, textHome_);
}

void TKorvexPravelButtonBar::SetTextHome(const std::string& text)
{
    textHome_ = text;
    BarPainter()->SetTexts(textApply_, textClose_, textHome_);
}

int TKorvexPravelButtonBar::HeightOfMode(std::int32_t mode, std::int32_t openedIndex) const
{
    // A null opened item, for example at index -1, gives one row.
    const TKorvexButtonBarMainItem* opened = menuItems_.Items(openedIndex);
    const int rows = ButtonBarSubItemRows(design_.SubMenuMultiRow, opened != nullptr,
                                          opened != nullptr ? opened->Items.Count() : 0, design_.IconMaxHorizontalCount);
    return ButtonBarModeHeight(mode, design_.ScaledCollapsedBarHeight(), design_.ScaledExpandedBarHeight(),
                               design_.ScaledIconRowHeight(), rows);
}

void TKorvexPravelButtonBar::SetBounds(int left, int top, int width, int height)
{
    TCustomKorvexBGRAControl::SetBounds(left, top, width, height);
    MarkBitmapDirty();
    update();
}

void TKorvexPravelButtonBar::SetHeightKeepBottom(int height)
{
    // The top is the parent's height minus the new height, which keeps the bar on the parent's
    // bottom. Without a parent the top stays and the bar grows downward.
    const int top = parentWidget() != nullptr ? parentWidget()->height() - height : y();
    SetBounds(x(), top, width(), height);
}

void TKorvexPravelButtonBar::PlaceInParent()
{
    QWidget* parent = parentWidget();
    if (parent == nullptr)
        return;
    const int height = HeightOfMode(mode_, runtime_.OpenedIndex);
    SetBounds(0, parent->height() - height, parent->width(), height);
    // Anchored left, right and bottom: the bar follows its window's width and bottom edge.
    SetAlign(alBottom);
    raise();
}

// ---- modes and animation ----------------------------------------------------------------------

void TKorvexPravelButtonBar::StopAnimation() { timer_.stop(); }

void TKorvexPravelButtonBar::StartModeChange(std::int32_t mode, int targetHeight)
{
    StopAnimation();
    // The delta is signed: shrinking from 200 to 40 gives -160.
    animationStartHeight_ = height();
    animationTargetHeight_ = targetHeight;
    animationDelta_ = targetHeight - animationStartHeight_;
    mode_ = mode;
    // Back, Apply and the jumper are focusable only in the page view: a focus left on them would
    // be drawn around an empty place of the item row.
    if (mode != kButtonBarPageView)
        ClearPageViewFocus();
    // If the duration is zero or negative, the start is not before the end, so the first
    // AnimationStep finishes at once.
    animationStart_ = clock_();
    animationEnd_ = animationStart_ + design_.AnimationDuration;
    // Negative intervals are raised to 0, so the timer fires on each pass of the event loop.
    timer_.start(std::max(0, design_.AnimationUpdateFrequencyMS));
}

void TKorvexPravelButtonBar::Collapse()
{
    if (BeingDestroyed_)
        return;
    SetHoverClose(false);
    runtime_.HoverJumper = false;
    // Sub-items close in the painter at once, while the height is only set when the animation
    // ends.
    BarPainter()->SetOpenedSubItems(nullptr);
    StartModeChange(kButtonBarCollapsed, HeightOfMode(kButtonBarCollapsed, -1));
    // This offset holds until the first step computes it from the elapsed share.
    runtime_.AnimationOffset = 1;
}

void TKorvexPravelButtonBar::Expand()
{
    if (BeingDestroyed_)
        return;
    SetHoverClose(false);
    runtime_.HoverJumper = false;
    StartModeChange(kButtonBarExpanded, HeightOfMode(kButtonBarExpanded, -1));
    runtime_.AnimationOffset = animationDelta_;
    MarkBitmapDirty();
    update();
    // Growing modes take their final height at once and let the offset slide the content in.
    // Collapse and ShowPageView keep the height until AnimationStep ends.
    SetHeightKeepBottom(animationTargetHeight_);
}

void TKorvexPravelButtonBar::ShowSubItems(std::int32_t index)
{
    if (BeingDestroyed_)
        return;
    SetHoverClose(false);
    runtime_.HoverJumper = false;
    const TKorvexButtonBarMainItem* item = menuItems_.Items(index);
    BarPainter()->SetOpenedSubItems(item != nullptr ? &item->Items : nullptr);
    // The index is stored directly, because SetOpenedIndex would call back into ShowSubItems for
    // any index of 0 or above.
    runtime_.OpenedIndex = index;
    StartModeChange(kButtonBarSubItems, HeightOfMode(kButtonBarSubItems, index));
    runtime_.AnimationOffset = animationDelta_;
    MarkBitmapDirty();
    update();
    SetHeightKeepBottom(animationTargetHeight_);
}

void TKorvexPravelButtonBar::ShowPageView(const std::string& caption)
{
    if (BeingDestroyed_)
        return;
    // Focus is cleared here as well, because StartModeChange clears it only when the new mode is
    // not the page view.
    ClearPageViewFocus();
    pageViewCaption_ = caption;
    BarPainter()->SetOpenedSubItems(nullptr);
    StartModeChange(kButtonBarPageView, HeightOfMode(kButtonBarPageView, -1));
    runtime_.AnimationOffset = 1;
}

void TKorvexPravelButtonBar::SetOpenedIndex(std::int32_t index)
{
    if (index == runtime_.OpenedIndex)
        return;
    runtime_.OpenedIndex = index;
    // Only an index of 0 or above opens sub-items; a negative one records that nothing is open,
    // without a mode change.
    if (index >= 0)
        ShowSubItems(index);
}

void TKorvexPravelButtonBar::AnimationStep()
{
    if (BeingDestroyed_)
        return;
    const auto now = clock_();
    // The animation ends once now passes the end, or when the start is not before the end. It then
    // settles with offset 0 at the target height.
    if (!(now <= animationEnd_) || !(animationStart_ < animationEnd_)) {
        StopAnimation();
        runtime_.AnimationOffset = 0;
        if (height() != animationTargetHeight_)
            SetHeightKeepBottom(animationTargetHeight_);
        MarkBitmapDirty();
        update();
        return;
    }
    // This is the remaining share of the time: 75 ms left of 300 ms gives 0.25.
    double remaining = std::chrono::duration<double>(animationEnd_ - now).count() /
                       std::chrono::duration<double>(animationEnd_ - animationStart_).count();
    if (remaining < 0)
        remaining = 0;
    // A share above 1 means the clock reads before the start. The target height is set and the
    // share is held at 1.
    if (remaining > 1) {
        runtime_.AnimationOffset = 0;
        SetHeightKeepBottom(animationTargetHeight_);
        remaining = 1;
    }
    runtime_.AnimationOffset = ButtonBarAnimationOffset(remaining, mode_, animationDelta_);
    MarkBitmapDirty();
    update();
}

bool TKorvexPravelButtonBar::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ParentChange:
        // Re-placing the bar anchors it to the new parent's bottom and width.
        PlaceInParent();
        break;
    case QEvent::ShortcutOverride:
        // Esc belongs to the bar while it has the focus, before any window shortcut.
        if (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
            // Accepting the override makes Qt deliver Esc as a key press to keyPressEvent, where
            // the key table collapses the bar.
            e->accept();
            return true;
        }
        break;
    default:
        // The custom type comes from the timer's lambda and is handled here without reaching the
        // base class.
        if (e->type() == QEvent::Type(kAnimationStepEvent)) {
            AnimationStep();
            return true;
        }
        break;
    }
    return TCustomKorvexBGRAControl::event(e);
}

// ---- items ------------------------------------------------------------------------------------

void TKorvexPravelButtonBar::PerformItemAction(std::int32_t index)
{
    DebugLogger().LogVarInteger("TKorvex3ButtonBar.PerformItemAction#ItemIndex", index);
    TKorvexButtonBarMainItem* item = menuItems_.Items(index);
    if (item == nullptr)
        return;
    // An item with sub-items opens them and still triggers its own action if it has one.
    if (item->Items.Count() > 0)
        ShowSubItems(index);
    if (item->Action() != nullptr)
        item->Action()->trigger();
}

void TKorvexPravelButtonBar::PerformSubItemAction(std::int32_t index)
{
    DebugLogger().LogVarInteger("TKorvex3ButtonBar.PerformSubItemAction#ItemIndex", index);
    const TKorvexButtonBarItems* opened = BarPainter()->OpenedSubItems();
    // The index refers to the sub-items the painter has opened; with none opened, nothing happens.
    const TKorvexButtonBarItem* item = opened != nullptr ? opened->Items(index) : nullptr;
    if (item != nullptr && item->Action() != nullptr)
        item->Action()->trigger();
}

void TKorvexPravelButtonBar::DoPageViewClosed(bool fromCloseButton)
{
    // Without a handler, the close is dropped.
    if (OnPageViewClosed)
        OnPageViewClosed(this, fromCloseButton);
}

void TKorvexPravelButtonBar::DoGoHome()
{
    if (OnGoHome)
        OnGoHome(this);
}

// ---- page-view flags with speech --------------------------------------------------------------

void TKorvexPravelButtonBar::SpeakPageAction(const char* what)
{
    Speak(ApplyReplacers("Page action") + " " + ApplyReplacers(what));
}

void TKorvexPravelButtonBar::SetSpokenFlag(bool& flag, bool value, const char* what)
{
    // Equal values return before speaking, so repeated moves over one button speak its name once.
    // Any change, on or off, is spoken.
    if (value == flag)
        return;
    SpeakPageAction(what);
    flag = value;
    update();
}

void TKorvexPravelButtonBar::SetHoverApply(bool value) { SetSpokenFlag(runtime_.HoverApply, value, "Apply"); }

void TKorvexPravelButtonBar::SetCloseFocused(bool value) { SetSpokenFlag(runtime_.CloseFocused, value, "Back"); }

void TKorvexPravelButtonBar::ClearPageViewFocus()
{
    // Only Back's focus goes through the spoken setter; the other three flags are cleared
    // silently.
    SetCloseFocused(false);
    runtime_.JumperFocused = false;
    runtime_.ApplyFocused = false;
    runtime_.HomeFocused = false;
}

void TKorvexPravelButtonBar::SetHoverClose(bool value) { SetSpokenFlag(runtime_.HoverClose, value, "Back"); }

void TKorvexPravelButtonBar::SetHoverHome(bool value) { SetSpokenFlag(runtime_.HoverHome, value, "Home"); }

// The jumper shows only when there are items to expand to and the design allows expanding from the
// page view.
bool TKorvexPravelButtonBar::PageViewJumperShown() const { return menuItems_.Count() > 0 && design_.PageViewExpandable; }

// ---- input ------------------------------------------------------------------------------------

void TKorvexPravelButtonBar::HighlightEnter()
{
    TCustomKorvexBGRAControl::HighlightEnter();
    if (mode_ == kButtonBarCollapsed) {
        // Focus arriving at a collapsed bar expands it.
        Expand();
    } else if (mode_ == kButtonBarPageView && !runtime_.CloseFocused && !runtime_.JumperFocused &&
               !runtime_.ApplyFocused && !runtime_.HomeFocused) {
        // The jumper when the page-view bar shows it; else Back; else the caption keeps the focus
        // (the painter frames it), so the focus lands where it is seen and Enter acts on nothing.
        if (PageViewJumperShown())
            runtime_.JumperFocused = true;
        else if (runtime_.ShowClose)
            SetCloseFocused(true);
    }
    update();
}

void TKorvexPravelButtonBar::HighlightLeave()
{
    TCustomKorvexBGRAControl::HighlightLeave();
    // The item rows collapse when focus leaves; the page view stays and only drops its part focus.
    if (mode_ == kButtonBarExpanded || mode_ == kButtonBarSubItems) {
        Collapse();
    } else if (mode_ == kButtonBarPageView) {
        ClearPageViewFocus();
    }
}

void TKorvexPravelButtonBar::leaveEvent(QEvent* e)
{
    TCustomKorvexBGRAControl::leaveEvent(e);
    // Collapse sets mode_ to collapsed at once, so the next branch also clears the main hover.
    if (mode_ == kButtonBarExpanded || mode_ == kButtonBarSubItems)
        Collapse();
    if (mode_ != kButtonBarPageView) {
        runtime_.HoverIndex = -1;
        update();
    } else {
        SetHoverClose(false);
    }
    runtime_.HoverJumper = false;
}

void TKorvexPravelButtonBar::mouseMoveEvent(QMouseEvent* e)
{
    TCustomKorvexBGRAControl::mouseMoveEvent(e);
    if (BeingDestroyed_)
        return;
    const TKorvex3ButtonBarBitmapCreator* painter = BarPainter();
    const int x = static_cast<int>(e->position().x());
    const int y = static_cast<int>(e->position().y());
    if (mode_ != kButtonBarPageView) {
        const int hit = painter->HitMainItem(x, y);
        // Hover changes only when the hit index changes. Main and sub hover exclude each other, so
        // the newer hit clears the other.
        if (hit != lastHoverIndex_) {
            lastHoverIndex_ = hit;
            runtime_.HoverIndex = hit;
            if (hit >= 0)
                runtime_.HoverSubIndex = -1;
            update();
        }
        const int subHit = painter->HitSubItem(x, y);
        if (subHit != lastHoverSubIndex_) {
            lastHoverSubIndex_ = subHit;
            runtime_.HoverSubIndex = subHit;
            if (subHit >= 0)
                runtime_.HoverIndex = -1;
            update();
        }
    } else {
        // In the page view, each hover setter speaks its button's name when the hover turns on or
        // off.
        SetHoverClose(painter->HitClose(x, y));
        SetHoverApply(painter->HitApply(x, y));
        SetHoverHome(painter->HitHome(x, y));
        update();
    }
    runtime_.HoverJumper = painter->HitJumper(x, y);
    // The cursor changes only when its shape differs, with the size cursor over the grip.
    const Qt::CursorShape shape = painter->HitGrip(x, y) ? Qt::SizeVerCursor : Qt::ArrowCursor;
    if (cursor().shape() != shape)
        setCursor(shape);
    // While dragging, every move resizes the window from the press position.
    if (dragging_)
        ResizeWindowByDrag(static_cast<int>(e->globalPosition().y()));
}

void TKorvexPravelButtonBar::mousePressEvent(QMouseEvent* e)
{
    TCustomKorvexBGRAControl::mousePressEvent(e);
    if (BeingDestroyed_)
        return;
    if (BarPainter()->HitGrip(static_cast<int>(e->position().x()), static_cast<int>(e->position().y()))) {
        dragging_ = true;
        // The screen Y and window height at the press are the base that ResizeWindowByDrag
        // measures from.
        dragStartGlobalY_ = static_cast<int>(e->globalPosition().y());
        dragStartWindowHeight_ = window()->height();
    }
}

void TKorvexPravelButtonBar::ResizeWindowByDrag(int globalY)
{
    // The window's bottom moves with the mouse: measured on the screen, not in the bar, which moves
    // with the window.
    QWidget* w = window();
    // Example: pressed at screen y 900 with a 700-pixel window, moving to 950 makes the window 750
    // high.
    w->resize(w->width(), dragStartWindowHeight_ + (globalY - dragStartGlobalY_));
}

void TKorvexPravelButtonBar::mouseReleaseEvent(QMouseEvent* e)
{
    TCustomKorvexBGRAControl::mouseReleaseEvent(e);
    if (BeingDestroyed_)
        return;
    const TKorvex3ButtonBarBitmapCreator* painter = BarPainter();
    const int x = static_cast<int>(e->position().x());
    const int y = static_cast<int>(e->position().y());
    const bool haveItems = menuItems_.Count() > 0;
    if (mode_ != kButtonBarPageView) {
        // A main item hit takes precedence over a sub-item hit.
        if (const int hit = painter->HitMainItem(x, y); hit >= 0)
            PerformItemAction(hit);
        else if (const int subHit = painter->HitSubItem(x, y); subHit >= 0)
            PerformSubItemAction(subHit);
        // The jumper outside the page view collapses the bar, and only when there are items.
        if (painter->HitJumper(x, y) && haveItems)
            Collapse();
    } else {
        // The buttons count whether or not they are shown.
        if (painter->HitClose(x, y))
            DoPageViewClosed(true);
        else if (painter->HitApply(x, y))
            DoPageViewClosed(false);
        else if (painter->HitHome(x, y))
            DoGoHome();
        else if (painter->HitJumper(x, y) && design_.PageViewExpandable && haveItems)
            Expand();
    }
    // The release position gives the final size, and then the drag ends.
    if (dragging_) {
        dragging_ = false;
        ResizeWindowByDrag(static_cast<int>(e->globalPosition().y()));
    }
}

void TKorvexPravelButtonBar::keyPressEvent(QKeyEvent* e)
{
    const TKorvexButtonBarItems* opened = BarPainter()->OpenedSubItems();
    // The key table works on a copy of the state. Only a Consumed outcome copies it back, so
    // ignored and logged keys change nothing.
    TButtonBarKeyState s{.Mode = mode_,
                         .FocusLevel = runtime_.FocusLevel,
                         .SelectedIndex = runtime_.SelectedIndex,
                         .SelectedSubIndex = runtime_.SelectedSubIndex,
                         .OpenedIndex = runtime_.OpenedIndex,
                         .MainCount = menuItems_.Count(),
                         .SubCount = opened != nullptr ? opened->Count() : 0,
                         .CloseFocused = runtime_.CloseFocused,
                         .JumperFocused = runtime_.JumperFocused,
                         .ApplyFocused = runtime_.ApplyFocused,
                         .HomeFocused = runtime_.HomeFocused,
                         .CloseShown = runtime_.ShowClose,
                         .JumperShown = PageViewJumperShown(),
                         .ApplyShown = runtime_.ShowApply,
                         .HomeShown = runtime_.ShowHome};
    switch (ButtonBarKeyDown(s, e->key())) {
    case TButtonBarKeyOutcome::Ignored:
        e->ignore();
        return;
    case TButtonBarKeyOutcome::Logged:
        DebugLogger().LogVarInteger("TKorvex3ButtonBar.KeyDown#Key", e->key());
        e->ignore();
        return;
    case TButtonBarKeyOutcome::Collapse:
        // After collapsing, the case breaks so the event is accepted and repainted.
        Collapse();
        break;
    case TButtonBarKeyOutcome::Consumed:
        runtime_.FocusLevel = s.FocusLevel;
        runtime_.SelectedIndex = s.SelectedIndex;
        runtime_.SelectedSubIndex = s.SelectedSubIndex;
        runtime_.JumperFocused = s.JumperFocused;
        // Back, Apply and Home take their focus through the spoken setters, so a focus change is
        // announced. The jumper's flag is set silently.
        SetCloseFocused(s.CloseFocused);
        SetSpokenFlag(runtime_.ApplyFocused, s.ApplyFocused, "Apply");
        SetSpokenFlag(runtime_.HomeFocused, s.HomeFocused, "Home");
        break;
    }
    e->accept();
    update();
}

void TKorvexPravelButtonBar::DoActivate()
{
    TCustomKorvexBGRAControl::DoActivate();
    if (mode_ == kButtonBarPageView) {
        // Back pressed by keyboard closes the page as a click on it does: collapsing the bar
        // instead would leave the page shown under the main row, with no Back left to press.
        if (runtime_.CloseFocused)
            DoPageViewClosed(true);
        else if (runtime_.JumperFocused)
            Expand();
        else if (runtime_.ApplyFocused)
            DoPageViewClosed(false);
        else if (runtime_.HomeFocused)
            DoGoHome();
    } else if (runtime_.SelectedIndex >= 0) {
        PerformItemAction(runtime_.SelectedIndex);
    } else if (runtime_.SelectedSubIndex >= 0) {
        PerformSubItemAction(runtime_.SelectedSubIndex);
    }
}
