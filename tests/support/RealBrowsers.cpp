/*
 * Drives the Python profile script as a child process to make, hold open and reopen real browser
 * profiles. StartScript spawns it with pipes, ReadUntil reads its output under a deadline, and
 * Reap waits for it, ending it with SIGTERM and then SIGKILL past the deadline. Made profiles are
 * kept under a folder named by CacheKey, one per browser and end, built under a file lock and
 * marked complete by their traces file; CopyBrowserHome gives each test a copy. RunningBrowser
 * keeps the script's input open until Quit closes it.
 */
#include "support/RealBrowsers.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

// Declared so posix_spawnp can hand the script the current environment, with whatever variables
// the test has set.
extern char** environ;

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// A browser run on a loaded two-core machine: start, a few pages, quit.
constexpr auto kRunDeadline = std::chrono::seconds(240);
// After the deadline the script gets this long to end its browser.
constexpr auto kEndGrace = std::chrono::seconds(20);

// Anything but Firefox is named chromium; the name is both the script's browser argument and part
// of the kept profile's folder name.
const char* Name(RealBrowser browser)
{
    return browser == RealBrowser::Firefox ? "firefox" : "chromium";
}

// A non-empty KORVEX_TEST_TMPDIR in the environment wins over the folder fixed at build time.
std::filesystem::path TestRoot()
{
    if (const char* env = std::getenv("KORVEX_TEST_TMPDIR"); env != nullptr && *env != '\0')
        return env;
    return KORVEX_TEST_TMPDIR;
}

// Closes the descriptor when it goes out of scope, so RunScript releases the output pipe on every
// return path.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

struct Child {
    pid_t pid = -1;
    int input = -1;  // the script's standard input, or -1 for /dev/null
    int output = -1; // its standard output and error
    // Set, with pid left at -1, when a pipe or the spawn failed.
    std::string error;
};

