// Renders the templates page while its listing is made, once it is shown (one history linked back
// from tmpfs), and shown while a
// running browser holds two of its databases, and the home page with a total of earlier runs, in
// the light and dark styles at 96 and 144 dpi, and writes templates-<state>-<style>-<dpi>dpi.png and
// home-<style>-<dpi>dpi.png into the folder given (default: ./pictures); the page in use and the page
// with databases it cannot use again in German (templates-in-use-de-<style>-<dpi>dpi.png,
// templates-unreadable-de-<style>-<dpi>dpi.png); and the file dialog over a
// folder of awkward names, in English and German, as file-dialog-<language>-<style>-<dpi>dpi.png;
// a template's files page with one file and with two tables, as
// template-files-<one|tables>-<language>-<style>-<dpi>dpi.png; and the results page with databases
// the start finished, as results-finished-at-start-<language>-..., and with one file, as
// results-one-<language>-... . Not part of the installed
// program: it is how the pages are looked at. The settings it reads live in memory only.
//
//   shredder_page_pictures [FOLDER]

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QWidget>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

#include "controls/DesignUnits.h"
#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "foundation/UiDispatcher.h"
#include "shell/QtUiDispatcher.h"
#include "engine/shredder/ShredderController.h"
#include "engine/sqlite/DatabaseInUse.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "foundation/settings/UserSettings.h"
#include "platform/Registry.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/ShredFileDialog.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"
#include "tests/support/OffscreenPictures.h"

namespace {

enum class TPageState { Loading, Listed, InUse, Unreadable };

// A folder of databases the page cannot use, made once: a history beside a FIFO where its
// write-ahead log belongs, cookies that are a link to nothing, and a file that is no database.
std::string UnusableDatabasesFolder()
{
    static const std::string folder = [] {
        const std::string made = QDir::tempPath().toStdString() + "/korvex-unusable-databases-pictures";
        std::filesystem::remove_all(made);
        std::filesystem::create_directories(made);
        std::ofstream(made + "/places.sqlite") << std::string(4096, '\0');
        mkfifo((made + "/places.sqlite-wal").c_str(), 0600);
        std::filesystem::create_symlink(made + "/gone.sqlite", made + "/cookies.sqlite");
        std::ofstream(made + "/formhistory.sqlite") << std::string(4096, 'x');
        return made;
    }();
    return folder;
}

// What the page says of the database at NAME in the folder above, in the language of the moment.
std::string UnusableReason(const char* name)
{
    TFerroxDatabaseSQLiteTemplate tables("Sample", "sample", "Browser", false);
    tables.PopulateFrom(UnusableDatabasesFolder() + "/" + name, "moz_places");
    return tables.Unreadable.empty() ? std::string("(usable)") : tables.Unreadable.front().Text;
}

TTemplateListing SampleListing(TPageState state)
{
    TTemplateListing listing;
    listing.Titles = {"ffhist=Firefox History", "ffcookies=Firefox Cookies", "recent=Recent Documents",
                      "thumbs=Thumbnail Cache", "syslogs=System Logs"};
    listing.Counts = {"ffhist=2", "ffcookies=1", "recent=14", "thumbs=312"};
    listing.Categories = {"ffhist=Browser", "ffcookies=Browser", "recent=User", "thumbs=User", "syslogs=System"};
    listing.NeedsElevation = {"ffhist=0", "ffcookies=0", "recent=0", "thumbs=0", "syslogs=1"};
    if (state == TPageState::Listed) // a history kept on tmpfs and linked back into the profile
        listing.Relocated = {"ffhist=/run/user/1000/firefox-profile/places.sqlite"};
    if (state == TPageState::InUse) {
        const std::string reason = SQLiteInUseText();
        listing.InUse = {"ffhist=" + reason, "ffcookies=" + reason};
    }
    if (state == TPageState::Unreadable) {
        listing.Unreadable = {"ffhist=" + UnusableReason("places.sqlite"), "ffcookies=" + UnusableReason("cookies.sqlite"),
                              "recent=" + UnusableReason("formhistory.sqlite")};
    }
    return listing;
}

// The page in the style, with its listing held back or shown.
QImage Render(const TKorvex3Style& style, int dpi, TPageState state)
{
    const bool listed = state != TPageState::Loading;
    // A held-back listing waits here until the picture is taken.
    std::mutex lock;
    std::condition_variable released;
    bool release = listed;
    QImage image;
    {
        QWidget host;
        testsupport::PreparePageHost(host, style, dpi);
        auto* page = CreateFrame<TFrameKorvex3ShredderTemplates>(&host);
        TFerroxTemplatesTable& table = *page->TemplatesTable();
        table.SetAdminCheck([] { return false; });
        table.SetListingSource([&] {
            std::unique_lock held(lock);
            released.wait(held, [&] { return release; });
            return SampleListing(state);
        });
        bool shown = false;
        table.OnListingShown = [&] { shown = true; };
        page->resize(host.size());
        page->AttachToHost(&host);
        page->show();
        ApplyStyleToControlTree(&host, style);
        host.show();
        while (listed && !shown)
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        if (listed) // one row marked, as after a click
            table.CellClicked(table.UserFilesCategory()->Rows[0], 2);
        QApplication::processEvents();
        image = host.grab().toImage();
        {
            std::lock_guard held(lock);
            release = true;
        }
        released.notify_all();
        delete page; // joins the loader
    }
    return image;
}

// The home page of a user who has shredded 2,041 items in earlier runs.
QImage RenderHome(const TKorvex3Style& style, int dpi)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    auto* page = CreateFrame<TFrameKorvex3Shredder>(&host);
    page->resize(host.size());
    page->AttachToHost(&host);
    page->show();
    ApplyStyleToControlTree(&host, style);
    host.show();
    QApplication::processEvents();
    QImage image = host.grab().toImage();
    delete page;
    return image;
}

