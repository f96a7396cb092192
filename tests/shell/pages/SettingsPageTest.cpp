/*
 * Tests the settings page. Rows are built from registered row classes and grouped into categories.
 * Edits stay in the rows until ApplyAll writes them, and LoadAll throws unapplied edits away. The
 * fixture swaps in an in-memory registry and points the machine task and autostart stores into a
 * temporary folder through environment variables. It replaces the elevation guard and form hooks
 * with lambdas that record into administrator_, elevationPages_ and events_. Helpers find a row by
 * the text of its first cell and read its second cell as the row's state, so each test reads as a
 * series of user clicks.
 */
#include "controls/table/Table.h"
#include "foundation/settings/UserSettings.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "platform/TaskStoreMachine.h"
#include "shell/pages/SettingsRows.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/shredder/ShredderSettingsRows.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A row that no category shows.
class HiddenRow : public TKorvexPravelTableDataRowSettingsWithCheckbox {
public:
    using TKorvexPravelTableDataRowSettingsWithCheckbox::TKorvexPravelTableDataRowSettingsWithCheckbox;
    static std::int32_t GetCategory() { return 9; }
    std::string GetCaption() const override { return "hidden"; }
};

class SettingsPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registry is swapped before settings startup, so every setting reads and writes the
        // in-memory store; TearDown resets it only after the settings are torn down.
        platform::SetRegistryForTesting(registry_);
        KorvexPravelSettingsStartup();
        // Row classes are cleared and then the shredder's rows registered, so every test starts
        // from the same set of rows whatever an earlier test registered.
        ClearSettingsRowClasses();
        ShredderUISettingsStartup();
        TElevationGuardHooks guard;
        // The admin check is always reported as available, and administrator_ is read at each
        // call, so a test can change it between two clicks.
        guard.AdminCheckAvailable = [] { return true; };
        guard.IsAdministrator = [this] { return administrator_; };
        // Counts each time the rights page would open, instead of opening it.
        guard.OpenElevationPage = [this] { ++elevationPages_; };
        SetElevationGuardHooks(guard);
        TSettingsFormHooks form;
        // Each form effect is logged as a string, so a test can check both which effects an Apply
        // caused and their order.
        form.ApplyStyle = [this] { events_.push_back("style"); };
        form.SetDebugLogVisible = [this](bool visible) { events_.push_back(visible ? "debug shown" : "debug hidden"); };
        form.SetConnectionsVisible = [this](bool visible) {
            events_.push_back(visible ? "connections shown" : "connections hidden");
        };
        SetSettingsFormHooks(form);
    }
    void TearDown() override
    {
        // Hooks go first because their lambdas capture this, which is gone once the fixture is
        // destroyed.
        SetSettingsFormHooks({});
        SetElevationGuardHooks({});
        ClearSettingsRowClasses();
        KorvexPravelSettingsTeardown();
        platform::SetRegistryForTesting(nullptr);
    }

    void populate() { rows_.Populate(); }
    // Walks every category and every row and returns the first row whose first cell shows caption.
    // When none matches, it records a test failure and throws, because there is no row to return a
    // reference to.
    TKorvexPravelTableDataRow& row(const std::string& caption)
    {
        for (std::int32_t c = 0; c < table_.TableData().Count(); ++c)
            for (std::int32_t r = 0; r < table_.TableData()[c].RowCount(); ++r)
                if (table_.TableData()[c].Rows[r].Cells.GetCell(0)->Text() == caption)
                    return table_.TableData()[c].Rows[r];
        ADD_FAILURE() << "no row " << caption;
        throw std::runtime_error("no row");
    }
    // The second cell holds the value as drawn, for example {checkbox:true} for a check box, or
    // the chosen text plus a down arrow for a drop-down.
    std::string state(const std::string& caption) { return row(caption).Cells.GetCell(1)->Text(); }
    // Clicks the value cell, column 1, at point 0, 0, as a user toggles a check box.
    void click(const std::string& caption) { rows_.CellClicked(row(caption), 1, 0, 0); }
    // Reads key under the current user's settings path plus section; an empty optional means
    // nothing was ever written there.
    std::optional<platform::RegValue> stored(const char* section, const char* key)
    {
        return registry_->readValue(platform::RegRoot::CurrentUser,
                                    SettingsRegistryPath() + section, key);
    }
    TKorvexPravelTableDataRowSettingsDropDown& dropDown(const std::string& caption)
    {
        // The reference cast throws std::bad_cast if the row's data object is not a drop-down,
        // which ends the test as a failure.
        return dynamic_cast<TKorvexPravelTableDataRowSettingsDropDown&>(*row(caption).DataObject());
    }

    // Members are built in declaration order: the registry and temporary folder exist before the
    // variables that point into it, and table_ exists before rows_, which is bound to it.
    std::shared_ptr<platform::IRegistry> registry_ = platform::MakeMemoryRegistry();
    testsupport::TempDir machine_;
    // Each ScopedVariable holds its environment variable for the fixture's lifetime; the logon
    // task test finds the task and autostart files under machine_.
    const testsupport::ScopedVariable tasks_{"KORVEX_MACHINE_TASKS_DIR", machine_.file("tasks")};
    const testsupport::ScopedVariable autostart_{"KORVEX_SYSTEM_AUTOSTART_DIR", machine_.file("autostart")};
    TKorvexPravelTable table_;
    TKorvex3SettingsRows rows_{table_};
    // Starts true so clicks pass the elevation guard unless a test turns it off.
    bool administrator_ = true;
    int elevationPages_ = 0;
    std::vector<std::string> events_;
};

