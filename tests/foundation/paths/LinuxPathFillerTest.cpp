/*
 * Tests TLinuxPathTemplatesFiller, which takes an environment (HOME, XDG variables, TMPDIR and a
 * system-root variable) and reports named folders through a callback. It also collects
 * TPathProblem records for files and links it refuses. The fixture feeds that callback into a
 * TPathTemplates table, and each test reads Candidates per name in the order the paths were added.
 * The tests cover base folders, user-dirs.dirs, Firefox profiles.ini under several roots,
 * Chromium-family profile and cache folders, and which symbolic links are followed.
 */
#include "foundation/paths/LinuxPathFiller.h"

#include "platform/OwnedLinks.h"
#include "support/TempDir.h"

#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace fs = std::filesystem;

namespace {

class FilePathsLinuxTest : public ::testing::Test {
protected:
    // home is canonicalised so expectations match the resolved paths the filler reports. temp is
    // declared before home, so it exists when this initialiser runs.
    FilePathsLinuxTest() : home(fs::canonical(temp.path()).string()) {}

    std::string mkdir(const std::string& relative) const
    {
        fs::create_directories(home + "/" + relative);
        return home + "/" + relative;
    }

    // Runs a filler over ENVIRONMENT and collects what it adds.
    TPathTemplates& fill(TFillerEnvironment environment)
    {
        // A new filler each call, but the same table, so repeated calls add to the same
        // candidates.
        TLinuxPathTemplatesFiller filler(std::move(environment));
        filler.Fill([this](std::string_view name, std::string_view path, TPathSource source) {
            templates.AddPath(name, path, source);
        });
        return templates;
    }

    TFillerEnvironment homeOnly() const { return TFillerEnvironment{{{"HOME", home}}}; }

    testsupport::TempDir temp;
    std::string home;
    // The table's date provider returns default parts.
    TPathTemplates templates{[] { return TDateTimeParts{}; }};
};

TEST_F(FilePathsLinuxTest, BaseFoldersFollowXdgVariablesWithHomeDefaults)
{
    // Each folder is reported under both its Windows-style name and its XDG name.
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("LOCALAPPDATA"), ElementsAre(home + "/.local/share"));
    EXPECT_THAT(templates.Candidates("XDG_DATA_HOME"), ElementsAre(home + "/.local/share"));
    EXPECT_THAT(templates.Candidates("APPDATA"), ElementsAre(home + "/.config"));
    EXPECT_THAT(templates.Candidates("XDG_CONFIG_HOME"), ElementsAre(home + "/.config"));
    EXPECT_THAT(templates.Candidates("INTERNETCACHE"), ElementsAre(home + "/.cache"));
    EXPECT_THAT(templates.Candidates("XDG_CACHE_HOME"), ElementsAre(home + "/.cache"));
    EXPECT_THAT(templates.Candidates("PROFILE"), ElementsAre(home));
    EXPECT_THAT(templates.Candidates("HOME"), ElementsAre(home));
    EXPECT_THAT(templates.Candidates("TEMP"), ElementsAre("/tmp"));
    EXPECT_THAT(templates.Candidates("CRASHREPORTS"), ElementsAre("/var/crash"));
    EXPECT_THAT(templates.Candidates("COREDUMPS"), ElementsAre("/var/lib/systemd/coredump"));
    // Windows-shaped template paths must not land in the XDG folders.
    for (const char* windowsOnly : {"FOLDERID_LocalAppData", "FOLDERID_RoamingAppData", "FOLDERID_ProgramData",
                                    "FOLDERID_Windows", "FOLDERID_Recent", "WINDIR", "SYSDIR", "COMMONAPPDATA",
                                    "MOZILLAPROFILE", "CHROMEPROFILE", "CHROMIUMCACHE", "OPERACACHE"})
        EXPECT_THAT(templates.Candidates(windowsOnly), IsEmpty()) << windowsOnly;
}

