#include "controls/statusbuttons/StatusButtons.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"

#include <QFontMetrics>
#include <string>

TEST(StatusButtonTest, PainterGeometryAt96DpiAndTheRingInTheDesignsColours)
{
    ScopedScreenDpi dpi(96);
    TKorvexStatusButtonDesignSettings design = DefaultStyle().StatusButton;
    design.CompleteColorCritical = 0x000000FF;
    design.CompleteColorWarning = 0x00FF0000;
    design.CompleteColorGood = 0x0000C000;
    TKorvexPravelStatusButtonBitmapCreator painter;
    painter.SetDesignSettings(design);
    const StatusButtonGeometry& g = painter.Geometry;
    EXPECT_EQ(g.OuterRadius, 15);
    EXPECT_EQ(g.InnerRadius, 13);
    EXPECT_EQ(g.CenterX, 22);
    EXPECT_EQ(g.Text, (EdgeRect{48, 6, 236, 37}));
    EXPECT_EQ(g.Symbol, (EdgeRect{12, 15, 30, 30}));

    painter.AttachSize(240, 44);
    struct Case {
        double progress;
        QColor at3, at9, at430;
    };
    const QColor incomplete = ToQColor(design.IncompleteColor);
    const QColor red(255, 0, 0), blue(0, 0, 255), green(0, 0xC0, 0);
    const Case cases[] = {{0, red, red, red},
                          {0.5, blue, incomplete, blue},
                          {0.75, {}, incomplete, green}, // the pie ends at 3 o'clock
                          {1, green, green, green}};
    // The 2-pixel ring at 96 dpi has no pixel wholly inside it: compare within the edge's blend.
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 48 && std::abs(a.green() - b.green()) < 48 &&
            std::abs(a.blue() - b.blue()) < 48;
    };
    for (const Case& c : cases) {
        painter.SetRuntimeSettings({QStringLiteral("Updates"), QString(), c.progress});
        painter.Render(true);
        painter.ComposeLayers();
        // Mid-ring at 3, 9 and half past 4 o'clock, 14 pixels from the centre (22, 22).
        const QImage& out = painter.OutputBitmap;
        if (c.at3.isValid()) {
            EXPECT_TRUE(near(out.pixel(36, 22), c.at3)) << c.progress;
        }
        EXPECT_TRUE(near(out.pixel(7, 22), c.at9)) << c.progress;
        EXPECT_TRUE(near(out.pixel(31, 32), c.at430)) << c.progress << " " << QColor(out.pixel(31, 32)).name().toStdString();
    }
}

TEST(StatusButtonTest, SymbolFollowsTheCheckmarkThreshold)
{
    EXPECT_EQ(StatusSymbolText(0.4, 0.5), QStringLiteral("!"));
    EXPECT_EQ(StatusSymbolText(0.5, 0.5), QStringLiteral("\u2713"));
    EXPECT_EQ(StatusSymbolText(1, 0.5), QStringLiteral("\u2713"));
}

