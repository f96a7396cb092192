#include "engine/shredder/FileGroups.h"

#include "engine/shredder/ThreadNames.h"

#include <sys/stat.h>
#include <system_error>
#include <thread>

std::vector<std::size_t> PlanFileGroups(const std::vector<bool>& mayRunTogether, std::size_t maxGroup)
{
    std::vector<std::size_t> groups;
    bool lastJoinable = false;
    for (const bool joinable : mayRunTogether) {
        if (joinable && lastJoinable && groups.back() < maxGroup)
            ++groups.back();
        else
            groups.push_back(1);
        lastJoinable = joinable;
    }
    return groups;
}

bool IsSmallFileOnDisk(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kSmallFileLimit;
}

void RunTogether(std::size_t count, const std::function<void(std::size_t)>& work)
{
    if (count == 1) {
        work(0);
        return;
    }
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            threads.emplace_back([&work, i] {
                NameThread(pthread_self(), "ShredderFile");
                work(i);
            });
        } catch (const std::system_error&) {
            // No thread to be had: the rest run here, one after the other, as they always could.
            for (std::size_t rest = i; rest < count; ++rest)
                work(rest);
            return;
        }
    }
}
