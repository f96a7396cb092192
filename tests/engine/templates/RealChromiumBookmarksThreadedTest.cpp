// A profile Debian's chromium made, with its Bookmarks file in the states a user's profile may hold:
// the history item keeps the icon of the bookmarked page whenever it cannot read the bookmarks, and
// fails saying the history itself was cleaned; every database stays sound and the browser opens the
// profile again.

#include "engine/templates/SqliteTableTemplate.h"
#include "support/RealBrowsers.h"
#include "support/TempDir.h"

#include "tests/engine/templates/SqliteTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using sqlite_test::TestDatabase;
using testsupport::RealBrowser;

// Reads the whole file as bytes. If the file cannot be opened, the result is an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces the whole content in binary mode through a temporary stream that closes at the end of
// the statement.
void Write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The browser's own file with its roots wrapped in LEVELS folders, each a list of children.
std::string WrappedDeep(const std::string& bookmarks, int levels)
{
    // With LEVELS 2 the result is {"roots": {"other": {folder [ {folder [ BOOKMARKS ]} ]},
    // "version": 1}. The whole original file becomes the innermost child.
    std::string text = R"({"roots": {"other": )";
    for (int i = 0; i < levels; ++i)
        text += R"({"type": "folder", "name": "f", "children": [)";
    text += bookmarks;
    for (int i = 0; i < levels; ++i)
        text += "]}";
    return text + "}, \"version\": 1}";
}

TEST(RealChromiumBookmarksThreadedTest, BookmarksInEveryStateKeepTheirIconsAndTheProfileSound)
{
    using TChange = std::function<void(const fs::path& bookmarks, const std::string& original)>;
    // read is whether cleaning must succeed. When it is false, the result must give both reasons
    // and must leave every icon mapping in place.
    const struct {
        const char* name;
        TChange change;
        bool read;
        bool reopen; // the browser opens the profile afterwards (tens of seconds: a few cases)
    } cases[] = {
        {"as the browser left it", [](const fs::path&, const std::string&) {}, true, true},
        {"a link the user made to a moved file",
         [](const fs::path& bookmarks, const std::string&) {
             // The real file moves two folders up, out of the profile, and a link takes its place.
             fs::rename(bookmarks, bookmarks.parent_path().parent_path() / "Bookmarks.moved");
             fs::create_symlink(bookmarks.parent_path().parent_path() / "Bookmarks.moved", bookmarks);
         },
         true, false},
        {"10,000 levels deep",
         [](const fs::path& bookmarks, const std::string& original) { Write(bookmarks, WrappedDeep(original, 10000)); },
         false, true},
        {"100,000 levels deep",
         [](const fs::path& bookmarks, const std::string& original) { Write(bookmarks, WrappedDeep(original, 100000)); },
         false, false},
        {"truncated",
         [](const fs::path& bookmarks, const std::string& original) {
             Write(bookmarks, original.substr(0, original.size() / 2));
         },
         false, false},
        {"a FIFO",
         [](const fs::path& bookmarks, const std::string&) {
             fs::remove(bookmarks);
             // ASSERT works here because the lambda returns void. A failure stops only this
             // change.
             ASSERT_EQ(mkfifo(bookmarks.c_str(), 0600), 0);
         },
         false, false},
        {"a link to /dev/zero",
         [](const fs::path& bookmarks, const std::string&) {
             fs::remove(bookmarks);
             fs::create_symlink("/dev/zero", bookmarks);
         },
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir home;
        std::string error;
        const auto traces = testsupport::CopyBrowserHome(RealBrowser::Chromium, testsupport::BrowserEnd::Clean,
                                                         home.path(), error);
        ASSERT_TRUE(traces) << error;
        const fs::path profile = testsupport::BrowserProfileIn(RealBrowser::Chromium, home.path()) / "Default";
        const fs::path bookmarks = profile / "Bookmarks";
        const std::string original = ReadAll(bookmarks);
        // The bookmarked page must be in the original file, or the icon checks would prove
        // nothing.
        ASSERT_NE(original.find(traces->Bookmarked), std::string::npos);
        const std::string bookmarkedIcon =
            "SELECT count(*) FROM icon_mapping WHERE page_url = '" + traces->Bookmarked + "'";
        // Both counts are taken before the change, from the profile as the browser left it.
        const long long iconsBefore = TestDatabase((profile / "Favicons").string()).Count(bookmarkedIcon);
        const long long mappingsBefore =
            TestDatabase((profile / "Favicons").string()).Count("SELECT count(*) FROM icon_mapping");
        c.change(bookmarks, original);

        // Cleans the urls table of History. The item gives a row count of 1.
        const auto result = CleanSQLiteTableItem(FormatSQLiteTableItem(1, "urls", (profile / "History").string()));

        EXPECT_EQ(result.Done, c.read) << result.Reason;
        if (!c.read) {
            EXPECT_NE(result.Reason.find("the history itself was cleaned"), std::string::npos) << result.Reason;
            EXPECT_NE(result.Reason.find("icons kept: the bookmarks could not be read"), std::string::npos)
                << result.Reason;
        }
        TestDatabase icons((profile / "Favicons").string());
        EXPECT_EQ(icons.Text("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(icons.Count(bookmarkedIcon), iconsBefore);
        if (!c.read) {
            // When the bookmarks cannot be read, no icon mapping at all may be dropped, not only
            // the bookmarked page's.
            EXPECT_EQ(icons.Count("SELECT count(*) FROM icon_mapping"), mappingsBefore);
        }
        for (const char* database : {"History", "Top Sites"})
            EXPECT_EQ(TestDatabase((profile / database).string()).Text("PRAGMA integrity_check"), "ok") << database;
        // In every case the history rows are gone, whether or not the bookmarks could be read.
        EXPECT_EQ(TestDatabase((profile / "History").string()).Count("SELECT count(*) FROM urls"), 0);
        if (c.reopen) {
            // Before the browser reopens the profile, a link or special file in place of Bookmarks
            // is removed, so it finds either a regular file or none.
            if (fs::is_symlink(bookmarks) || !fs::is_regular_file(bookmarks))
                fs::remove(bookmarks);
            const testsupport::ReopenedProfile reopened = testsupport::ReopenBrowser(RealBrowser::Chromium, home.path());
            EXPECT_TRUE(reopened.Clean) << reopened.Error;
        }
    }
}

} // namespace
