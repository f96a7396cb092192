#pragma once

// On/off switches of the product set from outside the settings: by a group-policy value, a
// command-line switch or a marker file. An option combines several such inputs.

#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TCommandLineParameterItem;

// Bits of TCustomOptionInput::Kind.
inline constexpr std::uint32_t kOptionInputEnabling = 1; // set input -> option set
inline constexpr std::uint32_t kOptionInputRequired = 2; // unset input -> option unset

class TCustomOptionInput {
public:
    std::uint32_t Kind = kOptionInputEnabling;

    virtual ~TCustomOptionInput() = default;
    virtual bool GetIsSet() = 0;
    // Takes outside state again where the input remembers it; nothing in the base.
    virtual void Refresh() {}
};

// SearchOrder values.
inline constexpr std::uint32_t kSearchLocalMachineFirst = 0;
inline constexpr std::uint32_t kSearchCurrentUserFirst = 1;

class TOptionInputGroupPolicy : public TCustomOptionInput {
public:
    std::string KeyPath;
    std::string ValueName;
    bool DefaultValue = false;
    bool ExpectedValue = true;
    std::uint32_t SearchOrder = kSearchLocalMachineFirst;

    // Reads the registry on every call: policies follow the registry live.
    bool GetIsSet() override;

private:
    // Whether the DWORD matches ExpectedValue; empty when ROOT does not hold a DWORD value.
    std::optional<bool> ReadRoot(platform::RegRoot root) const;
};

class TOptionInputCommandLineParameter : public TCustomOptionInput {
public:
    // The switch registered in the console-help group "Basic"; owned by that model.
    TCommandLineParameterItem* Parameter = nullptr;

    bool GetIsSet() override;
};

class TOptionInputFileExists : public TCustomOptionInput {
public:
    explicit TOptionInputFileExists(std::string fileName);

    std::string FileName;

    // The answer taken at creation or at the last Refresh.
    bool GetIsSet() override { return exists_; }
    void Refresh() override;

private:
    bool exists_ = false;
};

class TOption {
public:
    // Every input is asked, in order: an enabling input that is set sets the option, a required
    // input that is not set blocks it.
    bool GetIsSet();

    TOptionInputCommandLineParameter& AddCommandLineInput(std::string_view Name, std::string_view Description);
    TOptionInputGroupPolicy& AddGroupPolicyInput(std::string_view KeyPath, std::string_view ValueName,
                                                 bool DefaultValue, bool ExpectedValue, std::uint32_t SearchOrder);
    TOptionInputFileExists& AddFileExistsInput(std::string_view FileName);
    // Appends any input; the option owns it.
    TCustomOptionInput& AddInput(std::unique_ptr<TCustomOptionInput> input);

    std::size_t InputCount() const { return inputs_.size(); }
    TCustomOptionInput& Input(std::size_t index) { return *inputs_.at(index); }

private:
    std::vector<std::unique_ptr<TCustomOptionInput>> inputs_;
};

class TOptions {
public:
    virtual ~TOptions() = default;
    TOption& AddOption();
    std::size_t Count() const { return options_.size(); }
    TOption& operator[](std::size_t index) { return *options_.at(index); }

private:
    std::vector<std::unique_ptr<TOption>> options_;
};

inline constexpr std::string_view kOptionsPolicyKeyPath = "\\SOFTWARE\\Policies\\Pellmarsh Ltd.\\Korvex 3\\";

class TKorvex3Options : public TOptions {
public:
    // Registers "accessibility" and "portable" in the console-help group "Basic".
    TKorvex3Options();

    TOption* Accessibility = nullptr;
    TOption* Portable = nullptr;
    TOption* Scheduling = nullptr;
};

// The process-wide options, created on first use.
TKorvex3Options& Korvex3Options();

// True when FOLDER (absolute, "/" at the end or not) belongs to the system's packages: /usr and
// everything below it, and the top-level system folders (/bin, /sbin, /lib..., /etc, /var).
// Portable mode writes its settings, log and style beside the program, never there.
[[nodiscard]] bool IsPackageOwnedFolder(std::string_view folder);
// Portable mode as the program runs it: asked for (switch, policy or portable.ini) and the
// program's folder not the package manager's (by its place, by root's ownership while running for
// another user, or by a package that installed the program file, as dpkg-query says; the database
// folder it asks is KORVEX_DPKG_ADMIN_DIR when set).
[[nodiscard]] bool PortableModeInForce();
// Portable mode was asked for, but the program lies in a package's folder or in one of root's
// while it runs for another user. The program runs all the same, reads portable.ini when there is
// one, and stores nothing anywhere: no settings, no log file, no event log (the user asked for no
// traces outside the program's folder).
[[nodiscard]] bool PortableModeRefusedInPackageOrRootFolder();
// What the program says when portable mode cannot store anything in PROGRAMFOLDER.
[[nodiscard]] std::string PortableModeRefusedText(const std::string& programFolder);

// A failed policy read is handed here; the logger installs it (the options are made while the
// logger itself is being made, so they must not call it). By default nothing is reported.
using OptionsExceptionReporter = std::function<void(const std::exception&, std::string_view)>;
void SetOptionsExceptionReporter(OptionsExceptionReporter reporter);

// Start-up clears the process-wide options; tear-down frees them with all their inputs.
void Korvex3OptionsStartup();
void Korvex3OptionsTeardown();
