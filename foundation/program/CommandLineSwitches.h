#pragma once

// The command-line switches the program understands, grouped for a help page. Registering a
// switch also records whether it is on the command line, so modules ask the model instead of
// scanning the arguments themselves.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TCommandLineParameterItem {
public:
    std::string Name;
    // The first name the item was given; kept when the name changes later.
    std::string FirstName;
    std::string Description;
    // Whether the switch was on the command line when the name was set.
    bool IsGiven = false;

    // Sets the name and takes whether the command line has the switch ("-name" or "/name").
    void SetName(std::string_view name);
    const std::string& DisplayName() const { return Name; }
    void Assign(const TCommandLineParameterItem& source) { *this = source; }
};

// Items keep their address for as long as their group lives: option inputs point at them.
class TCommandLineParameterItems {
public:
    TCommandLineParameterItem& Add();
    std::size_t Count() const { return items_.size(); }
    TCommandLineParameterItem& operator[](std::size_t index) { return *items_.at(index); }
    const TCommandLineParameterItem& operator[](std::size_t index) const { return *items_.at(index); }
    void Assign(const TCommandLineParameterItems& source);

private:
    std::vector<std::unique_ptr<TCommandLineParameterItem>> items_;
};

class TCLPGroup {
public:
    std::string Name;
    std::string Description;
    TCommandLineParameterItems Items;

    // Appends a switch; its name decides IsGiven.
    TCommandLineParameterItem& AddParameter(std::string_view name, std::string_view description);
    const std::string& DisplayName() const { return Name; }
    void Assign(const TCLPGroup& source);
};

class TCommandLineParameters {
public:
    TCLPGroup& Add();
    std::size_t Count() const { return groups_.size(); }
    TCLPGroup& operator[](std::size_t index) { return *groups_.at(index); }
    const TCLPGroup& operator[](std::size_t index) const { return *groups_.at(index); }

private:
    std::vector<std::unique_ptr<TCLPGroup>> groups_;
};

// The process-wide model, created on first use.
TCommandLineParameters& CommandLineParameters();
// The group "Basic" (empty description), created and added to the model on first use.
TCLPGroup& BasicParameterGroup();
// The group "Automation", created and added to the model on first use.
TCLPGroup& AutomationParameterGroup();

// Start-up: a fresh model with "help" and "verbose" in "Basic" and "silent" in "Automation".
void GlimmetConsoleHelpStartup();
// Tear-down: frees the model with all groups and items.
void GlimmetConsoleHelpTeardown();
