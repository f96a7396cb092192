// The Bookmarks reader: every address the browser would keep, and for any file it cannot read to
// its end, an answer that says so instead of "no bookmarks".

#include "engine/sqlite/ChromiumBookmarks.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// Pairs the reader's verdict with the addresses its callback received, in the order received, so
// each check can compare both.
struct TRead {
    TBookmarksReading Reading;
    std::vector<std::string> Addresses;
};

// Wraps the text in a stringbuf so the stream overload of the reader sees the bytes exactly as
// given, including invalid UTF-8.
TRead ReadText(const std::string& text)
{
    std::stringbuf bytes(text);
    TRead read;
    // Each string_view is copied into a std::string, so the stored addresses own their bytes
    // whatever buffer the view pointed into.
    read.Reading = ReadChromiumBookmarks(bytes, [&read](std::string_view a) { read.Addresses.emplace_back(a); });
    return read;
}

TRead ReadFile(const std::string& path)
{
    TRead read;
    // Same collection as ReadText, but through the path overload, so the file's kind and size
    // decide the verdict before any parsing.
    read.Reading = ReadChromiumBookmarksFile(path, [&read](std::string_view a) { read.Addresses.emplace_back(a); });
    return read;
}

// Each level opens a folder object and its children list, and the closing loop mirrors it.
// Nested(2, X) gives {"type": "folder", "children": [{"type": "folder", "children": [X]}]}.
std::string Nested(std::size_t levels, const std::string& inner)
{
    std::string text;
    for (std::size_t i = 0; i < levels; ++i)
        text += R"({"type": "folder", "children": [)";
    text += inner;
    for (std::size_t i = 0; i < levels; ++i)
        text += "]}";
    return text;
}

// TEXT as the bookmark bar of a file of bookmarks.
std::string InRoots(const std::string& text)
{
    // The result puts two objects around TEXT: the outer one and "roots".
    return R"({"roots": {"bar": )" + text + "}}";
}

const std::string kBookmark = R"({"name": "a", "type": "url", "url": "https://a.example/"})";

// Depth counts nested objects and lists. InRoots adds 2, each Nested level adds 2 and the bookmark
// adds 1. With kMaxBookmarksDepth = 64, (64-3)/2 = 30 levels reach depth 63, while (64-1)/2 = 31
// levels reach 65, past the bound.
TEST(ChromiumBookmarksTest, AddressesOfEveryBookmarkOrWhyTheyAreUnknown)
{
    // The UTF-8 bytes of U+FFFD, which every invalid byte sequence in the input is expected to
    // become.
    const std::string replaced = "\xEF\xBF\xBD";
    // An address with a character whose bytes straddle the reader's 64 KiB chunks.
    std::string straddling = R"({"roots": {"type": "url", "url": ")";
    // The 'a's are sized so that everything before "é" fills exactly 65535 bytes. Its lead byte
    // 0xC3 is then the last byte of the first 64 KiB chunk, and 0xA9 is the first byte of the
    // next.
    std::string longAddress = "https://" + std::string(64 * 1024 - 1 - straddling.size() - 8, 'a');
    longAddress += "\xC3\xA9.example/";
    // Closes the address string, the bookmark object and the outer object.
    straddling += longAddress + "\"}}";
    // An address list is compared only for known readings, because an unknown reading promises
    // nothing about what was passed to the callback.
    const struct {
        const char* name;
        std::string text;
        bool known;
        std::vector<std::string> addresses;
    } cases[] = {
        {"nested folders, members in any order",
         R"({"roots": {"bar": {"type": "folder", "children": [)" + kBookmark +
             R"(, {"url": "https://b.example/", "type": "url"}, {"type": "folder", "url": "https://folder.example/"},
              {"type": "url", "url": 7}]}}, "version": 1})",
         true,
         {"https://a.example/", "https://b.example/"}},
        {"no bookmarks", R"({"roots": {}})", true, {}},
        {"invalid UTF-8 is replaced, as the browser does",
         "{\"roots\": {\"type\": \"url\", \"name\": \"\xFF\xC0\xAF\", \"url\": \"https://\xE9t\xE9.example/\"}}", true,
         {"https://" + replaced + "t" + replaced + ".example/"}},
        {"character across the chunks", straddling, true, {longAddress}},
        // Each level is a folder and its list of children.
        {"within the depth bound", InRoots(Nested((kMaxBookmarksDepth - 3) / 2, kBookmark)), true,
         {"https://a.example/"}},
        {"just beyond the depth bound", InRoots(Nested((kMaxBookmarksDepth - 1) / 2, kBookmark)), false, {}},
        {"10,000 levels", Nested(10000, kBookmark), false, {}},
        {"100,000 levels", Nested(100000, kBookmark), false, {}},
        {"malformed", R"({"roots": {"type": "url", "url": "https://a.example/"},,})", false, {}},
        {"truncated", R"({"roots": {"bar": {"children": [)" + kBookmark, false, {}},
        {"empty", "", false, {}},
        // Valid JSON without a "roots" object holds no bookmarks the browser would show: unknown.
        {"a number", "5", false, {}},
        {"a list", "[]", false, {}},
        {"an empty object", "{}", false, {}},
        {"roots not an object", R"({"roots": 7})", false, {}},
        {"roots only deeper down", R"({"other": {"roots": {}}})", false, {}},
        {"beyond the size bound", R"({"roots": {"x": ")" + std::string(kMaxBookmarksBytes, 'x') + R"("}})", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRead read = ReadText(c.text);
        // Problem must be empty exactly when the reading is known, so every unknown answer carries
        // a reason and a known one carries none.
        EXPECT_EQ(read.Reading.Known, c.known) << read.Reading.Problem;
        EXPECT_EQ(read.Reading.Problem.empty(), c.known) << read.Reading.Problem;
        if (c.known) {
            EXPECT_EQ(read.Addresses, c.addresses);
        }
    }
}

