/*
 * Builds the process-wide switch model on first use under one recursive lock, and unique_ptr
 * holders keep handed-out references valid as the vectors grow. The Basic and Automation groups
 * are created on first request and remembered by pointer. Start-up tears everything down before
 * registering three switches, so repeating it adds no duplicates. IsGiven is taken from HasSwitch
 * when an item is named, so the arguments must be saved before switches are registered.
 */
#include "foundation/program/CommandLineSwitches.h"

#include "foundation/program/ProcessArguments.h"

#include <mutex>

void TCommandLineParameterItem::SetName(std::string_view name)
{
    // Example: SetName("help") then SetName("h") leaves FirstName "help"; renaming to the current
    // name never sets it.
    if (name != Name && FirstName.empty())
        FirstName = name;
    Name = name;
    IsGiven = HasSwitch(Name);
}

TCommandLineParameterItem& TCommandLineParameterItems::Add()
{
    items_.push_back(std::make_unique<TCommandLineParameterItem>());
    return *items_.back();
}

void TCommandLineParameterItems::Assign(const TCommandLineParameterItems& source)
{
    // Without this, clearing items_ would free the source's items before they are copied.
    if (&source == this)
        return;
    items_.clear();
    for (const auto& item : source.items_)
        Add().Assign(*item);
}

TCommandLineParameterItem& TCLPGroup::AddParameter(std::string_view name, std::string_view description)
{
    TCommandLineParameterItem& item = Items.Add();
    item.SetName(name);
    item.Description = description;
    return item;
}

void TCLPGroup::Assign(const TCLPGroup& source)
{
    Name = source.Name;
    Description = source.Description;
    Items.Assign(source.Items);
}

TCLPGroup& TCommandLineParameters::Add()
{
    groups_.push_back(std::make_unique<TCLPGroup>());
    return *groups_.back();
}

namespace {

struct ConsoleHelpState {
    std::unique_ptr<TCommandLineParameters> model;
    TCLPGroup* basic = nullptr;
    TCLPGroup* automation = nullptr;
};

std::recursive_mutex& stateLock()
{
    static std::recursive_mutex lock;
    return lock;
}

ConsoleHelpState& state()
{
    static ConsoleHelpState instance;
    return instance;
}

TCLPGroup& groupOnFirstUse(TCLPGroup*& group, std::string_view name, std::string_view description)
{
    // Recursive because CommandLineParameters takes the same lock again on this thread.
    std::lock_guard lock(stateLock());
    if (group == nullptr) {
        TCLPGroup& created = CommandLineParameters().Add();
        created.Name = name;
        created.Description = description;
        group = &created;
    }
    return *group;
}

} // namespace

TCommandLineParameters& CommandLineParameters()
{
    std::lock_guard lock(stateLock());
    if (!state().model)
        state().model = std::make_unique<TCommandLineParameters>();
    return *state().model;
}

TCLPGroup& BasicParameterGroup()
{
    return groupOnFirstUse(state().basic, "Basic", "");
}

TCLPGroup& AutomationParameterGroup()
{
    return groupOnFirstUse(state().automation, "Automation", "Options to automate this program");
}

void GlimmetConsoleHelpStartup()
{
    GlimmetConsoleHelpTeardown();
    BasicParameterGroup().AddParameter("help", "shows this page");
    BasicParameterGroup().AddParameter("verbose", "displays more output");
    AutomationParameterGroup().AddParameter("silent", "avoid unnecessary output");
}

void GlimmetConsoleHelpTeardown()
{
    std::lock_guard lock(stateLock());
    // Destroys the model with its groups and items and nulls both group pointers, so references
    // taken earlier must not be used afterwards.
    state() = ConsoleHelpState {};
}