TEST_F(SettingsPageTest, RowsAppearByCategoryInRegistrationOrder)
{
    // HiddenRow's category is listed by no page, so its absence from the result shows that rows
    // are filtered by category and not merely by registration.
    RegisterSettingsRowClass<HiddenRow>("HiddenRow");
    populate();
    std::vector<std::string> shown;
    for (std::int32_t c = 0; c < table_.TableData().Count(); ++c) {
        // Category captions are put in brackets to tell them apart from row captions in one flat
        // list.
        shown.push_back("[" + table_.TableData()[c].Caption() + "]");
        for (std::int32_t r = 0; r < table_.TableData()[c].RowCount(); ++r)
            shown.push_back(table_.TableData()[c].Rows[r].Cells.GetCell(0)->Text());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "[Automation]", "Re-clean selected categories on system start (via Scheduled Task)",
                         "Check for updates on program start", "[User Interface]", "User interface language",
                         "Dark Mode", "Show notifications", "Show debug information", "[Accessibility]",
                         "Improve text for dyslexic users", "Speak user interface elements",
                         "Show assistive menu on Ctrl+M", "[Network]", "Proxy", "[Privacy]",
                         "Always show connections"}));
    EXPECT_EQ(state("Dark Mode"), "Based on threat level \u2193") << "the default, though the menu does not offer it";
    EXPECT_EQ(state("Proxy"), "Do not use a proxy \u2193");
    EXPECT_EQ(state("User interface language"), "System default language \u2193");
    EXPECT_EQ(state("Show notifications"), "{checkbox:true}");
    // Column 2 shows a question mark, checked here for both a drop-down row and a check box row.
    EXPECT_EQ(row("Dark Mode").DataObject()->GetCellText(2), "?");
    EXPECT_EQ(row("Show notifications").DataObject()->GetCellText(2), "?");
    // Every category hides its count and headers and starts opened; the first one stands for all.
    EXPECT_EQ(table_.TableData()[0].ShowCount, false);
    EXPECT_FALSE(table_.TableData()[0].ShowHeaders());
    EXPECT_TRUE(table_.TableData()[0].Opened());
}

TEST_F(SettingsPageTest, WithoutRowClassesThereIsNoCategory)
{
    // With no row classes registered, Populate creates no category at all, not even an empty one.
    ClearSettingsRowClasses();
    populate();
    EXPECT_EQ(table_.TableData().Count(), 0);
}

TEST_F(SettingsPageTest, OnlyApplyWritesAndItWritesUnchangedValuesToo)
{
    populate();
    click("Show notifications");
    EXPECT_EQ(state("Show notifications"), "{checkbox:false}");
    EXPECT_FALSE(stored("UI", "ShowNotifications")) << "nothing is written before Apply";

    rows_.LoadAll(); // Close, Back, Home, another page
    EXPECT_EQ(state("Show notifications"), "{checkbox:true}");
    EXPECT_FALSE(stored("UI", "ShowNotifications"));

    // Two clicks bring the row back to its stored value, yet Apply still writes it, because
    // ApplyAll writes every row and not only the changed ones.
    click("Show notifications");
    click("Show notifications");
    rows_.ApplyAll();
    EXPECT_EQ(stored("UI", "ShowNotifications"), platform::RegValue::DWord(1)) << "written although unchanged";

    click("Show notifications");
    rows_.ApplyAll();
    EXPECT_EQ(stored("UI", "ShowNotifications"), platform::RegValue::DWord(0));
}

