/*
 * Checks how the main window turns choices of language, dyslexic font and dark mode into restarts
 * and restyling. The fixture puts three empty catalogues in a locale folder next to a temporary
 * program file and gives the form a registry held in memory. It also replaces the restart launcher
 * and the close hook with Recorder and a counter, so a restart is only recorded: its arguments go
 * into launcher_.starts and each close of the main form adds one to closes_. Tests drive the
 * window through its system menu, its Settings entry and the Apply or Close of its button bar,
 * then read those records.
 */
#include "controls/style/StyleRecord.h"
#include "foundation/program/AppRestart.h"
#include "foundation/program/Branding.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/settings/UserSettings.h"
#include "platform/AppPaths.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "shell/window/FramesForm.h"
#include "shell/window/LanguageRestarts.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/shredder/ShredderSettingsRows.h"
#include "controls/menubar/MenuBar.h"

#include <QImage>
#include <cstdlib>
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

class THome : public TKorvex3Frame {
    KORVEX3_FRAME(THome, TKorvex3Frame)
public:
    using TKorvex3Frame::TKorvex3Frame;
};

class TLanguageForm : public TKorvex3FramesForm {
public:
    using TKorvex3FramesForm::TKorvex3FramesForm;
    std::string GetAppId() const override { return "Test.Korvex3.Languages"; }
    const TKorvex3FrameClass& GetHomeFrameClass() const override { return THome::StaticFrameClass(); }
    // Left empty, so no upgrade check starts during these tests.
    void StartUpgradeCheck() override {}
};

class Recorder : public platform::IProcessLauncher {
public:
    // Records the arguments and reports success without starting anything; the restart then goes
    // on to close the main form, as closes_ shows.
    bool start(const std::string&, const std::vector<std::string>& arguments, std::string&) override
    {
        starts.push_back(arguments);
        return true;
    }
    std::vector<std::vector<std::string>> starts;
};

class FormLanguagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Catalogue names are the internal name, then the code, then ".po"; the form reads its
        // LanguageCodes from these files.
        const std::string shortName = Korvex3Branding().InternalName;
        std::filesystem::create_directories(folder_.path() / "locale");
        // "xx" has no known language name; the other two do.
        for (const char* code : {"de", "fr", "xx"})
            folder_.writeFile("locale/" + shortName + "." + code + ".po", "");
        platform::SetProgramFileNameForTesting(folder_.file("Korvex3Shredder"));
        platform::SetRegistryForTesting(registry_);
        KorvexPravelSettingsStartup();
        // Points at the fixture's Recorder; TearDown clears it and the hooks before the fixture is
        // gone.
        SetAppRestartLauncherForTesting(&launcher_);
        AppRestartHooks hooks;
        // Counts each close and reports it as done.
        hooks.closeMainForm = [this] {
            ++closes_;
            return true;
        };
        SetAppRestartHooks(hooks);
        // Made after the folder, registry, settings and hooks are in place, so the form finds the
        // catalogues at construction, before any show.
        form_ = std::make_unique<TLanguageForm>();
    }
    void TearDown() override
    {
        // The form goes before the hooks and the launcher it may call are cleared.
        form_.reset();
        SetAppRestartHooks({});
        SetAppRestartLauncherForTesting(nullptr);
        // Clears the language that tests set, so the next test starts with none.
        SetCurrentLanguage("", 0);
        KorvexPravelSettingsTeardown();
        platform::SetRegistryForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
    }

    testsupport::TempDir folder_;
    std::shared_ptr<platform::IRegistry> registry_ = platform::MakeMemoryRegistry();
    Recorder launcher_;
    int closes_ = 0;
    std::unique_ptr<TLanguageForm> form_;
};

