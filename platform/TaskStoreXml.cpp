// The stored text of a task definition.

#include "platform/TaskStore.h"

#include <pugixml.hpp>

#include <sstream>

namespace platform {

namespace {

// Always appends the element, even for an empty value; readText gives "" for both an empty and a
// missing element, so empty strings round-trip.
void appendText(pugi::xml_node parent, const char* name, const std::string& value)
{
    parent.append_child(name).text().set(value.c_str());
}

// Writes true or false; readBool reads it back through pugixml's as_bool, which takes a leading 1,
// t, T, y or Y as true.
void appendBool(pugi::xml_node parent, const char* name, bool value)
{
    parent.append_child(name).text().set(value ? "true" : "false");
}

// Takes long long, so both the int32 fields and uint32 masks such as 0xFFFFFFFF are written with
// their own sign and value.
void appendNumber(pugi::xml_node parent, const char* name, long long value)
{
    parent.append_child(name).text().set(value);
}

std::string readText(pugi::xml_node parent, const char* name) { return parent.child(name).text().as_string(); }

// FALLBACK applies only when the element is missing or empty; callers pass the struct defaults, so
// a missing element keeps the default.
bool readBool(pugi::xml_node parent, const char* name, bool fallback)
{
    return parent.child(name).text().as_bool(fallback);
}

// Missing or empty elements read as 0, the struct default of every field read this way.
std::int32_t readInt(pugi::xml_node parent, const char* name) { return parent.child(name).text().as_int(0); }

std::uint32_t readUint(pugi::xml_node parent, const char* name) { return parent.child(name).text().as_uint(0); }

void writeRegistrationInfo(pugi::xml_node task, const TaskRegistrationInfo& info)
{
    pugi::xml_node node = task.append_child("RegistrationInfo");
    appendText(node, "Version", info.Version);
    appendText(node, "Author", info.Author);
    appendText(node, "Date", info.Date);
    appendText(node, "Source", info.Source);
    appendText(node, "Description", info.Description);
    appendText(node, "URI", info.URI);
    appendText(node, "Documentation", info.Documentation);
}

// A missing RegistrationInfo element is a null node; every read on it gives "", so the result is
// the default struct.
TaskRegistrationInfo readRegistrationInfo(pugi::xml_node node)
{
    TaskRegistrationInfo info;
    info.Version = readText(node, "Version");
    info.Author = readText(node, "Author");
    info.Date = readText(node, "Date");
    info.Source = readText(node, "Source");
    info.Description = readText(node, "Description");
    info.URI = readText(node, "URI");
    info.Documentation = readText(node, "Documentation");
    return info;
}

void writePrincipal(pugi::xml_node task, const TaskPrincipal& principal)
{
    pugi::xml_node node = task.append_child("Principal");
    appendText(node, "UserId", principal.UserId);
    appendNumber(node, "LogonType", principal.LogonType);
    appendNumber(node, "RunLevel", principal.RunLevel);
}

TaskPrincipal readPrincipal(pugi::xml_node node)
{
    TaskPrincipal principal;
    principal.UserId = readText(node, "UserId");
    // LogonType falls back to the interactive-token value, the TaskPrincipal default, not to 0.
    principal.LogonType = node.child("LogonType").text().as_int(kTaskLogonInteractiveToken);
    principal.RunLevel = readInt(node, "RunLevel");
    return principal;
}

void writeSettings(pugi::xml_node task, const TaskSettings& settings)
{
    pugi::xml_node node = task.append_child("Settings");
    appendBool(node, "Enabled", settings.Enabled);
    appendBool(node, "RunOnlyIfNetworkAvailable", settings.RunOnlyIfNetworkAvailable);
    appendBool(node, "AllowDemandStart", settings.AllowDemandStart);
    appendBool(node, "AllowHardTerminate", settings.AllowHardTerminate);
    appendBool(node, "WakeToRun", settings.WakeToRun);
    appendBool(node, "Hidden", settings.Hidden);
    appendBool(node, "DisallowStartIfOnBatteries", settings.DisallowStartIfOnBatteries);
    appendBool(node, "StopIfGoingOnBatteries", settings.StopIfGoingOnBatteries);
    appendBool(node, "StartWhenAvailable", settings.StartWhenAvailable);
    appendBool(node, "RunOnlyIfIdle", settings.RunOnlyIfIdle);
    pugi::xml_node idle = node.append_child("IdleSettings");
    appendText(idle, "IdleDuration", settings.IdleSettings.IdleDuration);
    appendText(idle, "WaitTimeout", settings.IdleSettings.WaitTimeout);
    appendBool(idle, "StopOnIdleEnd", settings.IdleSettings.StopOnIdleEnd);
    appendBool(idle, "RestartOnIdle", settings.IdleSettings.RestartOnIdle);
}

// Each fallback equals the TaskSettings default, so a file without a Settings element reads as
// default settings: enabled, with demand start and hard terminate allowed.
TaskSettings readSettings(pugi::xml_node node)
{
    TaskSettings settings;
    settings.Enabled = readBool(node, "Enabled", true);
    settings.RunOnlyIfNetworkAvailable = readBool(node, "RunOnlyIfNetworkAvailable", false);
    settings.AllowDemandStart = readBool(node, "AllowDemandStart", true);
    settings.AllowHardTerminate = readBool(node, "AllowHardTerminate", true);
    settings.WakeToRun = readBool(node, "WakeToRun", false);
    settings.Hidden = readBool(node, "Hidden", false);
    settings.DisallowStartIfOnBatteries = readBool(node, "DisallowStartIfOnBatteries", false);
    settings.StopIfGoingOnBatteries = readBool(node, "StopIfGoingOnBatteries", false);
    settings.StartWhenAvailable = readBool(node, "StartWhenAvailable", false);
    settings.RunOnlyIfIdle = readBool(node, "RunOnlyIfIdle", false);
    // A missing IdleSettings element leaves the idle fields at their defaults.
    pugi::xml_node idle = node.child("IdleSettings");
    settings.IdleSettings.IdleDuration = readText(idle, "IdleDuration");
    settings.IdleSettings.WaitTimeout = readText(idle, "WaitTimeout");
    settings.IdleSettings.StopOnIdleEnd = readBool(idle, "StopOnIdleEnd", false);
    settings.IdleSettings.RestartOnIdle = readBool(idle, "RestartOnIdle", false);
    return settings;
}

// Type and id are written as attributes, and the common fields and the Repetition element are
// written for every trigger. Kinds outside the switch, such as idle, keep only those.
void writeTrigger(pugi::xml_node triggers, const TaskTrigger& trigger)
{
    pugi::xml_node node = triggers.append_child("Trigger");
    node.append_attribute("type").set_value(trigger.Type);
    node.append_attribute("id").set_value(trigger.Id.c_str());
    appendBool(node, "Enabled", trigger.Enabled);
    appendText(node, "StartBoundary", trigger.StartBoundary);
    appendText(node, "EndBoundary", trigger.EndBoundary);
    pugi::xml_node repetition = node.append_child("Repetition");
    appendText(repetition, "Duration", trigger.Repetition.Duration);
    appendText(repetition, "Interval", trigger.Repetition.Interval);
    appendBool(repetition, "StopAtDurationEnd", trigger.Repetition.StopAtDurationEnd);
    // Only the fields of the trigger's kind are written, so the other kind fields are lost on a
    // round trip. Example: a daily trigger with WeeksInterval 2 reads back with WeeksInterval 0.
    switch (trigger.Type) {
    case kTaskTriggerLogon:
    case kTaskTriggerBoot:
        appendText(node, "Delay", trigger.Delay);
        break;
    case kTaskTriggerDaily:
        appendNumber(node, "DaysInterval", trigger.DaysInterval);
        break;
    case kTaskTriggerWeekly:
        appendNumber(node, "WeeksInterval", trigger.WeeksInterval);
        appendNumber(node, "DaysOfWeek", trigger.DaysOfWeek);
        break;
    case kTaskTriggerMonthly:
        appendNumber(node, "DaysOfMonth", trigger.DaysOfMonth);
        appendNumber(node, "MonthsOfYear", trigger.MonthsOfYear);
        appendBool(node, "RunOnLastDayOfMonth", trigger.RunOnLastDayOfMonth);
        break;
    case kTaskTriggerMonthlyDow:
        appendNumber(node, "DaysOfWeek", trigger.DaysOfWeek);
        appendNumber(node, "WeeksOfMonth", trigger.WeeksOfMonth);
        appendNumber(node, "MonthsOfYear", trigger.MonthsOfYear);
        appendBool(node, "RunOnLastWeekOfMonth", trigger.RunOnLastWeekOfMonth);
        break;
    default:
        break;
    }
}

TaskTrigger readTrigger(pugi::xml_node node)
{
    TaskTrigger trigger;
    // A missing type attribute gives -1, not the logon default; -1 matches no case below, so only
    // the common fields are read.
    trigger.Type = node.attribute("type").as_int(-1);
    trigger.Id = node.attribute("id").as_string();
    trigger.Enabled = readBool(node, "Enabled", true);
    trigger.StartBoundary = readText(node, "StartBoundary");
    trigger.EndBoundary = readText(node, "EndBoundary");
    pugi::xml_node repetition = node.child("Repetition");
    trigger.Repetition.Duration = readText(repetition, "Duration");
    trigger.Repetition.Interval = readText(repetition, "Interval");
    trigger.Repetition.StopAtDurationEnd = readBool(repetition, "StopAtDurationEnd", false);
    // Must list the same kinds and fields as writeTrigger; a field read here but not written there
    // always comes back 0.
    switch (trigger.Type) {
    case kTaskTriggerLogon:
    case kTaskTriggerBoot:
        trigger.Delay = readText(node, "Delay");
        break;
    case kTaskTriggerDaily:
        trigger.DaysInterval = readInt(node, "DaysInterval");
        break;
    case kTaskTriggerWeekly:
        trigger.WeeksInterval = readInt(node, "WeeksInterval");
        trigger.DaysOfWeek = readUint(node, "DaysOfWeek");
        break;
    case kTaskTriggerMonthly:
        trigger.DaysOfMonth = readUint(node, "DaysOfMonth");
        trigger.MonthsOfYear = readUint(node, "MonthsOfYear");
        trigger.RunOnLastDayOfMonth = readBool(node, "RunOnLastDayOfMonth", false);
        break;
    case kTaskTriggerMonthlyDow:
        trigger.DaysOfWeek = readUint(node, "DaysOfWeek");
        trigger.WeeksOfMonth = readUint(node, "WeeksOfMonth");
        trigger.MonthsOfYear = readUint(node, "MonthsOfYear");
        trigger.RunOnLastWeekOfMonth = readBool(node, "RunOnLastWeekOfMonth", false);
        break;
    default:
        break;
    }
    return trigger;
}

void writeAction(pugi::xml_node actions, const TaskAction& action)
{
    pugi::xml_node node = actions.append_child("Action");
    node.append_attribute("type").set_value(action.Type);
    node.append_attribute("id").set_value(action.Id.c_str());
    // Show-message actions keep Title and MessageBody; every other type, unknown ones included,
    // keeps the exec fields.
    if (action.Type == kTaskActionShowMessage) {
        appendText(node, "Title", action.Title);
        appendText(node, "MessageBody", action.MessageBody);
    } else {
        appendText(node, "Path", action.Path);
        appendText(node, "Arguments", action.Arguments);
        appendText(node, "WorkingDirectory", action.WorkingDirectory);
    }
}

TaskAction readAction(pugi::xml_node node)
{
    TaskAction action;
    // A missing type attribute reads as an exec action.
    action.Type = node.attribute("type").as_int(kTaskActionExec);
    action.Id = node.attribute("id").as_string();
    if (action.Type == kTaskActionShowMessage) {
        action.Title = readText(node, "Title");
        action.MessageBody = readText(node, "MessageBody");
    } else {
        action.Path = readText(node, "Path");
        action.Arguments = readText(node, "Arguments");
        action.WorkingDirectory = readText(node, "WorkingDirectory");
    }
    return action;
}

} // namespace

// Writes the declaration, then a Task root with version 1 holding RegistrationInfo, Principal,
// Settings, Triggers and Actions in that order. The Triggers and Actions elements are written even
// when empty. The reader looks elements up by name, so it does not depend on this order.
std::string TaskDefinitionToXml(const TaskDefinition& definition)
{
    pugi::xml_document document;
    // The declaration names UTF-8, the same encoding passed to save below.
    pugi::xml_node declaration = document.append_child(pugi::node_declaration);
    declaration.append_attribute("version").set_value("1.0");
    declaration.append_attribute("encoding").set_value("UTF-8");
    pugi::xml_node task = document.append_child("Task");
    task.append_attribute("version").set_value("1");
    writeRegistrationInfo(task, definition.RegistrationInfo);
    writePrincipal(task, definition.Principal);
    writeSettings(task, definition.Settings);
    pugi::xml_node triggers = task.append_child("Triggers");
    for (const TaskTrigger& trigger : definition.Triggers)
        writeTrigger(triggers, trigger);
    pugi::xml_node actions = task.append_child("Actions");
    for (const TaskAction& action : definition.Actions)
        writeAction(actions, action);
    // Written only when set, so a definition without work-item flags reads back with an empty
    // optional and compares equal.
    if (definition.WorkItemFlags)
        appendNumber(task, "WorkItemFlags", *definition.WorkItemFlags);
    std::ostringstream out;
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

TaskDefinition TaskDefinitionFromXml(std::string_view xml)
{
    pugi::xml_document document;
    // Values keep their blanks and line ends exactly as written.
    const unsigned options = (pugi::parse_default | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol;
    // load_buffer copies XML, so the view need not be null-terminated or outlive the call.
    const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size(), options, pugi::encoding_utf8);
    if (!parsed)
        throw TaskSchedulerError(std::string("The task XML is malformed: ") + parsed.description());
    // The root element must be Task; missing sections below it read as defaults rather than
    // failing.
    pugi::xml_node task = document.child("Task");
    if (!task)
        throw TaskSchedulerError("The task XML has no Task element");
    TaskDefinition definition;
    definition.RegistrationInfo = readRegistrationInfo(task.child("RegistrationInfo"));
    definition.Principal = readPrincipal(task.child("Principal"));
    definition.Settings = readSettings(task.child("Settings"));
    // Triggers and actions keep document order; children with other names are skipped, and a
    // missing Triggers or Actions element gives an empty list.
    for (pugi::xml_node node : task.child("Triggers").children("Trigger"))
        definition.Triggers.push_back(readTrigger(node));
    for (pugi::xml_node node : task.child("Actions").children("Action"))
        definition.Actions.push_back(readAction(node));
    // An empty WorkItemFlags element reads as 0, which still counts as set.
    if (pugi::xml_node flags = task.child("WorkItemFlags"))
        definition.WorkItemFlags = flags.text().as_uint(0);
    return definition;
}

} // namespace platform