TEST_F(SettingsPageTest, DarkModeRestylesOnlyOnApplyAndDebugLogHidesWithoutRestart)
{
    // Turning the debug log on first makes the later click on Show debug information turn it off,
    // hence the expected "debug hidden".
    ASSERT_TRUE(KorvexPravelSettings().UI->ShowDebugLog.SetValue(true));
    populate();
    TKorvexPravelTableDataRowSettingsDropDown& darkMode = dropDown("Dark Mode");
    // The menu is built by showing it and is hidden at once; its actions stay usable after that.
    darkMode.ShowValueMenu();
    darkMode.Menu().hide();
    const QList<QAction*> items = darkMode.Menu().actions();
    ASSERT_EQ(items.size(), 3);
    items[2]->trigger(); // "Always on"
    EXPECT_EQ(state("Dark Mode"), "Always on \u2193");
    EXPECT_TRUE(events_.empty()) << "no restyle before Apply";

    rows_.LoadAll();
    EXPECT_EQ(state("Dark Mode"), "Based on threat level \u2193");
    EXPECT_FALSE(stored("UI", "DarkMode"));

    // The same action, triggered again after LoadAll, still sets the row, as the stored AlwaysOn
    // value below shows.
    items[2]->trigger();
    click("Show debug information");
    rows_.ApplyAll();
    EXPECT_EQ(stored("UI", "DarkMode"), platform::RegValue::DWord(k3DarkModeAlwaysOn));
    // One Apply gives a restyle, the debug log change and the connections state, in that order;
    // the connections row reports hidden although it was never clicked.
    EXPECT_EQ(events_, (std::vector<std::string>{"style", "debug hidden", "connections hidden"}));
}

TEST_F(SettingsPageTest, ValueMenuIsBuiltOnceAndOffersOnlyIncludedValues)
{
    populate();
    TKorvexPravelTableDataRowSettingsDropDown& darkMode = dropDown("Dark Mode");
    // No menu exists until it is first shown.
    EXPECT_FALSE(darkMode.MenuBuilt());
    darkMode.ShowValueMenu();
    darkMode.Menu().hide();
    const QList<QAction*> first = darkMode.Menu().actions();
    darkMode.ShowValueMenu();
    darkMode.Menu().hide();
    // Comparing action pointers shows that the second showing reuses the first menu instead of
    // building new actions.
    EXPECT_EQ(darkMode.Menu().actions(), first);
    std::vector<std::string> texts;
    for (QAction* item : first)
        texts.push_back(item->text().toStdString());
    // The threat-level default shown on load and the night-time value are not offered, which
    // matches the offered flags in SettingsRowsTest.
    EXPECT_EQ(texts, (std::vector<std::string>{"Based on global system setting", "Always off", "Always on"}));

    TKorvexPravelTableDataRowSettingsDropDown& proxy = dropDown("Proxy");
    proxy.ShowValueMenu();
    proxy.Menu().hide();
    // The proxy menu has two entries, and the first one selects the system proxy.
    ASSERT_EQ(proxy.Menu().actions().size(), 2);
    proxy.Menu().actions()[0]->trigger();
    EXPECT_EQ(state("Proxy"), "Use system proxy \u2193");
}

