/*
 * Tests the template list: lookup by id regardless of ASCII letter case, and PopulateAll over a
 * small override database. The fixture points the program file name into a fresh temporary folder
 * and installs an in-memory registry, so the gzip-packed XML it writes to data/carnwold.bin is
 * what the list loads. TearDown resets both hooks so they do not carry over into later tests. The
 * three templates cover a listing that fails, a listing of two real files and a listing of a
 * folder that does not exist.
 */
#include "engine/templates/TemplateList.h"

#include "engine/templates/FileTemplate.h"
#include "engine/templates/PowerShellTemplate.h"
#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using enum TOperatingSystem;
using templates_test::Gzip;
using templates_test::TDebugLogCapture;

// The NT series together with Windows 10; the database tests show that a template without an
// operatingSystems element loads for this set.
const TOperatingSystems kWindows10 = OperatingSystemSet(osWinNTSeries, osWindows10);

TEST(TemplateListTest, FindByIdIgnoresAsciiCase)
{
    TFerroxTemplates list;
    EXPECT_EQ(list.FindById("anything"), nullptr);
    list.Add(std::make_unique<TFerroxDatabasePowerShellTemplate>("Cache", "Google-Chrome-Cache-Files", "Browser", false));
    list.Add(std::make_unique<TFerroxDatabasePowerShellTemplate>("Other", "Other", "Browser", false));
    // FindById returns the address of the stored item, so these comparisons check identity and not
    // equal contents.
    EXPECT_EQ(list.FindById("google-chrome-cache-files"), &list[0]);
    EXPECT_EQ(list.FindById("OTHER"), &list[1]);
    // A prefix of an id is no match; only the whole id, in any ASCII case, finds the template.
    EXPECT_EQ(list.FindById("Google-Chrome-Cache"), nullptr);
    EXPECT_EQ(list.FindById(""), nullptr);
}

// A database whose first template fails to list (its value pattern is a broken regular
// expression) and whose second lists two real files.
class PopulateAllTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The data folder is found next to the program file name, so this must be set before the
        // list loads its database.
        platform::SetProgramFileNameForTesting(program.file("Korvex3Shredder"));
        platform::SetRegistryForTesting(registry);
        // The value the Broken-Pattern template points at; because its pattern is a broken regular
        // expression, listing that template fails.
        ASSERT_TRUE(registry->writeValue(platform::RegRoot::CurrentUser, "Software\\Broken", "Value",
                                         platform::RegValue::DWord(1)));
        files.writeFile("a.log", "a");
        files.writeFile("b.log", "b");
        const std::string xml = R"(<ferrox><templates>
          <template type="registryvalue" id="Broken-Pattern" title="Broken" category="User" needsElevation="false">
            <attributes><registryvalue rootkey="HKEY_CURRENT_USER" path="\Software\Broken\" value="&lt;regexpr>(unclosed"/></attributes>
          </template>
          <template type="file" id="Logs" title="Logs" category="User" needsElevation="false">
            <attributes><file path=")" + files.path().string() + R"(" mask="*.log" recursive="false"/></attributes>
          </template>
          <template type="file" id="Nothing-Here" title="Nothing" category="User" needsElevation="false">
            <attributes><file path="/nonexistent-folder\sub\" mask="*.*" recursive="true"/></attributes>
          </template>
        </templates></ferrox>)";
        // The override file is read as compressed data, so the XML is gzip-packed before it is
        // written.
        program.writeFile("data/carnwold.bin", Gzip(xml));
    }
    void TearDown() override
    {
        platform::SetRegistryForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
    }

    testsupport::TempDir program;
    testsupport::TempDir files;
    std::shared_ptr<platform::IRegistry> registry = platform::MakeMemoryRegistry();
};

TEST_F(PopulateAllTest, TemplateThatFailsIsLoggedAndTheOthersStillList)
{
    TDebugLogCapture log;
    TFerroxTemplates list;
    list.PopulateAll(kWindows10);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list[0].Items.empty());
    // The failure is logged under the template's id, and the template stays in the list with no
    // items rather than being dropped.
    EXPECT_TRUE(log.HasErrorContaining("TFerroxTemplates.PopulateAll(Broken-Pattern): "));
    EXPECT_EQ(list[1].GetCount(), 2);
    EXPECT_EQ(list[2].GetCount(), 0) << "a template whose folder does not exist";
    EXPECT_TRUE(list[2].Items.empty());
}

TEST_F(PopulateAllTest, AListingCalledOffStopsBeforeTheNextTemplate)
{
    // Called off before the file template lists: it stays empty although its folder has files.
    TFerroxTemplates list;
    int asked = 0;
    // If the callback is asked once before each template, the first call returns false (asked
    // becomes 1) and the second returns true (asked becomes 2), so the load stops after
    // Broken-Pattern and before Logs.
    list.PopulateAll(kWindows10, [&] { return ++asked > 1; });
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_TRUE(list.FindById("logs")->Items.empty());
}

TEST_F(PopulateAllTest, RepopulatingRebuildsInsteadOfAdding)
{
    TFerroxTemplates list;
    list.PopulateAll(kWindows10);
    // A second PopulateAll on the same list must leave three templates and two items in Logs, not
    // six templates or four items.
    list.PopulateAll(kWindows10);
    ASSERT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.FindById("logs")->Items.size(), 2u);
}

} // namespace
