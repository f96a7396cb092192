#pragma once

// What the tests of the real main window share: every page class registered, with the web
// services on a closed local port so nothing leaves the machine, and all of it taken down again.

#include "foundation/online/WebServicesConfig.h"
#include "shell/pages/AboutPage.h"
#include "shell/pages/BuiltInDocuments.h"
#include "shell/pages/DebugLogPage.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/pages/UpgradePage.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/ShredderSettingsRows.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"
#include "shell/siblings/SiblingLinks.h"

#include <QWidget>

namespace window_pages_test {

inline void StartWindowPages()
{
    TWebServicesConfig config;
    config.WebHostBase = "https://127.0.0.1:9";
    config.BreachServiceHost = "127.0.0.1:9";
    config.PublicBreachServiceHost = "127.0.0.1:9";
    SetWebServicesConfigForTesting(config);
    Korvex3UIFrameBaseStartup();
    Korvex3UIFrameDebugLogStartup();
    Korvex3UIFrameChangeLogStartup();
    Korvex3UIFrameDocumentsStartup();
    Korvex3UIFrameAboutStartup();
    Korvex3CrossAppLinksBaseStartup();
    Korvex3UIFrameSettingsStartup();
    Korvex3UIFrameElevationStartup();
    ShredderUISettingsStartup();
    ShredderUIFrameMainStartup();
    ShredderUIFrameTemplatesStartup();
    ShredderUIFrameTemplatesFilesStartup();
}

// Makes the templates page of FORM before it is first opened, with one template of its own and
// administrator rights, so its listing never comes from the user's real profile folders. The page,
// or nullptr when it cannot be made.
inline TFrameKorvex3ShredderTemplates* MakeTemplatesPageWithOneTemplate(QWidget& form)
{
    auto* templates = dynamic_cast<TFrameKorvex3ShredderTemplates*>(
        TKorvex3Frame::FrameCache().GetFrame(TFrameKorvex3ShredderTemplates::StaticFrameClass(), &form));
    if (templates == nullptr)
        return nullptr;
    templates->TemplatesTable()->SetAdminCheck([] { return true; });
    templates->TemplatesTable()->SetListingSource([] {
        TTemplateListing listing;
        listing.Titles = {"one=Korvex Ferrox"};
        listing.Counts = {"one=2"};
        listing.Categories = {"one=User"};
        listing.NeedsElevation = {"one=0"};
        return listing;
    });
    return templates;
}

inline void StopWindowPages()
{
    ShredderUIFrameTemplatesFilesTeardown();
    ShredderUIFrameTemplatesTeardown();
    ShredderUIFrameMainTeardown();
    ShredderUISettingsTeardown();
    Korvex3UIFrameElevationTeardown();
    Korvex3UIFrameSettingsTeardown();
    Korvex3CrossAppLinksBaseTeardown();
    Korvex3UIFrameChangeLogTeardown();
    Korvex3UIFrameDebugLogTeardown();
    Korvex3UIFrameBaseTeardown();
    ResetWebServicesConfig();
}

} // namespace window_pages_test