TEST_F(SettingsPageTest, ValueMenuOpensRightAlignedBelowTheRowOfAScrolledTable)
{
    QWidget page;
    page.setGeometry(200, 150, 500, 140); // too small for the rows: the table scrolls
    table_.setParent(&page);
    // The fixture owns the table: take it back before the page goes, also when a check stops here.
    const std::unique_ptr<QWidget, void (*)(QWidget*)> release(&table_, [](QWidget* table) { table->setParent(nullptr); });
    table_.SetAlign(alClient);
    populate();
    page.show();
    // grab() forces layout and painting, and processEvents lets the scroll bar's visibility settle
    // before it is checked.
    table_.grab();
    QApplication::processEvents();
    ASSERT_NE(table_.ScrollBar(), nullptr);
    ASSERT_TRUE(table_.ScrollBar()->isVisible());
    // Scrolling to the end makes scroll positive, so the anchor has to take it off the row's
    // layout coordinates.
    table_.ScrollBar()->setValue(table_.ScrollBar()->maximum());
    const std::int32_t scroll = table_.ScrollBar()->value();
    ASSERT_GT(scroll, 0);

    TKorvexPravelTableDataRowSettingsDropDown& proxy = dropDown("Proxy");
    const EdgeRect rect = row("Proxy").LayoutRect;
    ASSERT_GT(rect.Bottom, rect.Top);
    // The anchor is the row's bottom-right corner in table coordinates, with scroll taken off y: a
    // row laid out from 300 to 324 with scroll 180 anchors at y 144.
    EXPECT_EQ(proxy.ValueMenuAnchor(), QPoint(rect.Right, rect.Bottom - scroll));

    proxy.ShowValueMenu();
    const QPoint corner = table_.mapToGlobal(QPoint(rect.Right, rect.Bottom - scroll));
    // The menu's top edge sits at the anchor and its right edge ends there, so it opens below the
    // row, right-aligned.
    EXPECT_EQ(proxy.Menu().geometry().top(), corner.y());
    EXPECT_EQ(proxy.Menu().geometry().left() + proxy.Menu().width(), corner.x());
    proxy.Menu().hide();
}

TEST_F(SettingsPageTest, LogonTaskNeedsTheRightsAndLivesInTheMachineStore)
{
    populate();
    const std::string caption = "Re-clean selected categories on system start (via Scheduled Task)";
    // The task file's fixed path inside the machine store; its existence is the sign that the task
    // is registered.
    const std::filesystem::path taskFile = machine_.path() / "tasks/Pellmarsh/Korvex Shredder/Start Shredder.xml";
    ASSERT_EQ(state(caption), "{checkbox:false}");

    // A non-administrator's click is refused: the box stays off and the rights page opens once.
    administrator_ = false;
    click(caption);
    EXPECT_EQ(state(caption), "{checkbox:false}") << "refused: unchanged";
    EXPECT_EQ(elevationPages_, 1);

    administrator_ = true;
    click(caption);
    EXPECT_EQ(state(caption), "{checkbox:true}");
    EXPECT_FALSE(std::filesystem::exists(taskFile)) << "registered only on Apply";
    rows_.ApplyAll();
    EXPECT_TRUE(std::filesystem::exists(taskFile));
    // Apply also puts an entry into the system autostart folder.
    EXPECT_FALSE(std::filesystem::is_empty(machine_.path() / "autostart"));
    // After LoadAll the row reads the registered task back rather than keeping its own choice.
    rows_.LoadAll();
    EXPECT_EQ(state(caption), "{checkbox:true}") << "the registered state is read back";

    click(caption);
    rows_.ApplyAll();
    EXPECT_FALSE(std::filesystem::exists(taskFile));
    rows_.LoadAll();
    EXPECT_EQ(state(caption), "{checkbox:false}");
}

// A logon task that cannot be stored is said, and the row shows what really is registered instead
// of the choice that was refused.
TEST_F(SettingsPageTest, ALogonTaskThatCannotBeStoredIsSaidAndTheRowShowsItOff)
{
    // A plain file named tasks sits where the store's folder should be, so registering the task
    // cannot succeed.
    machine_.writeFile("tasks", "in the way");
    populate();
    const std::string caption = "Re-clean selected categories on system start (via Scheduled Task)";
    click(caption);
    ASSERT_EQ(state(caption), "{checkbox:true}");
    rows_.ApplyAll();

    QWidget* message = nullptr;
    // The last visible top-level message box is taken as the one Apply showed.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits("QMessageBox"))
            message = widget;
    ASSERT_NE(message, nullptr) << "nothing was said";
    EXPECT_EQ(message->property("text").toString().toStdString(),
              "The task could not be changed; it stays as shown. The debug log says why.");
    message->close();
    const auto& task = dynamic_cast<const TKorvexPravelTableDataRowSettingsScheduledTask&>(*row(caption).DataObject());
    EXPECT_EQ(task.GetCellText(1), "{checkbox:false}") << "what is registered, not the refused choice";
}

