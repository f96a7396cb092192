/*
 * Reads the logging policies from the local machine's registry hive and turns every exception into
 * the caller's default plus a report through the hook that SetPolicyReadFailureReporter installs.
 * readPolicyBoolean does the raw DWORD read, ReadRegBoolean and ReadRegBooleanAndString wrap it,
 * and the three Policy functions supply the key path, value names and defaults.
 */
#include "foundation/settings/GroupPolicies.h"

#include "foundation/logging/ExceptionReporterHook.h"
#include "platform/Registry.h"

#include <fmt/format.h>

#include <optional>
#include <utility>

namespace {

struct PolicyReads;
using PolicyReadHook = TExceptionReporterHook<PolicyReads>;

void reportFailure(const std::exception& e, std::string_view keyPath, std::string_view valueName)
{
    // The context is passed as a lambda, so building the text is left to the hook.
    PolicyReadHook::Report(e, [&] {
        return fmt::format("Korvex3.Configuration.GroupPolicies.ReadRegBoolean(\"{}\", \"{}\")", keyPath, valueName);
    });
}

// The DWORD as a Boolean; empty when the key or the value is missing. Throws for another type.
std::optional<bool> readPolicyBoolean(std::string_view keyPath, std::string_view valueName)
{
    const auto value = platform::Registry().readValue(platform::RegRoot::LocalMachine, keyPath, valueName);
    if (!value)
        return std::nullopt;
    return value->asDWord() != 0;
}

} // namespace

void SetPolicyReadFailureReporter(PolicyReadFailureReporter reporter)
{
    PolicyReadHook::Install(std::move(reporter));
}

bool ReadRegBoolean(std::string_view KeyPath, std::string_view ValueName, bool Default)
{
    try {
        // A missing key or value gives Default, and so does any exception thrown during the read.
        return readPolicyBoolean(KeyPath, ValueName).value_or(Default);
    } catch (const std::exception& e) {
        reportFailure(e, KeyPath, ValueName);
        return Default;
    }
}

bool ReadRegBooleanAndString(std::string_view KeyPath, std::string_view BooleanName,
                             std::string_view StringName, std::string& Text)
{
    try {
        // A missing switch counts as off here, so Text is left untouched and the call returns
        // false.
        if (!readPolicyBoolean(KeyPath, BooleanName).value_or(false))
            return false;
        const auto text = platform::Registry().readValue(platform::RegRoot::LocalMachine, KeyPath, StringName);
        // A missing text reads as empty, which callers treat as "not set".
        Text = text ? text->asString() : std::string();
        return true;
    } catch (const std::exception& e) {
        reportFailure(e, KeyPath, BooleanName);
        return false;
    }
}

bool PolicyEnableWriteToLogFile()
{
    return ReadRegBoolean(kLoggingPolicyKeyPath, "EnableWriteToLogFile", true);
}

bool PolicyLogFilename(std::string& Text)
{
    // Unlike PolicyEnableWriteToLogFile, which treats an absent EnableWriteToLogFile as true, this
    // returns false in that case: a file name is used only when the switch is present and not 0.
    return ReadRegBooleanAndString(kLoggingPolicyKeyPath, "EnableWriteToLogFile", "LogFilename", Text);
}

bool PolicyEnableWriteToEventLog()
{
    return ReadRegBoolean(kLoggingPolicyKeyPath, "EnableWriteToEventLog", true);
}
