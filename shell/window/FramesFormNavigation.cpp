// The window's navigation: frames are opened by class, reused from the cache, shown one at a time
// and kept in the history, whose bottom (the home frame) is never popped.

#include "shell/window/FramesForm.h"

#include <QApplication>

#include <QMenu>
#include <QToolTip>

#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/menubar/MenuBar.h"
#include "controls/newslabel/NewsLabel.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/wheel/Wheel.h"
#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/logging/Profiler.h"
#include "foundation/program/Branding.h"
#include "platform/SystemDebugOutput.h"

namespace {

// The identity under which this file's profiler entries are recorded.
const TraceSender kSender{"Korvex3.UI.Form.Base", "TKorvex3FramesForm"};

// Closes a profiler entry on every way out.
class ProfiledScope {
public:
    // Enters the profiler on construction; the entry may come back null, and the destructor leaves
    // it only when it is not null.
    explicit ProfiledScope(const DebugArgs& args) : entry_(ProfilerEnterMethod(&kSender, args)) {}
    ~ProfiledScope()
    {
        if (entry_ != nullptr)
            ProfilerLeaveMethod(entry_);
    }
    // Not copyable, so each entry is left exactly once.
    ProfiledScope(const ProfiledScope&) = delete;
    ProfiledScope& operator=(const ProfiledScope&) = delete;

private:
    TGlimmetProfilerMethod* entry_;
};

} // namespace

// The page-view argument is ignored, and the menus are refreshed before the new frame is shown.
void TKorvex3FramesForm::OpenFrame(const TKorvex3FrameClass& frameClass, bool, const TKorvex3FrameParameters* parameters)
{
    RefreshMenuState();
    // Frames opened from frames always show their caption in the page view.
    (void)OpenFrameByClass(&frameClass, nullptr, true, parameters);
}

// An unknown name is logged and gives null. A known one opens as a page view with no data or
// parameters.
TKorvex3Frame* TKorvex3FramesForm::OpenFrameByName(std::string_view className)
{
    const TKorvex3FrameClass* frameClass = FrameClassByName(className);
    if (frameClass == nullptr) {
        DebugLogger().LogError("No frame class registered as " + std::string(className), kDebugLevelError);
        return nullptr;
    }
    return OpenFrameByClass(frameClass, nullptr, true, nullptr);
}

// The cache gives this window a frame for the class. Its open and close hooks are bound to this
// window here and bound again in ShowFrame, so a frame opened from another frame always navigates
// through this window.
TKorvex3Frame* TKorvex3FramesForm::OpenFrameByClass(const TKorvex3FrameClass* frameClass, QObject* data, bool pageView,
                                                    const TKorvex3FrameParameters* parameters)
{
    if (frameClass == nullptr)
        return nullptr;
    TKorvex3Frame* frame = TKorvex3Frame::FrameCache().GetFrame(*frameClass, this);
    if (frame == nullptr)
        return nullptr;
    frame->OnOpenFrame = [this](const TKorvex3FrameClass& c, bool view, const TKorvex3FrameParameters* p) {
        OpenFrame(c, view, p);
    };
    frame->OnClose = [this](TKorvex3Frame*) { Back(); };
    return ShowFrame(frame, data, pageView, parameters);
}

// Reuses the frame's parameters object when its class name matches; otherwise it is replaced by
// one made from the class name. When that name is unknown, the frame is left without parameters
// and nothing is copied.
void TKorvex3FramesForm::CopyParameters(TKorvex3Frame* frame, const TKorvex3FrameParameters& parameters)
{
    const std::string className = parameters.ClassName();
    // Dropped when the class differs, so the next step creates an object of the incoming class
    // that AssignParameters can fill.
    if (frame->Parameters != nullptr && frame->Parameters->ClassName() != className)
        frame->Parameters.reset();
    if (frame->Parameters == nullptr) {
        frame->Parameters = CreateFrameParametersByClassName(className);
        if (frame->Parameters == nullptr) {
            DebugLogger().LogError("Unknown frame parameters class " + className + "; parameters not passed on",
                                   kDebugLevelError);
            return;
        }
    }
    std::string error;
    if (!frame->Parameters->AssignParameters(parameters, &error))
        DebugLogger().LogError("TKorvex3FramesForm.ShowFrame: " + error, kDebugLevelError);
}

// One panel is shared by all frames and moves to whichever frame shows status buttons. Clearing
// the pointer on the other cached frames leaves only the shown frame referring to it.
void TKorvex3FramesForm::PlaceStatusButtons(TKorvex3Frame* frame)
{
    if (statusButtons_ == nullptr)
        return;
    if (frame->ShowsStatusButtons()) {
        for (std::int32_t i = 0; i < TKorvex3Frame::FrameCache().Count(); ++i) {
            TKorvex3Frame* other = TKorvex3Frame::FrameCache().At(i);
            if (other != frame && other->StatusButtons == statusButtons_)
                other->StatusButtons = nullptr;
        }
        frame->StatusButtons = statusButtons_;
        statusButtons_->setParent(frame);
        statusButtons_->SetAutoSetPosition(true);
        // The wheel is the page's click and drop target: no status line may lie over it.
        statusButtons_->SetKeepClearOf(frame->Wheel());
        statusButtons_->SetDesignSettings(statusButtons_->DesignSettings()); // places it in its new parent
        statusButtons_->show();
        statusButtons_->raise();
    } else {
        statusButtons_->hide();
    }
}

