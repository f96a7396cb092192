#include "controls/buttonbar/ButtonBar.h"
#include "controls/ScreenDpi.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A bar at the bottom of an 880 x 495 window (scaled), its clock driven by the test.
class ButtonBarTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(N(ScreenDpiY() * 880 / 96.0), N(ScreenDpiY() * 495 / 96.0));
        bar = TKorvexPravelButtonBar::CreateWithDesign(&window, TKorvexButtonBarDesignSettings{});
        window.show();
        bar->SetClock([this] { return now; });
        bar->OnPageViewClosed = [this](TKorvexPravelButtonBar*, bool close) { events.push_back(close ? "close" : "apply"); };
        bar->OnGoHome = [this](TKorvexPravelButtonBar*) { events.push_back("home"); };
        C = bar->Design().ScaledCollapsedBarHeight();
        E = bar->Design().ScaledExpandedBarHeight();
    }

    void AddItems(int count, int subItemsOfSecond = 0)
    {
        for (int i = 0; i < count; ++i) {
            auto* action = new QAction(QString("Item %1").arg(i), &window);
            QObject::connect(action, &QAction::triggered, [this, i] { events.push_back("item " + std::to_string(i)); });
            TKorvexButtonBarMainItem* item = bar->MenuItems().AddAction(action);
            if (i == 1)
                for (int j = 0; j < subItemsOfSecond; ++j)
                    item->Items.Add()->Caption = "sub";
        }
    }

    // Runs the animation to its end: one step after the duration has passed.
    void Finish()
    {
        now += 1s;
        Step();
    }
    void Step()
    {
        QEvent step{static_cast<QEvent::Type>(TKorvexPravelButtonBar::kAnimationStepEvent)};
        QCoreApplication::sendEvent(bar, &step);
    }
    void Click(const EdgeRect& r)
    {
        const QPointF at((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
        QMouseEvent release(QEvent::MouseButtonRelease, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &release);
    }
    bool Key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
        return press.isAccepted();
    }
    const TButtonBarLayout& Geometry()
    {
        bar->grab();   // a paint: the painter takes the bar's size and fits the page-view buttons
        return static_cast<const TKorvex3ButtonBarBitmapCreator&>(bar->BitmapCreator()).Geometry();
    }

    QWidget window;
    TKorvexPravelButtonBar* bar = nullptr;
    Clock::time_point now = Clock::time_point() + 1h;
    std::vector<std::string> events;
    int C = 0, E = 0;
};

TEST_F(ButtonBarTest, SitsCollapsedAtTheBottomOfItsWindow)
{
    EXPECT_EQ(bar->Mode(), kButtonBarCollapsed);
    EXPECT_EQ(bar->height(), C);
    EXPECT_EQ(bar->y(), window.height() - C);
    EXPECT_EQ(bar->width(), window.width());
}

TEST_F(ButtonBarTest, ExpandSetsTheHeightAtOnceAndSlidesTheContent)
{
    AddItems(3);
    bar->Expand();
    EXPECT_EQ(bar->height(), E);
    EXPECT_EQ(bar->y(), window.height() - E);
    EXPECT_EQ(bar->Runtime().AnimationOffset, E - C);
    EXPECT_TRUE(bar->AnimationRunning());
    now += 100ms;   // half the animation remains: offset N(sqrt(0.5) x delta)
    Step();
    EXPECT_EQ(bar->Runtime().AnimationOffset, N(std::sqrt(0.5) * (E - C)));
    Finish();
    EXPECT_EQ(bar->Runtime().AnimationOffset, 0);
    EXPECT_FALSE(bar->AnimationRunning());
}

TEST_F(ButtonBarTest, CollapseKeepsTheHeightUntilTheAnimationEnds)
{
    AddItems(3);
    bar->Expand();
    Finish();
    bar->Collapse();
    EXPECT_EQ(bar->height(), E);
    EXPECT_EQ(bar->Runtime().AnimationOffset, 1);
    now += 100ms;   // half remains: the elapsed half gives |N(sqrt(0.5) x (C - E))|
    Step();
    EXPECT_EQ(bar->Runtime().AnimationOffset, N(std::sqrt(0.5) * (E - C)));
    EXPECT_EQ(bar->height(), E);
    Finish();
    EXPECT_EQ(bar->height(), C);
    EXPECT_EQ(bar->y(), window.height() - C);
}

