/*
 * Checks ApplyStyleToControlTree, which walks a widget tree and hands a style to each control it
 * reaches. The first test builds a form with one control of each kind, some nested under a plain
 * widget and under a page. It switches the form from the light style to the dark one and back,
 * then reads each control's design settings and colour. The second test styles a scroll area,
 * grabs its vertical bar as an image and samples the track, the handle and the handle's side
 * margin for the dark and the default style.
 */
#include "controls/style/StyleApplier.h"

#include <QImage>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

#include "controls/DesignUnits.h"
#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/menubar/MenuBar.h"
#include "controls/newslabel/NewsLabel.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/table/Table.h"
#include "controls/wheel/Wheel.h"
#include "controls/ScreenDpi.h"

namespace {

// A page of the shell: takes the style itself, then its children are visited.
class Page : public QWidget, public IStyleable {
public:
    using QWidget::QWidget;
    // Records the window background of each style handed to the page, so the test can see that the
    // dark pass called it exactly once.
    void ApplyStyle(const TKorvex3Style& style) override { seen.push_back(style.Window.BackgroundColor); }
    std::vector<TColor> seen;
};

// A news label of a page of its own.
class InfoLabel : public TKorvexPravelNewsLabel {
public:
    using TKorvexPravelNewsLabel::TKorvexPravelNewsLabel;
};

// Reads the palette's Window role back as a TColor so it can be compared with a style's colour;
// alpha is dropped.
TColor WindowColorOf(const QWidget& w)
{
    const QColor c = w.palette().color(QPalette::Window);
    return RGBToColor(c.red(), c.green(), c.blue());
}

} // namespace

TEST(StyleApplierTest, LightToDarkReachesEveryControlOfTheTree)
{
    StartStyles({});
    ApplyStyleToControlTree(nullptr, DarkStyle()); // nothing to style: returns at once
    const TKorvex3Style& light = DefaultStyle();
    const TKorvex3Style& dark = DarkStyle();
    // The two styles must differ here, or the menu bar check below would pass without anything
    // being applied.
    ASSERT_NE(light.MenuBar.LineColor, dark.MenuBar.LineColor);

    QWidget form;
    // An ordinary widget between the form and several controls, so the walk must pass through
    // widgets that take no style to reach them.
    auto* plain = new QWidget(&form);
    auto* bar = new TKorvexPravelMenuBar(&form);
    auto* links = new TKorvexPravelLinkPanel(plain);
    auto* news = new InfoLabel(plain);
    auto* table = new TKorvexPravelTable(plain);
    auto* wheel = new TKorvexPravelWheel(plain);
    auto* buttonBar = new TKorvexPravelButtonBar(&form);
    auto* page = new Page(plain);
    // A control under a Page: it is still reached after the page has styled itself.
    auto* pageLinks = new TKorvexPravelLinkPanel(page);
    auto* status = new TKorvexPravelStatusButtonPanel(&form);
    TKorvexPravelStatusButton* button = status->AddStatusButton(QStringLiteral("Updates"));

    // One call on the form's root must reach every control built above.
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
    // A single entry: the page was styled once, with the dark window colour.
    EXPECT_EQ(page->seen, std::vector<TColor>{dark.Window.BackgroundColor});
    EXPECT_EQ(pageLinks->DesignSettings().Font.FontColor, dark.LinkPanel.Font.FontColor);
    // The status panel takes the colour alone; its buttons keep their look until handed over.
    EXPECT_EQ(status->Color(), dark.Window.BackgroundColor);
    EXPECT_EQ(button->Color(), dark.Window.BackgroundColor);
    EXPECT_EQ(button->DesignSettings().IncompleteColor, light.StatusButton.IncompleteColor);
    // The button given as the root of the walk receives the status button settings themselves.
    ApplyStyleToControlTree(button, dark);
    EXPECT_EQ(button->DesignSettings().IncompleteColor, dark.StatusButton.IncompleteColor);

    // And back: the light style returns everywhere.
    ApplyStyleToControlTree(&form, light);
    EXPECT_EQ(bar->DesignSettings().LineColor, light.MenuBar.LineColor);
    EXPECT_EQ(wheel->DesignSettings().OuterIncompleteColor, light.Wheel.OuterIncompleteColor);
    EXPECT_EQ(news->DesignSettings().TextFont.FontHoveredColor, light.NewsLabel.TextFont.FontHoveredColor);
    // The form's own palette returns to the light window colour as well.
    EXPECT_EQ(WindowColorOf(form), light.Window.BackgroundColor);
}

TEST(StyleApplierTest, ScrollAreaBarsTakeTheTrackAndHandleOfTheStyle)
{
    StartStyles({});
    QWidget form;
    form.resize(200, 300);
    auto* area = new QScrollArea(&form);
    area->setGeometry(0, 0, 200, 300);
    auto* content = new QWidget;
    content->resize(180, 1200);
    area->setWidget(content);
    // Shown so that the scroll bar takes its real visibility and geometry before it is grabbed.
    form.show();
    QScrollBar* bar = area->verticalScrollBar();
    // Content 1200 high in an area 300 high needs scrolling, so the vertical bar must be visible.
    ASSERT_TRUE(bar->isVisible());

    for (const TKorvex3Style* style : {&DarkStyle(), &DefaultStyle()}) {
        ApplyStyleToControlTree(&form, *style);
        const QImage image = bar->grab().toImage();
        // The option mirrors the bar's range and position, so the style reports the same handle
        // rectangle it painted.
        QStyleOptionSlider option;
        option.initFrom(bar);
        option.orientation = bar->orientation();
        option.minimum = bar->minimum();
        option.maximum = bar->maximum();
        option.sliderPosition = bar->sliderPosition();
        option.pageStep = bar->pageStep();
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
        ASSERT_LT(handle.bottom() + 10, image.height() / 2); // the track shows below the handle
        // Sampled 20 pixels below the middle, below the handle's bottom by the assertion above, so
        // the pixel is track.
        const QColor track = image.pixelColor(image.width() / 2, image.height() / 2 + 20);
        const QColor knob = image.pixelColor(handle.center());
        const QColor window = ToQColor(style->Window.BackgroundColor);
        EXPECT_EQ(track.rgb(), window.rgb()) << track.name().toStdString();
        // The handle stands out from the track, darker on light and lighter on dark.
        const bool dark = window.lightness() < 128;
        EXPECT_GT(dark ? knob.lightness() - track.lightness() : track.lightness() - knob.lightness(), 40)
            << knob.name().toStdString() << " on " << track.name().toStdString();
        // Beside the handle the track shows a margin of 3 pixels at 96 dpi, wider by the resolution.
        const int margin = ScaleByDpi(ScreenDpiX(), 3);
        const int middle = handle.center().y();
        // At 96 dpi the margin is 3, so handle.left() + 2 must still show the window colour and
        // handle.left() + 3 the handle.
        EXPECT_EQ(image.pixelColor(handle.left() + margin - 1, middle).rgb(), window.rgb()) << "margin " << margin;
        EXPECT_EQ(image.pixelColor(handle.left() + margin, middle).rgb(), knob.rgb()) << "margin " << margin;
        // The same margin on the right side: the pixel margin - 1 in from the handle's right edge
        // is track.
        EXPECT_EQ(image.pixelColor(handle.right() - margin + 1, middle).rgb(), window.rgb()) << "margin " << margin;
    }
}
