/*
 * Registers the shredder's logon task and collects the names it may have been stored under before.
 * FormerShredderTaskNames reads every .po catalogue in the locale folder for translations of the
 * task name. TScheduledShredderUpdateTask passes those names and the user's own store to
 * TScheduledTask, whose CreateOrUpdateTask removes such copies once the new task is stored.
 * SetupShredderTask builds the task with DefineTask and stores every part. The start-up step
 * records the library folder under a lock, so LibraryDirectory can be read from any thread, and
 * the tear-down clears it again.
 */
#include "foundation/tasks/LogonTask.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <unistd.h>

#include "foundation/logging/DebugLog.h"
#include "foundation/logging/LogFile.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/AppPaths.h"
#include "platform/SystemDebugOutput.h"
#include "platform/TaskStoreMachine.h"

namespace {

// Durations are fractions of a day: 3/1440 of a day is 180000 ms, which DurationToIso8601 writes
// as "PT00H03M00S", three minutes after logon.
constexpr TDateTime kLogonDelay = 3.0 / 1440.0;
// The catalogue context under which earlier versions translated the task's name.
constexpr std::string_view kTaskNameContext = "shredder.scheduledtask.rsstartshredder";

// Function-local statics are built on first use, so the lock and the folder exist before any
// start-up code runs; the folder string is only read or written while this lock is held.
std::mutex& libraryDirectoryLock()
{
    static std::mutex lock;
    return lock;
}

std::string& libraryDirectory()
{
    static std::string directory;
    return directory;
}

std::string translated(const char* context, const char* original)
{
    return Korvex3Translator().Translate(context, original);
}

} // namespace

// A folder that cannot be opened leaves the iterator at its end, so the answer is then an empty
// list rather than an exception.
std::vector<std::string> FormerShredderTaskNames(const std::string& localeFolder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(localeFolder, error))
        if (entry.path().extension() == ".po")
            files.push_back(entry.path());
    // Sorting makes the order of the names depend only on the file names, not on the order the
    // directory lists them in.
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    for (const std::filesystem::path& file : files) {
        const std::optional<PoCatalogue> catalogue = PoCatalogue::LoadFromFile(file.string());
        // A catalogue that cannot be loaded adds no names; the other files are still read.
        if (!catalogue)
            continue;
        for (const PoEntry& entry : catalogue->Entries()) {
            // An entry with a context matches only by that context; an entry without one matches
            // when its msgid is the task's own stored name.
            const bool isTaskName = entry.HasContext ? entry.Context == kTaskNameContext : entry.Id == kShredderTaskName;
            // Only the first occurrence of each translation is kept, so two languages with the
            // same text give one name.
            if (isTaskName && std::find(names.begin(), names.end(), entry.Text) == names.end())
                names.push_back(entry.Text);
        }
    }
    return names;
}

// The task starts the program at any user's logon, so it lives in the machine-wide store and the
// system autostart folder, which only root may change.
TScheduledShredderUpdateTask::TScheduledShredderUpdateTask()
    : TScheduledTask(platform::MachineTaskStoreLocationsFromEnvironment())
{
    // The group is set before anything is stored, because SetGroup opens the folder that
    // CreateOrUpdateTask20 later stores into.
    SetGroup("Pellmarsh\\Korvex Shredder");
    Name = kShredderTaskName;
    FormerNames = FormerShredderTaskNames(platform::ProgramDataPath("locale/"));
    // Earlier versions kept the task in the store of the user who set it up.
    FormerStores = {platform::TaskStoreLocationsFromEnvironment()};
}

void TScheduledShredderUpdateTask::DefineTask(const std::string& /*unused*/)
{
    // Account type 0 makes the folder-based backend run the task as the SYSTEM service account,
    // and makes the work-item backend store an empty account name.
    AccountType = 0;
    // The program's own file, not what the caller put in argv[0].
    AddActionExecution('"' + platform::ProgramFileName() + '"', "Run", "/atlogon", "");
    // The trigger starts counting from now, and each logon starts the program after the
    // three-minute delay.
    AddLogonTrigger("AtLogon", EncodeDateTime(LocalNow()), kLogonDelay);
    RegistrationInfo.Author = "Korvex Shredder";
    // The description is translated into the language active when the task is defined, unlike the
    // name, which stays fixed.
    RegistrationInfo.Description = translated("shredder.scheduledtask.rstaskdescription",
                                              "This task will start the Shredder to allow you cleaning up.");
    Settings.AllowDemandStart = true;
    Settings.AllowHardTerminate = true;
}

bool SetupShredderTask()
{
    try {
        // The task is built inside the try, so an exception raised while connecting to the
        // backends is logged here as well.
        TScheduledShredderUpdateTask task;
        task.DefineTask("");
        const bool result = task.CreateOrUpdateTask(kTaskPartAll);
        if (!result)
            DebugLogger().LogError("SetupShredderTask: " + task.LastError, kDebugLevelError);
        return result;
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "SetupShredderTask");
        return false;
    }
}

bool HandleSetupTaskSwitch()
{
    if (!HasSwitch("setuptask"))
        return false;
    // A failure is logged by SetupShredderTask; the answer only says whether the program ends here.
    (void)SetupShredderTask();
    // Without `silent` the program goes on to its normal start even though the task was set up.
    return HasSwitch("silent");
}

std::string LibraryDirectory()
{
    std::lock_guard lock(libraryDirectoryLock());
    return libraryDirectory();
}

void ShredderScheduledTaskStartup()
{
    const std::string folder = platform::ProgramFolder();
    const std::string directory = platform::ProgramLibraryPath("x64");
    {
        // The lock is held only for the assignment; the trace and the directory change below need
        // no lock.
        std::lock_guard lock(libraryDirectoryLock());
        libraryDirectory() = directory;
    }
    platform::SystemDebugOutput("Korvex uses SetDllDirectoryW('" + directory + "')");
    // A failed directory change is logged and start-up goes on in the current directory.
    if (::chdir(folder.c_str()) != 0)
        DebugLogger().LogError("ShredderScheduledTaskStartup: cannot change to " + folder, kDebugLevelError);
}

void ShredderScheduledTaskTeardown()
{
    std::lock_guard lock(libraryDirectoryLock());
    // After this LibraryDirectory answers "" again, as it did before start-up.
    libraryDirectory().clear();
}
