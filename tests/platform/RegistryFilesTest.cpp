// What only the file-backed registry does: files, modes, other processes, failures.

#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "platform/SystemDebugOutput.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using platform::RegDeleteResult;
using platform::RegRoot;
using platform::RegValue;
namespace fs = std::filesystem;

namespace {

// The mask keeps the setuid, setgid and sticky bits, so a match with 0700 also proves none of them
// is set.
mode_t modeOf(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::vector<std::string> entriesOf(const fs::path& folder)
{
    // The names are sorted so comparisons do not depend on the order in which the directory lists
    // them.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs ACTION in a child process and gives its exit code, or -1 when it has not ended within
// SECONDS (the child is then killed): a store that blocks fails the test instead of hanging it.
int exitCodeWithin(int seconds, const std::function<int()>& action)
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(action());
    // Polls every 10 ms, so with SECONDS = 10 the child gets 1000 polls before it is killed; a
    // child ended by a signal gives 128 plus the signal number.
    for (int waited = 0; waited < seconds * 100; ++waited) {
        int status = 0;
        if (::waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::usleep(10000);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return -1;
}

// A hive file whose keys nest DEPTH levels below the top.
std::string hiveNested(std::size_t depth)
{
    // Each level opens a key object and its keys array, and the matching "]}" closes it; with
    // depth 2 the top key holds k, which holds k, which holds nothing. The final "]}}" closes the
    // top keys array, the top key and the document.
    std::string text = R"({"format":"korvex-registry-hive","version":1,"key":{"name":"HKEY_CURRENT_USER","values":[],"keys":[)";
    for (std::size_t i = 0; i < depth; ++i)
        text += R"({"name":"k","values":[],"keys":[)";
    for (std::size_t i = 0; i < depth; ++i)
        text += "]}";
    return text + "]}}\n";
}

} // namespace

TEST(RegistryFilesTest, UserHiveIsPrivateValidJsonWithNoTemporaryLeft)
{
    testsupport::TempDir dir;
    // The user folder is two levels deep, so writing has to create its parent as well.
    const fs::path user = dir.path() / "config" / "pellmarsh-registry";
    auto store = platform::MakeFileRegistry({user.string(), dir.file("machine")});
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "Software\\A", "v", RegValue::String("x")));
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "Software\\A", "w", RegValue::DWord(2)));

    // After two writes the folder holds only the hive and its lock file: nothing else written
    // during the update remains.
    EXPECT_EQ(entriesOf(user), (std::vector<std::string>{"HKEY_CURRENT_USER.json", "HKEY_CURRENT_USER.json.lock"}));
    EXPECT_EQ(modeOf(user), 0700u);
    EXPECT_EQ(modeOf(user / "HKEY_CURRENT_USER.json"), 0600u);
    const auto document = nlohmann::json::parse(testsupport::readFile((user / "HKEY_CURRENT_USER.json").string()));
    EXPECT_EQ(document.at("key").at("name"), "HKEY_CURRENT_USER");
    // Only the hive written to exists: reads never create files.
    EXPECT_FALSE(store->keyExists(RegRoot::LocalMachine, "Software"));
    EXPECT_FALSE(fs::exists(dir.path() / "machine"));
}

TEST(RegistryFilesTest, MachineHivesAreReadableByEveryone)
{
    testsupport::TempDir dir;
    const fs::path machine = dir.path() / "machine";
    auto store = platform::MakeFileRegistry({dir.file("user"), machine.string()});
    ASSERT_TRUE(store->writeValue(RegRoot::LocalMachine, "SOFTWARE\\Policies", "v", RegValue::DWord(1)));
    // The machine hive gets looser modes than the user hive (0700 and 0600 above).
    EXPECT_EQ(modeOf(machine), 0755u);
    EXPECT_EQ(modeOf(machine / "HKEY_LOCAL_MACHINE.json"), 0644u);
}