TEST_F(FormLanguagesTest, SystemMenuOffersEachCatalogueAndRestartsInTheChosenLanguage)
{
    EXPECT_EQ(form_->LanguageCodes, (std::vector<std::string>{"de", "fr", "xx"}));
    // The entries are made when the menu first opens, and only then.
    emit form_->SystemMenu()->aboutToShow();
    // A second aboutToShow must add no entries again; any doubles would show in the list below.
    emit form_->SystemMenu()->aboutToShow();
    std::vector<std::pair<int, std::string>> entries;
    // Only the three command numbers from kLanguageCommandBase are collected, one per code in
    // LanguageCodes order: de takes 111, fr 112 and xx 113.
    for (QAction* item : form_->SystemMenu()->actions())
        if (const int command = item->data().toInt(); command >= kLanguageCommandBase && command < kLanguageCommandBase + 3)
            entries.emplace_back(item->data().toInt(), item->text().toStdString());
    EXPECT_EQ(entries, (std::vector<std::pair<int, std::string>>{{111, "Deutsch"}, {112, "français"}}))
        << "a code without a known name keeps its number but has no entry";

    // 110 lies below the first code's number and 114 past the last, so neither one launches or
    // closes anything.
    form_->HandleSystemCommand(110);
    form_->HandleSystemCommand(114); // past the last code
    EXPECT_TRUE(launcher_.starts.empty());
    EXPECT_EQ(closes_, 0);

    form_->HandleSystemCommand(112);
    ASSERT_EQ(launcher_.starts.size(), 1u);
    // The restarted program gets the chosen code after --lang, followed by the switch that marks a
    // change made in the system menu.
    EXPECT_EQ(launcher_.starts[0], (std::vector<std::string>{"--lang", "fr", "/sysmenulangchange"}));
    EXPECT_EQ(closes_, 1);
}

TEST_F(FormLanguagesTest, LeavingTheSettingsRestartsAfterTheChangeOnlyWhenTheLanguageDiffers)
{
    SetCurrentLanguage("de", kLanguageSourceSettings);
    // "DE" differs from the current "de" only in case and must not count as a change.
    ASSERT_TRUE(KorvexPravelSettings().UI->Language.SetValue("DE"));
    form_->ApplySettings();
    QApplication::processEvents();
    EXPECT_TRUE(launcher_.starts.empty());

    ASSERT_TRUE(KorvexPravelSettings().UI->Language.SetValue("fr"));
    form_->ApplySettings();
    // The restart waits for the event loop, so it does not happen inside ApplySettings while the
    // page is being left.
    EXPECT_TRUE(launcher_.starts.empty()) << "not while the page is still being left";
    QApplication::processEvents();
    ASSERT_EQ(launcher_.starts.size(), 1u);
    // A change made in the settings restarts with only /langchange, without --lang.
    EXPECT_EQ(launcher_.starts[0], std::vector<std::string>{"/langchange"});
    EXPECT_EQ(closes_, 1);
}

// The row of the settings page whose caption is CAPTION.
TKorvexPravelTableDataRow* SettingsRow(TFrameKorvex3Setting& page, const std::string& caption)
{
    // Walks every category and every row in it, comparing the first cell's text with CAPTION;
    // returns nullptr when no row matches.
    TKorvex3SettingsTable& table = *page.SettingsTable();
    for (std::int32_t c = 0; c < table.TableData().Count(); ++c)
        for (std::int32_t r = 0; r < table.TableData()[c].RowCount(); ++r)
            if (table.TableData()[c].Rows[r].Cells.GetCell(0)->Text() == caption)
                return &table.TableData()[c].Rows[r];
    return nullptr;
}

