#include "platform/ProcessLauncher.h"

#include <cstring>
#include <spawn.h>

extern char** environ;

namespace platform {

namespace {

class PosixSpawnLauncher final : public IProcessLauncher {
public:
    bool start(const std::string& program, const std::vector<std::string>& arguments,
               std::string& error) override
    {
        std::vector<std::string> storage;
        storage.reserve(arguments.size() + 1);
        storage.push_back(program);
        storage.insert(storage.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        // The new instance must outlive us; it is reaped by init once we have left.
        pid_t pid = 0;
        const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
        if (rc != 0) {
            error = std::strerror(rc);
            return false;
        }
        return true;
    }
};

} // namespace

IProcessLauncher& SystemProcessLauncher()
{
    static PosixSpawnLauncher launcher;
    return launcher;
}

} // namespace platform