TEST_F(ButtonBarTest, ANewModeChangeRestartsFromTheCurrentHeight)
{
    AddItems(3, 7);
    bar->ShowSubItems(1);
    const int subHeight = 2 * E + bar->Design().ScaledIconRowHeight();   // 7 sub-items: two rows
    EXPECT_EQ(bar->height(), subHeight);
    now += 100ms;
    Step();
    bar->Collapse();
    EXPECT_TRUE(bar->AnimationRunning());
    EXPECT_EQ(bar->Mode(), kButtonBarCollapsed);
    EXPECT_EQ(bar->height(), subHeight);
    Finish();
    EXPECT_EQ(bar->height(), C);
}

TEST_F(ButtonBarTest, PageViewButtonsFireOnlyInPageView)
{
    AddItems(2);
    for (const bool pageView : {false, true}) {
        events.clear();
        if (pageView) {
            bar->ShowPageView("Settings");
            Finish();
        }
        const TButtonBarLayout g = Geometry();
        Click(g.Close);
        Click(g.Apply);
        Click(g.Home);
        if (pageView)
            EXPECT_EQ(events, (std::vector<std::string>{"close", "apply", "home"}));
        else
            EXPECT_TRUE(events.empty()) << events.front();
    }
}

TEST_F(ButtonBarTest, HiddenApplyStillCounts)
{
    bar->SetShowApply(false);
    bar->SetShowClose(true);
    bar->ShowPageView("Templates");
    Finish();
    Click(Geometry().Apply);
    EXPECT_EQ(events, std::vector<std::string>{"apply"});
}

TEST_F(ButtonBarTest, ClickOnAnItemRunsItsActionAndOpensItsSubItems)
{
    AddItems(3, 2);
    bar->Expand();
    Finish();
    Click(Geometry().MainText[0]);
    EXPECT_EQ(events, std::vector<std::string>{"item 0"});
    Click(Geometry().MainText[4]);   // a slot without an item
    EXPECT_EQ(events.size(), 1u) << events.back();
    Click(Geometry().MainText[1]);
    EXPECT_EQ(bar->Mode(), kButtonBarSubItems);
    EXPECT_EQ(bar->Runtime().OpenedIndex, 1);
    EXPECT_EQ(events.back(), "item 1");
}

TEST_F(ButtonBarTest, KeysMoveTheSelectionAndEscapeCollapses)
{
    AddItems(3);
    bar->Expand();
    Finish();
    EXPECT_TRUE(Key(Qt::Key_Left));
    EXPECT_EQ(bar->Runtime().SelectedIndex, 2);
    EXPECT_FALSE(Key(Qt::Key_Up));   // not consumed in the expanded row
    EXPECT_FALSE(Key(Qt::Key_A));
    bar->DoActivate();
    EXPECT_EQ(events, std::vector<std::string>{"item 2"});
    EXPECT_TRUE(Key(Qt::Key_Escape));
    EXPECT_EQ(bar->Mode(), kButtonBarCollapsed);
}

// Pixels of the bar near its focus colour, inside AREA when one is given.
int FocusPixels(TKorvexPravelButtonBar& bar, const EdgeRect* area = nullptr)
{
    const QImage picture = bar.grab().toImage();
    const QColor focus = ToQColor(bar.Design().FocusColor);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            if (area && (x < area->Left - 3 || x > area->Right + 3 || y < area->Top - 3 || y > area->Bottom + 3))
                continue;
            const QColor c = picture.pixelColor(x, y);
            count += std::abs(c.red() - focus.red()) < 30 && std::abs(c.green() - focus.green()) < 30 &&
                std::abs(c.blue() - focus.blue()) < 30;
        }
    return count;
}

