// Renders what must show its texts whole in every language: the results page with a failed item
// whose path is long, the settings page, and the status buttons with the upgrade check's
// results; in the light and dark styles at 96 and 144 dpi, with and without the dyslexic face,
// in English and (with a catalogue folder) in German. Writes <what>-<style>-<dpi>dpi-<language>
// [-dyslexic].png into the folder given (default: ./pictures). Not a test: it is how these
// pages are looked at.
//
//   whole_text_pictures [FOLDER [LOCALE_FOLDER]]

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "controls/statusbuttons/StatusButtons.h"
#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/settings/UserSettings.h"
#include "platform/Registry.h"
#include "shell/pages/SettingsPage.h"
#include "shell/pages/UserNotices.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/ShredderSettingsRows.h"
#include "shell/window/FramesForm.h"
#include "tests/support/OffscreenPictures.h"

namespace {

std::vector<TResultRow> SampleResults()
{
    return {
        {"/home/ann/.mozilla/firefox/x1b2c3d4.default-release/storage/default/https+++www.example.org/"
         "idb/3870112724rsegmnoittet-es.sqlite",
         TResultCategory::Failed, "The database is in use by another program. Close the browser first."},
        {"/home/ann/Documents/Steuern/2025/Belege/Quittungen-eingescannt-zusammengefasst-Januar-bis-Dezember.pdf",
         TResultCategory::Failed, "hard links: 1 other name shares the data"},
        {"/home/ann/Pictures/passport-scan.png", TResultCategory::Shredded, {}},
    };
}

QImage RenderResults(const TKorvex3Style& style, int dpi)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    TSecureFileShredderTable table(&host);
    table.setGeometry(host.rect());
    ApplyStyleToControlTree(&host, style);
    table.FillResults(SampleResults());
    table.ShreddedCategory()->SetOpened(true);
    host.show();
    QApplication::processEvents();
    return host.grab().toImage();
}

QImage RenderSettings(const TKorvex3Style& style, int dpi)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    auto* page = CreateFrame<TFrameKorvex3Setting>(&host);
    page->resize(host.size());
    page->AttachToHost(&host);
    page->show();
    ApplyStyleToControlTree(&host, style);
    host.show();
    QApplication::processEvents();
    QImage image = host.grab().toImage();
    page->HideFrame();
    delete page;
    return image;
}

// The three results of the upgrade check as the window's status buttons show them, after the
// notice of files the last stop left partly overwritten, which names a long log path.
QImage RenderStatusButtons(const TKorvex3Style& style, int dpi)
{
    QWidget host;
    testsupport::PreparePageHost(host, style, dpi);
    auto* panel = TKorvexPravelStatusButtonPanel::CreateWithDesign(&host, style.StatusButton);
    const std::string log = "/home/ann/.local/share/Pellmarsh Ltd./Korvex Zandrel/Korvex3.log";
    if (const auto notice = PartlyOverwrittenNotice(2, log))
        (void)AddPartlyOverwrittenButton(*panel, *notice, log);
    for (const std::int32_t result : {2, 1, 0}) {
        const TUpdateCheckDisplay shown = UpdateCheckDisplay(result, false, "99.1.0", "connect: timed out");
        TKorvexPravelStatusButton* button = panel->AddStatusButton(QString::fromStdString(shown.Title));
        button->SetSubTitle(QString::fromStdString(shown.SubTitle));
        button->SetProgress(shown.Progress);
    }
    ApplyStyleToControlTree(&host, style);
    host.show();
    QApplication::processEvents();
    return host.grab().toImage();
}

bool LoadGerman(std::string locale)
{
    if (!locale.ends_with('/'))
        locale += '/';
    std::string error;
    const std::optional<PoCatalogue> program = PoCatalogue::LoadFromFile(locale + "Korvex3Shredder.de.po", &error);
    if (!program) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    Korvex3Translator().Add(*program);
    LoadPackageTranslations(TranslationPackages(), locale, "de", "de");
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    platform::SetRegistryForTesting(platform::MakeMemoryRegistry());
    KorvexPravelSettingsStartup();
    ClearSettingsRowClasses();
    ShredderUISettingsStartup();
    testsupport::PictureFolder folder(argc, argv, "pictures");
    if (!folder.Make())
        return 1;
    std::vector<const char*> languages = {"en"};
    if (argc > 2)
        languages.push_back("de");
    for (const char* language : languages) {
        if (std::string(language) == "de" && !LoadGerman(argv[2]))
            return 1;
        for (const bool dyslexic : {false, true}) {
            StartStyles({});
            if (dyslexic)
                UseDyslexicFonts();
            folder.SetNameSuffix(QStringLiteral("-") + QString::fromUtf8(language) +
                                 (dyslexic ? QStringLiteral("-dyslexic") : QString()));
            testsupport::ForEachPictureDpi([&](int dpi) {
                for (const auto& s : testsupport::PictureStyles()) {
                    folder.Save(RenderResults(*s.Style, dpi), QStringLiteral("results"), s.Name, dpi);
                    folder.Save(RenderSettings(*s.Style, dpi), QStringLiteral("settings"), s.Name, dpi);
                    folder.Save(RenderStatusButtons(*s.Style, dpi), QStringLiteral("status-buttons"), s.Name, dpi);
                }
            });
        }
    }
    ClearSettingsRowClasses();
    KorvexPravelSettingsTeardown();
    platform::SetRegistryForTesting(nullptr);
    return folder.ExitCode();
}
