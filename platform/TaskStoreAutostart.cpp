// How a logon task becomes an XDG autostart entry.

#include "platform/TaskStore.h"

#include <algorithm>
#include <charconv>

namespace platform {

namespace {

// Counts only C0 controls and DEL; bytes from 0x80 up, as in UTF-8 text, pass, so non-ASCII names
// and paths are kept.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// True when any byte of TEXT is a control character; AutostartEntryText uses it to refuse commands
// and working directories that carry one.
bool hasControl(std::string_view text) { return std::any_of(text.begin(), text.end(), [](char c) { return isControl(static_cast<unsigned char>(c)); }); }

// The escapes of a string value; other control characters are left out.
std::string escapeDesktopString(std::string_view text)
{
    std::string result;
    // Only a blank at index 0 becomes \s; later blanks are copied as they are. Example: a blank,
    // a, a tab and b give \sa\tb.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\')
            result += "\\\\";
        else if (c == '\n')
            result += "\\n";
        else if (c == '\t')
            result += "\\t";
        else if (c == '\r')
            result += "\\r";
        else if (c == ' ' && i == 0)
            result += "\\s";
        else if (!isControl(static_cast<unsigned char>(c)))
            result += c;
    }
    return result;
}

// Quoted program paths carry one pair of quotes around them.
std::string stripOneQuotePair(const std::string& path)
{
    // Both ends must be quotes: "x" becomes x, a lone " or "x stays whole, and "" becomes empty.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        return path.substr(1, path.size() - 2);
    return path;
}

// Returns a pointer into DEFINITION's trigger vector, valid while that definition lives unchanged;
// later logon triggers are ignored, so only the first one's Delay counts.
const TaskTrigger* firstEnabledLogonTrigger(const TaskDefinition& definition)
{
    for (const TaskTrigger& trigger : definition.Triggers)
        if (trigger.Type == kTaskTriggerLogon && trigger.Enabled)
            return &trigger;
    return nullptr;
}

// Exec actions whose path is empty or only a pair of quotes are passed over; the first remaining
// one is the command.
const TaskAction* firstExecAction(const TaskDefinition& definition)
{
    for (const TaskAction& action : definition.Actions)
        if (action.Type == kTaskActionExec && !stripOneQuotePair(action.Path).empty())
            return &action;
    return nullptr;
}

// Example: \Folder\Daily backup gives Daily backup; a path without a backslash comes back whole.
std::string lastPathSegment(const std::string& taskPath)
{
    const std::size_t separator = taskPath.rfind('\\');
    return separator == std::string::npos ? taskPath : taskPath.substr(separator + 1);
}

} // namespace

// Quotes toggle grouping and are dropped, never escaped. Example: a "b c" "" gives a, b c and an
// empty argument, since a quote alone marks an argument as begun; an unclosed quote groups to the
// end.
std::vector<std::string> SplitTaskArguments(std::string_view arguments)
{
    std::vector<std::string> result;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char c : arguments) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inArgument)
                result.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        result.push_back(current);
    return result;
}

std::string DesktopExecLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& argument : argv) {
        if (!line.empty())
            line += ' ';
        line += '"';
        for (const char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\')
                line += '\\';
            if (c == '%')
                line += '%';
            line += c;
        }
        line += '"';
    }
    // The string escapes apply on top of the quoting, so a backslash ends up as four.
    return escapeDesktopString(line);
}

// Reads number-unit pairs after P: D only before T, and H, M and S only after it, so years, weeks
// and months give 0. Example: P1DT02H00M00S is 86400 + 7200 = 93600; a number without a unit, or a
// fraction such as PT1.5S, gives 0.
std::int64_t IsoDurationSeconds(std::string_view duration)
{
    if (duration.empty() || duration.front() != 'P')
        return 0;
    std::int64_t total = 0;
    bool inTime = false;
    std::size_t i = 1;
    while (i < duration.size()) {
        if (duration[i] == 'T') {
            inTime = true;
            ++i;
            continue;
        }
        std::int64_t value = 0;
        const auto [end, error] = std::from_chars(duration.data() + i, duration.data() + duration.size(), value);
        if (error != std::errc() || end == duration.data() + duration.size())
            return 0;
        i = static_cast<std::size_t>(end - duration.data());
        const char unit = duration[i++];
        if (unit == 'D' && !inTime)
            total += value * 86400;
        else if (unit == 'H' && inTime)
            total += value * 3600;
        else if (unit == 'M' && inTime)
            total += value * 60;
        else if (unit == 'S' && inTime)
            total += value;
        else
            return 0;
    }
    return total;
}

// The delay comes from the first enabled logon trigger and the command from the first exec action:
// argv[0] is the path without its quote pair, and the rest comes from SplitTaskArguments.
std::optional<std::string> AutostartEntryText(const std::string& taskPath, const TaskDefinition& definition)
{
    const TaskTrigger* trigger = firstEnabledLogonTrigger(definition);
    const TaskAction* action = firstExecAction(definition);
    if (!definition.Settings.Enabled || trigger == nullptr || action == nullptr)
        return std::nullopt;
    std::vector<std::string> argv{stripOneQuotePair(action->Path)};
    for (std::string& argument : SplitTaskArguments(action->Arguments))
        argv.push_back(std::move(argument));
    // A line break in the command would survive only as an escape some launchers do not undo.
    if (std::any_of(argv.begin(), argv.end(), [](const std::string& argument) { return hasControl(argument); }) ||
        hasControl(action->WorkingDirectory))
        return std::nullopt;

    std::string text = "[Desktop Entry]\nType=Application\n";
    text += "Name=" + escapeDesktopString(lastPathSegment(taskPath)) + "\n";
    if (!definition.RegistrationInfo.Description.empty())
        text += "Comment=" + escapeDesktopString(definition.RegistrationInfo.Description) + "\n";
    text += "Exec=" + DesktopExecLine(argv) + "\n";
    // A program removed since (its package purged) is no longer started: the session skips the
    // entry when this file is gone.
    if (!argv.front().empty() && argv.front().front() == '/')
        text += "TryExec=" + escapeDesktopString(argv.front()) + "\n";
    if (!action->WorkingDirectory.empty())
        text += "Path=" + escapeDesktopString(action->WorkingDirectory) + "\n";
    text += "NoDisplay=true\n";
    text += "X-GNOME-Autostart-enabled=true\n";
    // Only a positive, readable Delay adds the key; PT00H00M30S gives 30, and an empty or
    // unreadable Delay adds none.
    if (const std::int64_t delay = IsoDurationSeconds(trigger->Delay); delay > 0)
        text += "X-GNOME-Autostart-Delay=" + std::to_string(delay) + "\n";
    // Records the full task path, where Name carries only its last segment.
    text += "X-Pellmarsh-Task=" + escapeDesktopString(taskPath) + "\n";
    return text;
}

} // namespace platform
