#pragma once

// The window base every main window derives from: a latch that runs FirstShow once, at the first
// show, paint or activation while visible; work held back until the first frame is on the screen;
// the corner preference (stored, nothing draws it here);
// bringing the window to the front; the taskbar progress and jump list, which go to a taskbar sink
// (none on this platform, a counting fake in tests); and the message-filter wrapper, which has
// nothing to let through here.

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Where the taskbar button's progress and the jump list go.
class ITaskbarSink {
public:
    virtual ~ITaskbarSink() = default;
    virtual void SetProgressValue(QWidget* window, std::int64_t position, std::int64_t maximum) = 0;
    // Starts a jump list; false when there is none to build.
    virtual bool BeginJumpList(QWidget* window) = 0;
    virtual void CommitJumpList(QWidget* window) = 0;
};

// The sink new windows take; null (the default) means no taskbar.
void SetTaskbarSinkForNewWindows(std::shared_ptr<ITaskbarSink> sink);
[[nodiscard]] std::shared_ptr<ITaskbarSink> TaskbarSinkForNewWindows();

// Lets a window message through the user-interface privilege filter: there is no such filter
// here, so nothing is changed and the answer is false.
[[nodiscard]] bool ChangeWindowMessageFilter(std::uint32_t message, std::uint32_t flag);

enum TWindowCornerPreference : std::int32_t {
    wcpSystemDefault = 0,
    wcpSquare = 1,
    wcpRound = 2,
    wcpRoundSmall = 3,
};
// Any value outside 0..3 counts as the system default.
[[nodiscard]] TWindowCornerPreference NormaliseCornerPreference(std::int32_t preference);

// The top border spacing of a window: 1 pixel for a normal (not minimised or maximised) window
// with a border of its own, 0 otherwise.
[[nodiscard]] int TopBorderSpacing(Qt::WindowStates state, bool hasBorder);

class TWindowsXPForm : public QWidget {
public:
    explicit TWindowsXPForm(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TWindowsXPForm() override;

    // True from construction until FirstShow ran.
    [[nodiscard]] bool FirstShowPending() const { return firstShowPending_; }
    [[nodiscard]] TWindowCornerPreference CornerPreference() const { return cornerPreference_; }
    void SetWindowCornerPreference(std::int32_t preference);
    // Restores, raises and activates the window; true when it is the active window afterwards.
    bool ForceForegroundWindow();
    // Runs WORK on the UI thread once the window's first frame is on the screen: at the turn of
    // the event loop after its first paint, so start-up work (threads, online checks that load
    // libraries) never competes with that frame. A window that is not painted within
    // kFirstFrameWait of the first request (started minimised, never exposed) runs it then. Once
    // the first frame is past, WORK runs at the next turn of the loop. Work of a window destroyed
    // before is dropped.
    void AfterFirstFrame(std::function<void()> work);
    [[nodiscard]] bool FirstFramePassed() const { return firstFramePassed_; }
    static constexpr std::chrono::milliseconds kFirstFrameWait{2000};

protected:
    // Runs once, at the first show, paint or activation while the window is visible. The base
    // clears FirstShowPending.
    virtual void FirstShow();
    bool event(QEvent* event) override;

    std::shared_ptr<ITaskbarSink> TaskbarSink() const { return taskbar_; }

private:
    void FirstFrameReached();

    bool firstShowPending_ = true;
    // Set at the first paint (or when waiting for it gave up); work is queued at once from then.
    bool firstFramePassed_ = false;
    bool firstFrameWaitStarted_ = false;
    std::vector<std::function<void()>> afterFirstFrame_;
    TWindowCornerPreference cornerPreference_ = wcpSystemDefault;
    std::shared_ptr<ITaskbarSink> taskbar_;
};

class TVistaForm : public TWindowsXPForm {
public:
    using TWindowsXPForm::TWindowsXPForm;
    // No window of this program draws into its frame.
    [[nodiscard]] virtual bool UsesGlassFrame() const { return false; }
};

class TWindows7Form : public TVistaForm {
public:
    explicit TWindows7Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~TWindows7Form() override;

    // The taskbar button's progress; setting the stored value again does nothing.
    virtual void SetProgressPosition(std::int64_t value);
    virtual void SetProgressMax(std::int64_t value);
    [[nodiscard]] virtual std::int64_t GetProgressMax() const { return progressMax_; }
    [[nodiscard]] virtual std::int64_t GetProgressPosition() const { return progressPosition_; }

    [[nodiscard]] int TopBorder() const { return contentsMargins().top(); }

protected:
    virtual void TaskbarButtonCreated() {}
    // Adds nothing: the jump list is committed empty.
    virtual void BuildJumpList() {}
    // The inherited first show, then the (empty) jump list.
    void FirstShow() override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void UpdateTopBorder();
    // Stores a changed progress value and tells the taskbar the new pair.
    void StoreProgress(std::int64_t& field, std::int64_t value);

    std::int64_t progressPosition_ = 0;
    std::int64_t progressMax_ = 100;
};
