#include "controls/menubar/MenuBar.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include "controls/style/StyleRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace {

void SendMouse(QWidget& w, QEvent::Type type, QPoint at, QPoint global, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &e);
}

void Press(QWidget& w, int x, int y)
{
    SendMouse(w, QEvent::MouseButtonPress, {x, y}, w.mapToGlobal(QPoint(x, y)));
    SendMouse(w, QEvent::MouseButtonRelease, {x, y}, w.mapToGlobal(QPoint(x, y)));
}

void Move(QWidget& w, int x, int y)
{
    SendMouse(w, QEvent::MouseMove, {x, y}, w.mapToGlobal(QPoint(x, y)), Qt::NoButton);
}

// A frameless 880-pixel window with a bar of three text entries.
struct Window {
    QWidget form;
    QAction settings{QStringLiteral("Settings")};
    QAction help{QStringLiteral("Help")};
    QAction about{QStringLiteral("About")};
    std::vector<std::string> fired;
    TKorvexPravelMenuBar* bar = nullptr;

    Window()
    {
        form.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        form.resize(880, 495);
        for (QAction* a : {&settings, &help, &about})
            QObject::connect(a, &QAction::triggered, [this, a] { fired.push_back(a->text().toStdString()); });
        bar = TKorvexPravelMenuBar::CreateWithDesign(&form, DefaultStyle().MenuBar, {&settings, &help, &about});
        bar->grab(); // lays the entries out with the real font
    }
    [[nodiscard]] const MenuBarGeometry& Geometry() const { return bar->Painter().Geometry; }
    [[nodiscard]] int MidX(int item) const { return (Geometry().Items[item].Left + Geometry().Items[item].Right) / 2; }
};

} // namespace

TEST(MenuBarTest, EntriesEndLeftOfTheSystemButtonsOfAFramelessWindow)
{
    Window w;
    const TKorvexMenuBarDesignSettings& d = DefaultStyle().MenuBar;
    EXPECT_EQ(w.bar->geometry(), QRect(0, 0, 880, d.ScaledHeight()));
    ASSERT_TRUE(w.Geometry().SystemButtonsShown);
    EXPECT_EQ(w.Geometry().Items[2].Right, 880 - 3 * d.ScaledSystemButtonDistance() - 2 * d.ScaledSystemButtonWidth() -
                                               d.ScaledButtonSpacer() + 16);
    EXPECT_LT(w.Geometry().Items[0].Right, w.Geometry().Items[1].Left);
    EXPECT_LT(w.Geometry().Items[1].Right, w.Geometry().Items[2].Left);

    // A window with a frame of its own shows no buttons unless forced.
    QWidget framed;
    framed.resize(880, 495);
    TKorvexPravelMenuBar* bar = TKorvexPravelMenuBar::CreateWithDesign(&framed, DefaultStyle().MenuBar, {&w.help});
    bar->grab();
    EXPECT_FALSE(bar->Painter().Geometry.SystemButtonsShown);
    EXPECT_EQ(bar->Painter().Geometry.Items[0].Right, 880 - 3 * d.ScaledSystemButtonDistance() - d.ScaledButtonSpacer() + 16);
    bar->SetForceBorderIcons(true);
    bar->grab();
    EXPECT_TRUE(bar->Painter().Geometry.SystemButtonsShown);
}

TEST(MenuBarTest, AnyHeightInAnEntrysColumnRunsItsAction)
{
    Window w;
    const int h = w.bar->height();
    Press(*w.bar, w.MidX(1), 0);
    Press(*w.bar, w.MidX(1), h - 1);
    Press(*w.bar, w.Geometry().Items[2].Left, h / 2);
    Press(*w.bar, w.Geometry().Items[0].Right, 3);
    EXPECT_EQ(w.fired, (std::vector<std::string>{"Help", "Help", "About", "Settings"}));
}