TEST_F(FilePathsLinuxTest, AbsoluteXdgVariablesWinAndRelativeOnesAreIgnored)
{
    // The absolute XDG values win, with the trailing slash dropped. The relative XDG_CONFIG_HOME
    // is ignored and the home default stays. TMPDIR supplies TEMP.
    fill(TFillerEnvironment{{{"HOME", home},
                             {"XDG_DATA_HOME", "/srv/data/"},
                             {"XDG_CONFIG_HOME", "relative/config"},
                             {"XDG_CACHE_HOME", "/srv/cache"},
                             {"TMPDIR", "/var/tmp"}}});
    EXPECT_THAT(templates.Candidates("LOCALAPPDATA"), ElementsAre("/srv/data"));
    EXPECT_THAT(templates.Candidates("APPDATA"), ElementsAre(home + "/.config"));
    EXPECT_THAT(templates.Candidates("INTERNETCACHE"), ElementsAre("/srv/cache"));
    EXPECT_THAT(templates.Candidates("XDG_CACHE_HOME"), ElementsAre("/srv/cache"));
    EXPECT_THAT(templates.Candidates("TEMP"), ElementsAre("/var/tmp"));
}

TEST_F(FilePathsLinuxTest, WithoutHomeNothingHomeBasedIsFilled)
{
    // A HOME that is not absolute counts as no HOME. Resolve then leaves the placeholder text as
    // it was.
    fill(TFillerEnvironment{{{"HOME", "not/absolute"}}});
    EXPECT_THAT(templates.Candidates("LOCALAPPDATA"), IsEmpty());
    EXPECT_THAT(templates.Candidates("PROFILE"), IsEmpty());
    EXPECT_EQ(templates.Resolve("<$LOCALAPPDATA>\\x", true), "<$LOCALAPPDATA>\\x");
}

TEST_F(FilePathsLinuxTest, UserDirectoriesComeFromUserDirsFileWhenTheyExist)
{
    const std::string desktop = mkdir("Schreibtisch");
    const std::string documents = mkdir("Docs");
    mkdir(".config");
    // $HOME is expanded and absolute entries are kept. Entries whose folder is missing are
    // dropped, as are relative entries and one that names HOME itself.
    temp.writeFile(".config/user-dirs.dirs",
                   "# written by xdg-user-dirs-update\n"
                   "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                   "XDG_DOCUMENTS_DIR=\"" + documents + "\"\n"
                   "XDG_MUSIC_DIR=\"$HOME/Missing\"\n"
                   "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
                   "XDG_VIDEOS_DIR=\"Relative\"\n");
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("DESKTOP"), ElementsAre(desktop));
    EXPECT_THAT(templates.Candidates("PERSONAL"), ElementsAre(documents));
    EXPECT_THAT(templates.Candidates("MYDOCUMENTS"), ElementsAre(documents));
    EXPECT_THAT(templates.Candidates("MYMUSIC"), IsEmpty());
    EXPECT_THAT(templates.Candidates("TEMPLATES"), IsEmpty()); // switched off: the home folder itself
    EXPECT_THAT(templates.Candidates("MYVIDEO"), IsEmpty());
}

