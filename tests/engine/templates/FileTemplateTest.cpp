#include "engine/templates/FileTemplate.h"
#include "foundation/paths/PathFillers.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct MaskCase {
    const char* name;
    const char* mask;
    bool matches;
};

// "*.*" matches names with no dot and "foo.*" matches "foo". '?' stands for exactly one character,
// and an empty mask matches nothing. The many-star case can never match, because the name holds no
// 'c'.
TEST(FileMaskTest, FollowsWindowsMaskRules)
{
    const MaskCase cases[] = {
        {"a.pf", "*.pf", true},
        {"A.PF", "*.pf", true},
        {"a.pfx", "*.pf", false},
        {"apf", "*.pf", false},
        {"noext", "*.*", true},
        {".hidden", "*.*", true},
        {"a.b.c", "*.*", true},
        {"anything", "*", true},
        {"0A1B2C3D4E5F", "*.*", true},
        {"foo", "foo.*", true},
        {"foo.txt", "foo.*", true},
        {"foobar", "foo.*", false},
        {"thumbcache_256.db", "thumbcache_*.db", true},
        {"thumbcache_256.dbx", "thumbcache_*.db", false},
        {"WaitList.dat", "waitlist.dat", true},
        {"WaitList.dat", "WaitList.da", false},
        {"OTeleData_x.etl", "OTeleData_*.etl", true},
        {"ab", "a?", true},
        {"a", "a?", false},
        {"abc", "a?", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*a*c", false},
        {"x", "", false},
    };
    for (const MaskCase& c : cases)
        EXPECT_EQ(MatchesFileMask(c.name, c.mask), c.matches) << c.name << " against " << c.mask;
}

// root/a.pf root/b.txt root/noext root/.hidden
// root/sub1/c.pf root/sub1/deeper/d.pf root/sub2/e.PF
class FolderWalkTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"a.pf", "b.txt", "noext", ".hidden", "sub1/c.pf", "sub1/deeper/d.pf", "sub2/e.PF"})
            dir.writeFile(std::string("root/") + name, "x");
        // root ends in '/' so that Item can append a relative path straight to it.
        root = dir.file("root") + "/";
    }

    std::vector<std::string> List(const std::string& mask, bool recursive) const
    {
        TFerroxItemList items;
        ListFolderFiles(root, mask, recursive, items);
        return items.ToVector();
    }

    std::string Item(const std::string& relative) const { return "file://" + root + relative; }

    testsupport::TempDir dir;
    std::string root;
};

TEST_F(FolderWalkTest, MaskWithoutRecursionListsOnlyTheFolderItself)
{
    EXPECT_EQ(List("*.pf", false), std::vector<std::string>{Item("a.pf")});
}

TEST_F(FolderWalkTest, StarDotStarListsEveryFileWithOrWithoutDot)
{
    auto items = List("*.*", false);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<std::string>{Item(".hidden"), Item("a.pf"), Item("b.txt"), Item("noext")}));
}

TEST_F(FolderWalkTest, RecursionIsBreadthFirst)
{
    const auto items = List("*.pf", true);
    // a.pf is the only match at the first level; sub1/c.pf and sub2/e.PF match at the second, e.PF
    // through the case-insensitive mask; sub1/deeper/d.pf matches at the third, making four items.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0], Item("a.pf"));
    // Sibling folders come in the order the file system lists them.
    std::vector<std::string> secondLevel(items.begin() + 1, items.begin() + 3);
    std::sort(secondLevel.begin(), secondLevel.end());
    EXPECT_EQ(secondLevel, (std::vector<std::string>{Item("sub1/c.pf"), Item("sub2/e.PF")}));
    EXPECT_EQ(items[3], Item("sub1/deeper/d.pf"));
}

TEST_F(FolderWalkTest, LinksAreNeitherFollowedNorListed)
{
    const std::string outside = dir.writeFile("outside/secret.pf", "s");
    fs::create_directory_symlink(root, root + "loop");
    fs::create_directory_symlink(dir.file("outside"), root + "sub1/to-outside");
    fs::create_symlink(outside, root + "link.pf");
    ASSERT_EQ(mkfifo((root + "pipe.pf").c_str(), 0600), 0);

    // 7 is the number of regular files SetUp wrote: none of the three links or the pipe adds one,
    // and following loop or to-outside would add more.
    const auto items = List("*.*", true);
    EXPECT_EQ(items.size(), 7u);
    for (const std::string& item : items) {
        EXPECT_EQ(item.find("loop"), std::string::npos) << item;
        EXPECT_EQ(item.find("outside"), std::string::npos) << item;
        EXPECT_EQ(item.find("link.pf"), std::string::npos) << item;
        EXPECT_EQ(item.find("pipe.pf"), std::string::npos) << item;
    }
}

