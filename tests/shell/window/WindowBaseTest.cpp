/*
 * Exercises the window base class and the message hook table through counting doubles.
 * CountingForm counts paints, FirstShow and BuildJumpList, and CountingTaskbar records what the
 * window sends to the sink installed through ScopedTaskbar. pumpUntil drives the Qt loop so that
 * deferred work gets its turn. The hook tests give TMessageHooks a FakeHookedForm and
 * RecordingProc procedures, then read back which handler answered and with which arguments.
 */
#include "shell/window/WindowBase.h"
#include "shell/window/MessageHooks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Keeps every progress pair in call order and counts jump-list begins and commits. beginSucceeds
// sets what BeginJumpList answers, so a test can make the jump list fail before it is built.
class CountingTaskbar : public ITaskbarSink {
public:
    void SetProgressValue(QWidget*, std::int64_t position, std::int64_t maximum) override
    {
        progress.emplace_back(position, maximum);
    }
    bool BeginJumpList(QWidget*) override
    {
        ++begun;
        return beginSucceeds;
    }
    void CommitJumpList(QWidget*) override { ++committed; }

    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    bool beginSucceeds = true;
    int begun = 0;
    int committed = 0;
};

// Each override calls the base first and then counts, except BuildJumpList, which only counts, so
// a test sees whether the base chose to build without anything being built.
class CountingForm : public TWindows7Form {
public:
    using TWindows7Form::TWindows7Form;
    int firstShows = 0;
    int jumpListBuilds = 0;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        TWindows7Form::paintEvent(event);
        ++paints;
    }
    void FirstShow() override
    {
        TWindows7Form::FirstShow();
        ++firstShows;
    }
    void BuildJumpList() override { ++jumpListBuilds; }
};

// The taskbar sink new windows take, for one test.
class ScopedTaskbar {
public:
    // The sink is installed for windows made while the object lives and is reset to nullptr on
    // destruction. Copying is deleted so that two owners cannot each clear it.
    explicit ScopedTaskbar(std::shared_ptr<ITaskbarSink> sink) { SetTaskbarSinkForNewWindows(std::move(sink)); }
    ~ScopedTaskbar() { SetTaskbarSinkForNewWindows(nullptr); }
    ScopedTaskbar(const ScopedTaskbar&) = delete;
    ScopedTaskbar& operator=(const ScopedTaskbar&) = delete;
};

// Runs the event loop until DONE answers true or LIMIT passes.
bool pumpUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents runs for at most 10 ms per pass, so the clock is checked often. done is asked
    // once more at the end so that a condition met in the last pass still counts.
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

} // namespace

TEST(WindowBaseTest, WorkHeldBackForTheFirstFrameRunsAfterItsPaintInOrder)
{
    CountingForm form;
    form.resize(200, 100);
    std::vector<std::string> ran;
    std::vector<int> paintsSeen;
    const auto record = [&](const char* name) {
        return [&, name] {
            ran.emplace_back(name);
            paintsSeen.push_back(form.paints);
        };
    };
    form.AfterFirstFrame(record("a"));
    form.AfterFirstFrame(record("b"));
    form.show();
    EXPECT_TRUE(ran.empty()) << "never inside the show or the paint itself";
    // Well before the wait for a window that is never painted gives up.
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 2; }, 1000));
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b"}));
    EXPECT_GT(paintsSeen.front(), 0) << "ran before the first frame was painted";
    EXPECT_TRUE(form.FirstFramePassed());

    // Later work runs at the next turn of the loop, never at once.
    form.AfterFirstFrame(record("c"));
    EXPECT_EQ(ran.size(), 2u);
    ASSERT_TRUE(pumpUntil([&] { return ran.size() == 3; }, 1000));
    EXPECT_EQ(ran.back(), "c");
}