TEST(StatusButtonTest, TitleOnTheOverlayInTheHoverColourWhileHovered)
{
    TKorvexStatusButtonDesignSettings design = DefaultStyle().StatusButton;
    design.Font.FontHoveredColor = 0x000000FF;
    TKorvexPravelStatusButtonBitmapCreator painter;
    painter.SetDesignSettings(design);
    painter.AttachSize(design.ScaledWidth(), design.ScaledHeight());
    painter.SetRuntimeSettings({QStringLiteral("Checking for updates..."), QStringLiteral("3.0"), 0});
    const auto red = [&] {
        int n = 0;
        const QRect text = ToQRect(painter.Geometry.Text);
        for (int y = text.top(); y <= text.bottom(); ++y)
            for (int x = text.left(); x <= text.right(); ++x) {
                const QColor c(painter.OutputBitmap.pixel(x, y));
                n += c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        return n;
    };
    painter.Render(true);
    painter.ComposeLayers();
    EXPECT_EQ(red(), 0);
    painter.Hovered = true;
    painter.Render(false);
    painter.ComposeLayers();
    EXPECT_GT(red(), 10);
}

TEST(StatusButtonTest, PanelStacksButtonsAndSitsInTheTopRightCorner)
{
    QWidget form;
    form.resize(880, 495);
    form.show(); // a hidden window receives no resize events
    TKorvexPravelStatusButtonPanel* panel =
        TKorvexPravelStatusButtonPanel::CreateWithDesign(&form, DefaultStyle().StatusButton);
    const TKorvexStatusButtonDesignSettings& d = DefaultStyle().StatusButton;
    TKorvexPravelStatusButton* first = panel->AddStatusButton(QStringLiteral("Checking for updates..."));
    // A margin of a tenth of a button's width keeps the texts off the window's edge.
    const int margin = d.ScaledWidth() / 10;
    EXPECT_EQ(panel->geometry(),
              QRect(880 - d.ScaledWidth() - margin, d.ScaledTopOffset(), d.ScaledWidth(), d.ScaledHeight()));
    TKorvexPravelStatusButton* second = panel->AddStatusButton(QStringLiteral("Sibling"));
    EXPECT_EQ(panel->height(), 2 * d.ScaledHeight());
    EXPECT_EQ(first->geometry(), QRect(0, 0, d.ScaledWidth(), d.ScaledHeight()));
    EXPECT_EQ(second->geometry(), QRect(0, d.ScaledHeight(), d.ScaledWidth(), d.ScaledHeight()));
    EXPECT_EQ(panel->StatusButtonCount(), 2);
    EXPECT_EQ(panel->GetStatusButton(1), second);
    EXPECT_EQ(second->StatusTitle(), QStringLiteral("Sibling"));

    form.resize(1000, 495);
    EXPECT_EQ(panel->x(), 1000 - d.ScaledWidth() - margin);

    panel->SetColor(0x004E4138);
    EXPECT_EQ(first->Color(), 0x004E4138u);
    EXPECT_EQ(second->Color(), 0x004E4138u);
}

// A panel beside a kept-clear sibling (the page's wheel, centred) never reaches over it, whatever
// its texts, face or resolution: a second line too long is cut in its middle, keeping the path's
// start and its file name, and shown whole on hover. The sibling's moves are followed.
TEST(StatusButtonTest, PanelKeepsClearOfTheWheelAndCutsALongPathInItsMiddle)
{
    ASSERT_TRUE(RegisterShippedFonts());
    const QString title = QStringLiteral("1 Datei halb zerstört");
    const QString sub = QStringLiteral("Protokoll: /home/somebody/.local/share/Korvex/Ferrox/logs/korvex-ferrox.log");
    for (const bool dyslexic : {false, true}) {
        StartStyles({});
        if (dyslexic)
            UseDyslexicFonts();
        for (const int dpi : {96, 144}) {
            const ScopedScreenDpi pin(dpi);
            const std::string what = std::to_string(dpi) + " dpi" + (dyslexic ? ", dyslexic" : "");
            QWidget form;
            form.resize(880 * dpi / 96, 495 * dpi / 96);
            form.show();
            QWidget wheel(&form);
            const int side = 282 * dpi / 96;
            wheel.setGeometry((form.width() - side) / 2, 29 * dpi / 96, side, side);
            wheel.show();
            const TKorvexStatusButtonDesignSettings& d = DefaultStyle().StatusButton;
            TKorvexPravelStatusButtonPanel* panel = TKorvexPravelStatusButtonPanel::CreateWithDesign(&form, d);
            panel->SetKeepClearOf(&wheel);
            (void)panel->AddStatusButton(QStringLiteral("Checking for updates..."));
            TKorvexPravelStatusButton* notice = panel->AddStatusButton(title);
            notice->SetSubTitle(sub);
            notice->SetSubTitleMiddleCut(QStringLiteral("/home/somebody/.local/share/Korvex/Ferrox/logs/"
                                                        "korvex-ferrox.log"));

            EXPECT_FALSE(panel->geometry().intersects(wheel.geometry())) << what;
            EXPECT_GT(panel->x(), wheel.geometry().right()) << what;
            EXPECT_LE(panel->geometry().right(), form.width() - 1) << what;
            EXPECT_EQ(notice->width(), panel->width()) << what;
            (void)notice->grab();
            const QString shown = notice->Painter().ShownSubTitle;
            EXPECT_TRUE(notice->Painter().TextCut) << what;
            // The words around the path stay whole; the path keeps its start and its end.
            EXPECT_TRUE(shown.startsWith(QStringLiteral("Protokoll: /h"))) << what << " " << shown.toStdString();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("x.log"))) << what << " " << shown.toStdString();
            EXPECT_TRUE(shown.contains(QChar(0x2026))) << what;

            // The wheel placed further right (a wider window): the panel narrows with it.
            wheel.move(wheel.x() + 40, wheel.y());
            EXPECT_GT(panel->x(), wheel.geometry().right()) << what;
            EXPECT_LE(panel->geometry().right(), form.width() - 1) << what;
            delete panel;
        }
    }
    StartStyles({});
}

