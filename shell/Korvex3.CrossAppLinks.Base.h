#pragma once

// Links to the sibling products: their entries on the button bar, how an installed sibling is
// found (through the uninstall entry its setup writes) and started, and the texts the link pages
// share.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controls/Korvex.PravelUI.Controls.ButtonBar.Data.h"

namespace platform {
class IProcessLauncher;
class IRegistry;
} // namespace platform

class QAction;

// The texts of the link pages, translated.
std::string CrossAppLinkText(std::string_view original);

// Formats PATTERN as the translation catalogues write it: "%d" and "%s" take the next argument,
// "%N:d" argument N, an optional width follows the colon ("%:0d"), "%%" is a percent sign. A
// directive without its argument is kept as written.
using TFormatArgument = std::variant<std::int64_t, std::string>;
std::string FormatIndexed(std::string_view pattern, const std::vector<TFormatArgument>& arguments);

// A sibling's button-bar entry: its action and icon.
struct TCrossAppLinkButton {
    QAction* Action = nullptr;
    std::int32_t Icon = 0;
};

// More main items than this, links included, put the links into a "More Tools" group.
inline constexpr int kCrossAppLinksTopLevelLimit = 6;

// Adds one entry per link to the bar's main items, in order: into a new "More Tools" main item
// when the main items plus the links would be more than six, else at the top level. A link whose
// action is already on the bar (at the top or in a group) is not added again.
void AddCrossAppLinkButtons(TKorvexButtonBarMainItems& items, const std::vector<TCrossAppLinkButton>& links);

// The uninstall entries' key, below HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kUninstallKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The sibling's program as its uninstall entry names it: the value "Inno Setup: App Path" of
// the entry UNINSTALL_KEY with EXE_NAME appended. Empty when the entry, the value or an absolute
// folder is missing, or the store fails.
std::string InnoSetupInstalledExecutablePath(const platform::IRegistry& registry, std::string_view uninstallKey,
                                             std::string_view exeName);
// Whether the uninstall entry names a program that exists as a regular file.
bool ExistsInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName);
bool ExistsInnoSetupInstalledExecutable(const platform::IRegistry& registry, std::string_view uninstallKey,
                                        std::string_view exeName);
// Starts the installed sibling (no arguments) and answers whether it started; without it, opens
// DOWNLOAD_URL in the browser and answers whether that worked; false without either.
bool RunInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL);
bool RunInnoSetupInstalledExecutable(const platform::IRegistry& registry, platform::IProcessLauncher& launcher,
                                     std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL);