// Starts the profile script with ARGS; KEEPINPUT gives it a pipe as standard input.
Child StartScript(const std::vector<std::string>& args, bool keepInput)
{
    Child child;
    int output[2];
    int input[2] = {-1, -1};
    // Both pipes are close-on-exec, so the script keeps only the ends placed on 0, 1 and 2, since
    // a dup2 target does not carry the flag.
    if (::pipe2(output, O_CLOEXEC) != 0 || (keepInput && ::pipe2(input, O_CLOEXEC) != 0)) {
        child.error = std::string("pipe: ") + std::strerror(errno);
        return child;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (keepInput)
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    // Standard error goes into the same pipe, so the script's failures appear in the text reported
    // with an error.
    posix_spawn_file_actions_adddup2(&actions, output[1], 2);
    std::vector<std::string> full = {"python3", KORVEX_TEST_BROWSER_SCRIPT};
    full.insert(full.end(), args.begin(), args.end());
    // ARGV points into FULL's strings, so FULL must stay alive until posix_spawnp returns.
    std::vector<char*> argv;
    for (std::string& arg : full)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    // posix_spawnp returns an error number instead of setting errno, hence strerror(spawned)
    // below.
    const int spawned = posix_spawnp(&child.pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    if (keepInput)
        ::close(input[0]);
    if (spawned != 0) {
        child.error = std::string("python3: ") + std::strerror(spawned);
        // Callers test pid < 0 for failure, so it is set back whatever the failed spawn left
        // there.
        child.pid = -1;
        ::close(output[0]);
        if (keepInput)
            ::close(input[1]);
        return child;
    }
    child.output = output[0];
    child.input = keepInput ? input[1] : -1;
    return child;
}

// Reads FD into TEXT until DONE says so, the other end closes (false) or DEADLINE passes (false).
template <typename Done>
bool ReadUntil(int fd, std::string& text, Clock::time_point deadline, Done done)
{
    char buffer[4096];
    while (!done(text)) {
        // The time left is recomputed each round, so the polls together never wait past DEADLINE;
        // with 1500 ms left, poll waits at most 1500 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        // A signal interrupting poll or read is retried rather than taken as an end.
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // End of file or a read error is judged by DONE once more, so a marker that came with the
        // last bytes still counts.
        if (got <= 0)
            return done(text);
        text.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::optional<int> ExitStatusBy(pid_t pid, Clock::time_point deadline)
{
    while (true) {
        int status = 0;
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        // A script killed by a signal reads as 128 plus the signal, so SIGKILL (9) gives 137, and
        // any signal death is nonzero.
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // A waitpid failure other than EINTR, such as no such child, gives -1, which callers treat
        // as a failed run.
        if (ended < 0 && errno != EINTR)
            return -1;
        if (Clock::now() >= deadline)
            return std::nullopt;
        // waitpid has no timeout, so the status is polled every 50 ms until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

// Waits for the script until DEADLINE; past it the script is asked to end its browser, and then
// ended. The exit status, or empty when it had to be ended.
std::optional<int> Reap(pid_t pid, Clock::time_point deadline)
{
    if (const auto status = ExitStatusBy(pid, deadline))
        return status;
    ::kill(pid, SIGTERM);
    // Even when the script ends within the grace after SIGTERM, the result stays empty, so a run
    // that hit the deadline never counts as passed.
    if (ExitStatusBy(pid, Clock::now() + kEndGrace))
        return std::nullopt;
    ::kill(pid, SIGKILL);
    (void)ExitStatusBy(pid, Clock::now() + kEndGrace);
    return std::nullopt;
}

struct ScriptResult {
    bool Ok = false;
    std::string Output; // standard output and error
};

ScriptResult RunScript(const std::vector<std::string>& args)
{
    Child child = StartScript(args, false);
    if (child.pid < 0)
        return {false, child.error};
    const FileDescriptor output{child.output};
    const auto deadline = Clock::now() + kRunDeadline;
    std::string text;
    (void)ReadUntil(child.output, text, deadline, [](const std::string&) { return false; });
    const auto status = Reap(child.pid, deadline);
    if (!status)
        return {false, text + "\n(ended after " + std::to_string(kRunDeadline.count()) + " s)"};
    return {*status == 0, text};
}

// The last line of OUTPUT that holds a JSON object.
std::optional<nlohmann::json> LastJsonLine(const std::string& output)
{
    std::istringstream lines(output);
    std::optional<nlohmann::json> found;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("{")) {
            // With exceptions off a bad line parses as discarded; a later valid object replaces an
            // earlier one, so of the lines log, {broken and {"urls":[]} the last is found.
            auto parsed = nlohmann::json::parse(line, nullptr, false);
            if (!parsed.is_discarded())
                found = std::move(parsed);
        }
    }
    return found;
}

std::optional<BrowserTraces> TracesFrom(const std::string& output)
{
    const auto json = LastJsonLine(output);
    // An object without "urls" is not taken as traces; every other key defaults to empty when
    // missing.
    if (!json || !json->contains("urls"))
        return std::nullopt;
    BrowserTraces traces;
    traces.Urls = json->value("urls", std::vector<std::string>{});
    traces.CookieNames = json->value("cookieNames", std::vector<std::string>{});
    traces.CookieValues = json->value("cookieValues", std::vector<std::string>{});
    traces.Bookmarked = json->value("bookmarked", std::string());
    traces.SearchTerm = json->value("searchTerm", std::string());
    return traces;
}

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Changes whenever a profile made before could differ: another script, another browser build.
std::string CacheKey()
{
    std::uint64_t hash = 1469598103934665603ULL;
    // Each byte is folded in by xor and then multiply, so a change to the script's text or to a
    // browser's size or modification time gives another key and another profile folder.
    auto mix = [&hash](const std::string& text) {
        for (const unsigned char c : text) {
            hash ^= c;
            hash *= 1099511628211ULL;
        }
    };
    mix(FileText(KORVEX_TEST_BROWSER_SCRIPT));
    for (const char* program : {"/usr/lib/firefox-esr/firefox-esr", "/usr/lib/chromium/chromium"}) {
        struct stat status {};
        // A browser not installed at that path adds nothing to the key.
        if (::stat(program, &status) == 0)
            mix(std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec));
    }
    std::ostringstream key;
    key << std::hex << hash;
    return key.str();
}

// Holds an exclusive lock on a file for the object's life: one test process makes a profile while
// the others wait for it.
class FileLock {
public:
    explicit FileLock(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        // flock blocks until the lock is free; an interruption by a signal retries it.
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // drops the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

// The kept home for BROWSER and END, made when missing; its traces file is written last, so a home
// without one is incomplete and made again.
std::optional<std::filesystem::path> KeptHome(RealBrowser browser, BrowserEnd end, std::string& error)
{
    const std::filesystem::path root = TestRoot() / "real-browser-profiles" / CacheKey();
    std::error_code failure;
    std::filesystem::create_directories(root, failure);
    // For example firefox-killed, with firefox-killed.lock beside its folder, so each browser and
    // end is made and locked on its own.
    const std::string name = std::string(Name(browser)) + (end == BrowserEnd::Clean ? "-clean" : "-killed");
    const FileLock lock(root / (name + ".lock"));
    if (!lock.Held()) {
        error = "cannot lock " + (root / name).string();
        return std::nullopt;
    }
    const std::filesystem::path kept = root / name;
    const std::filesystem::path traces = kept / "traces.json";
    // Checked under the lock, so a process that waited while another made the home finds its
    // traces file and reuses it.
    if (std::filesystem::exists(traces))
        return kept;
    // A home without traces is left from a failed or interrupted making and is wiped before it is
    // made afresh.
    std::filesystem::remove_all(kept, failure);
    std::filesystem::create_directories(kept / "home", failure);
    std::vector<std::string> args = {"make", Name(browser), BrowserProfileIn(browser, kept / "home").string(),
                                     (kept / "home").string()};
    if (end == BrowserEnd::Killed)
        args.push_back("--kill");
    const ScriptResult result = RunScript(args);
    // The output must also carry a traces object; otherwise nothing is written and the next call
    // tries again.
    if (!result.Ok || !TracesFrom(result.Output)) {
        error = "making the " + name + " profile failed: " + result.Output;
        return std::nullopt;
    }
    // The whole output is saved, and TracesFrom picks its last JSON line again when a test copies
    // the home.
    std::ofstream(traces) << result.Output;
    return kept;
}

} // namespace

std::filesystem::path BrowserProfileIn(RealBrowser browser, const std::filesystem::path& home)
{
    return browser == RealBrowser::Firefox ? home / ".mozilla/firefox/korvex.default-release"
                                           : home / ".config/google-chrome";
}

std::optional<BrowserTraces> CopyBrowserHome(RealBrowser browser, BrowserEnd end, const std::filesystem::path& home,
                                             std::string& error)
{
    const auto kept = KeptHome(browser, end, error);
    if (!kept)
        return std::nullopt;
    std::error_code failure;
    // copy_symlinks copies links as links instead of what they point at, keeping the profile as
    // the browser left it.
    std::filesystem::copy(*kept / "home", home,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks,
                          failure);
    if (failure) {
        error = "copying " + (*kept / "home").string() + ": " + failure.message();
        return std::nullopt;
    }
    // Traces come from the saved file, so a reused home reports the traces written when it was
    // made.
    auto traces = TracesFrom(FileText(*kept / "traces.json"));
    if (!traces)
        error = "no traces in " + (*kept / "traces.json").string();
    return traces;
}

RunningBrowser::RunningBrowser(RealBrowser browser, const std::filesystem::path& home)
{
    Child child = StartScript({"hold", Name(browser), BrowserProfileIn(browser, home).string(), home.string()}, true);
    if (child.pid < 0) {
        error_ = child.error;
        return;
    }
    pid_ = child.pid;
    input_ = child.input;
    output_ = child.output;
    std::string text;
    // Waits up to kRunDeadline for the script to print ready on a line; when it does not, pid_
    // stays set, so the destructor still quits and reaps the script.
    ready_ = ReadUntil(output_, text, Clock::now() + kRunDeadline,
                       [](const std::string& seen) { return seen.find("ready\n") != std::string::npos; });
    if (!ready_)
        error_ = "the browser did not come up: " + text;
}

bool RunningBrowser::Quit()
{
    // A second call does nothing and reports false, as does a call after a failed spawn.
    if (pid_ < 0)
        return false;
    ::close(input_); // the script quits the browser when its input ends
    input_ = -1;
    const auto deadline = Clock::now() + kRunDeadline;
    std::string text;
    (void)ReadUntil(output_, text, deadline, [](const std::string&) { return false; });
    ::close(output_);
    output_ = -1;
    const auto status = Reap(pid_, deadline);
    pid_ = -1;
    if (!status || *status != 0)
        error_ = "the browser did not quit cleanly: " + text;
    return status && *status == 0;
}

RunningBrowser::~RunningBrowser()
{
    if (pid_ >= 0)
        (void)Quit();
}

ReopenedProfile ReopenBrowser(RealBrowser browser, const std::filesystem::path& home)
{
    const ScriptResult result =
        RunScript({"reopen", Name(browser), BrowserProfileIn(browser, home).string(), home.string()});
    ReopenedProfile reopened;
    const auto json = LastJsonLine(result.Output);
    // Without a successful run or a JSON line, the whole output becomes the error and Clean stays
    // false.
    if (!result.Ok || !json) {
        reopened.Error = result.Output;
        return reopened;
    }
    // A missing "clean" counts as not clean.
    reopened.Clean = json->value("clean", false);
    reopened.Bookmarks = json->value("bookmarks", std::vector<std::string>{});
    if (!reopened.Clean)
        reopened.Error = "the browser's exit was not clean: " + result.Output;
    return reopened;
}

} // namespace testsupport
