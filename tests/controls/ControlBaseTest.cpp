/*
 * Tests the shared base control through a spy painter and a spy control that count each hook the
 * base calls. The tests check several behaviours: when a paint makes a full render or only an
 * overlay render, and how key presses are paired with releases to activate. They also check how
 * hover and focus combine into one highlight, how bounds are clamped, and how the scroll bar is
 * sized. The last checks are how colours and speech reach their targets. Paint forces a
 * synchronous render, so each assertion sees the counters right after the base has drawn.
 */
#include "controls/ControlBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"

namespace {

// Records every render and draws a known picture: base red, overlay blue square when hovered.
class SpyPainter : public TKorvexPravelControlBitmapCreator {
public:
    void Layout() override { ++layouts; }
    // A full render redraws the base in red. A non-full render only rebuilds the overlay, so a
    // blue pixel at (1, 1) appears exactly while Hovered holds.
    void Render(bool full) override
    {
        TKorvexPravelControlBitmapCreator::Render(full);
        renders.push_back(full);
        if (full) {
            BaseBitmap.fill(Qt::red);
        }
        // The overlay is cleared on every render, so a blue pixel left from an earlier hover never
        // survives a render after the mouse has gone.
        ClearOverlay();
        if (Hovered) {
            OverlayBitmap.setPixelColor(1, 1, Qt::blue);
        }
    }
    // Holds one entry per Render call, in order, each storing its full flag; {true, false} means a
    // full render followed by an overlay-only render.
    std::vector<bool> renders;
    int layouts = 0;
};

class SpyControl : public TCustomKorvexBGRAControl {
public:
    // When scrolls is true, the base creates a scroll bar, which the scroll tests expect
    // ScrollBar() to return as non-null.
    explicit SpyControl(QWidget* parent = nullptr, bool scrolls = false)
        : TCustomKorvexBGRAControl(parent, std::make_unique<SpyPainter>(), scrolls)
    {
    }
    // The static_cast holds because the constructor always hands the base a SpyPainter.
    SpyPainter& Spy() const { return static_cast<SpyPainter&>(BitmapCreator()); }
    void UpdateCreatorSettings() override { ++settingsCopies; }
    void DoActivate() override { ++activations; }
    void HighlightEnter() override { ++enters; }
    void HighlightLeave() override { ++leaves; }
    int settingsCopies = 0;
    int activations = 0;
    int enters = 0;
    int leaves = 0;
};

// grab() renders the widget offscreen without showing a window, so painting runs at once; the
// image it returns is discarded.
void Paint(QWidget& w) { (void)w.grab(); }

TEST(ControlBaseTest, FullRenderOnlyAfterAChangeHoverRedrawsTheOverlayOnly)
{
    SpyControl c;
    c.resize(40, 30);
    Paint(c);
    // The first paint of a dirty control does one full render, one layout and one settings copy,
    // and then clears the dirty flag.
    ASSERT_EQ(c.Spy().renders, std::vector<bool>{true});
    EXPECT_FALSE(c.BitmapDirty()) << "dirty after first paint";
    EXPECT_EQ(c.Spy().layouts, 1);
    EXPECT_EQ(c.settingsCopies, 1);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Hovering asks only for an overlay render, so the red base from the first paint stays under
    // the blue pixel.
    QApplication::sendEvent(&c, &enter);
    const QImage hovered = c.grab().toImage();
    EXPECT_EQ(c.Spy().renders, (std::vector<bool>{true, false}));
    EXPECT_EQ(hovered.pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(hovered.pixelColor(20, 20), QColor(Qt::red));
    EXPECT_EQ(c.Spy().layouts, 1); // same size: no new layers, no new layout

    // Changed marks the bitmap dirty, so the next paint is full again; a resize also forces a full
    // render, a second layout and a BitmapWidth of 50.
    c.Changed();
    Paint(c);
    EXPECT_EQ(c.Spy().renders.back(), true);
    c.resize(50, 30);
    Paint(c);
    EXPECT_EQ(c.Spy().renders.back(), true);
    EXPECT_EQ(c.Spy().layouts, 2);
    EXPECT_EQ(c.Spy().BitmapWidth, 50);
}

TEST(ControlBaseTest, ZeroSizedControlIsNotPainted)
{
    SpyControl c;
    c.resize(0, 30);
    // A zero width skips the paint entirely, so neither Render nor UpdateCreatorSettings runs.
    Paint(c);
    EXPECT_TRUE(c.Spy().renders.empty());
    EXPECT_EQ(c.settingsCopies, 0);
}

TEST(ControlBaseTest, EnterOrSpaceActivateOncePerKeyUp)
{
    SpyControl c;
    const struct {
        int key;
        bool autoRepeat;
        int activations;
    } cases[] = {{Qt::Key_Return, false, 1}, {Qt::Key_Enter, false, 1}, {Qt::Key_Space, false, 1},
                 {Qt::Key_A, false, 0},      {Qt::Key_Return, true, 0},  {Qt::Key_Escape, false, 0}};
    // Each case sends a press and its release as a pair. The counter is reset between cases, so
    // any activation counted belongs to that one pair; auto-repeated keys never activate.
    for (const auto& k : cases) {
        c.activations = 0;
        QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier, QString(), k.autoRepeat);
        QApplication::sendEvent(&c, &press);
        QKeyEvent release(QEvent::KeyRelease, k.key, Qt::NoModifier, QString(), k.autoRepeat);
        QApplication::sendEvent(&c, &release);
        EXPECT_EQ(c.activations, k.activations) << k.key << " repeat " << k.autoRepeat;
    }
}

// Enter pressed in a dialog closes it; the release then arrives at the control that opened it.
TEST(ControlBaseTest, AReleaseWhosePressWentElsewhereActivatesNothing)
{
    SpyControl c;
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    // A release with no matching press on this control is ignored.
    QApplication::sendEvent(&c, &release);
    EXPECT_EQ(c.activations, 0);

    QKeyEvent pressSpace(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&c, &pressSpace);
    QApplication::sendEvent(&c, &release);
    EXPECT_EQ(c.activations, 0) << "the key released is not the one pressed";

    QKeyEvent pressReturn(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(&c, &pressReturn);
    QApplication::sendEvent(&c, &release);
    // The first release consumes the remembered press, so a second identical release activates
    // nothing.
    QApplication::sendEvent(&c, &release);
    EXPECT_EQ(c.activations, 1) << "one press, one activation";
}

TEST(ControlBaseTest, LeavingAFocusedControlKeepsItsHighlight)
{
    SpyControl c;
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&c, &enter);
    EXPECT_TRUE(c.Hovered());
    EXPECT_EQ(c.enters, 1);
    // An enter while already hovered does not call HighlightEnter again.
    QApplication::sendEvent(&c, &enter); // already hovered: no second highlight
    EXPECT_EQ(c.enters, 1);

    QFocusEvent focusIn(QEvent::FocusIn);
    QApplication::sendEvent(&c, &focusIn);
    // Focus-in calls HighlightEnter even while the control is already hovered.
    EXPECT_EQ(c.enters, 2);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&c, &leave);
    EXPECT_FALSE(c.Hovered());
    // The control is still focused, so losing the mouse clears Hovered but does not end the
    // highlight.
    EXPECT_EQ(c.leaves, 0);