TEST(RegistryFilesTest, ChangeByAnotherWriterIsSeenAtTheNextRead)
{
    testsupport::TempDir dir;
    const platform::RegistryFolders folders {dir.file("user"), dir.file("machine")};
    auto first = platform::MakeFileRegistry(folders);
    // Two stores over the same folders stand for two writers. Each sees the other's changes, so no
    // store may answer from a copy kept from an earlier read.
    auto other = platform::MakeFileRegistry(folders);

    ASSERT_TRUE(first->writeValue(RegRoot::CurrentUser, "K", "v", RegValue::DWord(1)));
    EXPECT_EQ(other->readValue(RegRoot::CurrentUser, "K", "v"), RegValue::DWord(1));
    ASSERT_TRUE(other->writeValue(RegRoot::CurrentUser, "K", "v", RegValue::DWord(2)));
    EXPECT_EQ(first->readValue(RegRoot::CurrentUser, "K", "v"), RegValue::DWord(2));
    // A write starts from the other writer's state, never from a stale copy.
    ASSERT_TRUE(first->writeValue(RegRoot::CurrentUser, "K", "w", RegValue::DWord(3)));
    // first still holds the v = 1 it once read; finding v = 2 here shows its write of w started
    // from the file.
    EXPECT_EQ(other->readValue(RegRoot::CurrentUser, "K", "v"), RegValue::DWord(2));
    EXPECT_EQ(other->readValue(RegRoot::CurrentUser, "K", "w"), RegValue::DWord(3));
}

TEST(RegistryFilesTest, SeveralValuesAreWrittenAsOneChangeOrNotAtAll)
{
    testsupport::TempDir dir;
    const platform::RegistryFolders folders {dir.file("user"), dir.file("machine")};
    auto store = platform::MakeFileRegistry(folders);
    auto other = platform::MakeFileRegistry(folders);
    ASSERT_TRUE(other->writeValue(RegRoot::LocalMachine, "K", "kept", RegValue::DWord(1)));

    // Names match without regard to case: "B" replaces the value of "b" but keeps the first
    // spelling and its place, giving the names b, a and b = "y".
    ASSERT_TRUE(store->writeValues(RegRoot::LocalMachine, "K\\Sub",
                                   {{"b", RegValue::String("x")}, {"a", RegValue::DWord(2)}, {"B", RegValue::String("y")}}));
    // In order, later names replacing earlier ones, on top of what another writer left.
    auto fresh = platform::MakeFileRegistry(folders);
    EXPECT_EQ(fresh->valueNames(RegRoot::LocalMachine, "K\\Sub"), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(fresh->readValue(RegRoot::LocalMachine, "K\\Sub", "b"), RegValue::String("y"));
    EXPECT_EQ(fresh->readValue(RegRoot::LocalMachine, "K", "kept"), RegValue::DWord(1));
    // The update left no other file beside the hive and its lock.
    EXPECT_EQ(entriesOf(dir.file("machine")),
              (std::vector<std::string>{"HKEY_LOCAL_MACHINE.json", "HKEY_LOCAL_MACHINE.json.lock"}));

    // No values: the key alone.
    ASSERT_TRUE(store->writeValues(RegRoot::LocalMachine, "Empty", {}));
    EXPECT_TRUE(fresh->keyExists(RegRoot::LocalMachine, "Empty"));

    // A key the store refuses (nested too deeply) leaves the file as it was.
    std::string deep;
    // The loop runs kMaxRegistryKeyDepth + 1 times, giving one "k" segment more than the store
    // accepts.
    for (std::size_t level = 0; level <= platform::kMaxRegistryKeyDepth; ++level)
        deep += "k\\";
    const std::string before = testsupport::readFile(dir.file("machine/HKEY_LOCAL_MACHINE.json"));
    EXPECT_FALSE(store->writeValues(RegRoot::LocalMachine, deep, {{"v", RegValue::DWord(1)}}));
    EXPECT_EQ(testsupport::readFile(dir.file("machine/HKEY_LOCAL_MACHINE.json")), before);
}

TEST(RegistryFilesTest, WritingTheStoredValueAgainLeavesTheFileAlone)
{
    testsupport::TempDir dir;
    const platform::RegistryFolders folders {dir.file("user"), dir.file("machine")};
    const std::string file = dir.file("user/HKEY_CURRENT_USER.json");
    auto store = platform::MakeFileRegistry(folders);
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "K", "Name", RegValue::String("de_DE")));
    // A rewrite of the hive shows as a new inode or a newer modification time, here in
    // nanoseconds, so an unchanged pair means the file was not touched.
    const auto identity = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(file.c_str(), &info), 0);
        return std::pair {info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
    };
    const auto written = identity();

    auto later = platform::MakeFileRegistry(folders);
    // Key and value names differ only in case from what is stored, so this is the stored value
    // again; the stored spelling "Name" is kept.
    EXPECT_TRUE(later->writeValue(RegRoot::CurrentUser, "k", "NAME", RegValue::String("de_DE")));
    EXPECT_EQ(identity(), written);
    EXPECT_EQ(later->valueNames(RegRoot::CurrentUser, "K"), std::vector<std::string> {"Name"});

    // Another text, or the same text as another type, is a change.
    EXPECT_TRUE(later->writeValue(RegRoot::CurrentUser, "K", "Name", RegValue::ExpandString("de_DE")));
    EXPECT_NE(identity(), written);
    // store was made before the change, yet it reads the new type from the file.
    EXPECT_EQ(store->readValue(RegRoot::CurrentUser, "K", "Name"), RegValue::ExpandString("de_DE"));
    const auto expanded = identity();
    EXPECT_TRUE(store->writeValue(RegRoot::CurrentUser, "K", "Name", RegValue::ExpandString("en_IE")));
    EXPECT_NE(identity(), expanded);
    EXPECT_EQ(later->readValue(RegRoot::CurrentUser, "K", "Name"), RegValue::ExpandString("en_IE"));
}

