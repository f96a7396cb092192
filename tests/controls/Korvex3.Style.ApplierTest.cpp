/*
 * Checks that applying a style to a widget tree reaches every styleable control, however deep it
 * sits. The form's palette takes the window colours, and each known control takes its own section
 * of the style plus the window background. A widget implementing IStyleable gets the whole style
 * through ApplyStyle, and its children are still visited. StartStyles runs before DefaultStyle or
 * DarkStyle is read. One tree is then switched from light to dark and back, so values left over
 * from the first pass would show.
 */
#include "controls/Korvex3.Style.Applier.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "controls/Korvex.PravelUI.Controls.ButtonBar.h"
#include "controls/Korvex.PravelUI.Controls.LinkPanel.h"
#include "controls/Korvex.PravelUI.Controls.MenuBar.h"
#include "controls/Korvex.PravelUI.Controls.NewsLabel.h"
#include "controls/Korvex.PravelUI.Controls.StatusButton.h"
#include "controls/Korvex.PravelUI.Controls.Table.h"
#include "controls/Korvex.PravelUI.Controls.Wheel.h"

namespace {

// A page of the shell: takes the style itself, then its children are visited.
class Page : public QWidget, public IStyleable {
public:
    using QWidget::QWidget;
    // Records each background colour it is handed, so the test can see it was styled exactly once
    // by a single apply.
    void ApplyStyle(const TKorvex3Style& style) override { seen.push_back(style.Window.BackgroundColor); }
    std::vector<TColor> seen;
};

// A news label of a page of its own.
class InfoLabel : public TKorvexPravelNewsLabel {
public:
    using TKorvexPravelNewsLabel::TKorvexPravelNewsLabel;
};

// Reads the Window role of the widget's palette and packs it the way the styles store colours, so
// it can be compared with a TColor directly.
TColor WindowColorOf(const QWidget& w)
{
    const QColor c = w.palette().color(QPalette::Window);
    return RGBToColor(c.red(), c.green(), c.blue());
}

} // namespace

TEST(StyleApplierTest, LightToDarkReachesEveryControlOfTheTree)
{
    // Styles are started before any is read, here with an empty list.
    StartStyles({});
    ApplyStyleToControlTree(nullptr, DarkStyle()); // nothing to style: returns at once
    const TKorvex3Style& light = DefaultStyle();
    const TKorvex3Style& dark = DarkStyle();
    // The two styles must differ in a checked field, or every later equality would pass with
    // nothing applied at all.
    ASSERT_NE(light.MenuBar.LineColor, dark.MenuBar.LineColor);

    // The form owns every child and deletes them when it leaves scope. The tree mixes direct
    // children, controls under a plain panel, and a link panel inside a Page, so both nesting and
    // an IStyleable parent are crossed.
    QWidget form;
    auto* plain = new QWidget(&form);
    auto* bar = new TKorvexPravelMenuBar(&form);
    auto* links = new TKorvexPravelLinkPanel(plain);
    auto* news = new InfoLabel(plain);
    auto* table = new TKorvexPravelTable(plain);
    auto* wheel = new TKorvexPravelWheel(plain);
    auto* buttonBar = new TKorvexPravelButtonBar(&form);
    auto* page = new Page(plain);
    auto* pageLinks = new TKorvexPravelLinkPanel(page);
    auto* status = new TKorvexPravelStatusButtonPanel(&form);
    // The status button is a child of the panel, created through AddStatusButton, so it is reached
    // only through the panel.
    TKorvexPravelStatusButton* button = status->AddStatusButton(QStringLiteral("Updates"));

    ApplyStyleToControlTree(&form, dark);

    EXPECT_EQ(WindowColorOf(form), dark.Window.BackgroundColor);
    const QColor text = form.palette().color(QPalette::WindowText);
    EXPECT_EQ(RGBToColor(text.red(), text.green(), text.blue()), dark.Window.FontColor);
    EXPECT_FALSE(plain->testAttribute(Qt::WA_SetPalette)); // a plain panel is only passed through
    EXPECT_EQ(bar->DesignSettings().LineColor, dark.MenuBar.LineColor);
    EXPECT_EQ(bar->Color(), dark.Window.BackgroundColor);
    EXPECT_EQ(links->DesignSettings().Font.FontColor, dark.LinkPanel.Font.FontColor);
    EXPECT_EQ(links->Color(), dark.Window.BackgroundColor);
    EXPECT_EQ(news->DesignSettings().TextFont.FontHoveredColor, dark.NewsLabel.TextFont.FontHoveredColor);
    EXPECT_EQ(table->DesignSettings().TableDataFont.FontColor, dark.Table.TableDataFont.FontColor);
    EXPECT_EQ(table->Color(), dark.Window.BackgroundColor);
    EXPECT_EQ(wheel->DesignSettings().OuterIncompleteColor, dark.Wheel.OuterIncompleteColor);
    EXPECT_EQ(buttonBar->Design().UpperLineColor, dark.ButtonBar.UpperLineColor);
    // Page got exactly one call with the dark background, and the link panel beneath it was styled
    // too, so the walk goes on past a widget that styles itself.
    EXPECT_EQ(page->seen, std::vector<TColor>{dark.Window.BackgroundColor});
    EXPECT_EQ(pageLinks->DesignSettings().Font.FontColor, dark.LinkPanel.Font.FontColor);
    // The status panel takes the colour alone; its buttons keep their look until handed over.
    EXPECT_EQ(status->Color(), dark.Window.BackgroundColor);
    EXPECT_EQ(button->Color(), dark.Window.BackgroundColor);
    EXPECT_EQ(button->DesignSettings().IncompleteColor, light.StatusButton.IncompleteColor);
    // Applying to the button directly hands it the status-button section the tree walk left alone.
    ApplyStyleToControlTree(button, dark);
    EXPECT_EQ(button->DesignSettings().IncompleteColor, dark.StatusButton.IncompleteColor);

    // And back: the light style returns everywhere.
    ApplyStyleToControlTree(&form, light);
    // After switching back each section holds the light values again, so nothing kept the dark
    // ones.
    EXPECT_EQ(bar->DesignSettings().LineColor, light.MenuBar.LineColor);
    EXPECT_EQ(wheel->DesignSettings().OuterIncompleteColor, light.Wheel.OuterIncompleteColor);
    EXPECT_EQ(news->DesignSettings().TextFont.FontHoveredColor, light.NewsLabel.TextFont.FontHoveredColor);
    EXPECT_EQ(WindowColorOf(form), light.Window.BackgroundColor);
}
