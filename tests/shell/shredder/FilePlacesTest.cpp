/*
 * Checks the place-finding functions of FilePlaces against fixed texts, so no real home, mount
 * table or disk is read. The first three tests each feed one parser or list helper; the last
 * builds a TPlaceSources with a stubbed folder check and checks the whole collected list.
 */
#include "shell/shredder/FilePlaces.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

TEST(FilePlacesTest, UserFoldersComeFromTheDirsFile)
{
    const std::string text = "# written by xdg-user-dirs-update\n"
                             "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                             "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                             "XDG_TEMPLATES_DIR=\"$HOME/\"\n"
                             "XDG_MUSIC_DIR=\"/srv/music\"\n"
                             "XDG_VIDEOS_DIR=\"relative\"\n"
                             "XDG_PICTURES_DIR=\"$HOME/Bilder \xE9\"\n";
    // The comment line, the Templates entry that is the home itself and the relative Videos path
    // are absent; $HOME is replaced, and the non-UTF-8 byte survives.
    EXPECT_EQ(UserFoldersFromDirsFile(text, "/home/u"),
              (std::vector<std::string>{"/home/u/Desktop", "/home/u/Downloads", "/srv/music", "/home/u/Bilder \xE9"}));
}

TEST(FilePlacesTest, VolumesAreTheUsersMountsOnly)
{
    const std::string table = "/dev/sda1 / ext4 rw 0 0\n"
                              "proc /proc proc rw 0 0\n"
                              "/dev/sda2 /boot/efi vfat rw 0 0\n"
                              "/dev/sdb1 /media/u/USB\\040Stick vfat rw 0 0\n"
                              "server:/export /mnt/share nfs4 rw 0 0\n"
                              "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
                              "/dev/sda3 /home ext4 rw 0 0\n"
                              "/dev/sdc1 /home/u/disk ext4 rw 0 0\n"
                              "tmpfs /run tmpfs rw 0 0\n";
    // Of nine mounts only three are kept; the octal escape \040 comes back as a space.
    EXPECT_EQ(VolumesFromMountTable(table),
              (std::vector<std::string>{"/media/u/USB Stick", "/mnt/share", "/home/u/disk"}));
}

TEST(FilePlacesTest, RecentFoldersKeepTheirBytes)
{
    const std::vector<std::string> folders = {"/a/line\nbreak", "/b/\xE9t\xE9", "/c/back\\slash"};
    // The newline, the lone Latin-1 bytes and the backslash must survive the round trip through
    // text.
    EXPECT_EQ(RecentFoldersFromText(RecentFoldersText(folders)), folders);
    // A folder already listed moves to the front. A new one goes in front and, with the limit of
    // 3, pushes /c off.
    EXPECT_EQ(WithRecentFolder({"/a", "/b", "/c"}, "/c", 3), (std::vector<std::string>{"/c", "/a", "/b"}));
    EXPECT_EQ(WithRecentFolder({"/a", "/b", "/c"}, "/d", 3), (std::vector<std::string>{"/d", "/a", "/b"}));
}

TEST(FilePlacesTest, PlacesAreHomeExistingFoldersVolumesAndRecentEachOnce)
{
    const std::set<std::string> existing = {"/home/u/Desktop", "/old"};
    TPlaceSources sources;
    sources.Home = "/home/u";
    sources.UserDirsText = "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n";
    sources.MountTableText = "/dev/sdb1 /media/u/stick vfat rw 0 0\n";
    sources.Recent = {"/home/u/Desktop", "/gone", "/old"};
    sources.IsFolder = [&](const std::string& path) { return existing.contains(path); };
    const std::vector<TFilePlace> expected = {
        {TFilePlace::Kind::Home, "u", "/home/u"},
        {TFilePlace::Kind::UserFolder, "Desktop", "/home/u/Desktop"},
        {TFilePlace::Kind::Volume, "stick", "/media/u/stick"},
        {TFilePlace::Kind::Recent, "old", "/old"},
    };
    // /home/u/Music is dropped, not being a folder. The recent Desktop is dropped as already a
    // user folder, and /gone is dropped too. The home place is labelled "u" from its last name.
    EXPECT_EQ(CollectPlaces(sources), expected);
}

} // namespace