TEST(RegistryFilesTest, WritesFromTwoProcessesAreAllKept)
{
    testsupport::TempDir dir;
    const platform::RegistryFolders folders {dir.file("user"), dir.file("machine")};
    constexpr int kWrites = 40;
    // The child writes the child names while the parent writes the parent names over the same hive
    // at the same time. 80 names at the end means no writer's read-change-write cycle lost
    // another's value.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto store = platform::MakeFileRegistry(folders);
        bool ok = true;
        for (int i = 0; i < kWrites; ++i)
            ok = store->writeValue(RegRoot::CurrentUser, "K", "child" + std::to_string(i), RegValue::DWord(i)) && ok;
        ::_exit(ok ? 0 : 1);
    }
    auto store = platform::MakeFileRegistry(folders);
    for (int i = 0; i < kWrites; ++i)
        EXPECT_TRUE(store->writeValue(RegRoot::CurrentUser, "K", "parent" + std::to_string(i), RegValue::DWord(i)));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_EQ(store->valueNames(RegRoot::CurrentUser, "K").size(), 2u * kWrites);
    EXPECT_EQ(store->readValue(RegRoot::CurrentUser, "K", "child39"), RegValue::DWord(39));
}

TEST(RegistryFilesTest, HiveThatCannotBeWrittenFailsWithoutTouchingIt)
{
    testsupport::TempDir dir;
    // A folder that cannot be created, whoever runs the test: its parent is a plain file.
    const std::string blocker = dir.writeFile("blocker", "x");
    auto store = platform::MakeFileRegistry({dir.file("user"), blocker + "/machine"});
    std::vector<std::string> traces;
    // The sink catches the debug lines of the failed write; it is reset before the checks so that
    // no later output reaches the local vector.
    platform::SetSystemDebugOutputSinkForTesting([&traces](const std::string& line) { traces.push_back(line); });
    EXPECT_FALSE(store->writeValue(RegRoot::LocalMachine, "SOFTWARE", "v", RegValue::DWord(1)));
    platform::SetSystemDebugOutputSinkForTesting({});
    // What failed and the system's reason.
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("cannot create " + blocker + "/machine: Not a directory"), std::string::npos) << traces[0];
    EXPECT_FALSE(store->createKey(RegRoot::LocalMachine, "SOFTWARE"));
    // A machine hive that cannot be reached reads as empty, so deleting from it finds nothing
    // rather than failing.
    EXPECT_EQ(store->deleteValue(RegRoot::LocalMachine, "SOFTWARE", "v"), RegDeleteResult::NotFound);
    EXPECT_FALSE(store->readValue(RegRoot::LocalMachine, "SOFTWARE", "v"));
    // The user hive lives elsewhere and still works.
    EXPECT_TRUE(store->writeValue(RegRoot::CurrentUser, "SOFTWARE", "v", RegValue::DWord(1)));
}

