/*
 * Holds the program's parameters behind a shared lock and answers switch and file-name questions,
 * each treating the first lone "--" as the end of switches. ProcessArguments returns a reference,
 * so the lock covers only the call, and a later SetProcessArguments changes what that reference
 * sees.
 */
#include "foundation/program/ProcessArguments.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

namespace {

std::shared_mutex argumentsLock;
std::vector<std::string>& storedArguments()
{
    static std::vector<std::string> arguments;
    return arguments;
}

constexpr std::string_view kEndOfSwitches = "--";

bool isSwitch(std::string_view parameter, std::string_view name)
{
    // Checked first so front() never runs on an empty parameter; "-x" for name "x" passes at size
    // 2.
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
        // A "-verbose" after "--" is a file name, so the scan stops here.
        if (parameter == kEndOfSwitches)
            return false;
        if (isSwitch(parameter, name))
            return true;
    }
    return false;
}

std::vector<std::string> SwitchParameters(const std::vector<std::string>& parameters)
{
    const auto end = std::find(parameters.begin(), parameters.end(), kEndOfSwitches);
    return {parameters.begin(), end};
}

std::vector<std::string> FileNameParameters(const std::vector<std::string>& parameters)
{
    const auto end = std::find(parameters.begin(), parameters.end(), kEndOfSwitches);
    // Without "--" there are no file names at all.
    if (end == parameters.end())
        return {};
    return {end + 1, parameters.end()};
}

std::vector<std::string> WithAbsoluteFileNames(std::vector<std::string> parameters, const std::string& currentFolder,
                                               std::vector<std::string>* refused)
{
    auto name = std::find(parameters.begin(), parameters.end(), kEndOfSwitches);
    if (name == parameters.end())
        return parameters;
    // With folder "/home/u", "a.txt" becomes "/home/u/a.txt" and "/tmp/b" stays; with an empty
    // folder "a.txt" is erased, and the iterator then already points at the next name.
    for (++name; name != parameters.end();) {
        if (name->starts_with('/')) {
            ++name;
        } else if (currentFolder.empty()) {
            if (refused != nullptr)
                refused->push_back(*name);
            name = parameters.erase(name);
        } else {
            *name = currentFolder + (currentFolder.ends_with('/') ? "" : "/") + *name;
            ++name;
        }
    }
    return parameters;
}