TEST_F(ButtonBarTest, AClickLeavesNoFocusFrameUntilTheKeyboardIsUsed)
{
    AddItems(3);
    QApplication::setActiveWindow(&window);
    TCustomKorvexControl::SetKeyboardInUse(false);
    bar->ShowPageView("Settings");
    Finish();
    // Back pressed with the mouse: the click gives the bar the focus.
    const EdgeRect close = Geometry().Close;
    const QPointF at((close.Left + close.Right) / 2.0, (close.Top + close.Bottom) / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, bar->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    Click(close);
    ASSERT_TRUE(bar->hasFocus());
    ASSERT_EQ(events, std::vector<std::string>{"close"});

    // The bar leaves the page view; neither its items nor the place of Back or the jumper show a
    // focus, expanded under the pointer or collapsed after it.
    bar->Expand();
    Finish();
    EXPECT_EQ(FocusPixels(*bar), 0);
    bar->Collapse();
    Finish();
    EXPECT_EQ(FocusPixels(*bar), 0);

    // The keyboard shows the focus on the selected item, and only there.
    bar->Expand();
    Finish();
    EXPECT_TRUE(Key(Qt::Key_Right));
    const TButtonBarLayout& g = Geometry();
    // The entry's frame takes in its icon above the caption.
    const EdgeRect entry{g.MainText[1].Left, std::min(g.MainIcon[1].Top, g.MainText[1].Top), g.MainText[1].Right,
                         g.MainText[1].Bottom};
    EXPECT_GT(FocusPixels(*bar, &entry), 20);
    EXPECT_EQ(FocusPixels(*bar, &g.Jumper), 0);
    EXPECT_EQ(FocusPixels(*bar), FocusPixels(*bar, &entry));

    // A mouse press hides it again.
    QCoreApplication::sendEvent(bar, &press);
    EXPECT_EQ(FocusPixels(*bar), 0);
}

// A page view with neither Back nor the jumper (the first page opened as a page of its own): Tab
// lands on the caption, which shows the focus; Enter, Space and the arrows act on nothing.
TEST_F(ButtonBarTest, APageViewWithNothingToPressShowsTheFocusOnItsCaption)
{
    AddItems(2);
    QApplication::setActiveWindow(&window);
    bar->SetShowClose(false);
    bar->ShowPageView("Shredder");
    Finish();
    bar->clearFocus();   // the shown window gave it the focus; Tab brings it back
    EXPECT_EQ(FocusPixels(*bar), 0);
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    const QRect caption = static_cast<const TKorvex3ButtonBarBitmapCreator&>(bar->BitmapCreator()).CaptionArea();
    const EdgeRect around{caption.left(), caption.top(), caption.right() + 1, caption.bottom() + 1};
    EXPECT_GT(FocusPixels(*bar, &around), 20);
    EXPECT_EQ(FocusPixels(*bar), FocusPixels(*bar, &around)) << "the focus shows on the caption only";

    for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Return, Qt::Key_Space})
        Key(key);
    bar->DoActivate();
    EXPECT_EQ(bar->Mode(), kButtonBarPageView);
    EXPECT_FALSE(bar->AnimationRunning());
    EXPECT_FALSE(bar->Runtime().JumperFocused);
    EXPECT_FALSE(bar->Runtime().CloseFocused);
    EXPECT_TRUE(events.empty()) << events.front();
    EXPECT_GT(FocusPixels(*bar, &around), 20);
}

// A page with Home, Apply and Back (the settings page): the arrows reach each of them, the one
// focused is drawn so, and Enter presses it and nothing else; Back closes the page as its click
// does.
TEST_F(ButtonBarTest, ThePageViewButtonsAreReachedAndPressedByTheKeyboard)
{
    AddItems(2);
    QApplication::setActiveWindow(&window);
    bar->SetShowApply(true);
    bar->SetShowHome(true);
    bar->SetShowClose(true);
    bar->ShowPageView("Settings");
    Finish();
    bar->clearFocus();
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    const auto enter = [this] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &press);
        QCoreApplication::sendEvent(bar, &release);
    };
    const TButtonBarLayout g = Geometry();
    const struct {
        int key;
        EdgeRect button;
        const char* pressed;
    } steps[] = {{Qt::Key_Right, g.Home, "home"},
                 {Qt::Key_Right, g.Apply, "apply"},
                 {Qt::Key_Left, g.Home, "home"},
                 {Qt::Key_Left, g.Close, "close"}};
    for (const auto& step : steps) {
        events.clear();
        EXPECT_TRUE(Key(step.key));
        EXPECT_GT(FocusPixels(*bar, &step.button), 20) << step.pressed;
        EXPECT_EQ(FocusPixels(*bar), FocusPixels(*bar, &step.button)) << step.pressed << ": focus drawn elsewhere too";
        enter();
        EXPECT_EQ(events, std::vector<std::string>{step.pressed});
    }
}

