// Renders the sibling link pages (testing and with a result) in the light and dark styles at 96
// and 144 dpi and writes <page>-<state>-<style>-<dpi>dpi.png into the folder given (default:
// ./pictures). Not part of the installed program: it is how the link pages are looked at.
// With a catalogue folder and a language code the texts are translated from that folder's
// catalogues, as the program does, and the code ends each file name (...-<dpi>dpi-<code>.png).
//
//   link_page_pictures [FOLDER [LOCALE_FOLDER LANGUAGE]]

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <functional>
#include <memory>

#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "shell/siblings/NamewardenPage.h"
#include "shell/siblings/QuietlampPage.h"
#include "shell/window/FramesForm.h"
#include "tests/shell/siblings/SiblingLinksTestWindow.h"
#include "tests/support/OffscreenPictures.h"

namespace {

template <class Page>
QImage Render(const TKorvex3Style& style, int dpi, const std::function<void(Page&)>& state)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    Page* page = CreateFrame<Page>(&host);
    // The pictures show the states by hand: no check may run.
    page->StopCheck();
    page->resize(host.size());
    page->AttachToHost(&host);
    page->show();
    state(*page);
    ApplyStyleToControlTree(&host, style);
    page->LayoutControls();
    host.show();
    QApplication::processEvents();
    return host.grab().toImage();
}

// The window at home (its bars and status buttons) or with the Quiet-lamp page opened from its
// button-bar entry; the Quiet-lamp check with a result or, as on a system without its library,
// not available.
QImage RenderWindow(const TKorvex3Style& style, bool openPage, bool quietlampAvailable = true)
{
    Korvex3CrossAppLinksBaseStartup();
    QImage image;
    {
        TLinkTestForm form;
        form.RunChecks = false;
        form.Style = &style;
        form.show();
        QApplication::processEvents();
        const auto& links = CrossAppLinks();
        if (links.size() == 2 && links[0]->Frame && links[1]->Frame) {
            auto* quietlamp = static_cast<TFrameCrossAppLinkQuietlamp*>(links[0]->Frame.data());
            if (quietlampAvailable)
                quietlamp->ShowResult({6, 9});
            else
                quietlamp->ShowUnavailable();
            static_cast<TFrameCrossAppLinkNamewarden*>(links[1]->Frame.data())
                ->ShowResult(NamewardenCheckResult(1, {}));
            if (openPage)
                links[0]->Action()->trigger();
        }
        form.ApplyStyle();
        QApplication::processEvents();
        image = form.grab().toImage();
    }
    Korvex3CrossAppLinksBaseTeardown();
    Korvex3UIFrameBaseTeardown();
    return image;
}

// The packages' catalogues and the program's own for LANGUAGE from LOCALE (a folder ending in
// "/"), in the program's order; false when the program's own cannot be read (a missing package
// catalogue only leaves its texts in English, as in the program).
bool LoadCatalogues(const std::string& locale, const std::string& language)
{
    LoadPackageTranslations(TranslationPackages(), locale, language, language);
    std::string error;
    const std::optional<PoCatalogue> program = PoCatalogue::LoadFromFile(locale + "Korvex3Shredder." + language + ".po", &error);
    if (!program) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    Korvex3Translator().Add(*program);
    LoadPackageTranslations(TranslationPackages(), locale, language, language);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    testsupport::PictureFolder folder(argc, argv, "pictures");
    if (!folder.Make())
        return 1;
    if (argc > 3) {
        std::string locale = argv[2];
        if (!locale.ends_with('/'))
            locale += '/';
        if (!LoadCatalogues(locale, argv[3]))
            return 1;
        folder.SetNameSuffix(QStringLiteral("-") + QString::fromLocal8Bit(argv[3]));
    }
    testsupport::ForEachPictureDpi([&](int dpi) {
        const auto save = [&](const QImage& image, const char* name, const char* styleName) {
            folder.Save(image, QString::fromUtf8(name), styleName, dpi);
        };
        for (const auto& s : testsupport::PictureStyles()) {
            save(Render<TFrameCrossAppLinkQuietlamp>(*s.Style, dpi, [](auto&) {}), "quietlamp-testing", s.Name);
            save(Render<TFrameCrossAppLinkQuietlamp>(*s.Style, dpi, [](auto& page) { page.ShowResult({6, 9}); }),
                 "quietlamp-result", s.Name);
            save(Render<TFrameCrossAppLinkQuietlamp>(*s.Style, dpi, [](auto& page) { page.ShowUnavailable(); }),
                 "quietlamp-not-available", s.Name);
            save(Render<TFrameCrossAppLinkNamewarden>(*s.Style, dpi, [](auto&) {}), "namewarden-testing", s.Name);
            save(Render<TFrameCrossAppLinkNamewarden>(*s.Style, dpi,
                                                      [](auto& page) {
                                                          page.ShowResult(NamewardenCheckResult(2, {"Adobe", "Big Site"}));
                                                      }),
                 "namewarden-result", s.Name);
            save(Render<TFrameCrossAppLinkNamewarden>(*s.Style, dpi,
                                                      [](auto& page) { page.ShowResult(NamewardenCheckResult(6, {})); }),
                 "namewarden-failed", s.Name);
            save(RenderWindow(*s.Style, false), "window-home", s.Name);
            save(RenderWindow(*s.Style, true), "window-quietlamp", s.Name);
            save(RenderWindow(*s.Style, false, false), "window-home-quietlamp-not-available", s.Name);
            save(RenderWindow(*s.Style, true, false), "window-quietlamp-not-available", s.Name);
        }
    });
    return folder.ExitCode();
}