    QFocusEvent focusOut(QEvent::FocusOut);
    QApplication::sendEvent(&c, &focusOut); // mouse outside: the highlight ends
    EXPECT_EQ(c.leaves, 1);

    QApplication::sendEvent(&c, &enter);
    QApplication::sendEvent(&c, &focusIn);
    QApplication::sendEvent(&c, &focusOut); // mouse still over it: the highlight stays
    EXPECT_EQ(c.leaves, 1);
}

TEST(ControlBaseTest, TopAbove65535IsPlacedAtZero)
{
    QWidget parent;
    SpyControl c(&parent);
    // A top above 65535 is placed at 0, while 65535 itself is kept; either way, SetBounds leaves
    // the bitmap dirty.
    c.SetBounds(3, 70000, 20, 10);
    EXPECT_EQ(c.geometry(), QRect(3, 0, 20, 10));
    c.SetBounds(3, 65535, 20, 10);
    EXPECT_EQ(c.y(), 65535);
    EXPECT_TRUE(c.BitmapDirty());
}

TEST(ControlBaseTest, ScrollBarFollowsContentHeightWhenClientAligned)
{
    ScopedScreenDpi dpi(96); // shadow strip S = 10
    StartStyles({});
    QWidget parent;
    parent.resize(300, 200);
    SpyControl c(&parent, true);
    ASSERT_NE(c.ScrollBar(), nullptr);

    const struct {
        TAlign align;
        int content;
        bool visible;
        int maximum;
        int page;
    } cases[] = {
        {alClient, 180, false, 0, 0},  // 180 - 200 + 20 = 0: no overflow
        {alClient, 200, true, 20, 10}, // E = 20 < P = 100: page E / 2
        {alClient, 400, true, 220, 50}, // P = N(200 / 400 x 100) = 50
        {alNone, 400, false, 0, 0},    // not client aligned: never shown
    };
    for (const auto& k : cases) {
        c.SetAlign(k.align);
        if (k.align == alNone) {
            // Under alNone the size is left to the caller, so it is reset to 300 x 200 to keep the
            // 400 content overflowing.
            c.resize(300, 200);
        }
        c.SetContentHeight(k.content);
        EXPECT_EQ(c.ScrollBar()->isVisibleTo(&c), k.visible) << k.content;
        if (k.visible) {
            EXPECT_EQ(c.ScrollBar()->maximum(), k.maximum) << k.content;
            EXPECT_EQ(c.ScrollBar()->pageStep(), k.page) << k.content;
            // The bar stops 10 pixels (one shadow strip) above the bottom, 200 - 10 - 1 = 189, and
            // touches the right edge at 299.
            EXPECT_EQ(c.ScrollBar()->geometry().bottom(), 200 - 10 - 1);
            EXPECT_EQ(c.ScrollBar()->geometry().right(), 299);
        }
    }
    // Pairs with StartStyles above, so later tests start without these styles.
    Korvex3StyleTeardown();
}