// The sub-item row by keyboard alone, as key events reach the bar: Enter opens the selected
// item's sub-items, Up goes into their row and Down back to the item that opened it, Left and
// Right walk the row round, Space presses the focused sub-item; the focus is drawn on it alone.
TEST_F(ButtonBarTest, TheSubItemRowIsReachedAndPressedByTheKeyboard)
{
    AddItems(3);
    TKorvexButtonBarMainItem* opener = bar->MenuItems().Items(1);
    for (int j = 0; j < 3; ++j) {
        auto* action = new QAction(QString("Sub %1").arg(j), &window);
        QObject::connect(action, &QAction::triggered, [this, j] { events.push_back("sub " + std::to_string(j)); });
        opener->Items.AddAction(action);
    }
    QApplication::setActiveWindow(&window);
    bar->clearFocus();
    bar->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(bar->hasFocus());
    Finish();
    const auto press = [this](int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &down);
        QCoreApplication::sendEvent(bar, &up);
        Finish();
    };
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    ASSERT_EQ(bar->Mode(), kButtonBarSubItems);
    EXPECT_EQ(events, std::vector<std::string>{"item 1"});
    events.clear();

    press(Qt::Key_Up);
    press(Qt::Key_Left);   // round to the last sub-item
    const TButtonBarLayout& g = Geometry();
    ASSERT_EQ(g.SubText.size(), 3u);
    const EdgeRect last{g.SubText[2].Left, std::min(g.SubIcon[2].Top, g.SubText[2].Top), g.SubText[2].Right,
                        g.SubText[2].Bottom};
    EXPECT_GT(FocusPixels(*bar, &last), 20);
    EXPECT_EQ(FocusPixels(*bar), FocusPixels(*bar, &last)) << "the focus shows on the sub-item only";
    press(Qt::Key_Space);
    press(Qt::Key_Right);   // round to the first
    press(Qt::Key_Return);
    EXPECT_EQ(events, (std::vector<std::string>{"sub 2", "sub 0"}));

    press(Qt::Key_Down);
    EXPECT_EQ(bar->Runtime().FocusLevel, 0);
    EXPECT_EQ(bar->Runtime().SelectedIndex, 1) << "down returns to the item that opened the row";
    EXPECT_EQ(bar->Runtime().SelectedSubIndex, -1);
    EXPECT_EQ(bar->Mode(), kButtonBarSubItems) << "the row stays open";
}

TEST_F(ButtonBarTest, DraggingTheGripResizesTheWindow)
{
    const int before = window.height();
    const EdgeRect grip = Geometry().Grip;
    const QPointF at(20, (grip.Top + grip.Bottom) / 2.0);
    const QPointF global = bar->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &press);
    QMouseEvent move(QEvent::MouseMove, at + QPointF(0, 12), global + QPointF(0, 12), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, at + QPointF(0, 30), global + QPointF(0, 30), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(bar, &release);
    EXPECT_EQ(window.height(), before + 30);
}

TEST_F(ButtonBarTest, HoveringAPageViewButtonSpeaksItOnce)
{
    std::vector<std::string> said;
    SetSpeechSink([&](const std::string& text) { said.push_back(text); });
    SetSpeechEnabled(true);
    bar->ShowPageView("Settings");
    Finish();
    const EdgeRect close = Geometry().Close;
    const QPointF at((close.Left + close.Right) / 2.0, (close.Top + close.Bottom) / 2.0);
    for (int i = 0; i < 2; ++i) {
        QMouseEvent move(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &move);
    }
    SetSpeechEnabled(false);
    SetSpeechSink(nullptr);
    EXPECT_EQ(said, std::vector<std::string>{"Page action Back"});
    EXPECT_TRUE(bar->Runtime().HoverClose);
}

TEST_F(ButtonBarTest, ItemsFollowTheirAction)
{
    QAction action("Shred files");
    TKorvexButtonBarMainItem* item = bar->MenuItems().AddAction(&action);
    EXPECT_EQ(item->Caption, "Shred files");
    action.setText("Shred folders");
    EXPECT_EQ(item->Caption, "Shred folders");
    EXPECT_EQ(bar->MenuItems().Items(1), nullptr);
    EXPECT_EQ(bar->MenuItems().Items(-1), nullptr);
    TKorvexButtonBarMainItems copy;
    copy.Assign(bar->MenuItems());
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Items(0)->Action(), &action);
}

} // namespace
