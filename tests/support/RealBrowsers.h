#pragma once

// Real browser profiles for the tests: Debian's firefox-esr and chromium, run headless in a
// temporary home against pages on 127.0.0.1 by tests/support/browser-profiles.py. Making a profile
// takes the browser tens of seconds, so each kind is made once and kept in the build tree (for as
// long as the script and the installed browser stay the same); every test works on a copy.
//
// Every run of a browser is bounded by a deadline. A missing browser is a failure, never a skip:
// scripts/install-deps.sh installs both.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

enum class RealBrowser { Firefox, Chromium };
// How the browser that made the profile ended: quit through its remote protocol, or SIGKILL once
// its data was written (Firefox then leaves its write-ahead logs without -shm).
enum class BrowserEnd { Clean, Killed };

// What the browser was made to leave in the profile.
struct BrowserTraces {
    std::vector<std::string> Urls;
    std::vector<std::string> CookieNames;
    std::vector<std::string> CookieValues;
    std::string Bookmarked; // one of Urls
    std::string SearchTerm;
};

// Where the profile lies in a home: the Firefox profile folder (named by the home's profiles.ini),
// or the Chromium user-data folder laid out where the Chrome templates look (its profile is
// "Default" below it).
std::filesystem::path BrowserProfileIn(RealBrowser browser, const std::filesystem::path& home);

// Fills HOME (an empty folder) with a copy of a home in which BROWSER made its profile and ended as
// END. Empty, with ERROR saying why, when the profile could not be made.
[[nodiscard]] std::optional<BrowserTraces> CopyBrowserHome(RealBrowser browser, BrowserEnd end,
                                                           const std::filesystem::path& home, std::string& error);

// The browser running on the profile in HOME, holding its databases, until Quit or the object goes.
class RunningBrowser {
public:
    RunningBrowser(RealBrowser browser, const std::filesystem::path& home);
    ~RunningBrowser();
    RunningBrowser(const RunningBrowser&) = delete;
    RunningBrowser& operator=(const RunningBrowser&) = delete;

    // Whether the browser came up; Error says why not.
    [[nodiscard]] bool Ready() const { return ready_; }
    const std::string& Error() const { return error_; }
    // Quits the browser through its remote protocol; true when it exited cleanly in time.
    [[nodiscard]] bool Quit();

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    bool ready_ = false;
    std::string error_;
};

struct ReopenedProfile {
    bool Clean = false;
    // The bookmarked URLs the browser itself reports (Firefox only).
    std::vector<std::string> Bookmarks;
    std::string Error;
};

// Starts BROWSER on the profile in HOME, asks it for its bookmarks and quits it.
[[nodiscard]] ReopenedProfile ReopenBrowser(RealBrowser browser, const std::filesystem::path& home);

} // namespace testsupport