// A relative entry that climbs out by name is refused; one that is the user's own link is followed
// to where the profile really is.
TEST_F(FilePathsLinuxTest, FirefoxProfilesAreExistingFoldersKeptInsideTheirRoot)
{
    // Expected: the relative, nested and absolute entries are kept. "../../outside" is refused,
    // but the link-out link is followed and listed as home/outside. The missing folder is dropped,
    // as is a relative path marked absolute. The [General] Path is not a profile.
    const std::string root = mkdir(".mozilla/firefox");
    const std::string relative = mkdir(".mozilla/firefox/abcd.default-release");
    const std::string nested = mkdir(".mozilla/firefox/Profiles/xyz.work");
    const std::string absolute = mkdir("elsewhere/profile");
    mkdir("outside");
    const std::string localCache = mkdir(".cache/mozilla/firefox/abcd.default-release");
    fs::create_symlink(home + "/outside", root + "/link-out");
    temp.writeFile(".mozilla/firefox/profiles.ini",
                   "[Install4F96D1932A9F858E]\r\nDefault=abcd.default-release\r\n\r\n"
                   "[Profile0]\r\nName=default-release\r\nIsRelative=1\r\nPath=abcd.default-release\r\n\r\n"
                   "[Profile1]\r\nName=nested\r\nIsRelative=1\r\nPath=Profiles/xyz.work\r\n\r\n"
                   "[Profile2]\r\nName=absolute\r\nIsRelative=0\r\nPath=" + absolute + "\r\n\r\n"
                   "[Profile3]\r\nName=escape\r\nIsRelative=1\r\nPath=../../outside\r\n\r\n"
                   "[Profile4]\r\nName=symlink escape\r\nIsRelative=1\r\nPath=link-out\r\n\r\n"
                   "[Profile5]\r\nName=missing\r\nIsRelative=1\r\nPath=gone.default\r\n\r\n"
                   "[Profile6]\r\nName=relative marked absolute\r\nIsRelative=0\r\nPath=abcd.default-release\r\n"
                   "[General]\r\nStartWithLastProfile=1\r\nPath=/should/not/count\r\n");
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("MOZILLAPROFILE"), ElementsAre(relative, nested, absolute, home + "/outside"));
    // The local list holds a cache folder under .cache with the same relative name, plus the
    // absolute profile itself. The nested profile has no cache folder, so it is absent.
    EXPECT_THAT(templates.Candidates("MOZILLALOCALPROFILE"), ElementsAre(localCache, absolute));
}

// A profile list that is there but cannot be one (too large, a FIFO that would hold the reader, a
// folder) names no profile, and the filler says which file and why, for both placeholders; an
// absent list and a readable one say nothing.
TEST_F(FilePathsLinuxTest, AProfileListThatCannotBeReadIsReportedNeverWaitedOn)
{
    const std::string profile = mkdir(".mozilla/firefox/abcd.default");
    const std::string valid = "[Profile0]\nIsRelative=1\nPath=abcd.default\n";
    const struct {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason; // nullptr: no problem, the profile is found
    } cases[] = {
        {"readable", [&](const std::string& path) { temp.writeFile(path.substr(home.size() + 1), valid); }, nullptr},
        {"absent", [](const std::string&) {}, nullptr},
        {"larger than 1 MiB",
         [&](const std::string& path) {
             // writeFile takes a path below home, so the home prefix and slash are cut off.
             temp.writeFile(path.substr(home.size() + 1), valid + std::string(1024 * 1024, '#'));
         },
         "%s is larger than 1 MiB"},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "%s is not a regular file"},
        {"a folder", [](const std::string& path) { fs::create_directory(path); }, "%s is not a regular file"},
    };
    // The list is removed before each case, so a FIFO or folder left by the previous case does not
    // carry over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string list = home + "/.mozilla/firefox/profiles.ini";
        fs::remove_all(list);
        c.make(list);
        // A fresh filler per case, so Problems holds only this case's reports.
        TLinuxPathTemplatesFiller filler(homeOnly());
        std::vector<std::string> profiles;
        filler.Fill([&](std::string_view name, std::string_view path, TPathSource) {
            if (name == "MOZILLAPROFILE")
                profiles.emplace_back(path);
        });
        std::vector<std::string> problems;
        for (const TPathProblem& problem : filler.Problems())
            problems.push_back(problem.Name + " " + problem.File + " " + problem.Reason);
        if (c.reason == nullptr) {
            EXPECT_THAT(problems, IsEmpty());
            EXPECT_EQ(profiles, std::string(c.name) == "readable" ? std::vector<std::string>{profile}
                                                                  : std::vector<std::string>{});
        } else {
            EXPECT_THAT(profiles, IsEmpty());
            // The same file and reason are reported once for each of the two Firefox placeholders.
            EXPECT_THAT(problems, ElementsAre("MOZILLAPROFILE " + list + " " + c.reason,
                                              "MOZILLALOCALPROFILE " + list + " " + c.reason));
        }
    }
}

