/*
 * Tests the wheel widget's behaviour through its public setters and synchronously sent events:
 * activation by mouse and keyboard, files from the chooser reaching the drop handler, how tick
 * modes start and stop the animation timer, the arc position taken from the clock, size and
 * placement, and the spoken text. The fixture builds each wheel inside a 1000 px parent with a
 * counting file chooser and a settable clock, so every test controls time and dialog results
 * directly.
 */
#include "controls/wheel/Wheel.h"
#include "controls/ScreenDpi.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <array>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Files = std::vector<std::string>;

// Counts OnClick calls and keeps one file list per OnDropFiles call, so a test can tell one
// delivery of three files from three deliveries.
struct ClickLog {
    int clicks = 0;
    std::vector<Files> drops;
};

// A wheel inside a parent 1000 px wide, its dialog and clock replaced by fakes.
class WheelTest : public testing::Test {
protected:
    // Runs before each test; the handlers and fakes capture this fixture, so they read chosen and
    // seconds at the moment the wheel calls them.
    void SetUp() override
    {
        parent.resize(1000, 700);
        wheel = new TKorvexPravelWheel(&parent);
        wheel->OnClick = [this](TCustomKorvexPravelWheel*) { ++log.clicks; };
        wheel->OnDropFiles = [this](TCustomKorvexPravelWheel*, const Files& files) { log.drops.push_back(files); };
        // An empty chosen plays a cancelled dialog; dialogs counts every time the wheel opens the
        // chooser.
        wheel->SetFileChooser([this](QWidget*) { ++dialogs; return chosen; });
        wheel->SetClock([this] { return seconds; });
    }

    void Press(Qt::MouseButton button)
    {
        // The pressed button is also passed as the held buttons, as a real press reports it.
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), wheel->mapToGlobal(QPointF(10, 10)), button,
                          button, Qt::NoModifier);
        QCoreApplication::sendEvent(wheel, &press);
    }

    // One timer tick as the timer delivers it: the step event, then whatever it posts.
    void Tick()
    {
        // Sending the step synchronously and then flushing the wheel's posted events means that
        // after Tick the timer state already reflects that step.
        QEvent step{static_cast<QEvent::Type>(TCustomKorvexPravelWheel::kAnimationStepEvent)};
        QCoreApplication::sendEvent(wheel, &step);
        QCoreApplication::sendPostedEvents(wheel);
    }

    QWidget parent;
    TKorvexPravelWheel* wheel = nullptr;
    ClickLog log;
    int dialogs = 0;
    std::optional<Files> chosen;
    double seconds = 0;
};

// With no action and file handling off, every button raises the click event and none opens the
// chooser.
TEST_F(WheelTest, AnyButtonActivatesAWheelWithoutAction)
{
    for (const Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton})
        Press(button);
    EXPECT_EQ(log.clicks, 3);
    EXPECT_EQ(dialogs, 0);
}

// The list arrives unsorted and unsplit, as the chooser gave it, and a file delivery raises no
// click.
TEST_F(WheelTest, ChosenFilesReachTheDropHandlerOnceInDialogOrder)
{
    wheel->SetHandleFiles(true);
    chosen = Files{"/data/b.txt", "/data/a.txt", "/data/c d.txt"};
    Press(Qt::LeftButton);
    ASSERT_EQ(log.drops.size(), 1u);
    EXPECT_EQ(log.drops[0], *chosen);
    EXPECT_EQ(log.clicks, 0);
}

TEST_F(WheelTest, CancelledDialogOrMissingHandlerDoesNothing)
{
    wheel->SetHandleFiles(true);
    chosen.reset();
    Press(Qt::LeftButton);
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(log.drops.empty());
    chosen = Files{"/data/a"};
    wheel->OnDropFiles = nullptr;
    Press(Qt::LeftButton);   // must not fail without a handler
    EXPECT_EQ(dialogs, 2);
    EXPECT_EQ(log.clicks, 0);
}

// A wheel with an action runs it on keyboard activation and on a left release, but only keyboard
// activation also raises the click event.
TEST_F(WheelTest, ActionRunsOnKeyboardActivationAndOnLeftRelease)
{
    QAction action;
    int runs = 0;
    QObject::connect(&action, &QAction::triggered, [&] { ++runs; });
    wheel->SetAction(&action);
    Press(Qt::RightButton);   // a wheel with an action does nothing on the press
    EXPECT_EQ(runs, 0);
    wheel->DoActivate();      // Enter or Space: the action, then the click event
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(log.clicks, 1);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), wheel->mapToGlobal(QPointF(10, 10)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    // The release runs the action a second time while clicks stays at 1.
    QCoreApplication::sendEvent(wheel, &release);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(log.clicks, 1);
}

// In continuous mode the setter keeps the old value: 0.4 survives the 0.9 until the mode is
// tmProgress again.
TEST_F(WheelTest, OuterProgressIsIgnoredWhileTheArcCircles)
{
    wheel->SetOuterProgress(0.4);
    wheel->SetTickMode(tmContinuous);
    wheel->SetOuterProgress(0.9);
    EXPECT_EQ(wheel->OuterProgress(), 0.4);
    wheel->SetTickMode(tmProgress);
    wheel->SetOuterProgress(0.9);
    EXPECT_EQ(wheel->OuterProgress(), 0.9);
}

