#include "shell/Shredder.UI.Form.h"

#include <exception>
#include <string>

#include "controls/Korvex3.StyleFile.h"
#include "foundation/DebugLog.h"
#include "foundation/Korvex3.Branding.h"
#include "foundation/ProcessArguments.h"
#include "foundation/RuntimeNames.h"

void BrandingNamesAndStyleFileStartup()
{
    SetRuntimeVendorNameQuery([] { return Korvex3Branding().CompanyName; });
    SetRuntimeApplicationNameQuery([] { return Korvex3Branding().DisplayName; });
    try {
        LoadStyleFileAtStartup(HasSwitch("save-style"));
    } catch (const std::exception& e) {
        // The built-in styles stay; the window must open whatever the file holds.
        DebugLogger().LogException(e, "BrandingNamesAndStyleFileStartup", kDebugLevelException);
    }
}

void BrandingNamesAndStyleFileTeardown()
{
    SetRuntimeVendorNameQuery({});
    SetRuntimeApplicationNameQuery({});
    ResetKorvex3Branding();
}