// Set up by root, the logon task is in force for a user who may not change it: that user's row
// says it is on for every user instead of showing a check box, and a click neither changes it nor
// offers the rights page (which would suggest this user could switch it off). Root's row keeps
// its check box.
TEST_F(SettingsPageTest, AMachinesTaskIsShownAsEveryUsersToAUserWhoCannotChangeIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "setting up for all users and becoming another user need root";
    populate();
    const std::string caption = "Re-clean selected categories on system start (via Scheduled Task)";
    click(caption);
    rows_.ApplyAll();
    rows_.LoadAll();
    ASSERT_EQ(state(caption), "{checkbox:true}");
    // Every user reads the machine's store, as in a real one.
    std::filesystem::permissions(machine_.path(), std::filesystem::perms::owner_all |
                                                      std::filesystem::perms::group_read |
                                                      std::filesystem::perms::group_exec |
                                                      std::filesystem::perms::others_read |
                                                      std::filesystem::perms::others_exec);
    // Derives another user's id from the process id; pid 12345 gives 64000 + 345 = 64345.
    const uid_t other = 64000 + static_cast<uid_t>(::getpid() % 1000);
    // The child drops root and checks the row as that user sees it. Gtest assertions do not cross
    // the fork, so each failed check sets one bit of the exit code.
    const pid_t child = ::fork();
    if (child == 0) {
        // Supplementary groups and the group id are dropped before the user id, because after
        // setresuid the process can no longer change its groups. Any failure exits with 120, which
        // the parent sees as a nonzero status.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(other, other, other) != 0 ||
            ::setresuid(other, other, other) != 0)
            ::_exit(120);
        rows_.LoadAll();
        int failures = 0;
        failures |= state(caption) == "on for every user" ? 0 : 1;
        failures |= row(caption).Cells.GetCell(1)->CellType == stdctText ? 0 : 2; // drawn as text, not a switch
        // With administrator_ false, a click would open the rights page if the row offered it, so
        // elevationPages_ must stay 0.
        administrator_ = false;
        click(caption);
        failures |= elevationPages_ == 0 ? 0 : 4;
        rows_.LoadAll();
        failures |= state(caption) == "on for every user" ? 0 : 8;
        // Apply as that user must leave the machine's task file in place.
        rows_.ApplyAll();
        failures |= std::filesystem::exists(machine_.path() / "tasks/Pellmarsh/Korvex Shredder/Start Shredder.xml") ? 0 : 16;
        ::_exit(failures);
    }
    int status = 0;
    // waitpid reaps the child, and WEXITSTATUS gives the bit mask; for example 8 | 16 = 24 if the
    // row changed and the task file vanished.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no note, 2: drawn as a switch, 4: rights page offered, 8: changed, 16: task gone";
    // The parent is still root and keeps the check box.
    EXPECT_EQ(state(caption), "{checkbox:true}") << "root may change it: the box";
}

} // namespace

