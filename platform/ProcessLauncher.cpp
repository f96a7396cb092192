#include "platform/ProcessLauncher.h"

#include "platform/ChildReaper.h"
#include "platform/LocalText.h"

#include <spawn.h>
#include <utility>

extern char** environ;

namespace platform {

namespace {

class PosixSpawnLauncher final : public IProcessLauncher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               std::string& error) override
    {
        return StartProcessWatched(program, arguments, error, {});
    }
};

} // namespace

bool StartProcessWatched(const std::string& program, const std::vector<std::string>& arguments,
                         std::string& error, std::function<void(int status)> onExit)
{
    std::vector<std::string> storage;
    storage.reserve(arguments.size() + 1);
    storage.push_back(program);
    storage.insert(storage.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // A child that outlives us (a restarted instance) is reaped by the system once we have left;
    // until then the reaper collects it, and every shorter-lived one, as it ends.
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        error = LocalSystemErrorText(rc);
        return false;
    }
    ReapChild(pid, std::move(onExit));
    return true;
}

IProcessLauncher& SystemProcessLauncher()
{
    static PosixSpawnLauncher launcher;
    return launcher;
}

} // namespace platform
