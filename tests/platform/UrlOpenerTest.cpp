#include "platform/UrlOpener.h"
#include "platform/ProcessLauncher.h"
#include "support/ScopedVariable.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

TEST(UrlOpenerTest, CommandIsAlwaysAnAbsolutePath)
{
    const struct {
        const char* variable;
        const char* expected;
    } cases[] = {
        {"", "/usr/bin/xdg-open"},
        {"/tmp/record-url", "/tmp/record-url"},
        // A bare or relative name would run whatever the current folder holds under that name.
        {"xdg-open", "/usr/bin/xdg-open"},
        {"bin/record-url", "/usr/bin/xdg-open"},
    };
    for (const auto& c : cases) {
        const auto lookup = [&c](const char* name) {
            return std::string(name) == "KORVEX_URL_OPENER" ? std::string(c.variable) : std::string();
        };
        EXPECT_EQ(platform::UrlOpenerCommand(lookup), c.expected) << c.variable;
    }
}

} // namespace

namespace {

// Lists the zombie children of this process: what a child nobody waited for leaves behind.
std::vector<pid_t> DefunctChildren()
{
    std::vector<pid_t> defunct;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...: the command may hold blanks and parentheses.
        const auto close = line.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (state == 'Z' && parent == ::getpid())
            defunct.push_back(std::stoi(entry.path().filename().string()));
    }
    return defunct;
}

bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(UrlOpenerTest, EveryStartedChildIsReapedAndAFailedOpenerIsTold)
{
    testsupport::TempDir dir;
    // An opener that gives up as xdg-open does when no browser is there.
    const std::string opener = dir.writeFile("no-browser", "#!/bin/sh\nexit 3\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const testsupport::ScopedVariable variable("KORVEX_URL_OPENER", opener);

    std::mutex lock;
    std::vector<std::string> reasons;
    for (int click = 0; click < 3; ++click) {
        std::string error;
        ASSERT_TRUE(platform::OpenWebAddress("https://forum.example/", error, [&](const std::string& reason) {
            std::lock_guard held(lock);
            reasons.push_back(reason);
        })) << error;
    }
    // A child started without anyone asking how it ended is reaped all the same.
    std::string error;
    ASSERT_TRUE(platform::SystemProcessLauncher().start("/bin/true", {}, error)) << error;

    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard held(lock);
        return reasons.size() == 3;
    }));
    EXPECT_EQ(reasons.front(), opener + " found no program to open it");
    EXPECT_TRUE(WaitFor([] { return DefunctChildren().empty(); })) << DefunctChildren().size() << " defunct";

    // An opener that is not there fails at once, with the system's reason.
    const testsupport::ScopedVariable missing("KORVEX_URL_OPENER", dir.file("missing-opener"));
    EXPECT_FALSE(platform::OpenWebAddress("https://forum.example/", error, [](const std::string&) {}));
    EXPECT_EQ(error, dir.file("missing-opener") + ": No such file or directory");
}

// A folder reaches the opener as one argument, a file URI with every byte that is not plainly
// safe percent-encoded; anything but an existing folder by its absolute path is refused unopened.
TEST(UrlOpenerTest, AFolderIsHandedOverAsItsFileUriAndNothingElseIs)
{
    EXPECT_EQ(platform::FolderUri("/home/me/a b/Über;$(x)"), "file:///home/me/a%20b/%C3%9Cber%3B%24%28x%29");
    EXPECT_EQ(platform::FolderUri("/tmp/plain-name_1.~"), "file:///tmp/plain-name_1.~");

    testsupport::TempDir dir;
    const std::string record = dir.file("opened");
    const std::string opener =
        dir.writeFile("record-opener", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" >'" + record + "'\n");
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    const testsupport::ScopedVariable variable("KORVEX_URL_OPENER", opener);

    const std::string file = dir.writeFile("a file", "x");
    for (const std::string& refused : {file, std::string("relative/folder"), dir.file("missing"), std::string()}) {
        std::string error;
        EXPECT_FALSE(platform::OpenLocalFolder(refused, error)) << refused;
        EXPECT_EQ(error, "not a folder") << refused;
    }
    EXPECT_FALSE(std::filesystem::exists(record));

    const std::string folder = dir.file("logs $HOME ü");
    std::filesystem::create_directory(folder);
    std::string error;
    ASSERT_TRUE(platform::OpenLocalFolder(folder, error)) << error;
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(record) && std::filesystem::file_size(record) > 0; }));
    std::ifstream in(record);
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "1|" + platform::FolderUri(folder));
}

TEST(UrlOpenerTest, TheOpenersExitStatusSaysWhyNothingOpened)
{
    const struct {
        int status;
        const char* reason;
    } cases[] = {
        {0, ""},
        {3, "/usr/bin/xdg-open found no program to open it"},
        {4, "/usr/bin/xdg-open: the program it started failed"},
        {1, "/usr/bin/xdg-open ended with exit status 1"},
        {128 + 9, "/usr/bin/xdg-open ended by signal 9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::UrlOpenerExitReason("/usr/bin/xdg-open", c.status), c.reason) << c.status;
}

} // namespace