TEST(RegistryFilesTest, ReadOnlyMachineFolderRefusesWritesButStillReads)
{
    // Root passes permission checks, so the read-only folder would not stop its writes.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    testsupport::TempDir dir;
    const platform::RegistryFolders folders {dir.file("user"), dir.file("machine")};
    auto store = platform::MakeFileRegistry(folders);
    ASSERT_TRUE(store->writeValue(RegRoot::LocalMachine, "SOFTWARE", "v", RegValue::DWord(1)));
    // The folder becomes read and search only, and the hive read only, both for the owner.
    fs::permissions(folders.machineFolder, fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(folders.machineFolder + "/HKEY_LOCAL_MACHINE.json", fs::perms::owner_read);

    auto reader = platform::MakeFileRegistry(folders);
    // A new store reads the old hive through differently cased key and value names.
    EXPECT_EQ(reader->readValue(RegRoot::LocalMachine, "software", "V"), RegValue::DWord(1));
    EXPECT_FALSE(reader->writeValue(RegRoot::LocalMachine, "SOFTWARE", "w", RegValue::DWord(2)));
    // What is already there needs no rights.
    EXPECT_TRUE(reader->writeValue(RegRoot::LocalMachine, "SOFTWARE", "v", RegValue::DWord(1)));
    // Both deletes would change the hive, and the read-only file makes them fail rather than
    // report NotFound.
    EXPECT_EQ(reader->deleteValue(RegRoot::LocalMachine, "SOFTWARE", "v"), RegDeleteResult::Failed);
    EXPECT_EQ(reader->deleteKey(RegRoot::LocalMachine, "SOFTWARE"), RegDeleteResult::Failed);
    EXPECT_EQ(reader->readValue(RegRoot::LocalMachine, "SOFTWARE", "v"), RegValue::DWord(1));
}

TEST(RegistryFilesTest, DamagedHiveReadsEmptyAndIsNeverOverwritten)
{
    testsupport::TempDir dir;
    // The JSON is cut off inside the key object, so it cannot be parsed.
    const std::string damaged = "{\"format\": \"korvex-registry-hive\", \"version\": 1, \"key\": {";
    fs::create_directories(dir.path() / "user");
    const std::string hive = dir.writeFile("user/HKEY_CURRENT_USER.json", damaged);
    auto store = platform::MakeFileRegistry({dir.file("user"), dir.file("machine")});

    EXPECT_FALSE(store->keyExists(RegRoot::CurrentUser, "Software"));
    EXPECT_FALSE(store->writeValue(RegRoot::CurrentUser, "Software", "v", RegValue::DWord(1)));
    EXPECT_EQ(testsupport::readFile(hive), damaged);
    // The problem text starts with the hive's path followed by ": damaged".
    EXPECT_EQ(store->hiveProblem(RegRoot::CurrentUser).rfind(hive + ": damaged", 0), 0u)
        << store->hiveProblem(RegRoot::CurrentUser);
    EXPECT_EQ(store->hiveProblem(RegRoot::LocalMachine), "") << "an absent hive is no problem";

    // Once mended by hand, the next read sees it.
    testsupport::TempDir scratch;
    // A valid hive is built in another folder and copied over the damaged one; the same store then
    // reads it with no new store needed.
    auto clean = platform::MakeFileRegistry({scratch.file("user"), scratch.file("machine")});
    ASSERT_TRUE(clean->writeValue(RegRoot::CurrentUser, "Software", "v", RegValue::DWord(5)));
    fs::copy_file(scratch.file("user/HKEY_CURRENT_USER.json"), hive, fs::copy_options::overwrite_existing);
    EXPECT_EQ(store->readValue(RegRoot::CurrentUser, "Software", "v"), RegValue::DWord(5));
    EXPECT_EQ(store->hiveProblem(RegRoot::CurrentUser), "");
}

// A hive that cannot be used names its file and why: read failures while they last, else the
// last failed write until a write goes through.
TEST(RegistryFilesTest, AHiveThatCannotBeReadOrWrittenSaysWhichFileAndWhy)
{
    // Each case first writes a good hive, then spoils it in its own way. The next write must fail
    // and leave a problem text that starts with the hive's path and contains the reason.
    const struct {
        const char* name;
        std::function<void(const std::string& hive)> spoil;
        const char* reason;
    } cases[] = {
        {"garbage", [](const std::string& hive) { std::ofstream(hive, std::ios::trunc) << "\x01garbage\xff"; },
         ": damaged, not a registry hive: "},
        {"empty", [](const std::string& hive) { std::ofstream(hive, std::ios::trunc).flush(); },
         ": damaged, not a registry hive: "},
        {"a folder in its place", [](const std::string& hive) {
             fs::remove(hive);
             fs::create_directory(hive);
         },
         " is not a regular file"},
        {"its temporary name taken by a folder",
         [](const std::string& hive) { fs::create_directory(hive + ".tmp"); }, ": cannot open "},
    };
    for (const auto& c : cases) {
        // A fresh folder for each case keeps one case's spoiled files from reaching the next.
        testsupport::TempDir dir;
        auto store = platform::MakeFileRegistry({dir.file("user"), dir.file("machine")});
        ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "Software", "v", RegValue::DWord(1))) << c.name;
        const std::string hive = dir.file("user/HKEY_CURRENT_USER.json");
        c.spoil(hive);
        EXPECT_FALSE(store->writeValue(RegRoot::CurrentUser, "Software", "v", RegValue::DWord(2))) << c.name;
        const std::string problem = store->hiveProblem(RegRoot::CurrentUser);
        EXPECT_EQ(problem.rfind(hive, 0), 0u) << c.name << ": " << problem;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.name << ": " << problem;
    }
}

