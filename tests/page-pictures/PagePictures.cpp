// Renders the document, about, log and change-log pages in the light and dark styles at 96 and
// 144 dpi and writes <page>-<style>-<dpi>dpi.png into the folder given (default: ./page-pictures).
// Not part of the installed program: it is how these pages are looked at.
//
//   page_pictures [FOLDER]

#include <QApplication>

#include <functional>
#include <vector>

#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/online/HttpTransport.h"
#include "shell/pages/AboutPage.h"
#include "shell/pages/UpgradePage.h"
#include "shell/pages/ConnectionLogPage.h"
#include "shell/pages/DebugLogPage.h"
#include "shell/pages/BuiltInDocuments.h"
#include "tests/support/OffscreenPictures.h"

namespace {

struct Page {
    const char* Name;
    std::function<TKorvex3Frame*(QWidget*)> Create;
};

void FillLogs()
{
    DispatchDebugLogLine("[Ferrox] 12:00:01.250 +0ms   > TKorvex3ControllerFerrox.PopulateShredderTemplates");
    DispatchDebugLogLine(R"([Ferrox] 12:00:01.270 +20ms  Template path <$LOCALAPPDATA>\Mozilla\Firefox\Profiles)");
    DispatchDebugLogLine("[Ferrox] 12:00:01.300 +30ms  < TKorvex3ControllerFerrox.PopulateShredderTemplates");
    LogRequest("GET", 200, "https://www.pellmarsh.example/api/version/1/?app=Korvex%20Ferrox");
    TransportConnectionLog().Append(" - Peer Subject:     CN=www.pellmarsh.example <not a tag>");
    LogRequest("GET", 0, "https://news.pellmarsh.example/feed");
    LogRequestFailure("Failed to connect to news.pellmarsh.example port 443 after 3 ms: Connection refused",
                      "https://news.pellmarsh.example/feed", {});
}

QImage Render(const Page& page, const TKorvex3Style& style)
{
    QWidget host;
    host.resize(style.Window.ScaledWidth(), style.Window.ScaledHeight());
    TKorvex3Frame* frame = page.Create(&host);
    frame->AttachToHost(&host);
    // As the window does: the style applier walks the page and its controls.
    ApplyStyleToControlTree(&host, style);
    frame->setGeometry(host.rect());
    frame->show();
    host.show();
    QApplication::processEvents();
    return host.grab().toImage();
}

} // namespace

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    Korvex3LanguageStartup();
    Korvex3UIFrameDebugLogStartup();
    Korvex3UIFrameChangeLogStartup();
    SetCurrentLanguage("de_DE", kLanguageSourceCommandLine);
    FillLogs();
    UpgradeInfo().ChangeText = "<ul><li>Faster overwriting of large files.</li><li>Clearer reasons for failed items.</li></ul>";
    UpgradeInfo().DownloadLink = "https://www.pellmarsh.example/download/KorvexFerroxSetup-3.1.exe";
    UpgradeInfo().OnlineVersion = "3.1.0";
    testsupport::PictureFolder folder(argc, argv, "page-pictures");
    if (!folder.Make())
        return 1;
    const std::vector<Page> pages = {
        {"manual", [](QWidget* o) { return CreateFrame<TFrameKorvex3Manual>(o); }},
        {"charta-de", [](QWidget* o) { return CreateFrame<TFrameKorvex3ChartaOfHumanRights>(o); }},
        {"history", [](QWidget* o) { return CreateFrame<TFrameKorvex3History>(o); }},
        {"privacy", [](QWidget* o) { return CreateFrame<TFrameKorvex3PrivacyPolicy>(o); }},
        {"contributing", [](QWidget* o) { return CreateFrame<TFrameKorvex3Contributions>(o); }},
        {"about", [](QWidget* o) { return CreateFrame<TFrameKorvex3About>(o); }},
        {"debuglog", [](QWidget* o) { return CreateFrame<TFrameKorvex3DebugLog>(o); }},
        {"connections", [](QWidget* o) { return CreateFrame<TFrameKorvex3ConnectionLog>(o); }},
        {"changelog", [](QWidget* o) { return CreateFrame<TFrameKorvex3ChangeLog>(o); }},
    };
    testsupport::ForEachPictureDpi([&](int dpi) {
        const std::vector<testsupport::PictureStyle> styles = testsupport::PictureStyles();
        for (const Page& page : pages) {
            for (const auto& s : styles)
                folder.Save(Render(page, *s.Style), QString::fromUtf8(page.Name), s.Name, dpi);
        }
    });
    Korvex3UIFrameDebugLogTeardown();
    return folder.ExitCode();
}
