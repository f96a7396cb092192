/*
 * Restarts or closes the program. Each step is written to close.log with a call stack, and a
 * restart starts a new process through the system launcher or a test override, optionally
 * elevated. Closing then goes through hooks the application installs. Hooks and the launcher
 * override are shared state, set under hooksLock and copied out before use, so they run without
 * that lock. KorvexCloseApp runs KorvexRestartApp first and closes only when the restart succeeded
 * or none was asked for.
 */
#include "foundation/program/AppRestart.h"

#include "foundation/logging/DebugLog.h"
#include "foundation/logging/LogFile.h"
#include "platform/AppPaths.h"
#include "platform/ElevationLauncher.h"
#include "platform/ProcessLauncher.h"

#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex hooksLock;
AppRestartHooks installedHooks;
platform::IProcessLauncher* launcherOverride = nullptr;

AppRestartHooks currentHooks()
{
    std::lock_guard lock(hooksLock);
    return installedHooks;
}

platform::IProcessLauncher& launcher()
{
    std::lock_guard lock(hooksLock);
    return launcherOverride != nullptr ? *launcherOverride : platform::SystemProcessLauncher();
}

std::string closeLogTimestamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string joinParameters(const std::vector<std::string>& parameters)
{
    std::string joined;
    for (const auto& parameter : parameters) {
        if (!joined.empty())
            joined += ' ';
        joined += parameter;
    }
    return joined;
}

std::string callStackText()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    // backtrace_symbols returns one malloc'd block, freed by the unique_ptr; when it fails, the
    // stack text is empty.
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    std::string text;
    for (int i = 0; symbols && i < count; ++i) {
        text += symbols.get()[i];
        text += "\r\n";
    }
    return text;
}

void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    // write may take fewer bytes than asked, so it loops; an error or a zero-byte write stops it
    // with the rest unwritten.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace

void SetAppRestartHooks(AppRestartHooks hooks)
{
    std::lock_guard lock(hooksLock);
    installedHooks = std::move(hooks);
}

void SetAppRestartLauncherForTesting(platform::IProcessLauncher* launcher)
{
    std::lock_guard lock(hooksLock);
    launcherOverride = launcher;
}

void AppendCloseLog(const std::string& line)
{
    const std::string path = platform::ProgramFolder() + "close.log";
    // Appending (rather than rewriting the file) keeps earlier entries if we die half-way.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return;
    writeAll(fd, line + "\r\n" + callStackText());
    ::close(fd);
}

bool KorvexRestartApp(const std::vector<std::string>& parameters, const std::string& reason, bool elevated)
{
    const auto hooks = currentHooks();
    // The single-instance server is stopped before the new process starts and started again only
    // when that start fails.
    if (hooks.stopSingleInstanceServer)
        hooks.stopSingleInstanceServer();
    AppendCloseLog(fmt::format("[{}] KorvexRestartApp - restart with parameters: {} (reason: {})",
                               closeLogTimestamp(), joinParameters(parameters), reason));

    std::string program = platform::ProgramFileName();
    std::vector<std::string> arguments = parameters;
    if (elevated) {
        // The elevation command line names the program to run as its first element, which becomes
        // program; the rest become its arguments.
        arguments = platform::ElevationCommandLine(program, parameters, platform::EnvironmentVariable);
        program = arguments.front();
        arguments.erase(arguments.begin());
    }
    std::string error;
    if (launcher().start(program, arguments, error))
        return true;

    Korvex3Logger().LogError(fmt::format("KorvexRestartApp: unable to start {}: {}", program, error));
    if (hooks.startSingleInstanceServer)
        hooks.startSingleInstanceServer();
    return false;
}

bool KorvexCloseApp(const std::vector<std::string>& parameters, const std::string& reason, bool restart,
                    bool elevated)
{
    if (restart && !KorvexRestartApp(parameters, reason, elevated))
        return false;

    if (restart)
        AppendCloseLog(fmt::format("[{}] KorvexCloseApp - restart with parameters: {} (reason: {})",
                                   closeLogTimestamp(), joinParameters(parameters), reason));
    else
        AppendCloseLog(fmt::format("[{}] KorvexCloseApp - closing (reason: {})", closeLogTimestamp(), reason));

    const auto hooks = currentHooks();
    // A closeMainForm hook that returns true ends the call; otherwise exitProcess runs, or
    // std::exit(0) when no such hook is installed.
    if (hooks.closeMainForm && hooks.closeMainForm())
        return true;
    if (hooks.exitProcess)
        hooks.exitProcess();
    else
        std::exit(0);
    return true;
}
