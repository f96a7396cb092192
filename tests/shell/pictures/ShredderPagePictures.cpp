// Renders the templates page while its listing is made and once it is shown, in the light and dark
// styles at 96 and 144 dpi, and writes templates-<state>-<style>-<dpi>dpi.png into the folder
// given (default: ./pictures). Not part of the installed program: it is how the page is looked at.
//
//   shredder_page_pictures [FOLDER]

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "controls/DesignUnits.h"
#include "controls/Korvex.PravelUI.Icons.h"
#include "controls/Korvex3.Style.Applier.h"
#include "controls/Korvex3.Style.h"
#include "controls/ScreenDpi.h"
#include "controls/ShippedFonts.h"
#include "foundation/UiDispatcher.h"
#include "shell/QtUiDispatcher.h"
#include "shell/Shredder.UI.Frame.Templates.h"

namespace {

// The part of the 880 x 495 window between the menu bar and the button bar.
constexpr int kPageWidth = 880;
constexpr int kPageHeight = 420;

TTemplateListing SampleListing()
{
    TTemplateListing listing;
    listing.Titles = {"ffhist=Firefox History", "ffcookies=Firefox Cookies", "recent=Recent Documents",
                      "thumbs=Thumbnail Cache", "syslogs=System Logs"};
    listing.Counts = {"ffhist=2", "ffcookies=1", "recent=14", "thumbs=312"};
    listing.Categories = {"ffhist=Browser", "ffcookies=Browser", "recent=User", "thumbs=User", "syslogs=System"};
    listing.NeedsElevation = {"ffhist=0", "ffcookies=0", "recent=0", "thumbs=0", "syslogs=1"};
    return listing;
}

// The page in the style, with its listing held back (LISTED false) or shown.
QImage Render(const TKorvex3Style& style, int dpi, bool listed)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, ToQColor(style.Window.BackgroundColor));
    QApplication::setPalette(palette);

    // A held-back listing waits here until the picture is taken.
    std::mutex lock;
    std::condition_variable released;
    bool release = listed;
    QImage image;
    {
        QWidget host;
        host.resize(kPageWidth * dpi / 96, kPageHeight * dpi / 96);
        host.setAutoFillBackground(true);
        auto* page = CreateFrame<TFrameKorvex3ShredderTemplates>(&host);
        TFerroxTemplatesTable& table = *page->TemplatesTable();
        table.SetAdminCheck([] { return false; });
        table.SetListingSource([&] {
            std::unique_lock held(lock);
            released.wait(held, [&] { return release; });
            return SampleListing();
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

} // namespace

int main(int argc, char** argv)
{
    DisableToolkitDpiScaling();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    RegisterShippedFonts();
    SetUiDispatcher(std::make_shared<TQtUiDispatcher>());
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: cannot be created\n", qPrintable(folder));
        return 1;
    }
    StartStyles({});
    int failures = 0;
    for (int dpi : {96, 144}) {
        ScopedScreenDpi pin(dpi);
        IconCacheTeardown();
        const struct {
            const char* name;
            const TKorvex3Style* style;
        } styles[] = {{"light", &DefaultStyle()}, {"dark", &DarkStyle()}};
        for (const auto& s : styles) {
            for (const bool listed : {false, true}) {
                const QString file = QStringLiteral("%1/templates-%2-%3-%4dpi.png")
                                         .arg(folder, listed ? "listed" : "loading", s.name)
                                         .arg(dpi);
                if (!Render(*s.style, dpi, listed).save(file, "PNG")) {
                    std::fprintf(stderr, "%s: cannot be written\n", qPrintable(file));
                    ++failures;
                } else {
                    std::printf("%s\n", qPrintable(file));
                }
            }
        }
    }
    IconCacheTeardown();
    SetUiDispatcher(nullptr);
    return failures == 0 ? 0 : 1;
}