namespace {

TEST_F(SettingsPageTest, ThePageWritesOnApplyAndThrowsChangesAwayOnAnyOtherExit)
{
    QWidget host;
    // The unique_ptr owns the page; the last line takes it off its parent again.
    const std::unique_ptr<TFrameKorvex3Setting> page(CreateFrame<TFrameKorvex3Setting>(nullptr));
    EXPECT_EQ(page->GetFrameCaption(), "Settings");
    EXPECT_TRUE(page->ShowsApplyButton());
    EXPECT_EQ(TFrameKorvex3Setting::RowClassCount(), 11);
    TKorvex3SettingsTable& table = *page->SettingsTable();
    const auto showNotifications = [&table]() -> TKorvexPravelTableDataRow& {
        return table.TableData()[1].Rows[2]; // User Interface: language, dark mode, notifications
    };
    ASSERT_EQ(showNotifications().Cells.GetCell(0)->Text(), "Show notifications");

    page->AttachToHost(&host);
    page->show();
    table.Rows().CellClicked(showNotifications(), 1, 0, 0);
    page->HideFrame(); // left with Close: ClosedWithoutApply stays true
    EXPECT_FALSE(stored("UI", "ShowNotifications"));
    // Hiding without Apply also reloads the rows, so the click is undone in the table as well.
    EXPECT_EQ(showNotifications().Cells.GetCell(1)->Text(), "{checkbox:true}");

    page->AttachToHost(&host);
    page->show();
    table.Rows().CellClicked(showNotifications(), 1, 0, 0);
    page->ClosedWithoutApply = false; // the button bar's Apply
    page->HideFrame();
    EXPECT_EQ(stored("UI", "ShowNotifications"), platform::RegValue::DWord(0));
    page->setParent(nullptr);
}

// Apply that cannot save says so and keeps the page, with the user's choice, open; once the
// settings file can be written again the same Apply goes through.
TEST_F(SettingsPageTest, AnApplyThatCannotSaveKeepsThePageOpenAndSaysWhy)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.file("user"));
    // A user hive whose contents cannot be parsed makes saving report the file as damaged.
    const std::string hive = dir.writeFile("user/HKEY_CURRENT_USER.json", "garbage");
    platform::SetRegistryForTesting(platform::MakeFileRegistry({dir.file("user"), dir.file("machine")}));
    QWidget host;
    const std::unique_ptr<TFrameKorvex3Setting> page(CreateFrame<TFrameKorvex3Setting>(nullptr));
    TKorvex3SettingsTable& table = *page->SettingsTable();
    page->AttachToHost(&host);
    page->show();
    TKorvexPravelTableDataRow& showNotifications = table.TableData()[1].Rows[2];
    table.Rows().CellClicked(showNotifications, 1, 0, 0);

    // ApplyBeforeClose returns false when saving fails, which keeps the page open.
    EXPECT_FALSE(page->ApplyBeforeClose());
    QWidget* message = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->inherits("QMessageBox"))
            message = widget;
    ASSERT_NE(message, nullptr) << "nothing was said";
    const std::string text = message->property("text").toString().toStdString();
    // rfind at position 0 matches only at the start, so the message must begin with the reason and
    // the hive's path; any detail after that is allowed.
    EXPECT_EQ(text.rfind("The settings could not be saved: " + hive + ": damaged", 0), 0u) << text;
    message->close();
    EXPECT_EQ(showNotifications.Cells.GetCell(1)->Text(), "{checkbox:false}") << "the choice is kept";
    // The damaged hive is left as it was, not overwritten.
    EXPECT_EQ(testsupport::readFile(hive), "garbage");

    // Back on the in-memory registry, the same pending choice saves.
    platform::SetRegistryForTesting(registry_);
    EXPECT_TRUE(page->ApplyBeforeClose());
    page->ClosedWithoutApply = false;
    page->HideFrame();
    EXPECT_EQ(stored("UI", "ShowNotifications"), platform::RegValue::DWord(0));
    page->setParent(nullptr);
}

// The language row hands a language chosen in its menu to the window once it is applied, also when
// it equals the stored setting (the window may show another language); an untouched row, or a choice
// thrown away, hands nothing.
TEST_F(SettingsPageTest, AnAppliedLanguageChoiceIsHandedOverOnce)
{
    ASSERT_TRUE(KorvexPravelSettings().UI->Language.SetValue("en"));
    populate();
    // An Apply with the row untouched hands nothing over, even though a language is stored.
    rows_.ApplyAll();
    EXPECT_EQ(TakeAppliedLanguageChoice(), std::nullopt) << "nothing chosen";

    TKorvexPravelTableDataRowSettingsDropDown& language = dropDown("User interface language");
    language.ShowValueMenu();
    language.Menu().hide();
    QAction* english = nullptr;
    // Menu entries carry their language code in the tool tip, which is how the English entry is
    // found.
    for (QAction* item : language.Menu().actions())
        if (item->toolTip() == "en")
            english = item;
    ASSERT_NE(english, nullptr);
    english->trigger();
    rows_.LoadAll(); // left without Apply
    rows_.ApplyAll();
    EXPECT_EQ(TakeAppliedLanguageChoice(), std::nullopt) << "a choice thrown away";

    english->trigger();
    rows_.ApplyAll();
    // The choice is handed over although it equals the stored value. Taking it clears it, so the
    // second call gets nothing.
    EXPECT_EQ(TakeAppliedLanguageChoice(), std::optional<std::string>("en"));
    EXPECT_EQ(TakeAppliedLanguageChoice(), std::nullopt) << "handed over once";
    EXPECT_EQ(KorvexPravelSettings().UI->Language.GetValue(), "en");
}

} // namespace
