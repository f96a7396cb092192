// Debian's own Chromium, run headless in a throw-away HOME, leaves history, cookies and cache in
// two profiles; the Chromium templates find exactly those and the worker removes them.

#include "engine/templates/SqliteTableTemplate.h"
#include "engine/templates/TemplateList.h"
#include "platform/AppPaths.h"
#include "support/LoopbackServer.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

// Declared at namespace scope; RunToCompletion hands posix_spawn its own envp, so the child gets
// only the variables the caller lists.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using templates_test::QueryColumn;
using templates_test::ScopedPathTemplates;

// posix_spawn, unlike posix_spawnp, does not search PATH, so argv[0] must be this absolute path.
// The test's first assertion checks that it exists.
constexpr const char* kChromium = "/usr/bin/chromium";

// Runs ARGUMENTS with exactly ENVIRONMENT, output discarded; its exit status, or an explanation.
std::string RunToCompletion(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                            std::chrono::seconds timeout)
{
    // posix_spawn takes null-terminated arrays of char*. The pointers borrow the strings' buffers,
    // which stay alive because both vectors outlive the spawn call.
    std::vector<char*> argv;
    for (const auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout and stderr go to /dev/null, so the DOM printed by --dump-dom and the
    // browser's logging never reach the test output.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno, which is why strerror takes
    // the return value.
    if (spawned != 0)
        return "cannot start " + arguments[0] + ": " + std::strerror(spawned);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    // This polls instead of blocking so that a hung browser can be killed. With the 90 s timeout
    // and 50 ms sleeps, that is at most about 1800 polls.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            // A blocking wait after SIGKILL reaps the child, so no zombie is left behind.
            waitpid(child, &status, 0);
            return "timed out";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // The caller compares this text, and only "exit 0" counts as success. A crash reads "killed by
    // a signal", never an exit code.
    return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status)) : "killed by a signal";
}

TEST(RealChromiumTemplatesThreadedTest, TemplatesFindAndRemoveWhatChromiumLeftInEveryProfile)
{
    ASSERT_TRUE(fs::exists(kChromium)) << "Debian's chromium package is needed (scripts/install-deps.sh)";
    testsupport::TempDir temp;
    // HOME, the user-data-dir and the HOME given to the templates all use this one canonical path,
    // so the files the browser writes and the paths the templates expand name the same place.
    const std::string home = fs::canonical(temp.path()).string();
    // A page that sets a cookie and may be cached: what any visited site leaves behind.
    testsupport::LoopbackServer server(
        [](const testsupport::RecordedRequest&) {
            return testsupport::HttpReply(200, "OK", "<html><head><title>visited</title></head><body>x</body></html>",
                                          {"Content-Type: text/html", "Cache-Control: max-age=3600",
                                           "Set-Cookie: session=1; Max-Age=3600"});
        },
        {testsupport::LoopbackServer::Security::Plain, false, 10, std::chrono::milliseconds(120000)});
    // Only these five variables reach the browser. Each XDG directory points inside the temporary
    // HOME, so the profile and the cache land there and nowhere else.
    const std::vector<std::string> environment = {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/.config",
                                                  "XDG_CACHE_HOME=" + home + "/.cache",
                                                  "XDG_DATA_HOME=" + home + "/.local/share", "PATH=/usr/bin:/bin"};
    // Each pass visits the page once in its own profile, so both "Default" and "Profile 1" end up
    // with history, a cookie and cache entries.
    for (const char* profile : {"Default", "Profile 1"}) {
        // Root may only run it without the sandbox; only loopback answers on this machine.
        const std::string result = RunToCompletion(
            {kChromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run", "--disable-sync",
             "--disable-background-networking", "--disable-component-update", "--disable-default-apps",
             "--user-data-dir=" + home + "/.config/chromium", std::string("--profile-directory=") + profile,
             "--dump-dom", server.BaseUrl() + "/visited"},
            environment, std::chrono::seconds(90));
        ASSERT_EQ(result, "exit 0") << profile;
    }

    // These calls are set up here and undone at the end in reverse order: the program name is set
    // before startup and cleared only after teardown. The templates live in the braces between the
    // two.
    platform::SetProgramFileNameForTesting(temp.file("program/Korvex3Shredder"));
    ShredderTemplatesSQLiteStartup();
    {
        // The fill environment supplies HOME as the temporary folder, so the templates expand
        // their paths below it rather than below the real home.
        ScopedPathTemplates paths(TFillerEnvironment{{{"HOME", home}}});
        TFerroxTemplates templates;
        templates.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
        std::vector<std::string> selected;
        for (const char* id : {"Chromium-History-SQLite", "Chromium-Cookies-SQLite", "Chromium-Cache-Files"}) {
            const TFerroxTemplate* item = templates.FindById(id);
            ASSERT_NE(item, nullptr) << id;
            // Two is the least that can hold, since each of the two profiles must give at least
            // one item. The loop below checks that both profiles actually appear.
            EXPECT_GE(item->GetCount(), 2) << id << ": something of each profile";
            for (const char* profile : {"/Default/", "/Profile 1/"}) {
                EXPECT_TRUE(std::any_of(item->Items.begin(), item->Items.end(), [profile](const std::string& entry) {
                    return entry.find(profile) != std::string::npos;
                })) << id << " lists nothing of" << profile;
            }
            // The items of all three templates are queued together, as one selection, for a single
            // shred.
            selected.insert(selected.end(), item->Items.begin(), item->Items.end());
        }
        // The other browsers' templates must find nothing, so the Chromium files are not also
        // claimed by Chrome, Brave or Opera.
        for (const char* other : {"Google-Chrome-History-SQLite", "BraveBrowser-Cache-Files", "Opera-Cache-Files"})
            EXPECT_EQ(templates.FindById(other)->GetCount(), 0) << other;

        const auto run = templates_test::ShredThroughController(selected);
        ASSERT_TRUE(run.Finished);
        for (const auto& status : run.Statuses)
            EXPECT_EQ(status.status, TShredOutcome::Shredded) << status.item;
        for (const auto& item : selected) {
            if (item.starts_with("file://")) {
                EXPECT_FALSE(fs::exists(item.substr(7))) << item;
            } else if (const auto table = ParseSQLiteTableItem(item)) {
                EXPECT_EQ(QueryColumn(table->Database, "SELECT count(*) FROM " + table->Table),
                          std::vector<std::string>{"0"})
                    << item;
            }
        }
        // What no template names stays: the profile's preferences, for one.
        EXPECT_TRUE(fs::exists(home + "/.config/chromium/Default/Preferences"));
    }
    ShredderTemplatesSQLiteTeardown();
    platform::SetProgramFileNameForTesting("");
}

} // namespace