// The width a button's texts need: never below the design's, bounded by the room there is.
TEST(StatusButtonTest, WidthForTextsGrowsWithTheWidestTextUpToTheBound)
{
    const struct {
        int widest, max, expected;
    } cases[] = {
        {100, 0, 240},   // short texts keep the design's width
        {200, 0, 44 + 8 + 200}, // exactly what the circle, the offsets and the text take
        {300, 0, 352},   // no bound
        {300, 320, 320}, // bounded; the text then wraps or is cut and shown in the tool tip
        {300, 100, 240}, // a bound below the design's width never shrinks the button
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusButtonWidthFor(44, 4, c.widest, 240, c.max), c.expected) << c.widest << " " << c.max;
}

// A second line too long for the design's width (German with the dyslexic face at 144 dpi) widens
// the panel to the left: the whole text shows and nothing is marked cut, and the panel keeps its
// margin from the window's edge.
TEST(StatusButtonTest, PanelWidensToShowALongSecondLineWhole)
{
    // The shipped faces, so that the dyslexic one is measured and drawn, not a fallback.
    ASSERT_TRUE(RegisterShippedFonts());
    for (const bool dyslexic : {false, true}) {
        StartStyles({});
        if (dyslexic)
            UseDyslexicFonts();
        for (const int dpi : {96, 144}) {
            const ScopedScreenDpi pin(dpi);
            QWidget form;
            form.resize(880 * dpi / 96, 495 * dpi / 96);
            form.show();
            const TKorvexStatusButtonDesignSettings& d = DefaultStyle().StatusButton;
            TKorvexPravelStatusButtonPanel* panel = TKorvexPravelStatusButtonPanel::CreateWithDesign(&form, d);
            TKorvexPravelStatusButton* button = panel->AddStatusButton(QStringLiteral("Quiet-lamp"));
            button->SetSubTitle(QStringLiteral("Prüfung nicht verfügbar"));
            const QFontMetrics metrics(MakeQFont(d.Font));
            const int text = metrics.horizontalAdvance(button->SubTitle());
            EXPECT_GE(panel->width(), d.ScaledHeight() + d.ScaledTextLeftOffset() + text)
                << dpi << " dpi, dyslexic " << dyslexic;
            EXPECT_EQ(button->width(), panel->width());
            EXPECT_EQ(panel->x() + panel->width(), form.width() - d.ScaledWidth() / 10);
            (void)button->grab(); // renders
            EXPECT_FALSE(button->Painter().TextCut) << dpi << " dpi, dyslexic " << dyslexic;
            // What the painter draws in the second line's rectangle is the whole text: drawing
            // elides by the exact, fractional advance, which a rounded width can fall short of.
            for (const QString& text : {QStringLiteral("Prüfung nicht verfügbar"), QStringLiteral("Prüfung fehlgeschlagen"),
                                        QStringLiteral("Neue Version 99.1.0 verfügbar!"),
                                        QStringLiteral("Suche nach Aktualisierungen...")}) {
                button->SetSubTitle(text);
                (void)button->grab();
                const QRect lower = ToQRect(button->Painter().Geometry.TextLower);
                EXPECT_EQ(metrics.elidedText(text, Qt::ElideRight, lower.width()).toStdString(), text.toStdString())
                    << dpi << " dpi, dyslexic " << dyslexic;
            }
            delete panel;
        }
    }
    StartStyles({});
}