// Leaving the arc does not stop the timer at once; the next step stops it and restores the
// interval from 50 to 100 ms.
TEST_F(WheelTest, LeavingTheArcForStatusStopsTheTimerAfterOneTick)
{
    EXPECT_FALSE(wheel->AnimationTimerActive());
    wheel->SetTickMode(tmContinuous);
    EXPECT_TRUE(wheel->AnimationTimerActive());
    EXPECT_EQ(wheel->AnimationTimerInterval(), 50);
    wheel->SetTickMode(tmStatus);
    EXPECT_TRUE(wheel->AnimationTimerActive());
    Tick();
    EXPECT_FALSE(wheel->AnimationTimerActive());
    EXPECT_EQ(wheel->AnimationTimerInterval(), 100);
}

TEST_F(WheelTest, LeavingTheArcForProgressKeepsTheTimerTicking)
{
    wheel->SetTickMode(tmContinuous);
    wheel->SetTickMode(tmProgress);
    Tick();
    Tick();
    EXPECT_TRUE(wheel->AnimationTimerActive());
}

// Half a turn per second: 0.5 s gives 0.75, 1.5 s gives 0.25 and 2.5 s wraps back to 0.75,
// matching the clockwise cases in WheelArcTest.
TEST_F(WheelTest, ArcPositionFollowsTheClock)
{
    wheel->SetTickMode(tmContinuous);
    for (const auto& [at, position] : {std::pair{0.5, 0.75}, {1.5, 0.25}, {2.5, 0.75}}) {
        seconds = at;
        Tick();
        EXPECT_DOUBLE_EQ(wheel->RuntimeSettings().ContinuousPosition, position) << at;
    }
}

TEST_F(WheelTest, StaysSquareAndPlacesItselfByPositionMode)
{
    const int side = wheel->DesignSettings().ScaledDiameter();
    EXPECT_EQ(wheel->width(), side);
    EXPECT_EQ(wheel->height(), side);
    EXPECT_EQ(wheel->x(), (1000 - side) / 2);
    EXPECT_EQ(wheel->y(), wheel->DesignSettings().ScaledTopOffset());
    wheel->SetVerticalPosition(1);
    // Vertical position 1 sets the wheel 180 px in from the parent's right edge.
    EXPECT_EQ(wheel->x(), 1000 - side - 180);
    // 300 x 282 becomes 282 x 282 (the height wins), placed from the current height.
    wheel->SetBounds(0, 10, 300, 282);
    EXPECT_EQ(wheel->width(), 282);
    EXPECT_EQ(wheel->height(), 282);
    EXPECT_EQ(wheel->x(), 1000 - side - 180);
    wheel->SetBounds(0, 10, 300, 282);
    EXPECT_EQ(wheel->x(), 538);
}

TEST_F(WheelTest, ScaleFactorResizesTheWheel)
{
    const int side = wheel->DesignSettings().ScaledDiameter();
    wheel->SetScaleFactor(0.5);
    EXPECT_EQ(wheel->width(), N(side * 0.5));
    EXPECT_EQ(wheel->height(), N(side * 0.5));
}

// The default is 10 ms; a negative interval is refused and leaves it unchanged, while zero is
// accepted.
TEST_F(WheelTest, NegativeAnimationIntervalIsRefused)
{
    EXPECT_FALSE(wheel->SetAnimationUpdateFrequencyMS(-1));
    EXPECT_EQ(wheel->AnimationUpdateFrequencyMS(), 10);
    EXPECT_TRUE(wheel->SetAnimationUpdateFrequencyMS(0));
    EXPECT_EQ(wheel->AnimationUpdateFrequencyMS(), 0);
}

TEST_F(WheelTest, HighlightComposesTheSpokenText)
{
    std::vector<std::string> said;
    // The sink and speech are reset afterwards so later tests speak nothing; the text is
    // "Progress", the title and the subtitle joined by spaces.
    SetSpeechSink([&](const std::string& text) { said.push_back(text); });
    SetSpeechEnabled(true);
    wheel->SetTitle("Drop files");
    wheel->SetSubTitle("or click");
    wheel->HighlightEnter();
    SetSpeechEnabled(false);
    SetSpeechSink(nullptr);
    EXPECT_EQ(said, std::vector<std::string>{"Progress Drop files or click"});
}

TEST(WheelArcTest, ContinuousPositionCirclesEveryTwoSecondsAtHalfATurn)
{
    struct Case {
        double seconds;
        bool clockwise;
        int modifier;
        double position;
    };
    // Clockwise positions count down from 1 and counter-clockwise ones count up, so 0.5 s gives
    // 0.75 one way and 0.25 the other; 86399.5 s wraps just as 1.5 s does.
    constexpr std::array cases{
        Case{0.0, true, 0, 1.0},
        Case{0.5, true, 0, 0.75},
        Case{1.5, true, 0, 0.25},
        Case{2.0, true, 0, 1.0},          // wrapped
        Case{86399.5, true, 0, 0.25},     // late in the day still wraps
        Case{0.5, false, 0, 0.25},
        Case{1.5, false, 0, 0.75},
        // Eased: p 0.25 -> sin(pi/4); p 0.75 -> 1 - |sin(7pi/4)|; p 0.5 jumps to 0.
        Case{0.5, false, 1, 0.7071067811865476},
        Case{1.5, false, 1, 1.0 - 0.7071067811865476},
        Case{1.0, false, 1, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(WheelContinuousPosition(c.seconds, 0.5, c.clockwise, c.modifier), c.position, 1e-9)
            << c.seconds << " cw=" << c.clockwise << " mod=" << c.modifier;
}

} // namespace
