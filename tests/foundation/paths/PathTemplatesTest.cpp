/*
 * Tests the placeholder path table, where TPathTemplates keeps named lists of candidate paths and
 * the injected clock supplies DATE, TIME and DATETIME. Resolve, ResolveToList, ResolveFully and
 * ResolveToPathList replace "<$NAME>" markers from those lists. TPathList tests cover how
 * candidates merge and how names map to codes. The fill tests run registered
 * TCustomPathTemplatesFiller objects through Fill and through the process-wide PathTemplates()
 * table; they call GlimmetFilePathsFillersBaseStartup and GlimmetFilePathsStartup first and the
 * matching teardowns last, in reverse order. The last test checks that DataFolderTemplate builds
 * its text from the runtime name queries on each call.
 */
#include "foundation/paths/PathFillers.h"
#include "foundation/paths/PathTemplates.h"
#include "foundation/paths/ProgramFileNames.h"
#include "foundation/program/RuntimeNames.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using ::testing::ElementsAre;

namespace {

// Fixed clock for the tests. The cases below expect DATE as two-digit year, month and day and TIME
// as hour, minute and second, each zero-padded and joined by hyphens, with DATETIME joining the
// two by an underscore.
TDateTimeParts fixedTime()
{
    TDateTimeParts parts;
    parts.Year = 2026;
    parts.Month = 3;
    parts.Day = 5;
    parts.Hour = 9;
    parts.Minute = 7;
    parts.Second = 3;
    return parts;
}

class FilePathsTest : public ::testing::Test {
protected:
    // The table takes the clock as a callable and calls it again on each Resolve, so every date
    // placeholder in these tests comes out the same.
    TPathTemplates templates{fixedTime};
};

TEST_F(FilePathsTest, ResolveReplacesKnownPlaceholdersAndLeavesTheRest)
{
    // The trailing separator is dropped when the candidate is stored, so "/home/u/.local/share/"
    // is substituted as "/home/u/.local/share" in the case below.
    templates.AddPath("LOCALAPPDATA", "/home/u/.local/share/", TPathSource::psEnvironment);
    // An empty path adds no candidate, so "<$EMPTY>" is left in place just like an unknown name.
    templates.AddPath("EMPTY", "", TPathSource::psCustom); // list exists, no candidate

    struct Case {
        const char* templateText;
        bool ignoreCase;
        const char* expected;
    };
    // Every occurrence of a known marker is replaced and unknown markers stay as written; with
    // ignoreCase false, "<$date>" does not match DATE.
    const Case cases[] = {
        {"<$DATE>", false, "26-03-05"},
        {"<$TIME>", false, "09-07-03"},
        {"log_<$DATETIME>.txt", false, "log_26-03-05_09-07-03.txt"},
        {"/no/placeholders", false, "/no/placeholders"},
        {"<$LOCALAPPDATA>\\A\\<$LOCALAPPDATA>", false, "/home/u/.local/share\\A\\/home/u/.local/share"},
        {"<$EMPTY>\\x", false, "<$EMPTY>\\x"},
        {"<$UNKNOWN>\\x", false, "<$UNKNOWN>\\x"},
        {"<$date>", true, "26-03-05"},
        {"<$date>", false, "<$date>"},
    };
    // The template text is streamed into each failure so the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(templates.Resolve(c.templateText, c.ignoreCase), c.expected) << c.templateText;
}

TEST_F(FilePathsTest, ResolveAsksTheClockOnEveryCall)
{
    int calls = 0;
    // Each clock call adds one more day, so the second Resolve showing day 06 proves the clock
    // result is not cached.
    TPathTemplates ticking([&calls] {
        TDateTimeParts parts = fixedTime();
        parts.Day += calls++;
        return parts;
    });
    EXPECT_EQ(ticking.Resolve("<$DATE>", false), "26-03-05");
    EXPECT_EQ(ticking.Resolve("<$DATE>", false), "26-03-06");
}

TEST_F(FilePathsTest, ResolveToListWithoutPlaceholdersGivesTheTemplateOnce)
{
    std::vector<std::string> list{"old"};
    // The last argument clears the list first, so "old" is gone and a template with no markers
    // comes back once, unchanged.
    templates.ResolveToList("/plain/path", list, false, true);
    EXPECT_THAT(list, ElementsAre("/plain/path"));
}

TEST_F(FilePathsTest, ResolveToListExpandsEveryCombinationLaterStringsFirst)
{
    templates.AddPath("A", "a1", TPathSource::psCustom);
    templates.AddPath("A", "a2", TPathSource::psCustom);
    templates.AddPath("B", "b1", TPathSource::psCustom);
    templates.AddPath("B", "b2", TPathSource::psCustom);
    std::vector<std::string> list;
    // Every pairing is produced: A's candidates in reverse order of adding, each followed by B's
    // candidates in the order they were added.
    templates.ResolveToList("<$A>\\<$B>", list, false, true);
    EXPECT_THAT(list, ElementsAre("a2\\b1", "a2\\b2", "a1\\b1", "a1\\b2"));
}

TEST_F(FilePathsTest, ResolveToListKeepsExistingEntriesUnlessClearFirst)
{
    templates.AddPath("A", "a1", TPathSource::psCustom);
    std::vector<std::string> list{"keep"};
    // With clear-first false the new result is appended after the existing "keep".
    templates.ResolveToList("<$A>", list, false, false);
    EXPECT_THAT(list, ElementsAre("keep", "a1"));
}

TEST_F(FilePathsTest, ResolveToListContainmentTestIsCaseSensitive)
{
    std::vector<std::string> list;
    // Even with ignoreCase true, the check for whether the template holds any placeholder is
    // case-sensitive, so a template holding only "<$date>" is returned as it is.
    templates.ResolveToList("<$date>", list, true, true);
    EXPECT_THAT(list, ElementsAre("<$date>"));
    // Once the exact-case "<$DATE>" is present the template counts as holding a placeholder, and
    // ignoreCase then replaces the lower-case marker too.
    templates.ResolveToList("<$DATE>-<$date>", list, true, true);
    EXPECT_THAT(list, ElementsAre("26-03-05-26-03-05"));
}

TEST_F(FilePathsTest, PlaceholderTextKeepsTheSpellingOfTheFirstAdd)
{
    // Both adds land in one list because the names differ only in case, and Candidates looks names
    // up ignoring case.
    templates.AddPath("FOLDERID_LocalAppData", "/data", TPathSource::psCustom);
    templates.AddPath("FOLDERID_LOCALAPPDATA", "/other", TPathSource::psCustom);
    EXPECT_THAT(templates.Candidates("folderid_localappdata"), ElementsAre("/data", "/other"));
    std::vector<std::string> list;
    templates.ResolveToList("<$FOLDERID_LocalAppData>\\x", list, false, true);
    EXPECT_THAT(list, ElementsAre("/data\\x", "/other\\x"));
    // The marker text keeps the first spelling, so with ignoreCase false the upper-case spelling
    // matches nothing and stays literal.
    templates.ResolveToList("<$FOLDERID_LOCALAPPDATA>\\x", list, false, true);
    EXPECT_THAT(list, ElementsAre("<$FOLDERID_LOCALAPPDATA>\\x"));
}

TEST(PathListTest, AddCandidateMergesPathsEqualIgnoringCaseAndTrailingSeparator)
{
    TPathList list("X");
    // This candidate is stored as "C:\X", without its trailing separator.
    list.AddCandidate("C:\\X\\", TPathSource::psCLSID);
    // This path equals the first one ignoring case, so it only adds its source to the first
    // entry's Sources and keeps the first spelling.
    list.AddCandidate("c:\\x", TPathSource::psEnvironment);
    // The empty path and the path that still holds a placeholder are both dropped, which leaves a
    // count of one.
    list.AddCandidate("", TPathSource::psCustom);
    list.AddCandidate("/home/u/<$DATE>", TPathSource::psCustom);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_EQ(list.Items()[0].Path, "C:\\X");
    EXPECT_EQ(list.Items()[0].Sources, (TPathSources{TPathSource::psCLSID, TPathSource::psEnvironment}));
}

TEST(PathListTest, SetSingleReplacesTheFirstCandidateAndItsSources)
{
    TPathList list("DATE");
    list.AddCandidate("/a", TPathSource::psEnvironment);
    list.AddCandidate("/b", TPathSource::psEnvironment);
    // SetSingle overwrites only the first entry's path and resets its sources to the one given;
    // the second candidate stays, so the count is still two.
    list.SetSingle("26-03-05", TPathSource::psCustom);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Items()[0].Path, "26-03-05");
    EXPECT_EQ(list.Items()[0].Sources, TPathSources{TPathSource::psCustom});
    EXPECT_EQ(list.PlaceholderText(), "<$DATE>");
}