// A number the store never writes (a fraction, a negative or one beyond its type) makes the hive
// damaged: converting it would be undefined, or read a value nobody wrote.
TEST(RegistryFilesTest, NumbersOutsideTheirTypeMakeTheHiveDamaged)
{
    // The version, type and data are pasted into the JSON as raw text, so each case can hold a
    // number that is out of range, negative, fractional or in exponent form.
    const auto hiveWith = [](const std::string& version, const std::string& type, const std::string& data) {
        return R"({"format":"korvex-registry-hive","version":)" + version +
               R"(,"key":{"name":"HKEY_CURRENT_USER","values":[{"name":"v","type":)" + type + R"(,"data":)" + data +
               "}],\"keys\":[]}}";
    };
    const struct {
        std::string text;
        std::optional<RegValue> read;
    } cases[] = {
        {hiveWith("1", "11", "18446744073709551615"), RegValue::QWord(~0ULL)},
        {hiveWith("1", "4", "4294967295"), RegValue::DWord(0xffffffffU)},
        {hiveWith("1", "11", "38446744073709551615"), std::nullopt},
        {hiveWith("1", "11", "-1"), std::nullopt},
        {hiveWith("1", "4", "4294967296"), std::nullopt},
        {hiveWith("1", "4", "1.5"), std::nullopt},
        {hiveWith("1", "1e30", "\"text\""), std::nullopt},
        {hiveWith("1", "-3", "\"text\""), std::nullopt},
        {hiveWith("1e30", "4", "1"), std::nullopt},
        {hiveWith("1.0", "4", "1"), std::nullopt},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        fs::create_directories(dir.path() / "user");
        const std::string hive = dir.writeFile("user/HKEY_CURRENT_USER.json", c.text);
        auto store = platform::MakeFileRegistry({dir.file("user"), dir.file("machine")});
        // The empty key path names the top key, which holds the value "v".
        EXPECT_EQ(store->readValue(RegRoot::CurrentUser, "", "v"), c.read) << c.text;
        // A hive that reads also takes a write; a damaged one refuses it and stays byte for byte
        // as it was.
        EXPECT_EQ(store->writeValue(RegRoot::CurrentUser, "", "w", RegValue::DWord(1)), c.read.has_value()) << c.text;
        if (!c.read) {
            EXPECT_EQ(testsupport::readFile(hive), c.text) << "a damaged hive was overwritten";
        }
    }
}