TEST_F(FormLanguagesTest, LeavingTheSettingsPageAfterChangingTheLanguageOrTheDyslexicFontRestarts)
{
    // As the program's start-up: the page is registered, then the shredder's rows.
    Korvex3UIFrameSettingsStartup();
    ShredderUISettingsStartup();
    SetCurrentLanguage("de", kLanguageSourceSettings);
    // Both values are set again at the top of each case below, so every case starts from de
    // without the dyslexic font.
    ASSERT_TRUE(KorvexPravelSettings().UI->Language.SetValue("de"));
    ASSERT_TRUE(KorvexPravelSettings().Accessibility->UseDyslexicFont.SetValue(false));
    form_->show();
    QApplication::processEvents();
    // Opens the drop-down's menu so that its entries exist, hides it at once so that no pop-up
    // stays open, then triggers the first entry whose text starts with "fran".
    const auto chooseFrench = [](TFrameKorvex3Setting& page) {
        auto& language = dynamic_cast<TKorvexPravelTableDataRowSettingsDropDown&>(
            *SettingsRow(page, "User interface language")->DataObject());
        language.ShowValueMenu();
        language.Menu().hide();
        for (QAction* item : language.Menu().actions())
            if (item->text().startsWith("fran"))
                return item->trigger();
        ADD_FAILURE() << "no French entry";
    };
    // Clicks cell 1 of the row, its value cell.
    const auto tickDyslexicFont = [](TFrameKorvex3Setting& page) {
        TKorvexPravelTableDataRow* row = SettingsRow(page, "Improve text for dyslexic users");
        ASSERT_NE(row, nullptr);
        page.SettingsTable()->Rows().CellClicked(*row, 1, 0, 0);
    };
    // Each case pairs a change with Apply or Close and gives the restarts expected; Close drops
    // the chosen language, so nothing starts.
    const struct {
        const char* what;
        std::function<void(TFrameKorvex3Setting&)> change;
        bool apply;
        std::vector<std::vector<std::string>> starts;
    } cases[] = {
        {"nothing changed, Apply", [](TFrameKorvex3Setting&) {}, true, {}},
        {"language chosen, Close", chooseFrench, false, {}},
        {"language chosen, Apply", chooseFrench, true, {{"/langchange"}}},
        {"dyslexic font ticked, Apply", tickDyslexicFont, true, {{"/dyslexicchange"}}},
    };
    for (const auto& c : cases) {
        // Clears the launcher's record, so each case is judged by its own restarts alone.
        launcher_.starts.clear();
        ASSERT_TRUE(KorvexPravelSettings().UI->Language.SetValue("de"));
        ASSERT_TRUE(KorvexPravelSettings().Accessibility->UseDyslexicFont.SetValue(false));
        // Through the window's own way in: the Settings entry.
        form_->aSettings->trigger();
        auto* page = dynamic_cast<TFrameKorvex3Setting*>(form_->CurrentFrame());
        ASSERT_NE(page, nullptr) << c.what;
        c.change(*page);
        // The button bar's Apply or Close takes the window back to its home page.
        form_->CloseFrameWithResult(!c.apply);
        EXPECT_EQ(form_->CurrentFrame(), form_->HomeFrame()) << c.what;
        // Restarts are posted to the event loop, so the launcher is read only after one round.
        QApplication::processEvents();
        EXPECT_EQ(launcher_.starts, c.starts) << c.what;
    }
    Korvex3UIFrameSettingsTeardown();
}

TEST_F(FormLanguagesTest, DarkModeAndTheElevationGuardReachTheWindow)
{
    // ChooseStyle returns the style objects themselves, so they are compared by address.
    ASSERT_TRUE(KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOn));
    EXPECT_EQ(&form_->ChooseStyle(), &DarkStyle());
    ASSERT_TRUE(KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOff));
    EXPECT_EQ(&form_->ChooseStyle(), &DefaultStyle());

    // Copies the hooks the form installed, changes two of them and installs them again, so the
    // page opener stays the form's.
    TElevationGuardHooks guard = ElevationGuardHooks();
    ASSERT_TRUE(guard.OpenElevationPage) << "the window installs the page opener";
    guard.AdminCheckAvailable = [] { return true; };
    guard.IsAdministrator = [] { return false; };
    SetElevationGuardHooks(guard);
    // An admin check that is available and finds no administrator makes elevation required, and
    // the form then shows the elevation page.
    EXPECT_TRUE(ElevationRequired());
    ASSERT_NE(form_->CurrentFrame(), nullptr);
    EXPECT_EQ(form_->CurrentFrame()->FrameClass().Name, "TFrameKorvex3Elevation");
    EXPECT_EQ(form_->SettingsRowClassCount(), TFrameKorvex3Setting::RowClassCount());
}