TEST(ChromiumBookmarksTest, OnlyARegularFileOrAFollowedLinkIsRead)
{
    testsupport::TempDir dir;
    const std::string bookmarks = R"({"roots": {"bar": {"type": "folder", "children": [)" + kBookmark + "]}}}";
    const std::string file = dir.writeFile("Bookmarks", bookmarks);
    const std::string fifo = dir.file("fifo");
    // 0600 lets only the owner read and write the fifo. A failure here would make the fifo cases
    // meaningless, hence ASSERT rather than EXPECT.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(dir.file("folder"));
    std::filesystem::create_symlink(file, dir.file("link"));
    std::filesystem::create_symlink(fifo, dir.file("link-to-fifo"));
    std::filesystem::create_symlink("/dev/zero", dir.file("link-to-zero"));
    std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));
    const std::string large = dir.writeFile("large", "{}");
    // The file grows from two bytes to one byte past the bound, so only its size can make it
    // unknown, since its leading "{}" alone would be valid.
    std::filesystem::resize_file(large, kMaxBookmarksBytes + 1);
    const struct {
        const char* name;
        bool known;
        std::size_t addresses;
    } cases[] = {
        {"Bookmarks", true, 1}, {"missing", true, 0},       {"link", true, 1},
        {"fifo", false, 0},     {"link-to-fifo", false, 0}, {"link-to-zero", false, 0},
        {"folder", false, 0},   {"dangling", false, 0},     {"large", false, 0},
    };
    // "missing" is known with no addresses, so an absent file counts as no bookmarks. A dangling
    // link is unknown instead.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TRead read = ReadFile(dir.file(c.name));
        EXPECT_EQ(read.Reading.Known, c.known) << read.Reading.Problem;
        EXPECT_EQ(read.Reading.Problem.empty(), c.known) << read.Reading.Problem;
        EXPECT_EQ(read.Addresses.size(), c.addresses);
    }
}

// A file swapped for another after it was looked at and before it is opened (directly, or the
// target of a followed link) is not read: what the other holds is not what was checked.
TEST(ChromiumBookmarksTest, FileSwappedBeforeItsOpenIsUnknown)
{
    testsupport::TempDir dir;
    const std::string bookmarks = R"({"roots": {"bar": {"type": "folder", "children": [)" + kBookmark + "]}}}";
    const std::string file = dir.writeFile("Bookmarks", bookmarks);
    dir.writeFile("other", bookmarks);
    std::filesystem::create_symlink(file, dir.file("link"));
    for (const char* name : {"Bookmarks", "link"}) {
        SCOPED_TRACE(name);
        // The hook runs with the path just before it is opened. Copying beside it and renaming
        // over it gives a new file with the very same bytes, so only a change of file, not of
        // content, can make this reading unknown.
        SetBeforeBookmarksOpenForTesting([&](const std::string& path) {
            std::filesystem::copy_file(dir.file("other"), path + ".new");
            std::filesystem::rename(path + ".new", path);
        });
        const TRead read = ReadFile(dir.file(name));
        // The hook is cleared straight after the read, so no later read in this program runs it.
        SetBeforeBookmarksOpenForTesting({});
        EXPECT_FALSE(read.Reading.Known);
        EXPECT_NE(read.Reading.Problem.find("changed while being opened"), std::string::npos) << read.Reading.Problem;
        EXPECT_TRUE(read.Addresses.empty());
    }
}

} // namespace
