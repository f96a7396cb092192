/*
 * Checks ResolvePath on a temp tree that holds a folder link and a file link. Each case gives a
 * base folder and a typed path. Each expects a kind (Folder, File or Error), then either the path
 * or the error text, and for folders the real location a listing would use. The table is run case
 * by case against that one tree.
 */
#include "engine/shredder/ChosenPath.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using platform::TResolvedPath;

// A typed path is kept as chosen, links included, so the shredder judges the links itself:
// "." and ".." are taken by name as the path line shows them, and only a folder's listing goes
// where its links lead.
TEST(ChosenPathTest, PathsKeepTheirLinksAsChosen)
{
    const testsupport::TempDir dir;
    // Canonical, so the expected strings built from root hold no link of the temp folder's own
    // path and can equal what ResolvePath reports.
    const std::string root = fs::canonical(dir.path()).string();
    const auto path = [&root](const std::string& name) { return root + "/" + name; };
    fs::create_directories(path("real/inner/deeper"));
    fs::create_directory(path("other"));
    // Leads to real/inner, whose real parent is real; the case other/shortcut/.. must still give
    // other, both as its path and as its listing.
    fs::create_directory_symlink(path("real/inner"), path("other/shortcut"));
    dir.writeFile("real/inner/file.txt", "x");
    fs::create_symlink(path("real/inner/file.txt"), path("other/file-link"));

    struct Case {
        std::string base;
        std::string typed;
        TResolvedPath::Kind kind;
        std::string expected; // path, or the error's reason
        std::string real;     // a folder's listing
    };
    // Traced: from other, shortcut/deeper/../. goes to shortcut/deeper, back up to shortcut and
    // stays there, giving other/shortcut by name with real/inner as the listing.
    const std::vector<Case> cases = {
        {root, "other/shortcut", TResolvedPath::Kind::Folder, path("other/shortcut"), path("real/inner")},
        {root, "other/shortcut/..", TResolvedPath::Kind::Folder, path("other"), path("other")},
        {path("other"), "shortcut/deeper/../.", TResolvedPath::Kind::Folder, path("other/shortcut"), path("real/inner")},
        {path("other"), "shortcut/deeper", TResolvedPath::Kind::Folder, path("other/shortcut/deeper"),
         path("real/inner/deeper")},
        {"/", path("real/inner/../inner/file.txt"), TResolvedPath::Kind::File, path("real/inner/file.txt"), ""},
        {root, "other/shortcut/file.txt", TResolvedPath::Kind::File, path("other/shortcut/file.txt"), ""},
        {root, "other/file-link", TResolvedPath::Kind::File, path("other/file-link"), ""}, // the link itself
        {root, "missing", TResolvedPath::Kind::Error, path("missing") + ": No such file or directory", ""},
        {root, "real/inner/file.txt/x", TResolvedPath::Kind::Error, path("real/inner/file.txt/x") + ": Not a directory", ""},
        {root, "other/file-link/", TResolvedPath::Kind::Error, path("other/file-link") + ": Not a directory", ""},
    };
    for (const Case& c : cases) {
        const TResolvedPath resolved = ResolvePath(c.base, c.typed);
        EXPECT_EQ(resolved.What, c.kind) << c.typed;
        // An error case is judged by its text and any other by its path; Real is compared only for
        // folders, the only cases where the table fills it.
        EXPECT_EQ(c.kind == TResolvedPath::Kind::Error ? resolved.Error : resolved.Path, c.expected) << c.typed;
        if (c.kind == TResolvedPath::Kind::Folder) {
            EXPECT_EQ(resolved.Real, c.real) << c.typed;
        }
    }
}

} // namespace
