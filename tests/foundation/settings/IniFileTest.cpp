/*
 * Tests the INI document model and its file operations. Parsing keeps each line as written, so
 * changing one value rewrites only that line and rewriting is stable after the first save. Section
 * and key lookups ignore case, new keys go to the end of their section and new sections to the end
 * of the document, and any value reads back unchanged without adding lines. File tests cover
 * telling a missing file from an unreadable one, and UpdateFile, which rereads the file, applies a
 * change callback and replaces the file through a temporary file beside it. They also cover kept
 * permissions, cleanup after killed writers and concurrent writers in several processes.
 */
#include "foundation/settings/IniFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testsupport::TempDir;
using testsupport::readFile;

std::vector<std::string> FolderEntries(const std::filesystem::path& folder)
{
    // Entries come in directory iteration order, which is unspecified, so callers compare a single
    // name, a count, or a sorted list.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

TEST(IniFileTest, ChangingOneValueKeepsEveryOtherLineAsItWas)
{
    // The input mixes leading bytes before a comment, a line without '=', spaces around '=', a
    // blank line, CRLF lines and trailing spaces.
    const std::string original = "\xEF\xBB\xBF; written by hand\n"
                                 "[UI]\n"
                                 "DarkMode = 2\n"
                                 "# a comment\n"
                                 "no equals sign here\n"
                                 "ShowDebugLog=1\n"
                                 "\n"
                                 "[Ferrox\\Updates]\r\n"
                                 "AutoCheck=0\r\n"
                                 "[Other]\n"
                                 "Unknown=kept as is  \n";
    IniFile ini = IniFile::Parse(original);
    // Section and key are given in lower case but match "UI" and "ShowDebugLog"; only that line
    // changes, while CRLF endings come out as LF and every other line is kept byte for byte.
    ini.WriteString("ui", "showdebuglog", "0");

    EXPECT_EQ(ini.Serialise(), "\xEF\xBB\xBF; written by hand\n"
                               "[UI]\n"
                               "DarkMode = 2\n"
                               "# a comment\n"
                               "no equals sign here\n"
                               "ShowDebugLog=0\n"
                               "\n"
                               "[Ferrox\\Updates]\n"
                               "AutoCheck=0\n"
                               "[Other]\n"
                               "Unknown=kept as is  \n");
}


// Every save reads the file and writes it again: a document written once must come back the same
// from then on, or each save changes lines nobody touched.
TEST(IniFileTest, ADocumentWrittenOnceIsWrittenTheSameWayAgain)
{
    // "\r\r\n" and "\r\r\r\n" each become one "\n", and a lone trailing "\r" becomes "\n". A
    // carriage return inside a line ("a=b\rc\n") stays part of that line.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"; comment\r\r\n[UI]\r\nDarkMode=1\r\r\r\n", "; comment\n[UI]\nDarkMode=1\n"},
        {"\xEF\xBB\xBF\xEF\xBB\xBFno key\r", "\xEF\xBB\xBF\xEF\xBB\xBFno key\n"},
        {"[S]\r\r", "[S]\n"},
        {"a=b\rc\n", "a=b\rc\n"},
    };
    for (const auto& c : cases) {
        const std::string once = IniFile::Parse(c.text).Serialise();
        EXPECT_EQ(once, c.written) << c.text;
        // Parsing the first output and writing it again must give the same text, so a second save
        // changes nothing.
        EXPECT_EQ(IniFile::Parse(once).Serialise(), once) << c.text;
    }
}
TEST(IniFileTest, SectionsAndKeysAreFoundIgnoringCaseAndBackslashesStayInTheName)
{
    // Two sections, one named with a backslash, each hold the same key with different values and
    // different letter case.
    const IniFile ini = IniFile::Parse("[ferrox\\UPDATES]\nautocheck=1\n[Ferrox]\nAutoCheck=0\n");

    EXPECT_EQ(ini.ReadString("Ferrox\\Updates", "AutoCheck"), "1");
    EXPECT_EQ(ini.ReadString("FERROX", "autoCHECK"), "0");
    // The backslash is part of the section name, so the last part alone finds nothing.
    EXPECT_EQ(ini.ReadString("Updates", "AutoCheck"), std::nullopt);
    EXPECT_EQ(ini.ReadString("Ferrox\\Updates", "Missing"), std::nullopt);
    // Section names come back with the case they were written in, in file order.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"ferrox\\UPDATES", "Ferrox"}));
}

