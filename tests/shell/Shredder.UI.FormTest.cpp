#include "shell/Shredder.UI.Form.h"

#include <gtest/gtest.h>

#include "foundation/Korvex3.Branding.h"
#include "foundation/RuntimeNames.h"

namespace {

TEST(ShredderUIFormTest, RunTimeNamesAnswerFromTheBrandingRecordWhenAsked)
{
    BrandingNamesAndStyleFileStartup();
    EXPECT_EQ(RuntimeVendorName(), "Pellmarsh Ltd.");
    EXPECT_EQ(RuntimeApplicationName(), "Korvex Zandrel");
    // The main body renames the product after the module start-up: later queries see it.
    Korvex3Branding().DisplayName = "Korvex Ferrox";
    Korvex3Branding().CompanyName = "Other Ltd.";
    EXPECT_EQ(RuntimeApplicationName(), "Korvex Ferrox");
    EXPECT_EQ(RuntimeVendorName(), "Other Ltd.");

    BrandingNamesAndStyleFileTeardown();
    EXPECT_EQ(RuntimeApplicationName(), "");
    EXPECT_EQ(RuntimeVendorName(), "");
    EXPECT_EQ(Korvex3Branding().DisplayName, "Korvex Zandrel");
    EXPECT_EQ(Korvex3Branding().CompanyName, "Pellmarsh Ltd.");
}

} // namespace