// The results page at the start after a run that ended between a database's commit and its
// rebuild: one history finished, one left because its browser runs, beside a file of this run.
QImage RenderResults(const TKorvex3Style& style, int dpi, bool oneFile)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    auto* page = CreateFrame<TFrameKorvex3ShredderResults>(&host);
    page->resize(host.size());
    page->AttachToHost(&host);
    TDatabaseFinishedAtStart finished{"/home/user/.mozilla/firefox/x1y2z3.default-release/places.sqlite",
                                      TDatabaseFinishedAtStart::TOutcome::Finished, {}, {}};
    TDatabaseFinishedAtStart inUse{"/home/user/.config/chromium/Default/History",
                                   TDatabaseFinishedAtStart::TOutcome::InUse, {}, {}};
    std::vector<TResultRow> rows{{"/home/user/Documents/report.pdf", TResultCategory::Shredded, {}}};
    if (!oneFile) {
        rows.insert(rows.begin(), {{finished.Database, TResultCategory::Shredded, DatabaseFinishedAtStartText(finished)},
                                   {inUse.Database, TResultCategory::Failed, DatabaseFinishedAtStartText(inUse)}});
    }
    page->ResultsTable()->FillResults(std::move(rows));
    page->show();
    ApplyStyleToControlTree(&host, style);
    host.show();
    QApplication::processEvents();
    QImage image = host.grab().toImage();
    delete page;
    return image;
}

// A template's files page: one file, or two tables of databases, counted as the list shows them.
QImage RenderTemplateFiles(const TKorvex3Style& style, int dpi, bool tables)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    TemplateFilesTitle() = tables ? "Firefox History" : "Chromium Cache";
    const std::string profile = "/home/ann/.mozilla/firefox/a.default/";
    TemplateFilesList() = tables ? std::vector<std::string>{"sqlite3table://5@moz_places@" + profile + "places.sqlite",
                                                            "sqlite3table://2@moz_formhistory@" + profile + "formhistory.sqlite"}
                                 : std::vector<std::string>{"/home/ann/.cache/chromium/Default/Cache/Cache_Data/data_0"};
    auto* page = CreateFrame<TFrameKorvex3ShredderTemplateFiles>(&host);
    page->resize(host.size());
    page->AttachToHost(&host);
    page->show();
    ApplyStyleToControlTree(&host, style);
    host.show();
    QApplication::processEvents();
    QImage image = host.grab().toImage();
    delete page;
    return image;
}