TEST(IniFileTest, NewKeysAndSectionsAreAddedWhereAReaderExpectsThem)
{
    IniFile ini = IniFile::Parse("[UI]\nDarkMode=1\n\n[Network]\nProxyMode=0\n");
    ini.WriteString("UI", "ShowNotifications", "1");
    ini.WriteString("Ferrox\\Updates", "AutoCheck", "1");

    // The new key lands after the last key of its section, before the blank line that separates it
    // from the next section; the new section is appended after one blank line.
    EXPECT_EQ(ini.Serialise(), "[UI]\nDarkMode=1\nShowNotifications=1\n\n"
                               "[Network]\nProxyMode=0\n\n"
                               "[Ferrox\\Updates]\nAutoCheck=1\n");
    // An empty document writes nothing, and its first section gets no blank line before it.
    EXPECT_EQ(IniFile().Serialise(), "");
    IniFile empty;
    empty.WriteString("UI", "DarkMode", "4");
    EXPECT_EQ(empty.Serialise(), "[UI]\nDarkMode=4\n");
}

TEST(IniFileTest, EveryValueReadsBackAsWrittenAndCannotInjectLines)
{
    // These values include surrounding spaces, quotes, a trailing backslash, line breaks and text
    // shaped like a section header with a key. Any written form must therefore survive the
    // reader's trimming and unquoting, and must not break into new lines.
    const std::vector<std::string> values = {
        "",
        "plain text",
        "C:\\Users\\a\\file.txt",
        "a=b=c",
        "  leading and trailing  ",
        "\"quoted\"",
        "\"",
        "ends with backslash\\",
        "two\nlines",
        "x\r\n[UI]\r\nDarkMode=4",
        "tab\there",
        "caf\xC3\xA9",
    };
    for (const std::string& value : values) {
        IniFile ini;
        ini.WriteString("Name warden", "AccountsUsernames", value);
        // Each value goes into a fresh document that is written and parsed again, so the check
        // covers the text a file would hold.
        const IniFile reread = IniFile::Parse(ini.Serialise());
        EXPECT_EQ(reread.ReadString("Name warden", "AccountsUsernames"), value) << value;
        EXPECT_EQ(reread.SectionNames(), std::vector<std::string>{"Name warden"}) << value;
        // A value holding "[UI]" and "DarkMode=4" must create neither that section nor that key.
        EXPECT_EQ(reread.ReadString("UI", "DarkMode"), std::nullopt) << value;
    }
}

TEST(IniFileTest, HandWrittenValuesAreReadTheUsualWay)
{
    // Spaces around a value are trimmed, one pair of surrounding quotes is removed, "Empty=" gives
    // an empty string, and " =no key" defines no key at all.
    const IniFile ini = IniFile::Parse("[S]\nSpaced = value \nQuoted=\"a b\"\nEmpty=\n =no key\n");

    EXPECT_EQ(ini.ReadString("S", "Spaced"), "value");
    EXPECT_EQ(ini.ReadString("S", "Quoted"), "a b");
    EXPECT_EQ(ini.ReadString("S", "Empty"), "");
    EXPECT_EQ(ini.ReadString("S", ""), std::nullopt);
}

