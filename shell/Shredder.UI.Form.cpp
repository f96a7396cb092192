/*
 * Sets the run-time names and the style file up at start-up, undoes them at tear-down, and defines
 * the main window. The window is a TKorvex3FramesForm. Its overrides name the home frame, app id,
 * forum address, update setting and display name, add two cross-app links after the base ones, and
 * hand dropped files to the home frame.
 */
#include "shell/Shredder.UI.Form.h"

#include <exception>
#include <string>

#include "controls/Korvex3.StyleFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Korvex3.Branding.h"
#include "foundation/ProcessArguments.h"
#include "foundation/Korvex3.Settings.h"
#include "foundation/RuntimeNames.h"
#include "foundation/WebServicesConfig.h"
#include "shell/Korvex3.CrossAppLinks.Base.h"
#include "shell/Korvex3.CrossAppLinks.Namewarden.Frame.h"
#include "shell/Korvex3.CrossAppLinks.Quietlamp.Frame.h"
#include "shell/Shredder.UI.Frame.Main.h"

void BrandingNamesAndStyleFileStartup()
{
    SetRuntimeVendorNameQuery([] { return Korvex3Branding().CompanyName; });
    SetRuntimeApplicationNameQuery([] { return Korvex3Branding().DisplayName; });
    try {
        // Only std::exception is caught here; the name queries are already in place when the style
        // file loads.
        LoadStyleFileAtStartup(HasSwitch("save-style"));
    } catch (const std::exception& e) {
        // The built-in styles stay; the window must open whatever the file holds.
        DebugLogger().LogException(e, "BrandingNamesAndStyleFileStartup", kDebugLevelException);
    }
}

void BrandingNamesAndStyleFileTeardown()
{
    // Empty queries remove the answers set at start-up, and the branding record is reset after
    // them.
    SetRuntimeVendorNameQuery({});
    SetRuntimeApplicationNameQuery({});
    ResetKorvex3Branding();
}

// --- the main window ---

TFormKorvex3Shredder::TFormKorvex3Shredder(QWidget* parent) : TKorvex3FramesForm(parent) {}

std::string TFormKorvex3Shredder::GetAppId() const { return kAppId; }

const TKorvex3FrameClass& TFormKorvex3Shredder::GetHomeFrameClass() const
{
    return TFrameKorvex3Shredder::StaticFrameClass();
}

bool TFormKorvex3Shredder::GetSupportForumURL(std::string& url) const
{
    url = WebServicesConfig().WebAddress("/forums/korvex-ferrox/");
    // An empty address from the configuration is reported as no forum.
    return !url.empty();
}

bool TFormKorvex3Shredder::GetAutoCheckForUpdates() const { return KorvexPravelSettings().Ferrox->AutoCheck.GetValue(); }

std::string TFormKorvex3Shredder::GetProductDisplayName() const { return "Korvex Ferrox"; }

void TFormKorvex3Shredder::RegisterCrossAppLinks()
{
    // The base class's links are registered before this program's two.
    TKorvex3FramesForm::RegisterCrossAppLinks();
    RegisterCrossAppLink<TFrameCrossAppLinkQuietlamp>();
    RegisterCrossAppLink<TFrameCrossAppLinkNamewarden>();
}

void TFormKorvex3Shredder::FormDropFiles(const std::vector<std::string>& fileNames)
{
    // Files dropped while there is no home frame are ignored.
    if (TKorvex3Frame* home = HomeFrame())
        home->ProcessFiles(fileNames);
}