// A folder with a name that is not UTF-8, its look-alike with U+FFFD, a long name and a subfolder.
std::string MakeSampleFolder()
{
    const std::string folder = QDir::tempPath().toStdString() + "/korvex-file-dialog-pictures";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/Scans 2026");
    const std::int64_t noon = QDateTime(QDate(2026, 12, 14), QTime(12, 0)).toSecsSinceEpoch();
    for (const auto& [name, size] :
         {std::pair<std::string, int>{"doc-\xE9t\xE9.txt", 2048}, {"doc-\xEF\xBF\xBDt\xEF\xBF\xBD.txt", 2048},
          {"secret-annual-report-of-the-board-final-version.pdf", 1536 * 1024}, {"notes", 12}, {"tab\there.odt", 40960}}) {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(static_cast<std::size_t>(size), 'x');
        const struct timespec times[2] = {{noon, 0}, {noon, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }
    std::filesystem::create_directory_symlink(folder + "/Scans 2026", folder + "/scans");
    return folder;
}

// The dialog over FOLDER in the style, its text at DPI, fitted as the home page fits it.
QImage RenderFileDialog(const TKorvex3Style& style, int dpi, const std::string& folder)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    QPalette window = host.palette();
    window.setColor(QPalette::WindowText, ToQColor(style.Window.FontColor));
    host.setPalette(window);
    TShredFileDialog dialog(&host, true);
    QFont font = dialog.font();
    font.setPixelSize(static_cast<int>(font.pointSizeF() * dpi / 72.0 + 0.5));
    dialog.setFont(font);
    // In the order the home page meets them: fitted at once, the places found after.
    dialog.SetFolder(folder);
    dialog.FitToContents(QRect(0, 0, 1920, 1040));
    dialog.show();
    (void)dialog.WaitUntilListed(10000);
    dialog.SetPlaces({{TFilePlace::Kind::Home, "home", folder}, {TFilePlace::Kind::UserFolder, "Desktop", folder + "/Desktop"},
                      {TFilePlace::Kind::UserFolder, "Documents", folder + "/Documents"},
                      {TFilePlace::Kind::UserFolder, "Downloads", folder + "/Downloads"},
                      {TFilePlace::Kind::UserFolder, "Pictures", folder + "/Pictures"},
                      {TFilePlace::Kind::Volume, "USB stick", "/media/user/USB stick"},
                      {TFilePlace::Kind::Recent, "Scans 2026", folder + "/Scans 2026"}});
    (void)dialog.SelectName("doc-\xE9t\xE9.txt");
    QApplication::processEvents();
    return dialog.grab().toImage();
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    SetUiDispatcher(std::make_shared<TQtUiDispatcher>());
    platform::SetRegistryForTesting(platform::MakeMemoryRegistry());
    if (!KorvexPravelSettings().Ferrox->TotalShredded.SetValue(2041))
        return 1;
    testsupport::PictureFolder folder(argc, argv, "pictures");
    if (!folder.Make())
        return 1;
    testsupport::ForEachPictureDpi([&](int dpi) {
        for (const auto& s : testsupport::PictureStyles()) {
            for (const auto& [state, name] : {std::pair{TPageState::Loading, QStringLiteral("templates-loading")},
                                              std::pair{TPageState::Listed, QStringLiteral("templates-listed")},
                                              std::pair{TPageState::InUse, QStringLiteral("templates-in-use")},
                                              std::pair{TPageState::Unreadable, QStringLiteral("templates-unreadable")}})
                folder.Save(Render(*s.Style, dpi, state), name, s.Name, dpi);
            folder.Save(RenderHome(*s.Style, dpi), QStringLiteral("home"), s.Name, dpi);
        }
    });
    const std::string sample = MakeSampleFolder();
    for (const char* language : {"en", "de"}) {
        if (std::string(language) == "de") {
            // Every catalogue the page draws from: the table's and the button bar's texts too.
            for (const char* name : {"Korvex3Shredder.de.po", "Korvex3FramesStrings.de.po", "Korvex3ControlsStrings.de.po"}) {
                std::string error;
                const auto catalogue = PoCatalogue::LoadFromFile(std::string(KORVEX_SOURCE_LOCALE_DIR) + name, &error);
                if (!catalogue)
                    return 1;
                Korvex3Translator().Add(*catalogue);
            }
        }
        SetCurrentLanguage(language, 0);
        testsupport::ForEachPictureDpi([&](int dpi) {
            for (const auto& s : testsupport::PictureStyles()) {
                folder.Save(RenderFileDialog(*s.Style, dpi, sample), QStringLiteral("file-dialog-") + language, s.Name, dpi);
                folder.Save(RenderResults(*s.Style, dpi, false), QStringLiteral("results-finished-at-start-") + language,
                            s.Name, dpi);
                folder.Save(RenderResults(*s.Style, dpi, true), QStringLiteral("results-one-") + language, s.Name, dpi);
                for (const bool tables : {false, true})
                    folder.Save(RenderTemplateFiles(*s.Style, dpi, tables),
                                QStringLiteral("template-files-%1-").arg(tables ? "tables" : "one") + language, s.Name, dpi);
                if (std::string(language) == "de") {
                    folder.Save(Render(*s.Style, dpi, TPageState::InUse), QStringLiteral("templates-in-use-de"), s.Name, dpi);
                    folder.Save(Render(*s.Style, dpi, TPageState::Unreadable), QStringLiteral("templates-unreadable-de"),
                                s.Name, dpi);
                }
            }
        });
    }
    std::filesystem::remove_all(sample);
    std::filesystem::remove_all(UnusableDatabasesFolder());
    ReleaseFerroxController();
    SetUiDispatcher(nullptr);
    platform::SetRegistryForTesting(nullptr);
    return folder.ExitCode();
}