TEST(RegistryFilesTest, FifoInPlaceOfAStoreFileIsRefusedWithoutBlocking)
{
    // A FIFO stands in turn for the hive, its temporary file and its lock file. Opening a FIFO for
    // reading waits until a writer appears, which is why the store runs in a child that is given
    // 10 seconds.
    for (const char* name : {"HKEY_CURRENT_USER.json", "HKEY_CURRENT_USER.json.tmp", "HKEY_CURRENT_USER.json.lock"}) {
        testsupport::TempDir dir;
        const fs::path user = dir.path() / "user";
        fs::create_directories(user);
        ASSERT_EQ(::mkfifo((user / name).c_str(), 0600), 0) << name;
        const int written = exitCodeWithin(10, [&] {
            auto store = platform::MakeFileRegistry({user.string(), dir.file("machine")});
            const bool read = store->readValue(RegRoot::CurrentUser, "K", "v").has_value();
            // The exit code is 2 when the read found a value plus 1 when the write succeeded, so 0
            // means both were refused.
            return (read ? 2 : 0) + (store->writeValue(RegRoot::CurrentUser, "K", "v", RegValue::DWord(1)) ? 1 : 0);
        });
        EXPECT_EQ(written, 0) << name << ": -1 means the store blocked";
        // The store left the FIFO in place rather than removing or replacing it.
        EXPECT_EQ(fs::status(user / name).type(), fs::file_type::fifo) << name;
    }
}

TEST(RegistryFilesTest, HiveNestedTooDeeplyIsRefusedWithAReason)
{
    testsupport::TempDir dir;
    const fs::path user = dir.path() / "user";
    const std::string hive = (user / "HKEY_CURRENT_USER.json").string();
    std::vector<std::string> traces;
    platform::SetSystemDebugOutputSinkForTesting([&traces](const std::string& line) { traces.push_back(line); });
    // One level past the limit, and far past it, must both be refused with a reason.
    for (const std::size_t depth : {platform::kMaxRegistryKeyDepth + 1, std::size_t {100000}}) {
        traces.clear();
        dir.writeFile("user/HKEY_CURRENT_USER.json", hiveNested(depth));
        auto store = platform::MakeFileRegistry({user.string(), dir.file("machine")});
        EXPECT_FALSE(store->keyExists(RegRoot::CurrentUser, "k")) << depth;
        EXPECT_FALSE(store->writeValue(RegRoot::CurrentUser, "K", "v", RegValue::DWord(1))) << depth;
        // A plain == is used because EXPECT_EQ would print both texts on failure, and at 100000
        // levels they are very long.
        EXPECT_TRUE(testsupport::readFile(hive) == hiveNested(depth)) << depth << ": the hive was overwritten";
        ASSERT_FALSE(traces.empty()) << depth;
        EXPECT_NE(traces.front().find(hive), std::string::npos) << traces.front();
        // The message gives the depth limit as well as the file.
        EXPECT_NE(traces.front().find("deeper than 512 levels"), std::string::npos) << traces.front();
    }
    platform::SetSystemDebugOutputSinkForTesting({});

    // Exactly kMaxRegistryKeyDepth levels is still accepted, for reading and writing alike.
    dir.writeFile("user/HKEY_CURRENT_USER.json", hiveNested(platform::kMaxRegistryKeyDepth));
    auto store = platform::MakeFileRegistry({user.string(), dir.file("machine")});
    EXPECT_TRUE(store->keyExists(RegRoot::CurrentUser, "k"));
    EXPECT_TRUE(store->writeValue(RegRoot::CurrentUser, "K", "v", RegValue::DWord(1)));
}

TEST(RegistryFilesTest, KeyNamesNeverBecomePaths)
{
    testsupport::TempDir dir;
    auto store = platform::MakeFileRegistry({dir.file("user"), dir.file("machine")});
    // Dots and slashes in names stay text inside the hive and never reach a file path.
    ASSERT_TRUE(store->writeValue(RegRoot::CurrentUser, "..\\..\\etc/passwd", "../x", RegValue::String("y")));
    EXPECT_EQ(store->readValue(RegRoot::CurrentUser, "..\\..\\etc/passwd", "../x"), RegValue::String("y"));
    // Only the user folder appears: nothing was created beside it or above it.
    EXPECT_EQ(entriesOf(dir.path()), std::vector<std::string>{"user"});
    EXPECT_EQ(entriesOf(dir.path() / "user"),
              (std::vector<std::string>{"HKEY_CURRENT_USER.json", "HKEY_CURRENT_USER.json.lock"}));
}