// The panel appears only on the home class (or a class that IsA it), and only when the product
// shows it. lower() keeps it beneath the frame's own controls.
void TKorvex3FramesForm::PlaceLinkPanel(TKorvex3Frame* frame)
{
    if (linkPanel_ == nullptr)
        return;
    if (frame->FrameClass().IsA(GetHomeFrameClass()) && ShowsLinkPanel()) {
        linkPanel_->setParent(frame);
        linkPanel_->show();
        linkPanel_->lower();
    } else {
        linkPanel_->hide();
        // Back to the window, out of sight: a widget without a parent would become a window.
        linkPanel_->setParent(this);
        linkPanel_->hide();
    }
}

void TKorvex3FramesForm::PrepareWheel(TKorvex3Frame* frame)
{
    TKorvexPravelWheel* wheel = frame->Wheel();
    if (wheel == nullptr)
        return;
    wheel->SetVerticalPosition(frame->GetWheelVerticalPosition());
    wheel->SetHandleFiles(frame->HandlesFiles());
    wheel->SetDesignSettings(DefaultStyle().Wheel);
    // The frame is captured through a QPointer, so a drop that arrives after the frame is gone
    // does nothing.
    QPointer<TKorvex3Frame> target(frame);
    wheel->OnDropFiles = [target](TCustomKorvexPravelWheel*, const std::vector<std::string>& names) {
        if (!target.isNull())
            target->ProcessFiles(names);
    };
    wheel->setVisible(frame->ShowsWheel());
}

TKorvex3Frame* TKorvex3FramesForm::ShowFrame(TKorvex3Frame* frame, QObject* data, bool pageView,
                                             const TKorvex3FrameParameters* parameters)
{
    // A null frame is still logged (as "nil") and profiled before the early return.
    const std::string className = frame != nullptr ? frame->FrameClass().Name : std::string("nil");
    platform::SystemDebugOutput("Opening frame " + className);
    const ProfiledScope profiled({std::string(className)});
    if (frame == nullptr)
        return nullptr;

    TKorvex3Frame* previous = currentFrame_.data();
    const TKorvex3FrameClass* previousClass = previous != nullptr ? &previous->FrameClass() : nullptr;
    if (previous != nullptr) {
        // The previous frame is hidden first. Leaving the settings page runs ApplySettings, which
        // may ask for a restart.
        previous->HideFrame();
        if (previous->FrameClass().Name == "TFrameKorvex3Setting")
            ApplySettings();
    }
    if (parameters != nullptr)
        CopyParameters(frame, *parameters);

    // Still on the history's top: the pages over it were closed and it comes back as it was left.
    frame->ShownAgain = History().Top() == frame;
    frame->AttachToHost(this);
    frame->setGeometry(FrameArea());
    frame->show();

    // The hooks are set again here because ShowTopAfterPop reaches this method without
    // OpenFrameByClass. Mouse moves are routed to a handler that does nothing.
    frame->Data = data;
    currentFrame_ = frame;
    frame->OnOpenFrame = [this](const TKorvex3FrameClass& c, bool view, const TKorvex3FrameParameters* p) {
        OpenFrame(c, view, p);
    };
    frame->OnClose = [this](TKorvex3Frame*) { Back(); };
    frame->OnFrameMouseMove = [](TKorvex3Frame*, Qt::KeyboardModifiers, int, int) {};

    PlaceStatusButtons(frame);
    PlaceLinkPanel(frame);
    PrepareWheel(frame);
    if (TKorvexPravelNewsLabel* news = frame->NewsLabel())
        news->setVisible(frame->ShowsNews());
    // The window accepts drops only while the shown frame handles files.
    setAcceptDrops(frame->HandlesFiles());

    if (buttonBar_ != nullptr) {
        if (pageView)
            buttonBar_->ShowPageView(frame->PageCaption());
        else
            buttonBar_->Collapse();
        buttonBar_->raise();
    }
    // A frame already on top is not pushed again, so returning to it never duplicates it. PageView
    // is stored only at the push, and ShowTopAfterPop reuses it. Example: with history [Home,
    // About], Back pops About and shows Home; Top() is Home, so there is no push and ShownAgain is
    // true.
    if (History().Top() != frame) {
        frame->PageView = pageView;
        History().Push(frame);
    }
    if (buttonBar_ != nullptr) {
        // Close is shown only when there are two frames or more, the same bound below which Back,
        // CloseFrameWithResult and Home do nothing.
        buttonBar_->SetShowClose(History().Count() >= 2);
        buttonBar_->SetShowApply(frame->ShowsApplyButton());
        buttonBar_->SetShowHome(false);
        buttonBar_->update();
    }
    CallBrandingHook(Korvex3Branding().OnFrameShown, buttonBar_);

    // ParametersChanged runs only when the frame holds a parameters object, and before the
    // shown-after notifications.
    if (frame->Parameters != nullptr)
        frame->ParametersChanged();
    frame->ShownAfterFrameClass(previousClass);
    frame->ShownAfterFrame(previous);
    // The style is applied after the panels, wheel and news label are placed, so all of them
    // receive it.
    ApplyStyleToControlTree(frame, ChooseStyle());
    FocusShownFrame(frame);
    return frame;
}

