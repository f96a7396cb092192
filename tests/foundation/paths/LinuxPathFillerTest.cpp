#include "foundation/paths/LinuxPathFiller.h"

#include "support/TempDir.h"

#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

namespace fs = std::filesystem;

namespace {

class FilePathsLinuxTest : public ::testing::Test {
protected:
    FilePathsLinuxTest() : home(fs::canonical(temp.path()).string()) {}

    std::string mkdir(const std::string& relative) const
    {
        fs::create_directories(home + "/" + relative);
        return home + "/" + relative;
    }

    // Runs a filler over ENVIRONMENT and collects what it adds.
    TPathTemplates& fill(TFillerEnvironment environment)
    {
        TLinuxPathTemplatesFiller filler(std::move(environment));
        filler.Fill([this](std::string_view name, std::string_view path, TPathSource source) {
            templates.AddPath(name, path, source);
        });
        return templates;
    }

    TFillerEnvironment homeOnly() const { return TFillerEnvironment{{{"HOME", home}}}; }

    testsupport::TempDir temp;
    std::string home;
    TPathTemplates templates{[] { return TDateTimeParts{}; }};
};

TEST_F(FilePathsLinuxTest, BaseFoldersFollowXdgVariablesWithHomeDefaults)
{
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("LOCALAPPDATA"), ElementsAre(home + "/.local/share"));
    EXPECT_THAT(templates.Candidates("FOLDERID_LocalAppData"), ElementsAre(home + "/.local/share"));
    EXPECT_THAT(templates.Candidates("APPDATA"), ElementsAre(home + "/.config"));
    EXPECT_THAT(templates.Candidates("FOLDERID_RoamingAppData"), ElementsAre(home + "/.config"));
    EXPECT_THAT(templates.Candidates("INTERNETCACHE"), ElementsAre(home + "/.cache"));
    EXPECT_THAT(templates.Candidates("PROFILE"), ElementsAre(home));
    EXPECT_THAT(templates.Candidates("TEMP"), ElementsAre("/tmp"));
    for (const char* windowsOnly : {"FOLDERID_ProgramData", "FOLDERID_Windows", "FOLDERID_Recent", "WINDIR",
                                    "SYSDIR", "COMMONAPPDATA", "CHROMEUSERDATA", "MOZILLAPROFILE"})
        EXPECT_THAT(templates.Candidates(windowsOnly), IsEmpty()) << windowsOnly;
}

TEST_F(FilePathsLinuxTest, AbsoluteXdgVariablesWinAndRelativeOnesAreIgnored)
{
    fill(TFillerEnvironment{{{"HOME", home},
                             {"XDG_DATA_HOME", "/srv/data/"},
                             {"XDG_CONFIG_HOME", "relative/config"},
                             {"XDG_CACHE_HOME", "/srv/cache"},
                             {"TMPDIR", "/var/tmp"}}});
    EXPECT_THAT(templates.Candidates("LOCALAPPDATA"), ElementsAre("/srv/data"));
    EXPECT_THAT(templates.Candidates("APPDATA"), ElementsAre(home + "/.config"));
    EXPECT_THAT(templates.Candidates("INTERNETCACHE"), ElementsAre("/srv/cache"));
    EXPECT_THAT(templates.Candidates("TEMP"), ElementsAre("/var/tmp"));
}

TEST_F(FilePathsLinuxTest, WithoutHomeNothingHomeBasedIsFilled)
{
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

TEST_F(FilePathsLinuxTest, FirefoxProfilesAreExistingFoldersKeptInsideTheirRoot)
{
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
    EXPECT_THAT(templates.Candidates("MOZILLAPROFILE"), ElementsAre(relative, nested, absolute));
    EXPECT_THAT(templates.Candidates("MOZILLALOCALPROFILE"), ElementsAre(localCache, absolute));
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
    fill(TFillerEnvironment{{{"HOME", home}, {"XDG_CONFIG_HOME", home + "/cfg"}}});
    EXPECT_THAT(templates.Candidates("MOZILLAPROFILE"), UnorderedElementsAre(snap, flatpak, xdg));
    EXPECT_THAT(templates.Candidates("MOZILLALOCALPROFILE"), ElementsAre(snapCache));
}

TEST_F(FilePathsLinuxTest, ChromeUserDataOnlyWhenTheFolderExists)
{
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("CHROMEUSERDATA"), IsEmpty());
    const std::string chrome = mkdir(".config/google-chrome");
    const std::string flatpak = mkdir(".var/app/com.google.Chrome/config/google-chrome");
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("CHROMEUSERDATA"), ElementsAre(chrome, flatpak));
}

TEST_F(FilePathsLinuxTest, FolderNamedLikeAPlaceholderIsNotExpandedAgain)
{
    mkdir(".mozilla/firefox/<$DATE>");
    temp.writeFile(".mozilla/firefox/profiles.ini", "[Profile0]\nIsRelative=1\nPath=<$DATE>\n");
    fill(homeOnly());
    EXPECT_THAT(templates.Candidates("MOZILLAPROFILE"), IsEmpty());
}

} // namespace