TEST_F(FolderWalkTest, StartFolderNamedThroughALinkIsNotWalked)
{
    // The trailing slash matters: with it the kernel resolves the link despite O_NOFOLLOW.
    fs::create_directory_symlink(root, dir.file("root-link"));
    for (const std::string& start : {dir.file("root-link"), dir.file("root-link") + "/"}) {
        TFerroxItemList items;
        ListFolderFiles(start, "*.*", true, items);
        EXPECT_TRUE(items.empty()) << start << " listed " << items.size() << " files";
    }
}

TEST_F(FolderWalkTest, ItemsCarryTheStartFoldersLinkFreePath)
{
    // Here alias is a link in the middle of the start path, not its last part, so the walk does go
    // ahead, and the item names the folder through root rather than through alias.
    fs::create_directory_symlink(dir.path(), dir.file("alias"));
    TFerroxItemList items;
    ListFolderFiles(dir.file("alias") + "/root/sub1/deeper", "*.*", false, items);
    EXPECT_EQ(items, std::vector<std::string>{Item("sub1/deeper/d.pf")});
}

// Mounts something at root/sub1/mnt for the length of a test; unmounts on every way out.
class ScopedMount {
public:
    // Creates the mount point first. A failed mount is only recorded, so the test can report it
    // and the destructor has nothing to undo.
    ScopedMount(const std::string& source, const std::string& target, const char* type, unsigned long flags)
        : target_(target)
    {
        fs::create_directories(target);
        mounted_ = ::mount(source.c_str(), target.c_str(), type, flags, nullptr) == 0;
    }
    ~ScopedMount()
    {
        // MNT_DETACH unmounts even while the mount is still in use.
        if (mounted_)
            ::umount2(target_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    std::string target_;
    bool mounted_ = false;
};

TEST_F(FolderWalkTest, OtherMountedFileSystemsBelowTheStartAreNotEntered)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting needs root";
    dir.writeFile("elsewhere/private.pf", "p");
    struct Case {
        const char* name;
        std::string source;
        const char* type;
        unsigned long flags;
    };
    // A bind mount of a folder on the same file system keeps its device number, so this case
    // catches a walk that only compares device numbers; tmpfs is a separate file system.
    for (const Case& c : {Case{"bind mount of the same device", dir.file("elsewhere"), nullptr, MS_BIND},
                          Case{"another file system", "none", "tmpfs", 0ul}}) {
        const ScopedMount mount(c.source, root + "sub1/mnt", c.type, c.flags);
        if (!mount.mounted()) {
            ADD_FAILURE() << c.name << ": mount failed: " << std::strerror(errno);
            continue;
        }
        // Only tmpfs needs the file written after mounting, into the new file system; the bind
        // mount already shows elsewhere/private.pf.
        if (c.type != nullptr)
            dir.writeFile("root/sub1/mnt/private.pf", "p");
        for (const std::string& item : List("*.*", true))
            EXPECT_EQ(item.find("/mnt/"), std::string::npos) << c.name << ": " << item;
        // 4 is the number of .pf files from SetUp, so private.pf below mnt must not add one.
        EXPECT_EQ(List("*.pf", true).size(), 4u) << c.name;
    }
}

TEST_F(FolderWalkTest, AWalkCalledOffEndsBeforeTheNextEntry)
{
    const std::size_t all = List("*.*", true).size();
    ASSERT_EQ(all, 7u);
    // Answers "go on" ALLOWED times, then "stop": each listed file took one "go on", and once told
    // to stop the walk asks no more.
    for (const int allowed : {0, 1, 4}) {
        int asked = 0;
        bool askedAfterStop = false;
        TFerroxItemList items;
        ListFolderFiles(root, "*.*", true, items, [&] {
            // Records any call made after the callback has already answered stop. Returning true
            // means stop, which happens from call allowed + 1 onwards.
            askedAfterStop = askedAfterStop || asked > allowed;
            return ++asked > allowed;
        });
        EXPECT_FALSE(askedAfterStop) << allowed;
        EXPECT_LE(items.size(), static_cast<std::size_t>(allowed)) << allowed;
    }
    // Never told to stop: everything, asked before every entry.
    int asked = 0;
    TFerroxItemList items;
    // ++asked < 0 is never true, so the walk is never stopped. asked must end above the seven
    // listed files, so the question also comes for entries that are not listed files.
    ListFolderFiles(root, "*.*", true, items, [&] { return ++asked < 0; });
    EXPECT_EQ(items.size(), all);
    EXPECT_GT(asked, static_cast<int>(all));

    // A file template passes its stop question on to its walks.
    TFerroxDatabaseFileTemplate files("Files", "Files-Id", "System", false);
    files.AddEntry(root, "*.*", true);
    files.StopRequested = [] { return true; };
    files.Populate();
    EXPECT_TRUE(files.Items.empty());
}

TEST_F(FolderWalkTest, MissingFolderYieldsNothing)
{
    TFerroxItemList items;
    ListFolderFiles(dir.file("missing"), "*.*", true, items);
    // A regular file given as the start folder yields nothing, just like a missing folder.
    ListFolderFiles(dir.file("root/a.pf"), "*.*", true, items);
    EXPECT_TRUE(items.empty());
}

TEST_F(FolderWalkTest, TemplateTakesWindowsSeparatorsAndAppendsInEntryOrder)
{
    // The database writes folders with '\'; the template must turn them into this system's paths.
    TFerroxDatabaseFileTemplate files("Files", "Files-Id", "System", false);
    // The first folder has no trailing separator and the second ends with one. Both still become
    // walks, and the items follow AddEntry order, not the order of a sort.
    files.AddEntry(root + "sub1\\deeper", "*.pf", false);
    files.AddEntry(root + "sub2\\", "*.pf", true);
    files.Populate();
    EXPECT_EQ(files.Items, (std::vector<std::string>{Item("sub1/deeper/d.pf"), Item("sub2/e.PF")}));
    EXPECT_EQ(files.GetCount(), 2);
}

TEST_F(FolderWalkTest, UnfilledPlaceholderNeverBecomesARelativePath)
{
    // Were the placeholder left in place, the folder would be looked up in the current directory.
    dir.writeFile("cwd/<$FOLDERID_Windows>/Prefetch/x.pf", "x");
    const fs::path previous = fs::current_path();
    fs::current_path(dir.file("cwd"));
    TFerroxDatabaseFileTemplate prefetch("Prefetch", "Prefetch-Id", "System", true);
    prefetch.AddEntry("<$FOLDERID_Windows>\\Prefetch", "*.pf", false);
    prefetch.Populate();
    fs::current_path(previous);
    EXPECT_TRUE(prefetch.Items.empty());
    EXPECT_EQ(prefetch.GetCount(), 0);
}

// A place the path table could not follow is named by its whole path in the template's reason.
TEST(TemplateUnreadablePlacesTest, ALinkNotFollowedIsNamedByItsWholePath)
{
    // Fills no paths and reports a single problem, whose text holds %s where the path goes, for
    // the placeholder that both entries use.
    class LinkFiller : public TCustomPathTemplatesFiller {
    public:
        void Fill(const TAddPathCallback&) override {}
        std::vector<TPathProblem> Problems() const override
        {
            return {{"FIREFOXPROFILE", "/home/u/.mozilla/firefox/Default",
                     "%s is a link to files of another user: not followed"}};
        }
    };
    // Resets the path tables to the base fillers plus LinkFiller only, and resets them again after
    // Populate so that later tests do not meet LinkFiller.
    GlimmetFilePathsTeardown();
    GlimmetFilePathsFillersBaseStartup();
    PathTemplateFillers().Add(std::make_unique<LinkFiller>());
    TFerroxDatabaseFileTemplate cache("Cache", "Cache-Id", "Browser", false);
    cache.AddEntry("<$FIREFOXPROFILE>\\cache2", "*.*", true);
    cache.AddEntry("<$FIREFOXPROFILE>\\thumbnails", "*.*", true);
    cache.Populate();
    GlimmetFilePathsTeardown();
    GlimmetFilePathsFillersBaseTeardown();

    ASSERT_EQ(cache.Unreadable.size(), 1u); // named once, though two entries lead through it
    EXPECT_EQ(cache.Unreadable[0].Path, "/home/u/.mozilla/firefox/Default");
    // The template puts the problem's path in place of %s.
    EXPECT_EQ(cache.Unreadable[0].Text,
              "/home/u/.mozilla/firefox/Default is a link to files of another user: not followed");
    EXPECT_TRUE(cache.Items.empty());
}

} // namespace
