#pragma once

// The program's own logon task and the `setuptask` switch; the start-up step fixes the library
// folder and the current directory.

#include <string>
#include <vector>

#include "foundation/tasks/ScheduledTask.h"

// The name the logon task is stored under, the same in every language: a stored name is looked up
// again by later starts, which may run in another language.
inline constexpr const char* kShredderTaskName = "Start Shredder";

// The names earlier versions stored the task under: every translation of its name in the
// catalogues in LOCALEFOLDER (each once, in file-name order).
std::vector<std::string> FormerShredderTaskNames(const std::string& localeFolder);

// The task that starts the shredder at any user's logon, in the folder "Pellmarsh\Korvex Shredder"
// of the machine-wide task store (registering it needs root). A task stored under a former
// (translated) name, or in the user's own store where earlier versions kept it, is found, replaced
// and deleted as this one.
class TScheduledShredderUpdateTask : public TScheduledTask {
public:
    TScheduledShredderUpdateTask();

    std::string ClassName() const override { return "TScheduledShredderUpdateTask"; }
    std::string UnitName() const override { return "Shredder.ScheduledTask"; }

    // Fills in the account, the exec action, the logon trigger, the texts and the settings. The
    // parameter is not used; callers pass "".
    void DefineTask(const std::string& unused);
};

// Creates or updates the logon task with every part; false on any failure (logged, not raised).
[[nodiscard]] bool SetupShredderTask();
// With `setuptask` the task is set up; answers true when `silent` is given as well, meaning the
// program ends here with exit code 0.
[[nodiscard]] bool HandleSetupTaskSwitch();

// The folder libraries are loaded from by bare name ("x64" beside the program); "" before start-up.
std::string LibraryDirectory();

// Start-up step: records the library folder, traces it, and makes the program's folder current.
void ShredderScheduledTaskStartup();
void ShredderScheduledTaskTeardown();