TEST(IniFileTest, LoadTellsAMissingFileFromAnUnreadableOne)
{
    TempDir dir;
    EXPECT_EQ(IniFile::LoadFromFile(dir.file("absent.ini")).status, IniLoadStatus::Missing);

    // A directory at the file's path is not Missing but Failed, and it carries an error text.
    std::filesystem::create_directory(dir.path() / "folder.ini");
    const IniLoadResult unreadable = IniFile::LoadFromFile(dir.file("folder.ini"));
    EXPECT_EQ(unreadable.status, IniLoadStatus::Failed);
    EXPECT_FALSE(unreadable.error.empty());

    const IniLoadResult loaded = IniFile::LoadFromFile(dir.writeFile("a.ini", "[UI]\nDarkMode=3\n"));
    ASSERT_EQ(loaded.status, IniLoadStatus::Loaded);
    EXPECT_EQ(loaded.document.ReadString("UI", "DarkMode"), "3");
}

TEST(IniFileTest, UpdateCreatesTheFileAndLeavesNoTemporaryFileBehind)
{
    TempDir dir;
    const std::string file = dir.file("Korvex3.ini");

    // The second update starts from what the first one saved, so both sections survive.
    const IniSaveResult first = IniFile::UpdateFile(file, [](IniFile& ini) { ini.WriteString("UI", "DarkMode", "4"); });
    ASSERT_TRUE(first.ok) << first.error;
    const IniSaveResult second =
        IniFile::UpdateFile(file, [](IniFile& ini) { ini.WriteString("Network", "ProxyMode", "2"); });
    ASSERT_TRUE(second.ok) << second.error;

    EXPECT_EQ(readFile(file), "[UI]\nDarkMode=4\n\n[Network]\nProxyMode=2\n");
    // Only the target remains after a save, so the temporary file was renamed or removed.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Korvex3.ini"});
}