// Long titles (a translation, the dyslexic face) are never cut unseen: alone they take the second
// line, and a title too long even for two lines, or one above a second line it may not take, is
// elided and marked cut (shown whole in a tool tip).
// Nothing is drawn past the text rectangle, so nothing reaches the button's or window's edge.
TEST(StatusButtonTest, LongTitlesWrapInsideTheTextAreaAt96And144DpiWithEitherFace)
{
    const QString titles[] = {QStringLiteral("Neue Version 99.1.0 verfügbar!"),
                              QStringLiteral("Sie verwenden die neueste Version."),
                              QStringLiteral("Suche nach Aktualisierungen...")};
    for (const bool dyslexic : {false, true}) {
        StartStyles({});
        if (dyslexic)
            UseDyslexicFonts();
        for (const int dpi : {96, 144}) {
            const ScopedScreenDpi pin(dpi);
            TKorvexStatusButtonDesignSettings design = DefaultStyle().StatusButton;
            design.Font.FontColor = 0x000000FF; // red ink on the white background
            TKorvexPravelStatusButtonBitmapCreator painter;
            painter.SetDesignSettings(design);
            painter.AttachSize(design.ScaledWidth(), design.ScaledHeight());
            // The title's lines may reach down to the button's bottom.
            QRect text = ToQRect(painter.Geometry.Text);
            text.setBottom(design.ScaledHeight() - 1);
            const QFontMetrics ownSize(MakeQFont(design.Font));
            int longTitles = 0;
            for (const QString& title : titles) {
                painter.SetRuntimeSettings({title, QString(), 1.0 / 3});
                painter.Render(true);
                painter.ComposeLayers();
                const std::string what = title.toStdString() + (dyslexic ? " dyslexic " : " ") + std::to_string(dpi);
                EXPECT_FALSE(painter.TextCut) << what;
                int inkOutside = 0;
                int inkLowerHalf = 0;
                const QImage& out = painter.OutputBitmap;
                for (int y = 0; y < out.height(); ++y)
                    for (int x = text.left(); x < out.width(); ++x) {
                        const QColor c(out.pixel(x, y));
                        if (c.red() < 150 || c.green() > 120 || c.blue() > 120)
                            continue;
                        inkOutside += !text.contains(x, y);
                        inkLowerHalf += y > painter.Geometry.TextLower.Top + 2;
                    }
                EXPECT_EQ(inkOutside, 0) << what;
                // Measured here, not asked of the painter's own fitting: a title wider than the
                // text area at its own size has a second line drawn, a narrower one has none.
                const bool long_ = ownSize.horizontalAdvance(title) > text.width();
                longTitles += long_;
                if (long_)
                    EXPECT_GT(inkLowerHalf, 10) << what;
                else
                    EXPECT_EQ(inkLowerHalf, 0) << what;
            }
            EXPECT_GT(longTitles, 0) << "no title here needs a second line at " << dpi;
            const QString all = titles[0] + ' ' + titles[1] + ' ' + titles[2] + ' ';
            painter.SetRuntimeSettings({all + all + all, QString(), 0});
            painter.Render(true);
            EXPECT_TRUE(painter.TextCut) << dpi;
            // A title too long for its line with a second line below it keeps to its line (in a
            // smaller face, or cut at its end), and the second line (the error) stays in view.
            for (const QString& failed : {QStringLiteral("Suche nach Aktualisierungen nicht möglich."), all}) {
                ASSERT_NE(FitStatusTitle(MakeQFont(design.Font), failed, text.width(), text.height()),
                          StatusTitleFit::OneLine);
                painter.SetRuntimeSettings({failed, QStringLiteral("connect: timed out"), 0});
                painter.Render(true);
                EXPECT_EQ(painter.ShownSubTitle.toStdString(), "connect: timed out") << dpi;
                EXPECT_FALSE(painter.ShownTitle.isEmpty()) << dpi;
                EXPECT_EQ(painter.TextCut, painter.ShownTitle != failed) << dpi;
            }
        }
    }
    StartStyles({});
}