TEST(WindowBaseTest, WorkOfAWindowNeverPaintedRunsAfterTheWaitAndAGoneWindowsWorkIsDropped)
{
    CountingForm hidden;
    bool hiddenRan = false;
    QElapsedTimer clock;
    clock.start();
    hidden.AfterFirstFrame([&] { hiddenRan = true; });
    bool goneRan = false;
    {
        // gone is shown and then destroyed at the closing brace before any event is processed, so
        // neither its paint nor its queued work gets a turn; goneRan staying false shows that the
        // work went with the window.
        CountingForm gone;
        gone.resize(200, 100);
        gone.AfterFirstFrame([&] { goneRan = true; });
        gone.show();
    }
    const auto wait = TWindowsXPForm::kFirstFrameWait.count();
    // A window that is not painted yet waits for its frame (the timer may be 5 % early).
    EXPECT_FALSE(pumpUntil([&] { return hiddenRan; }, static_cast<int>(wait / 2)));
    ASSERT_TRUE(pumpUntil([&] { return hiddenRan; }, static_cast<int>(wait) + 5000));
    // Nine tenths leaves room for the early timer noted above and still proves the work waited
    // most of the span; for a wait of 2000 ms it needs at least 1800 ms.
    EXPECT_GE(clock.elapsed(), wait * 9 / 10);
    EXPECT_EQ(hidden.paints, 0);
    EXPECT_FALSE(goneRan);
}

TEST(WindowBaseTest, FirstShowRunsOnceHoweverOftenTheWindowIsShownPaintedOrActivated)
{
    auto taskbar = std::make_shared<CountingTaskbar>();
    ScopedTaskbar scoped(taskbar);
    CountingForm form;
    form.resize(200, 100);
    EXPECT_TRUE(form.FirstShowPending());
    QEvent activate(QEvent::WindowActivate);
    // An activation before the window is visible must not start FirstShow. After that, show,
    // repaint, a second activation, hide and show again must add up to one FirstShow, one
    // BuildJumpList and one commit.
    QCoreApplication::sendEvent(&form, &activate); // not visible yet: too early
    EXPECT_EQ(form.firstShows, 0);
    form.show();
    form.repaint();
    QCoreApplication::sendEvent(&form, &activate);
    form.hide();
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.firstShows, 1);
    EXPECT_FALSE(form.FirstShowPending());
    EXPECT_EQ(form.jumpListBuilds, 1);
    EXPECT_EQ(taskbar->committed, 1);
}

TEST(WindowBaseTest, AJumpListThatCannotBeginIsNeitherBuiltNorCommitted)
{
    auto taskbar = std::make_shared<CountingTaskbar>();
    // With begin refused, the window stops there: begin is tried once, BuildJumpList is never
    // called and nothing is committed.
    taskbar->beginSucceeds = false;
    ScopedTaskbar scoped(taskbar);
    CountingForm form;
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(taskbar->begun, 1);
    EXPECT_EQ(form.jumpListBuilds, 0);
    EXPECT_EQ(taskbar->committed, 0);
}

TEST(WindowBaseTest, ProgressReachesTheTaskbarOnlyWhenItChanges)
{
    auto taskbar = std::make_shared<CountingTaskbar>();
    ScopedTaskbar scoped(taskbar);
    TWindows7Form form;
    EXPECT_EQ(form.GetProgressPosition(), 0);
    EXPECT_EQ(form.GetProgressMax(), 100);
    form.SetProgressPosition(0);
    form.SetProgressMax(100);
    EXPECT_TRUE(taskbar->progress.empty());
    form.SetProgressPosition(40);
    // Writing the values already held (the defaults 0 and 100) sends nothing, and neither does the
    // repeated 40. The change of max sends the pair again with the current position, giving (40,
    // 80).
    form.SetProgressPosition(40);
    form.SetProgressMax(80);
    using Pair = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(taskbar->progress, (std::vector<Pair>{{40, 100}, {40, 80}}));

    // without is made after the sink is cleared, so its position is kept and read back but never
    // reaches a taskbar.
    SetTaskbarSinkForNewWindows(nullptr);
    TWindows7Form without;
    without.SetProgressPosition(5); // no taskbar: stored only
    EXPECT_EQ(without.GetProgressPosition(), 5);
}