TEST_F(FilePathsLinuxTest, FirefoxSnapFlatpakAndXdgRootsAreRead)
{
    const std::string snap = mkdir("snap/firefox/common/.mozilla/firefox/s1.default");
    const std::string snapCache = mkdir("snap/firefox/common/.cache/mozilla/firefox/s1.default");
    const std::string flatpak = mkdir(".var/app/org.mozilla.firefox/.mozilla/firefox/f1.default");
    const std::string xdg = mkdir("cfg/mozilla/firefox/x1.default");
    temp.writeFile("snap/firefox/common/.mozilla/firefox/profiles.ini",
                   "[Profile0]\nIsRelative=1\nPath=s1.default\n");
    temp.writeFile(".var/app/org.mozilla.firefox/.mozilla/firefox/profiles.ini",
                   "[Profile0]\nPath=f1.default\nIsRelative=1\n");
    temp.writeFile("cfg/mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=x1.default\n");
    // XDG_CONFIG_HOME points at home/cfg, so its mozilla/firefox folder becomes a third root
    // beside the snap and flatpak ones.
    fill(TFillerEnvironment{{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/cfg"}}});
    // Order between the roots is left unchecked here.
    EXPECT_THAT(templates.Candidates("MOZILLAPROFILE"), UnorderedElementsAre(snap, flatpak, xdg));
    // Only the snap root has a cache folder.
    EXPECT_THAT(templates.Candidates("MOZILLALOCALPROFILE"), ElementsAre(snapCache));
}

// One Chromium-family install as packaged: where its user data and its cache sit below HOME.
struct ChromiumInstallCase {
    const char* stem;
    const char* data;  // user-data folder, relative to HOME
    const char* cache; // cache folder, relative to HOME
};

TEST_F(FilePathsLinuxTest, EveryProfileOfEveryChromiumFamilyInstallIsFound)
{
    const std::vector<ChromiumInstallCase> cases = {
        {"CHROME", ".config/google-chrome", ".cache/google-chrome"},
        {"CHROME", ".config/google-chrome-beta", ".cache/google-chrome-beta"},
        {"CHROME", ".var/app/com.google.Chrome/config/google-chrome", ".var/app/com.google.Chrome/cache/google-chrome"},
        {"CHROMIUM", ".config/chromium", ".cache/chromium"},
        {"CHROMIUM", "snap/chromium/common/chromium", "snap/chromium/common/.cache/chromium"},
        {"CHROMIUM", ".var/app/org.chromium.Chromium/config/chromium", ".var/app/org.chromium.Chromium/cache/chromium"},
        {"BRAVE", ".config/BraveSoftware/Brave-Browser", ".cache/BraveSoftware/Brave-Browser"},
        {"BRAVE", "snap/brave/current/.config/BraveSoftware/Brave-Browser",
         "snap/brave/current/.cache/BraveSoftware/Brave-Browser"},
        {"BRAVE", ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
         ".var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser"},
        {"VIVALDI", ".config/vivaldi", ".cache/vivaldi"},
        {"VIVALDI", "snap/vivaldi/current/.config/vivaldi", "snap/vivaldi/current/.cache/vivaldi"},
        {"VIVALDI", ".var/app/com.vivaldi.Vivaldi/config/vivaldi", ".var/app/com.vivaldi.Vivaldi/cache/vivaldi"},
        {"EDGE", ".config/microsoft-edge", ".cache/microsoft-edge"},
        {"EDGE", ".config/microsoft-edge-dev", ".cache/microsoft-edge-dev"},
        {"EDGE", ".var/app/com.microsoft.Edge/config/microsoft-edge", ".var/app/com.microsoft.Edge/cache/microsoft-edge"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.data);
        // A fresh table and HOME per install, so profiles of another layout cannot mix in.
        TPathTemplates table{[] { return TDateTimeParts{}; }};
        const testsupport::TempDir otherHome;
        const std::string root = fs::canonical(otherHome.path()).string();
        // "System Profile", "Profile x" and Crashpad below are not profile folders. The expected
        // order Default, Profile 2, Profile 10 compares numbers, not text.
        for (const char* profile : {"Profile 2", "Default", "Profile 10", "System Profile", "Profile x"}) {
            fs::create_directories(root + "/" + test.data + "/" + profile);
            fs::create_directories(root + "/" + test.cache + "/" + profile);
        }
        fs::create_directories(root + "/" + test.data + "/Crashpad");
        // A snap's "current" is a link to its revision folder, inside the snap's own folder.
        const std::string data = test.data;
        // For a snap "current" path, the real folder becomes x1 and "current" a relative link to
        // it. The canonical paths expected below then name x1.
        if (const auto at = data.find("/current/"); at != std::string::npos) {
            fs::rename(root + "/" + data.substr(0, at) + "/current", root + "/" + data.substr(0, at) + "/x1");
            fs::create_directory_symlink("x1", root + "/" + data.substr(0, at) + "/current");
        }
        TLinuxPathTemplatesFiller(TFillerEnvironment{{{"HOME", root}}})
            .Fill([&table](std::string_view name, std::string_view path, TPathSource source) {
                table.AddPath(name, path, source);
            });
        const auto expected = [&](const std::string& folder) {
            const std::string real = fs::canonical(root + "/" + folder).string();
            return std::vector<std::string>{real + "/Default", real + "/Profile 2", real + "/Profile 10"};
        };
        EXPECT_EQ(table.Candidates(std::string(test.stem) + "PROFILE"), expected(test.data));
        EXPECT_EQ(table.Candidates(std::string(test.stem) + "CACHE"), expected(test.cache));
    }
}

TEST_F(FilePathsLinuxTest, OperaCacheIsTheCacheFolderItself)
{
    const std::string native = mkdir(".cache/opera");
    const std::string flatpak = mkdir(".var/app/com.opera.Opera/cache/opera");
    // A Default folder inside the Opera cache adds nothing beyond the cache folder itself.
    mkdir(".cache/opera/Default");
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("OPERACACHE"), ElementsAre(native, flatpak));
}

// The user's own links are followed wherever they lead (a profile kept in memory and linked back, a
// browser folder moved to another disk), and each profile is listed where it really is.
TEST_F(FilePathsLinuxTest, BrowserFoldersFollowTheUsersOwnLinks)
{
    const testsupport::TempDir outside;
    const std::string away = fs::canonical(outside.path()).string();
    // Chromium's whole folder lives outside HOME and is reached through the link made below.
    const std::string chromium = away + "/chromium/Default";
    fs::create_directories(chromium);
    fs::create_directories(away + "/Profile 3");
    mkdir(".config");
    fs::create_directory_symlink(away + "/chromium", home + "/.config/chromium");
    const std::string brave = mkdir(".config/BraveSoftware/Brave-Browser/Default");
    fs::create_directory_symlink(away + "/Profile 3", home + "/.config/BraveSoftware/Brave-Browser/Profile 3");
    // A profile linked to another profile of the same browser is not listed twice.
    fs::create_directory_symlink(brave, home + "/.config/BraveSoftware/Brave-Browser/Profile 4");
    const std::string moved = mkdir("big/vivaldi/Default");
    // Vivaldi's folder is moved within HOME and linked back, and its profile is listed at the
    // moved place.
    fs::create_directory_symlink(home + "/big/vivaldi", home + "/.config/vivaldi");

    TLinuxPathTemplatesFiller filler(homeOnly());
    filler.Fill([this](std::string_view name, std::string_view path, TPathSource source) {
        templates.AddPath(name, path, source);
    });
    EXPECT_THAT(templates.Candidates("CHROMIUMPROFILE"), ElementsAre(chromium));
    EXPECT_THAT(templates.Candidates("BRAVEPROFILE"), ElementsAre(brave, away + "/Profile 3"));
    EXPECT_THAT(templates.Candidates("VIVALDIPROFILE"), ElementsAre(moved));
    // Every link here is followed, so nothing is reported.
    EXPECT_THAT(filler.Problems(), IsEmpty());
}

// A link the rule does not follow leaves its profile out, and the problems say which link and why,
// for the placeholder that would have named it.
TEST_F(FilePathsLinuxTest, LinksThatAreNotFollowedAreReportedWithTheirReason)
{
    const std::string kept = mkdir(".config/chromium/Default");
    // A dangling link; the next two point into system folders. Each refused link is reported with
    // the text platform::LinkRefusalText gives for its reason.
    fs::create_directory_symlink(home + "/gone", home + "/.config/chromium/Profile 1");
    fs::create_directory_symlink("/etc", home + "/.config/chromium/Profile 2");
    mkdir(".mozilla/firefox");
    fs::create_directory_symlink("/usr/share", home + "/.mozilla/firefox/system.default");
    temp.writeFile(".mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=system.default\n");

    TLinuxPathTemplatesFiller filler(homeOnly());
    filler.Fill([this](std::string_view name, std::string_view path, TPathSource source) {
        templates.AddPath(name, path, source);
    });
    EXPECT_THAT(templates.Candidates("CHROMIUMPROFILE"), ElementsAre(kept));
    EXPECT_THAT(templates.Candidates("MOZILLAPROFILE"), IsEmpty());
    std::vector<std::string> reported;
    for (const TPathProblem& problem : filler.Problems())
        reported.push_back(problem.Name + " " + problem.File + " " + problem.Reason);
    EXPECT_THAT(reported,
                UnorderedElementsAre(
                    "MOZILLAPROFILE " + home + "/.mozilla/firefox/system.default " +
                        platform::LinkRefusalText(platform::TLinkRefusal::SystemFolder),
                    "CHROMIUMPROFILE " + home + "/.config/chromium/Profile 1 " +
                        platform::LinkRefusalText(platform::TLinkRefusal::Dangling),
                    "CHROMIUMPROFILE " + home + "/.config/chromium/Profile 2 " +
                        platform::LinkRefusalText(platform::TLinkRefusal::SystemFolder)));
}

TEST_F(FilePathsLinuxTest, BrowsersThatAreNotInstalledAddNothing)
{
    // Empty base folders, so only the browser folders are absent.
    mkdir(".config");
    mkdir(".cache");
    fill(homeOnly());
    for (const auto& browser : ChromiumBrowserLayouts()) {
        EXPECT_THAT(templates.Candidates(std::string(browser.Stem) + "PROFILE"), IsEmpty()) << browser.Stem;
        EXPECT_THAT(templates.Candidates(std::string(browser.Stem) + "CACHE"), IsEmpty()) << browser.Stem;
    }
}

TEST(ChromiumProfileFolderNameTest, OnlyDefaultAndNumberedProfiles)
{
    // Only "Default" and "Profile " followed by digits are accepted. Case matters, and a ten-digit
    // number is refused.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"Default", true},         {"Profile 1", true},       {"Profile 23", true},     {"default", false},
        {"Profile ", false},       {"Profile", false},        {"Profile 1a", false},    {"Guest Profile", false},
        {"System Profile", false}, {"Profile 1234567890", false}, {"Crashpad", false},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(IsChromiumProfileFolderName(name), expected) << name;
}

TEST_F(FilePathsLinuxTest, CrashFoldersFollowTheSystemRoot)
{
    TFillerEnvironment environment = homeOnly();
    // The system-root variable prefixes the crash folders, which are otherwise fixed absolute
    // paths.
    environment.Variables[kSystemRootVariable] = home + "/machine";
    fill(environment);
    EXPECT_THAT(templates.Candidates("CRASHREPORTS"), ElementsAre(home + "/machine/var/crash"));
    EXPECT_THAT(templates.Candidates("COREDUMPS"), ElementsAre(home + "/machine/var/lib/systemd/coredump"));
}

TEST_F(FilePathsLinuxTest, FolderNamedLikeAPlaceholderIsNotExpandedAgain)
{
    mkdir(".mozilla/firefox/<$DATE>");
    // The folder exists under a name that looks like a placeholder, yet no candidate results from
    // it.
    temp.writeFile(".mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=<$DATE>\n");
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("MOZILLAPROFILE"), IsEmpty());
}

} // namespace
