#include "foundation/program/ProcessArguments.h"

#include <mutex>
#include <shared_mutex>

namespace {

std::shared_mutex argumentsLock;
std::vector<std::string>& storedArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

bool isSwitch(std::string_view parameter, std::string_view name)
{
    if (parameter.size() != name.size() + 1)
        return false;
    return (parameter.front() == '-' || parameter.front() == '/') && parameter.substr(1) == name;
}

} // namespace

void SetProcessArguments(std::vector<std::string> parameters)
{
    std::unique_lock lock(argumentsLock);
    storedArguments() = std::move(parameters);
}

const std::vector<std::string>& ProcessArguments()
{
    std::shared_lock lock(argumentsLock);
    return storedArguments();
}

bool HasSwitch(std::string_view name)
{
    std::shared_lock lock(argumentsLock);
    for (const auto& parameter : storedArguments()) {
        if (isSwitch(parameter, name))
            return true;
    }
    return false;
}
