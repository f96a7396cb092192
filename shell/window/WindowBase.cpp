/*
 * Holds the behaviour shared by the window bases. Every new window copies a process-wide taskbar
 * sink when it is constructed. event() drives a latch that runs FirstShow once, and it also
 * releases work held back until the first frame is painted. The Windows 7 form keeps its taskbar
 * progress, commits an empty jump list at first show, and keeps a one-pixel top margin in step
 * with the window's state and flags.
 */
#include "shell/window/WindowBase.h"

#include <QEvent>
#include <QResizeEvent>
#include <QTimer>

#include <utility>

namespace {

// A function-local static, so the sink exists on first use whatever the initialisation order. It
// stays null until SetTaskbarSinkForNewWindows is called.
std::shared_ptr<ITaskbarSink>& NewWindowsSink()
{
    static std::shared_ptr<ITaskbarSink> sink;
    return sink;
}

} // namespace

void SetTaskbarSinkForNewWindows(std::shared_ptr<ITaskbarSink> sink)
{
    // Only windows constructed after this call take the new sink. Existing windows keep the one
    // they copied in their constructor.
    NewWindowsSink() = std::move(sink);
}

std::shared_ptr<ITaskbarSink> TaskbarSinkForNewWindows()
{
    return NewWindowsSink();
}

bool ChangeWindowMessageFilter(std::uint32_t, std::uint32_t)
{
    return false;
}

TWindowCornerPreference NormaliseCornerPreference(std::int32_t preference)
{
    // For example, 2 passes through as wcpRound, while 7 or -1 become wcpSystemDefault.
    return preference >= wcpSystemDefault && preference <= wcpRoundSmall
               ? static_cast<TWindowCornerPreference>(preference)
               : wcpSystemDefault;
}

int TopBorderSpacing(Qt::WindowStates state, bool hasBorder)
{
    // Minimised, maximised and full screen all count as not normal. So a maximised bordered window
    // gets 0 and a restored bordered one gets 1.
    const bool normal = !(state & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    return normal && hasBorder ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------

TWindowsXPForm::TWindowsXPForm(QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), taskbar_(TaskbarSinkForNewWindows())
{
}

TWindowsXPForm::~TWindowsXPForm() = default;

void TWindowsXPForm::AfterFirstFrame(std::function<void()> work)
{
    // Past the first frame, work is still posted rather than run inline, so the caller returns
    // before it runs.
    if (firstFramePassed_) {
        QTimer::singleShot(0, this, std::move(work));
        return;
    }
    afterFirstFrame_.push_back(std::move(work));
    // Only the first request before the first frame starts the fallback timer, and later requests
    // join the same queue. If the timer fires after a paint already emptied the queue, it finds
    // nothing left to run.
    if (!firstFrameWaitStarted_) {
        firstFrameWaitStarted_ = true;
        QTimer::singleShot(kFirstFrameWait, this, [this] { FirstFrameReached(); });
    }
}

void TWindowsXPForm::FirstFrameReached()
{
    firstFramePassed_ = true;
    // Work may ask for more work; what it adds runs at the next turn of the loop.
    std::vector<std::function<void()>> due = std::exchange(afterFirstFrame_, {});
    for (std::function<void()>& work : due)
        work();
}

void TWindowsXPForm::SetWindowCornerPreference(std::int32_t preference)
{
    cornerPreference_ = NormaliseCornerPreference(preference);
}

bool TWindowsXPForm::ForceForegroundWindow()
{
    // A minimised window is restored first, so the raise and the activation apply to a shown
    // window.
    if (isMinimized())
        showNormal();
    // Raised also when it has the focus: another window may cover it all the same.
    raise();
    if (isActiveWindow())
        return true;
    activateWindow();
    // The answer is whatever isActiveWindow reports right after the request, so it may be false
    // even though activation was asked for.
    return isActiveWindow();
}

void TWindowsXPForm::FirstShow()
{
    firstShowPending_ = false;
}

bool TWindowsXPForm::event(QEvent* event)
{
    // The base handles the event first, and its answer is the one returned; the latch and the
    // frame check only add to it.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Paint:
    case QEvent::WindowActivate:
        // FirstShow runs only while the flag is set, and the base FirstShow clears it, so
        // overrides must call the base or it runs again. The isVisible check skips events that
        // reach a hidden window.
        if (firstShowPending_ && isVisible())
            FirstShow();
        // The frame reaches the screen when this turn of the loop ends (the backing store is
        // flushed after all paints of one update), so held-back work is queued behind it.
        if (event->type() == QEvent::Paint && !firstFramePassed_)
            QTimer::singleShot(0, this, [this] { FirstFrameReached(); });
        break;
    default:
        break;
    }
    return handled;
}

// ---------------------------------------------------------------------------------------------

TWindows7Form::TWindows7Form(QWidget* parent, Qt::WindowFlags flags) : TVistaForm(parent, flags)
{
    // Sets the top margin from the initial flags and state before any resize or state change
    // arrives.
    UpdateTopBorder();
}

TWindows7Form::~TWindows7Form() = default;

void TWindows7Form::SetProgressPosition(std::int64_t value)
{
    StoreProgress(progressPosition_, value);
}

void TWindows7Form::SetProgressMax(std::int64_t value)
{
    StoreProgress(progressMax_, value);
}

// Repeating the stored value returns early and sends nothing. Otherwise the sink gets both current
// values: SetProgressMax(200) with position 50 sends (50, 200).
void TWindows7Form::StoreProgress(std::int64_t& field, std::int64_t value)
{
    if (value == field)
        return;
    field = value;
    // With no sink (the default), the value is only stored.
    if (auto sink = TaskbarSink())
        sink->SetProgressValue(this, progressPosition_, progressMax_);
}

void TWindows7Form::FirstShow()
{
    TVistaForm::FirstShow();
    if (auto sink = TaskbarSink()) {
        // Build and Commit run only when BeginJumpList answers true.
        if (sink->BeginJumpList(this)) {
            BuildJumpList();
            sink->CommitJumpList(this);
        }
    }
}

void TWindows7Form::resizeEvent(QResizeEvent* event)
{
    TVistaForm::resizeEvent(event);
    UpdateTopBorder();
}

void TWindows7Form::changeEvent(QEvent* event)
{
    TVistaForm::changeEvent(event);
    // Only window-state changes can alter the spacing; every other change event is just passed to
    // the base.
    if (event->type() == QEvent::WindowStateChange)
        UpdateTopBorder();
}

void TWindows7Form::UpdateTopBorder()
{
    // Frameless and tool windows count as having no border of their own, so they always get 0.
    const bool hasBorder = !windowFlags().testFlag(Qt::FramelessWindowHint) && !windowFlags().testFlag(Qt::Tool);
    QMargins margins = contentsMargins();
    margins.setTop(TopBorderSpacing(windowState(), hasBorder));
    // Margins are set only when they differ, so an ordinary resize does not trigger a relayout.
    if (margins != contentsMargins())
        setContentsMargins(margins);
}