void TKorvex3FramesForm::FocusShownFrame(TKorvex3Frame* frame)
{
    // The keyboard works on the page just opened: a page opened from the menu bar would leave the
    // focus on the menu entry that opened it, and one whose predecessor held the focus would leave
    // it nowhere. A focus on the button bar stays, so its keys (Back) keep working.
    QWidget* focused = QApplication::focusWidget();
    // Example: the focus is on a menu-bar entry, so onMenuBar is true and the focus moves. The
    // focus is on a control of the now hidden previous page, so it counts as lost and moves only
    // when the history holds two frames or more.
    const bool onMenuBar = focused != nullptr && menuBar_ != nullptr && menuBar_->isAncestorOf(focused);
    const bool lost = focused == nullptr || focused == this || !focused->isVisible() || focused->window() != this;
    // The home page takes the focus only from the menu bar: at the start, and back home, the
    // focus is where the user last put it.
    if (!onMenuBar && (!lost || History().Count() < 2))
        return;
    // Walks the focus chain from the frame until it wraps back. It focuses the first visible,
    // enabled, tab-focusable descendant; a frame with none leaves the focus as it was.
    for (QWidget* next = frame->nextInFocusChain(); next != frame; next = next->nextInFocusChain()) {
        if (frame->isAncestorOf(next) && next->isVisible() && next->isEnabled() &&
            (next->focusPolicy() & Qt::TabFocus) != 0) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

// No data is passed, so the frame shown again has its Data cleared. The stored PageView decides
// the button bar's look.
void TKorvex3FramesForm::ShowTopAfterPop()
{
    TKorvex3Frame* top = History().Top();
    if (top != nullptr)
        (void)ShowFrame(top, nullptr, top->PageView, nullptr);
}

// The menus are refreshed even when there is only one frame and nothing is popped.
void TKorvex3FramesForm::Back()
{
    RefreshMenuState();
    if (History().Count() < 2)
        return;
    (void)History().Pop();
    ShowTopAfterPop();
}

void TKorvex3FramesForm::CloseFrameWithResult(bool fromCloseButton)
{
    RefreshMenuState();
    if (History().Count() < 2)
        return;
    // On Apply, the page stays open when ApplyBeforeClose refuses. Close skips that check.
    if (!fromCloseButton && History().Top() != nullptr && !History().Top()->ApplyBeforeClose())
        return;
    TKorvex3Frame* closed = History().Pop();
    // Close marks the page closed without apply; only the Apply path calls Applied.
    closed->ClosedWithoutApply = fromCloseButton;
    if (!fromCloseButton)
        closed->Applied();
    ShowTopAfterPop();
}

void TKorvex3FramesForm::Home()
{
    if (History().Count() < 2)
        return;
    // Pops everything above the bottom frame, then shows it once, not each frame in between.
    while (History().Count() > 1)
        (void)History().Pop();
    ShowTopAfterPop();
}

void TKorvex3FramesForm::FirstShow()
{
    TCustomKorvex3FramesForm::FirstShow();
    (void)EnableFrameShadow();
    QToolTip::setFont(font());
    const TKorvex3Branding& branding = Korvex3Branding();
    // The branding hooks fill the menus before the settings submenu is attached. That submenu is
    // attached only when it received at least one action.
    CallBrandingHook(branding.OnHelpMenu, popupHelp);
    CallBrandingHook(branding.OnSettingsMenu, popupSettings);
    CallBrandingHook(branding.OnOEMMenu, popupOEM);
    if (settingsMenuItem_ != nullptr && !popupSettings->actions().isEmpty())
        settingsMenuItem_->SetSubMenu(popupSettings);
    ApplySettings();
    if (homeFrame_.isNull()) {
        // The home frame uses the page view when there is no button bar, or when the bar has no
        // menu items.
        const bool pageView = buttonBar_ == nullptr || buttonBar_->MenuItems().Count() == 0;
        homeFrame_ = OpenFrameByClass(&GetHomeFrameClass(), nullptr, pageView, nullptr);
    }
    RefreshMenuState();
    // Sibling link frames are created after the home frame is open.
    if (branding.ShowsSiblingLinks)
        CreateCrossAppLinkFrames();
    CallBrandingHook(branding.OnFormShown, static_cast<QWidget*>(this));
}