TEST(MenuBarTest, LogoRaisesTheEventThenTheSystemMenuOnlyWhenTheBarIsTheTitleBar)
{
    for (const bool replaces : {true, false}) {
        Window w;
        TKorvexMenuBarDesignSettings d = DefaultStyle().MenuBar;
        d.ReplacesSystemWindowTitleBar = replaces;
        w.bar->SetDesignSettings(d);
        w.bar->grab();
        std::vector<std::string> calls;
        QPoint menuAt;
        w.bar->OnAppTitleClick = [&] { calls.push_back("title"); };
        w.bar->OnSystemMenu = [&](const QPoint& at) {
            calls.push_back("menu");
            menuAt = at;
        };
        Press(*w.bar, w.Geometry().Logo.Left + 2, 20);
        if (replaces) {
            EXPECT_EQ(calls, (std::vector<std::string>{"title", "menu"}));
            EXPECT_EQ(menuAt, w.form.mapToGlobal(QPoint(d.ScaledLeftOffset(), w.bar->height())));
        } else {
            EXPECT_EQ(calls, (std::vector<std::string>{"title"}));
        }
        EXPECT_TRUE(w.fired.empty());
    }
}

TEST(MenuBarTest, DropDownOpensFromItsArrowAndArrowZonesWithoutMenuOpenNothing)
{
    Window w;
    QMenu menu;
    menu.addAction(QStringLiteral("Manual"));
    w.bar->MenuItems().Items(1)->SetSubMenu(&menu);
    w.bar->grab();
    const EdgeRect arrow = w.Geometry().Arrows[1];
    ASSERT_GT(arrow.Right, arrow.Left);
    const QPoint formBefore = w.form.pos();
    const QPoint global = w.bar->mapToGlobal(QPoint(arrow.Right - 1, 20));
    SendMouse(*w.bar, QEvent::MouseButtonPress, {arrow.Right - 1, 20}, global);
    SendMouse(*w.bar, QEvent::MouseMove, {arrow.Right + 20, 30}, global + QPoint(21, 10));
    SendMouse(*w.bar, QEvent::MouseButtonRelease, {arrow.Right + 20, 30}, global + QPoint(21, 10));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(w.form.pos(), formBefore); // a press on the arrow does not drag the window
    menu.hide();

    // Just right of an entry without a menu: nothing runs.
    Press(*w.bar, w.Geometry().Items[2].Right + 3, 20);
    EXPECT_TRUE(w.fired.empty());
    EXPECT_FALSE(menu.isVisible());
}

TEST(MenuBarTest, KeysWrapAndLeavingLetsTheSameEntryLightUpAgain)
{
    Window w;
    const auto key = [&](Qt::Key k) {
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w.bar, &e);
        return e.isAccepted();
    };
    EXPECT_TRUE(key(Qt::Key_Left));
    EXPECT_EQ(w.bar->FocusedIndex(), 2);
    EXPECT_TRUE(key(Qt::Key_Right));
    EXPECT_EQ(w.bar->FocusedIndex(), 0);
    EXPECT_FALSE(key(Qt::Key_Return)); // entries run by the mouse only
    EXPECT_TRUE(w.fired.empty());

    Move(*w.bar, w.MidX(1), 10);
    EXPECT_EQ(w.bar->HoveredIndex(), 1);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w.bar, &leave);
    EXPECT_EQ(w.bar->HoveredIndex(), -1);
    Move(*w.bar, w.MidX(1), 30);
    EXPECT_EQ(w.bar->HoveredIndex(), 1);
}

TEST(MenuBarTest, SystemButtonsCloseAndMinimiseAndEmptyBarMovesTheWindow)
{
    Window w;
    w.form.show();
    const EdgeRect minimize = w.Geometry().Minimize;
    Press(*w.bar, (minimize.Left + minimize.Right) / 2, 20);
    EXPECT_TRUE(w.form.windowState() & Qt::WindowMinimized);
    w.form.showNormal();

    // The offscreen platform has no window manager to move windows: the bar moves it by hand.
    const QPoint before = w.form.pos();
    const int x = w.Geometry().Logo.Right + 20;
    const QPoint global = w.bar->mapToGlobal(QPoint(x, 10));
    SendMouse(*w.bar, QEvent::MouseButtonPress, {x, 10}, global);
    SendMouse(*w.bar, QEvent::MouseMove, {x + 30, 30}, global + QPoint(30, 20));
    SendMouse(*w.bar, QEvent::MouseButtonRelease, {x + 30, 30}, global + QPoint(30, 20));
    EXPECT_EQ(w.form.pos(), before + QPoint(30, 20));

    const EdgeRect close = w.Geometry().Close;
    Press(*w.bar, (close.Left + close.Right) / 2, 20);
    EXPECT_FALSE(w.form.isVisible());
}