TEST(ControlBaseTest, WheelScrollsOnlyWithAVisibleScrollBar)
{
    QWidget parent;
    parent.resize(300, 200);
    SpyControl plain(&parent);
    // A control built without a scroll bar never consumes the wheel.
    EXPECT_FALSE(plain.DoMouseWheel(-120));

    SpyControl scrolling(&parent, true);
    scrolling.SetAlign(alClient);
    EXPECT_FALSE(scrolling.DoMouseWheel(-120)); // no content yet: bar hidden
    scrolling.SetContentHeight(1000);
    Paint(scrolling);
    ASSERT_FALSE(scrolling.BitmapDirty());
    // A delta of -120 scrolls down by 120 and marks the bitmap dirty, so the next paint is full.
    EXPECT_TRUE(scrolling.DoMouseWheel(-120));
    EXPECT_EQ(scrolling.ScrollBar()->value(), 120);
    EXPECT_TRUE(scrolling.BitmapDirty());
    // Adding 240 would reach -120, so the value is clamped to the minimum, 0.
    EXPECT_TRUE(scrolling.DoMouseWheel(240)); // clamped at the top
    EXPECT_EQ(scrolling.ScrollBar()->value(), 0);
}

TEST(ControlBaseTest, ParentColourAndDefaultColourReachThePainter)
{
    SpyControl outer;
    // The low byte of the value is red, so 0x004E4138 becomes red 0x38, green 0x41 and blue 0x4E.
    outer.SetColor(0x004E4138);
    SpyControl inner(&outer);
    // An unset colour is clDefault, which resolves to the palette's Window colour.
    EXPECT_EQ(inner.BackgroundQColor(), inner.palette().color(QPalette::Window)); // clDefault
    inner.SetParentColor(true);
    EXPECT_EQ(inner.BackgroundQColor(), QColor(0x38, 0x41, 0x4E));
    inner.resize(10, 10);
    const QImage shown = inner.grab().toImage();
    // The spy fills the whole base red, so the background colour below it does not show at (5, 5).
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::red)); // base covers it; composed over the colour
    inner.BitmapCreator().AttachControl(&inner);
    // After AttachControl, the painter reports the control's resolved parent colour.
    EXPECT_EQ(inner.BitmapCreator().BackgroundColor(), QColor(0x38, 0x41, 0x4E));
}

TEST(ControlBaseTest, SpeechIsSilentUnlessEnabled)
{
    std::vector<std::string> spoken;
    // Speak reaches the sink only while speech is enabled. Both settings are restored at the end,
    // so later tests start silent.
    SetSpeechSink([&](const std::string& t) { spoken.push_back(t); });
    SpyControl c;
    c.Speak("one");
    EXPECT_TRUE(spoken.empty());
    SetSpeechEnabled(true);
    c.Speak("two");
    SetSpeechEnabled(false);
    SetSpeechSink({});
    EXPECT_EQ(spoken, std::vector<std::string>{"two"});
}

} // namespace