TEST(WindowBaseTest, StandInsAnswerAsThePlatformHasNoneOfThem)
{
    // UsesGlassFrame and ChangeWindowMessageFilter both answer false here. The corner preference
    // takes 2 as wcpRound and falls back to wcpSystemDefault for 7.
    TWindows7Form form;
    EXPECT_FALSE(form.UsesGlassFrame());
    EXPECT_FALSE(ChangeWindowMessageFilter(0x233, 1));
    EXPECT_EQ(form.CornerPreference(), wcpSystemDefault);
    form.SetWindowCornerPreference(2);
    EXPECT_EQ(form.CornerPreference(), wcpRound);
    form.SetWindowCornerPreference(7);
    EXPECT_EQ(form.CornerPreference(), wcpSystemDefault);
}

TEST(WindowBaseTest, TopBorderSpacingIsOneOnlyForANormalWindowWithABorder)
{
    struct Case {
        Qt::WindowStates state;
        bool border;
        int expected;
    };
    // Only WindowNoState with a border gives 1; the maximized, minimized and full-screen states,
    // or having no border, give 0, and FramelessWindowHint counts as no border.
    const Case cases[] = {
        {Qt::WindowNoState, true, 1},       {Qt::WindowMaximized, true, 0}, {Qt::WindowMinimized, true, 0},
        {Qt::WindowFullScreen, true, 0},    {Qt::WindowNoState, false, 0},  {Qt::WindowMaximized, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TopBorderSpacing(c.state, c.border), c.expected) << c.state << " " << c.border;

    TWindows7Form bordered;
    EXPECT_EQ(bordered.TopBorder(), 1);
    bordered.setWindowState(Qt::WindowMaximized);
    EXPECT_EQ(bordered.TopBorder(), 0);
    bordered.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(bordered.TopBorder(), 1);
    TWindows7Form frameless(nullptr, Qt::Window | Qt::FramelessWindowHint);
    EXPECT_EQ(frameless.TopBorder(), 0);
}

// ---------------------------------------------------------------------------------------------
// Message hook table

namespace {

// Stands for one window handle. DispatchMessage logs the message, returns the result preset for it
// (0 if none) and adds 1000 to WParam, so tests can tell changed parameters from original ones.
class FakeHookedForm : public IHookedForm {
public:
    explicit FakeHookedForm(std::uintptr_t handle) : handle_(handle) {}
    std::uintptr_t WindowHandle() const override { return handle_; }
    void DispatchMessage(THookedMessage& message) override
    {
        handled.push_back(message.Msg);
        message.Result = results.count(message.Msg) != 0 ? results[message.Msg] : 0;
        message.WParam += 1000; // the handler may change the parameters
    }
    std::map<std::uint32_t, std::intptr_t> results;
    std::vector<std::uint32_t> handled;

private:
    std::uintptr_t handle_;
};

struct RecordingProc {
    std::intptr_t answer;
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> calls;
    // The returned procedure holds this, so the RecordingProc must outlive every copy the hook
    // table keeps. Each call logs msg and wParam and returns answer.
    TWindowProcedure Proc()
    {
        return [this](std::uintptr_t, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t) {
            calls.emplace_back(msg, wParam);
            return answer;
        };
    }
};

} // namespace

TEST(MessageHooksTest, ModesDecideWhoAnswersAHookedMessage)
{
    struct Case {
        std::int32_t mode;
        std::intptr_t formResult;
        std::intptr_t expected;
        int previousCalls;
        int defaultCalls;
        std::uintptr_t previousWParam; // as the form left it
    };
    // With wParam 7, hmFormResult returns the form's 5 alone. hmPrevious returns the previous
    // procedure's 77, which sees 1007 after the form's +1000. hmDefaultWhenZero calls the default
    // (99) only when the form gave 0, hmDefaultWhenNotZero only when it gave a non-zero value, and
    // otherwise the form's value stands.
    const Case cases[] = {
        {hmFormResult, 5, 5, 0, 0, 0},
        {hmPrevious, 5, 77, 1, 0, 1007},
        {hmDefaultWhenZero, 0, 99, 0, 1, 0},
        {hmDefaultWhenZero, 5, 5, 0, 0, 0},
        {hmDefaultWhenNotZero, 5, 99, 0, 1, 0},
        {hmDefaultWhenNotZero, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        TMessageHooks hooks;
        FakeHookedForm form(42);
        form.results[0x83] = c.formResult;
        RecordingProc previous{77, {}};
        RecordingProc fallback{99, {}};
        ASSERT_TRUE(hooks.AddMessages(&form, 0x83, c.mode, previous.Proc()));
        EXPECT_EQ(hooks.WindowProc(42, 0x83, 7, 0, fallback.Proc()), c.expected) << "mode " << c.mode;
        EXPECT_EQ(static_cast<int>(previous.calls.size()), c.previousCalls) << "mode " << c.mode;
        EXPECT_EQ(static_cast<int>(fallback.calls.size()), c.defaultCalls) << "mode " << c.mode;
        if (c.previousCalls == 1) {
            EXPECT_EQ(previous.calls[0].second, c.previousWParam);
        }
        if (c.defaultCalls == 1) {
            EXPECT_EQ(fallback.calls[0].second, 7U) << "the default sees the arguments as received";
        }
    }
}

TEST(MessageHooksTest, UnhookedMessagesGoToThePreviousProcedureUnchanged)
{
    TMessageHooks hooks;
    FakeHookedForm form(42);
    RecordingProc previous{3, {}};
    ASSERT_TRUE(hooks.AddMessages(&form, 0x83, hmFormResult, previous.Proc()));
    // No default is given. For a message the window has not hooked, the previous procedure answers
    // with the arguments untouched and the form is never dispatched.
    EXPECT_EQ(hooks.WindowProc(42, 0x214, 9, 0, {}), 3);
    ASSERT_EQ(previous.calls.size(), 1U);
    EXPECT_EQ(previous.calls[0], (std::pair<std::uint32_t, std::uintptr_t>{0x214, 9}));
    EXPECT_TRUE(form.handled.empty());
}

TEST(MessageHooksTest, AMessageKeepsItsFirstModeAndFormsKeepTheirOrder)
{
    TMessageHooks hooks;
    FakeHookedForm a(1), b(2), c(3);
    EXPECT_TRUE(hooks.AddMessages(&a, 0x83, hmFormResult, {}));
    // Adding 0x83 again for the same form succeeds but keeps hmFormResult, and the form keeps a
    // single record that now holds two messages.
    EXPECT_TRUE(hooks.AddMessages(&a, 0x83, hmDefaultWhenZero, {}));
    EXPECT_TRUE(hooks.AddMessages(&a, 0x216, hmPrevious, {}));
    ASSERT_EQ(hooks.Records().size(), 1U);
    ASSERT_EQ(hooks.Records()[0].Messages.size(), 2U);
    EXPECT_EQ(hooks.Records()[0].Messages[0].Mode, hmFormResult);

    EXPECT_TRUE(hooks.AddMessages(&b, 0x83, hmFormResult, {}));
    EXPECT_TRUE(hooks.AddMessages(&c, 0x83, hmFormResult, {}));
    FakeHookedForm stranger(9);
    // Removing a form that was never added reports false and leaves all three records. Removing b
    // keeps a and c in their order, and handle 3 still reaches c's preset 11.
    EXPECT_FALSE(hooks.RemoveMessages(&stranger));
    EXPECT_EQ(hooks.Records().size(), 3U);
    EXPECT_TRUE(hooks.RemoveMessages(&b));
    ASSERT_EQ(hooks.Records().size(), 2U);
    EXPECT_EQ(hooks.Records()[0].Form, &a);
    EXPECT_EQ(hooks.Records()[1].Form, &c);
    c.results[0x83] = 11;
    EXPECT_EQ(hooks.WindowProc(3, 0x83, 0, 0, {}), 11) << "the remaining windows keep working";
}

TEST(MessageHooksTest, AMissingFormOrWindowIsRefusedAndAnUnknownWindowGetsTheDefault)
{
    TMessageHooks hooks;
    FakeHookedForm noWindow(0);
    // A null form and a form whose WindowHandle is 0 are both refused and leave no records. A
    // handle with no record falls back to the default procedure.
    EXPECT_FALSE(hooks.AddMessages(nullptr, 0x83, hmFormResult, {}));
    EXPECT_FALSE(hooks.AddMessages(&noWindow, 0x83, hmFormResult, {}));
    EXPECT_TRUE(hooks.Records().empty());
    RecordingProc fallback{12, {}};
    EXPECT_EQ(hooks.WindowProc(5, 0x83, 0, 0, fallback.Proc()), 12);
}
