// The real main window driven by the keyboard alone: Tab reaches every control of every page, each
// stop shows that it holds the focus, and no control moves over another when it gets the focus.

#include "shell/shredder/ShredderWindow.h"

#include "controls/ControlBase.h"
#include "controls/buttonbar/ButtonBar.h"
#include "foundation/online/WebServicesConfig.h"
#include "shell/pages/AboutPage.h"
#include "shell/pages/BuiltInDocuments.h"
#include "shell/pages/DebugLogPage.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/pages/UpgradePage.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/ShredderSettingsRows.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"
#include "shell/siblings/SiblingLinks.h"

#include "../shredder/ShredderScreensTestSupport.h"
#include "WindowPagesSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

namespace {

using shredder_screens_test::RunEventLoopUntil;

class TFocusTestForm : public TFormKorvex3Shredder {
public:
    // No upgrade check leaves the machine.
    void StartUpgradeCheck() override {}
};

class KeyboardFocusTest : public shredder_screens_test::ShredderEngineFixture {
protected:
    void SetUp() override
    {
        ShredderEngineFixture::SetUp();
        window_pages_test::StartWindowPages();
    }
    void TearDown() override
    {
        form.reset();
        window_pages_test::StopWindowPages();
        ShredderEngineFixture::TearDown();
    }

    // Shows the window with a templates page whose listing comes from here, never from the
    // user's real profile folders.
    void ShowWindow()
    {
        form = std::make_unique<TFocusTestForm>();
        ASSERT_NE(window_pages_test::MakeTemplatesPageWithOneTemplate(*form), nullptr);
        form->show();
        form->activateWindow();
        ASSERT_TRUE(RunEventLoopUntil([&] { return form->CurrentFrame() != nullptr && form->isActiveWindow(); }));
    }

    std::unique_ptr<TFocusTestForm> form;
};

// Lets paints and short animations run out; a page just opened may still be filling its tables,
// which under load takes longer.
void Settle(int rounds = 30)
{
    for (int i = 0; i < rounds; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Lets the bar's slide end (it animates by the clock): a bar caught half-way would look changed
// whether or not it shows the focus.
void SettleBar(QWidget& window)
{
    QElapsedTimer waited;
    waited.start();
    const auto sliding = [&] {
        const QList<QWidget*> widgets = window.findChildren<QWidget*>();
        return std::any_of(widgets.begin(), widgets.end(), [](QWidget* widget) {
            const auto* bar = dynamic_cast<TKorvexPravelButtonBar*>(widget);
            return bar != nullptr && bar->AnimationRunning();
        });
    };
    while (sliding() && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
}

void PressTab()
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    if (QWidget* now = QApplication::focusWidget())
        QApplication::sendEvent(now, &release);
}

std::string Named(const QWidget* widget)
{
    return std::string(widget->metaObject()->className()) +
           (widget->objectName().isEmpty() ? std::string() : " " + widget->objectName().toStdString());
}

// Where each visible drawn control of the window is, by the window's coordinates.
std::map<const QWidget*, QRect> Places(QWidget& window)
{
    std::map<const QWidget*, QRect> places;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && qobject_cast<TCustomKorvexControl*>(widget) != nullptr)
            places[widget] = QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    return places;
}

// How each control that Tab can reach looks on its own, without what lies over it: the bar sliding
// over a table as it collapses must not pass for the table's focus.
std::map<const QWidget*, QImage> Looks(QWidget& window)
{
    std::map<const QWidget*, QImage> looks;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() && (widget->focusPolicy() & Qt::TabFocus) != 0)
            looks[widget] = widget->grab().toImage();
    return looks;
}

// Tabs through the page shown now until the focus comes back to where it started; every stop
// must look different with the focus than it looked just before, and must not cover another
// control it did not cover before. Answers the stops' names.
std::vector<std::string> WalkTabStops(QWidget& window, const std::string& page)
{
    std::vector<std::string> stops;
    std::vector<QWidget*> order;
    Settle(200);
    for (int press = 0;; ++press) {
        if (press == 40) {
            ADD_FAILURE() << page << ": 40 Tabs did not come round to the first stop";
            break;
        }
        SettleBar(window);
        const std::map<const QWidget*, QRect> placesBefore = Places(window);
        const std::map<const QWidget*, QImage> looksBefore = Looks(window);
        PressTab();
        Settle();
        SettleBar(window);
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr) {
            ADD_FAILURE() << page << ": Tab left no control with the focus";
            break;
        }
        // Round: back at the first stop after others.
        if (!order.empty() && focused == order.front() &&
            std::any_of(order.begin(), order.end(), [&](QWidget* w) { return w != focused; }))
            break;
        order.push_back(focused);
        const std::string name = Named(focused);
        stops.push_back(name);
        // The stop drawn on its own, before and after: what moves elsewhere (a status button's
        // ring, the wheel, the bar over the page) is left out.
        const auto looked = looksBefore.find(focused);
        if (looked == looksBefore.end())
            ADD_FAILURE() << page << ": the Tab stop " << name << " was not shown before it got the focus";
        else
            EXPECT_TRUE(focused->grab().toImage() != looked->second) << page << ": the Tab stop " << name << " shows no focus";
        const std::map<const QWidget*, QRect> placesAfter = Places(window);
        const auto at = placesAfter.find(focused);
        if (at == placesAfter.end())
            continue;
        // The button bar opens over the page on focus as it does under the pointer: that is
        // where its entries show.
        if (dynamic_cast<TKorvexPravelButtonBar*>(focused) != nullptr)
            continue;
        const auto was = placesBefore.find(focused);
        for (const auto& [other, place] : placesAfter) {
            if (other == focused || other->isAncestorOf(focused) || focused->isAncestorOf(other))
                continue;
            const bool coveredBefore = was != placesBefore.end() && was->second.intersects(place);
            EXPECT_FALSE(at->second.intersects(place) && !coveredBefore)
                << page << ": " << name << " moved over " << Named(other) << " when it got the focus";
        }
    }
    return stops;
}

TEST_F(KeyboardFocusTest, EveryTabStopOfEveryPageShowsItsFocus)
{
    ShowWindow();
    std::vector<const TKorvex3FrameClass*> pages = {nullptr};
    for (const TKorvex3FrameClass* page : RegisteredFrameClasses())
        pages.push_back(page);
    pages.push_back(&TFrameKorvex3ShredderTemplates::StaticFrameClass());
    pages.push_back(&TFrameKorvex3ShredderResults::StaticFrameClass());
    std::set<std::string> opened;
    for (const TKorvex3FrameClass* page : pages) {
        const std::string name = page == nullptr ? "home" : page->Name;
        if (opened.contains(name))
            continue;
        if (page != nullptr && form->OpenFrameByClass(page, nullptr, true, nullptr) == nullptr)
            continue;
        opened.insert(name);
        SCOPED_TRACE(name);
        const std::vector<std::string> stops = WalkTabStops(*form, name);
        std::string list;
        for (const std::string& stop : stops)
            list += " | " + stop;
        EXPECT_GE(stops.size(), 2u) << name << list;
        form->Home();
        Settle();
    }
}

} // namespace