TEST(IniFileTest, TemporaryFilesOfKilledWritersAreRemovedByTheNextWrite)
{
    TempDir dir;
    const std::string file = dir.file("Korvex3.ini");
    // The file exists before the killed writers run, so what remains afterwards is still its
    // earlier content.
    ASSERT_TRUE(IniFile::UpdateFile(file, [](IniFile& ini) { ini.WriteString("UI", "DarkMode", "4"); }).ok);
    // Not ours: a file of the user's beside it, and a name that only looks like a temporary file.
    dir.writeFile("Korvex3.ini.backup", "[UI]\nDarkMode=1\n");
    // Both names start with the target's name but must survive the cleanup.
    dir.writeFile("Korvex3.ini.XYZ123", "kept");

    // Writers killed part of the way through their temporary file (the file size limit ends them
    // with SIGXFSZ in the middle of the write).
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t child = ::fork();
        if (child == 0) {
            // Core dumps are turned off so a child killed by the signal leaves no core file
            // behind.
            const struct rlimit noCore {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            // Writing past a 64-byte file size limit raises SIGXFSZ, whose default action ends the
            // process; the 4096-byte value makes sure the write crosses it.
            const struct rlimit small {64, 64};
            ::setrlimit(RLIMIT_FSIZE, &small);
            // The file size limit kills the write part of the way through; there is no result.
            (void)IniFile::UpdateFile(file, [](IniFile& ini) { ini.WriteString("UI", "Big", std::string(4096, 'x')); });
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // The test relies on each writer really dying mid-write, so another kind of exit makes the
        // setup invalid.
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the writer was not stopped mid-write";
    }
    // Each writer clears what the one before it left, so only the last one's file is there now.
    ASSERT_EQ(FolderEntries(dir.path()).size(), 4u) << "the last killed writer left its temporary file";

    const IniSaveResult next = IniFile::UpdateFile(file, [](IniFile& ini) { ini.WriteString("UI", "Zoom", "2"); });
    ASSERT_TRUE(next.ok) << next.error;
    std::vector<std::string> entries = FolderEntries(dir.path());
    std::sort(entries.begin(), entries.end());
    // The successful update removed the leftover temporary file but kept the user's two files,
    // whose names only start like the target's.
    EXPECT_EQ(entries, (std::vector<std::string> {"Korvex3.ini", "Korvex3.ini.XYZ123", "Korvex3.ini.backup"}));
    // The killed writers' large value never reached the target: it holds the first save plus the
    // new key.
    EXPECT_EQ(readFile(file), "[UI]\nDarkMode=4\nZoom=2\n");
}

TEST(IniFileTest, UpdateRereadsTheFileSoAnotherWritersChangesSurvive)
{
    TempDir dir;
    const std::string file = dir.writeFile("Korvex3.ini", "; mine\n[UI]\nDarkMode=1\n");
    ::chmod(file.c_str(), 0640);

    // Another program edits the file after this one last read it.
    const IniFile staleCopy = IniFile::LoadFromFile(file).document;
    // The file is changed on disk after staleCopy was read, as another program would do.
    dir.writeFile("Korvex3.ini", "; mine\n[UI]\nDarkMode=1\n[Extra]\nTheirs=yes\n");

    ASSERT_TRUE(IniFile::UpdateFile(file, [](IniFile& ini) { ini.WriteString("UI", "DarkMode", "2"); }).ok);

    EXPECT_EQ(staleCopy.ReadString("Extra", "Theirs"), std::nullopt);
    // The new section is kept, so UpdateFile works on the file as it is at update time, not on a
    // copy read earlier.
    EXPECT_EQ(readFile(file), "; mine\n[UI]\nDarkMode=2\n[Extra]\nTheirs=yes\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(IniFileTest, AFailedUpdateIsReportedAndLeavesTheOldFile)
{
    TempDir dir;
    const std::string notAFolder = dir.writeFile("plain", "x");
    // The parent path is a regular file, so no file can be created beneath it.
    const IniSaveResult noFolder =
        IniFile::UpdateFile(notAFolder + "/Korvex3.ini", [](IniFile& ini) { ini.WriteString("UI", "DarkMode", "1"); });
    EXPECT_FALSE(noFolder.ok);
    EXPECT_FALSE(noFolder.error.empty());

    // A file that cannot be read is never replaced by a file holding only the new value.
    std::filesystem::create_directory(dir.path() / "Korvex3.ini");
    const IniSaveResult unreadable = IniFile::UpdateFile(dir.file("Korvex3.ini"),
                                                         [](IniFile& ini) { ini.WriteString("UI", "DarkMode", "1"); });
    EXPECT_FALSE(unreadable.ok);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Korvex3.ini"));
    // The folder still holds only "plain" and the directory, so the failed update left no
    // temporary file either.
    EXPECT_EQ(FolderEntries(dir.path()).size(), 2u);

    const IniSaveResult throwing =
        IniFile::UpdateFile(dir.file("other.ini"), [](IniFile&) { throw std::runtime_error("change failed"); });
    EXPECT_FALSE(throwing.ok);
    EXPECT_NE(throwing.error.find("change failed"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "other.ini"));
}

TEST(IniFileTest, WritersInSeveralProcessesLoseNoValue)
{
    // Four forked processes each make 25 updates, each with its own key in its own section. All
    // 100 values survive only if no process's read-change-replace is overwritten by another's.
    TempDir dir;
    const std::string file = dir.file("Korvex3.ini");
    constexpr int kProcesses = 4;
    constexpr int kWritesEach = 25;

    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool allOk = true;
            for (int i = 0; i < kWritesEach; ++i) {
                allOk &= IniFile::UpdateFile(file, [&](IniFile& ini) {
                             ini.WriteString("P" + std::to_string(p), "K" + std::to_string(i), std::to_string(i));
                         }).ok;
            }
            ::_exit(allOk ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const IniFile result = IniFile::LoadFromFile(file).document;
    for (int p = 0; p < kProcesses; ++p) {
        for (int i = 0; i < kWritesEach; ++i)
            EXPECT_EQ(result.ReadString("P" + std::to_string(p), "K" + std::to_string(i)), std::to_string(i));
    }
    // No temporary file from any of the processes is left behind.
    EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"Korvex3.ini"});
}

} // namespace