TEST_F(FormLanguagesTest, DarkModeAppliedOnTheSettingsPageRestylesTheWindowItsBarsAndThePage)
{
    StartStyles({});
    // Cleared here and again at the end, so only the shredder's settings rows are present and none
    // remain for the next test.
    ClearSettingsRowClasses();
    ShredderUISettingsStartup();
    form_->show();
    QApplication::processEvents();
    TKorvex3Frame* frame = form_->OpenFrameByClass(&TFrameKorvex3Setting::StaticFrameClass(), nullptr, true, nullptr);
    auto* page = dynamic_cast<TFrameKorvex3Setting*>(frame);
    ASSERT_NE(page, nullptr);
    const QColor light = form_->palette().color(QPalette::Window);

    auto& darkMode = dynamic_cast<TKorvexPravelTableDataRowSettingsDropDown&>(
        *page->SettingsTable()->TableData()[1].Rows[1].DataObject());
    darkMode.ShowValueMenu();
    darkMode.Menu().hide();
    darkMode.Menu().actions()[2]->trigger(); // "Always on", pending
    // A choice that is still pending must leave the window's colours as they were.
    EXPECT_EQ(form_->palette().color(QPalette::Window), light) << "nothing changes before Apply";

    form_->CloseFrameWithResult(false); // Apply
    const TColor dark = DarkStyle().Window.BackgroundColor;
    // TColor keeps red in its lowest byte, green in the next and blue in the third: 0x302010 gives
    // red 16, green 32 and blue 48.
    const QColor expected(static_cast<int>(dark & 0xFF), static_cast<int>((dark >> 8) & 0xFF),
                          static_cast<int>((dark >> 16) & 0xFF));
    EXPECT_EQ(form_->palette().color(QPalette::Window), expected);
    EXPECT_EQ(form_->MenuBar()->DesignSettings().UseDarkLogo, DarkStyle().MenuBar.UseDarkLogo);
    EXPECT_EQ(form_->MenuBar()->DesignSettings().LineColor, DarkStyle().MenuBar.LineColor);

    // Opening the page again takes it from the frame cache, where it was restyled while hidden.
    form_->OpenFrameByClass(&TFrameKorvex3Setting::StaticFrameClass(), nullptr, true, nullptr);
    QApplication::processEvents();
    const QImage window = form_->grab().toImage();
    // The picture is saved only when the environment variable names a folder.
    if (const char* folder = std::getenv("KORVEX_PAGE_PICTURES"))
        window.save(QString::fromStdString(std::string(folder) + "/window-settings-dark-96dpi.png"));
    // The reopened page was restyled while it waited hidden in the cache; its table (taller than
    // the part in view) must be drawn on the dark colour too. Probed on the first
    // category's caption line, three quarters across, where no text is.
    TKorvexPravelTable* table = page->SettingsTable();
    const EdgeRect caption = table->Painter().Geometry().Categories.at(0).Caption;
    // mapTo turns the point given relative to the table into form coordinates, the coordinates of
    // the grabbed picture's pixels.
    const QPoint probe = table->mapTo(form_.get(), QPoint(table->width() * 3 / 4, (caption.Top + caption.Bottom) / 2));
    EXPECT_EQ(window.pixelColor(probe), expected) << "table background " << window.pixelColor(probe).name().toStdString();
    ClearSettingsRowClasses();
}

} // namespace