TEST(PathListTest, CodesComeFromTheWellKnownNameTable)
{
    struct Case {
        const char* name;
        const char* code;
    };
    // Codes come from a table and are looked up ignoring case; a name missing from the table gives
    // an empty code.
    const Case cases[] = {
        {"FIXEDDRIVES", "AA"},    {"COMMONDOCUMENTS", "BM"}, {"commondocuments", "BM"},
        {"MOZILLAPROFILE", "BW"}, {"INTERNETCACHE", "IC"},   {"COOKIES", "IO"},
        {"HISTORY", "IH"},        {"TEMP", "BV"},            {"NETHOOD", "AZ"},
        {"PRINTHOOD", "BA"},      {"MOZILLALOCALPROFILE", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPathList(c.name).Code(), c.code) << c.name;
}

// The throwing filler is added first. Its addition made before the throw survives, and the filler
// after it still runs. After the fillers, QUICKLAUNCH gets one candidate for each APPDATA
// candidate, in order, by appending a fixed subfolder.
TEST(PathTemplatesFillTest, FillRunsFillersThenDerivesQuickLaunchFolders)
{
    class FakeFiller : public TCustomPathTemplatesFiller {
    public:
        void Fill(const TAddPathCallback& addPath) override
        {
            addPath("APPDATA", "/home/u/.config", TPathSource::psEnvironment);
            addPath("APPDATA", "/roaming", TPathSource::psEnvironment);
        }
    };
    class ThrowingFiller : public TCustomPathTemplatesFiller {
    public:
        void Fill(const TAddPathCallback& addPath) override
        {
            addPath("PARTIAL", "/p", TPathSource::psCustom);
            throw std::runtime_error("unreadable");
        }
    };
    // The filler registry is started before fillers are added and is torn down at the end of the
    // test.
    GlimmetFilePathsFillersBaseStartup();
    PathTemplateFillers().Add(std::make_unique<ThrowingFiller>());
    PathTemplateFillers().Add(std::make_unique<FakeFiller>());

    TPathTemplates templates(fixedTime);
    templates.Fill();
    EXPECT_THAT(templates.Candidates("QUICKLAUNCH"),
                ElementsAre("/home/u/.config\\Microsoft\\Internet Explorer\\Quick Launch",
                            "/roaming\\Microsoft\\Internet Explorer\\Quick Launch"));
    EXPECT_THAT(templates.Candidates("PARTIAL"), ElementsAre("/p"));
    // No filler supplied anything that COMMONQUICKLAUNCH is built from, so it stays empty, while
    // DATE still gets the clock's date.
    EXPECT_TRUE(templates.Candidates("COMMONQUICKLAUNCH").empty());
    EXPECT_THAT(templates.Candidates("DATE"), ElementsAre("26-03-05"));
    GlimmetFilePathsFillersBaseTeardown();
}

// The filler is registered after GlimmetFilePathsStartup and still gets used, because the table is
// filled on its first use; fills staying at 1 after two Resolves shows that later calls do not
// fill it again.
TEST(PathTemplatesFillTest, ProcessWideTableIsFilledOnceFromRegisteredFillers)
{
    class CountingFiller : public TCustomPathTemplatesFiller {
    public:
        explicit CountingFiller(int& fills) : fills_(fills) {}
        void Fill(const TAddPathCallback& addPath) override
        {
            ++fills_;
            // A filler that looks at the table while it is being filled gets that table.
            addPath("LOCALAPPDATA", "/data", TPathSource::psCustom);
            // This nested call must not start a second fill, which the count of 1 at the end
            // confirms.
            EXPECT_EQ(PathTemplates().Resolve("<$LOCALAPPDATA>", false), "/data");
        }

    private:
        int& fills_;
    };
    int fills = 0;
    GlimmetFilePathsFillersBaseStartup();
    GlimmetFilePathsStartup();
    PathTemplateFillers().Add(std::make_unique<CountingFiller>(fills));
    EXPECT_EQ(PathTemplates().Resolve("<$LOCALAPPDATA>\\x", false), "/data\\x");
    EXPECT_EQ(PathTemplates().Resolve("<$LOCALAPPDATA>", false), "/data");
    EXPECT_EQ(fills, 1);
    GlimmetFilePathsTeardown();
    GlimmetFilePathsFillersBaseTeardown();
}

TEST(PathTemplatesFillTest, FullyResolvedVariantsDropResultsStillHoldingPlaceholders)
{
    TPathTemplates templates(fixedTime);
    templates.AddPath("A", "/a1", TPathSource::psCustom);
    templates.AddPath("A", "/a2", TPathSource::psCustom);
    EXPECT_EQ(templates.ResolveFully("<$A>/x", false), "/a1/x");
    EXPECT_EQ(templates.ResolveFully("<$A>/<$MISSING>", false), std::nullopt);
    EXPECT_THAT(templates.ResolveToPathList("<$A>/x", false), ElementsAre("/a1/x", "/a2/x"));
    EXPECT_TRUE(templates.ResolveToPathList("<$A>/<$MISSING>", false).empty());
    EXPECT_FALSE(IsFullyResolved("<$LOCALAPPDATA>\\x"));
    EXPECT_TRUE(IsFullyResolved("/home/u/x"));
}

TEST(PathTemplatesThreadedTest, ConcurrentFirstUseKeepsOneTable)
{
    GlimmetFilePathsFillersBaseStartup();
    GlimmetFilePathsStartup();
    TPathTemplates* seen[2] = {nullptr, nullptr};
    // Both threads may reach the first use at once; they must get the same table, and so must the
    // main thread afterwards.
    std::thread first([&seen] { seen[0] = &PathTemplates(); });
    std::thread second([&seen] { seen[1] = &PathTemplates(); });
    first.join();
    second.join();
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], &PathTemplates());
    GlimmetFilePathsTeardown();
    GlimmetFilePathsFillersBaseTeardown();
}

TEST(FileNamesTest, DataFolderTemplateAsksTheRuntimeNamesOnEveryCall)
{
    // The application name is captured by reference, so changing it between calls shows the query
    // is asked again each time.
    std::string application = "Korvex Zandrel";
    SetRuntimeVendorNameQuery([] { return std::string("Pellmarsh Ltd."); });
    SetRuntimeApplicationNameQuery([&application] { return application; });
    // The template is the LOCALAPPDATA marker followed by the vendor and application names, each
    // ending in a backslash.
    EXPECT_EQ(DataFolderTemplate(), "<$LOCALAPPDATA>\\Pellmarsh Ltd.\\Korvex Zandrel\\");
    application = "Korvex Ferrox";
    EXPECT_EQ(DataFolderTemplate(), "<$LOCALAPPDATA>\\Pellmarsh Ltd.\\Korvex Ferrox\\");
    // Both queries are reset to empty functions before the test ends.
    SetRuntimeVendorNameQuery({});
    SetRuntimeApplicationNameQuery({});
}

} // namespace
