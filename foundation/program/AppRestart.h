#pragma once

// Orderly close and restart of the program, with an optional trail in "close.log" beside the
// program (written only when that file already exists).

#include <functional>
#include <string>
#include <vector>

namespace platform {
class IProcessLauncher;
}

// Thrown by the program's exitProcess hook so that leaving early still unwinds through main and the
// modules are torn down in reverse.
struct TProcessExit {
    int Code = 0;
};

// Hooks the window layer installs; each may be empty.
struct AppRestartHooks {
    // Stops the single-instance channel so the new instance does not hand its command line back.
    std::function<void()> stopSingleInstanceServer;
    // Starts it again after a restart that failed.
    std::function<void()> startSingleInstanceServer;
    // Closes the main form; false when there is none (the process then ends at once).
    std::function<bool()> closeMainForm;
    // Ends the process with exit code 0 when no main form exists (without a hook: std::exit(0)).
    std::function<void()> exitProcess;
};

void SetAppRestartHooks(AppRestartHooks hooks);
// Replaces the launcher (tests); nullptr restores the system one.
void SetAppRestartLauncherForTesting(platform::IProcessLauncher* launcher);

// Starts the program again from its own path with PARAMETERS. ELEVATED asks for administrator
// rights (through pkexec) and is meant only for work that needs them. False when the new
// process could not be started; the failure is logged.
[[nodiscard]] bool KorvexRestartApp(const std::vector<std::string>& parameters, const std::string& reason,
                      bool elevated = false);

// Closes the program; with RESTART it first starts the new instance. A restart that could not
// start anything keeps this instance running (returns false) rather than leave the user with none.
[[nodiscard]] bool KorvexCloseApp(const std::vector<std::string>& parameters, const std::string& reason, bool restart,
                    bool elevated = false);

// Appends LINE and the current call stack to close.log in the program folder when that file exists.
void AppendCloseLog(const std::string& line);
