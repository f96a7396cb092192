// Renders the templates page while its listing is made, once it is shown, and shown while a
// running browser holds two of its databases, and the home page with a total of earlier runs, in
// the light and dark styles at 96 and 144 dpi, and writes templates-<state>-<style>-<dpi>dpi.png and
// home-<style>-<dpi>dpi.png into the folder given (default: ./pictures). Not part of the installed
// program: it is how the pages are looked at. The settings it reads live in memory only.
//
//   shredder_page_pictures [FOLDER]

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "foundation/UiDispatcher.h"
#include "shell/QtUiDispatcher.h"
#include "engine/shredder/ShredderController.h"
#include "foundation/settings/UserSettings.h"
#include "platform/Registry.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/TemplatesPage.h"
#include "tests/support/OffscreenPictures.h"

namespace {

enum class TPageState { Loading, Listed, InUse, Unreadable };

TTemplateListing SampleListing(TPageState state)
{
    TTemplateListing listing;
    listing.Titles = {"ffhist=Firefox History", "ffcookies=Firefox Cookies", "recent=Recent Documents",
                      "thumbs=Thumbnail Cache", "syslogs=System Logs"};
    listing.Counts = {"ffhist=2", "ffcookies=1", "recent=14", "thumbs=312"};
    listing.Categories = {"ffhist=Browser", "ffcookies=Browser", "recent=User", "thumbs=User", "syslogs=System"};
    listing.NeedsElevation = {"ffhist=0", "ffcookies=0", "recent=0", "thumbs=0", "syslogs=1"};
    if (state == TPageState::InUse) {
        const std::string reason = "The database is in use by another program. Close the browser first.";
        listing.InUse = {"ffhist=" + reason, "ffcookies=" + reason};
    }
    if (state == TPageState::Unreadable) {
        listing.Unreadable = {"ffhist=places.sqlite-wal: a FIFO, not a regular file",
                              "ffcookies=The database cannot be read: file is not a database"};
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
    ReleaseFerroxController();
    SetUiDispatcher(nullptr);
    platform::SetRegistryForTesting(nullptr);
    return folder.ExitCode();
}