TEST(RegistryFilesTest, ProcessStoreFollowsTheEnvironmentFolders)
{
    testsupport::TempDir dir;
    // The variables name the folders; dropping the installed store makes Registry() build a new
    // one from them.
    const testsupport::ScopedVariable user("KORVEX_REGISTRY_USER_DIR", dir.file("u"));
    const testsupport::ScopedVariable machine("KORVEX_REGISTRY_MACHINE_DIR", dir.file("m"));
    platform::SetRegistryForTesting(nullptr);

    EXPECT_TRUE(platform::Registry().writeValue(RegRoot::CurrentUser, "K", "v", RegValue::DWord(1)));
    EXPECT_TRUE(platform::Registry().writeValue(RegRoot::Users, "K", "v", RegValue::DWord(1)));
    EXPECT_TRUE(fs::exists(dir.path() / "u" / "HKEY_CURRENT_USER.json"));
    // HKEY_USERS is kept in the machine folder, not the user one.
    EXPECT_TRUE(fs::exists(dir.path() / "m" / "HKEY_USERS.json"));

    std::shared_ptr<platform::IRegistry> memory = platform::MakeMemoryRegistry();
    // An installed store replaces the file one, and Registry() returns that very object.
    platform::SetRegistryForTesting(memory);
    EXPECT_FALSE(platform::Registry().readValue(RegRoot::CurrentUser, "K", "v"));
    EXPECT_EQ(&platform::Registry(), memory.get());

    // Dropping the store again keeps later tests from using this test's folders.
    platform::SetRegistryForTesting(nullptr);
}

TEST(RegistryFilesTest, DefaultFoldersFollowTheBaseDirectoryRules)
{
    // nullptr unsets the variables for this scope, so the defaults below come into play.
    const testsupport::ScopedVariable user("KORVEX_REGISTRY_USER_DIR", nullptr);
    const testsupport::ScopedVariable machine("KORVEX_REGISTRY_MACHINE_DIR", nullptr);
    {
        const testsupport::ScopedVariable config("XDG_CONFIG_HOME", "/cfg");
        // An absolute XDG_CONFIG_HOME is used as the base; the machine folder is a fixed path.
        EXPECT_EQ(platform::RegistryFoldersFromEnvironment().userFolder, "/cfg/pellmarsh-registry");
        EXPECT_EQ(platform::RegistryFoldersFromEnvironment().machineFolder, "/etc/pellmarsh-registry");
    }
    const testsupport::ScopedVariable home("HOME", "/home/tester");
    // A relative XDG_CONFIG_HOME is ignored, as the base directory rules require, and the path
    // falls back to HOME/.config.
    const testsupport::ScopedVariable config("XDG_CONFIG_HOME", "relative");
    EXPECT_EQ(platform::RegistryFoldersFromEnvironment().userFolder, "/home/tester/.config/pellmarsh-registry");
}

TEST(RegistryFilesThreadedTest, ConcurrentWritersLoseNothing)
{
    testsupport::TempDir dir;
    const platform::RegistryFolders folders {dir.file("user"), dir.file("machine")};
    auto shared = platform::MakeFileRegistry(folders);
    std::vector<std::thread> threads;
    // Four threads each write 25 names, 100 in all; even-numbered threads share one store,
    // odd-numbered ones have their own.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            // Two threads share one store, two have their own, as separate modules would.
            auto own = platform::MakeFileRegistry(folders);
            platform::IRegistry& store = t % 2 == 0 ? *shared : *own;
            for (int i = 0; i < 25; ++i) {
                const std::string name = "t" + std::to_string(t) + "-" + std::to_string(i);
                const RegValue value = RegValue::DWord(static_cast<std::uint32_t>(i));
                EXPECT_TRUE(store.writeValue(RegRoot::CurrentUser, "K", name, value));
                // The result is discarded: the read is there only to run alongside the other
                // threads' writes.
                store.readValue(RegRoot::CurrentUser, "K", "t0-0");
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(shared->valueNames(RegRoot::CurrentUser, "K").size(), 100u);
}