namespace {

// How many pixels of the logo's box are close to COLOUR.
int LogoPixelsNear(const Window& w, QRgb colour)
{
    const QImage shot = w.bar->grab().toImage();
    const EdgeRect& logo = w.Geometry().Logo;
    int count = 0;
    for (int y = logo.Top; y < logo.Bottom; ++y)
        for (int x = logo.Left; x < logo.Right; ++x) {
            const QRgb p = shot.pixel(x, y);
            if (std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
                    std::abs(qBlue(p) - qBlue(colour)) < 24)
                ++count;
        }
    return count;
}

} // namespace

// The dark logo is loaded only when a design shows it, yet it shows whether the design or the
// name comes first, and the light one comes back with a light design.
TEST(MenuBarTest, TheLogoFollowsTheDesignWhicheverComesFirst)
{
    constexpr QRgb kLightLogoInk = qRgb(0x54, 0x52, 0x52);
    constexpr QRgb kDarkLogoInk = qRgb(0xf5, 0xf5, 0xf5);
    TKorvexMenuBarDesignSettings dark = DefaultStyle().MenuBar;
    dark.UseDarkLogo = true;
    const TKorvexMenuBarDesignSettings light = DefaultStyle().MenuBar;
    for (const bool nameFirst : {true, false}) {
        Window w;
        w.bar->SetColor(0x202020); // a background that neither logo's ink is near
        w.bar->SetIconResourceName(QStringLiteral("LOGO-PLUS-POSITIVE"));
        if (nameFirst)
            w.bar->SetIconResourceNameDark(QStringLiteral("LOGO-PLUS-NEGATIVE"));
        EXPECT_GT(LogoPixelsNear(w, kLightLogoInk), 20) << nameFirst;
        EXPECT_EQ(LogoPixelsNear(w, kDarkLogoInk), 0) << nameFirst;
        w.bar->SetDesignSettings(dark);
        if (!nameFirst)
            w.bar->SetIconResourceNameDark(QStringLiteral("LOGO-PLUS-NEGATIVE"));
        // The light ink's grey also shows in the dark logo's smoothed edges, a few pixels only.
        const int darkInk = LogoPixelsNear(w, kDarkLogoInk);
        EXPECT_GT(darkInk, 20) << nameFirst;
        EXPECT_GT(darkInk, 4 * LogoPixelsNear(w, kLightLogoInk)) << nameFirst;
        w.bar->SetDesignSettings(light);
        EXPECT_GT(LogoPixelsNear(w, kLightLogoInk), 20) << nameFirst;
    }
}

namespace {

double Luminance(QRgb colour)
{
    const auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(colour)) + 0.7152 * channel(qGreen(colour)) + 0.0722 * channel(qBlue(colour));
}

double Contrast(QRgb a, QRgb b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

// On the dark window each shape of the logo stands out (a contrast of at least 3:1, as for large
// text): the word bar and the screen's outline as much as the coloured strokes.
TEST(MenuBarTest, TheLogoStandsOutFromTheDarkWindow)
{
    StartStyles({});
    for (const TKorvex3Style* style : {&DarkStyle()}) {
        Window w;
        w.bar->SetColor(style->Window.BackgroundColor);
        w.bar->SetIconResourceName(QStringLiteral("LOGO-PLUS-POSITIVE"));
        w.bar->SetIconResourceNameDark(QStringLiteral("LOGO-PLUS-NEGATIVE"));
        w.bar->SetDesignSettings(style->MenuBar);
        const QImage shot = w.bar->grab().toImage();
        const EdgeRect& logo = w.Geometry().Logo;
        // The logo is 100 x 24 units: the word bar spans x 28..62, y 5..11; the screen's top
        // edge is the stroke at y 1..3 from x 3 to 19; the long coloured bar lies at y 14..18.
        const double unit = (logo.Bottom - logo.Top) / 24.0;
        const auto at = [&](double x, double y) {
            return shot.pixel(logo.Left + static_cast<int>(x * unit), logo.Top + static_cast<int>(y * unit));
        };
        const QRgb background = shot.pixel(logo.Left - 4, (logo.Top + logo.Bottom) / 2);
        for (const auto& [name, x, y] : {std::tuple{"word bar", 45.0, 8.0}, std::tuple{"screen", 11.0, 1.5},
                                         std::tuple{"coloured bar", 50.0, 16.0}})
            EXPECT_GE(Contrast(at(x, y), background), 3.0) << name << " on " << QColor(background).name().toStdString();
    }
}
