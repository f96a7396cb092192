/*
 * Supports the buttons that link to sibling products. It holds a printf-like formatter for
 * translated patterns with indexed arguments, and code that puts link actions on the button bar
 * without duplicates, grouping them when the bar would grow too long. It also finds and starts a
 * sibling through the folder its setup stored in the registry, falling back to a download address
 * when the program is not found. The overloads without a registry or launcher build
 * platform::Registry and SystemProcessLauncher and forward, so tests can pass their own.
 */
#include "shell/Korvex3.CrossAppLinks.Base.h"

#include <QAction>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>

#include "foundation/DebugLog.h"
#include "foundation/PoCatalogue.h"
#include "controls/Korvex.PravelUI.Icons.Consts.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "platform/UrlOpener.h"

namespace {

const TraceSender kSender{"Korvex3.CrossAppLinks.Base", ""};

// Cast to unsigned char because passing a negative char to std::isdigit is undefined.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The number written at AT (advanced past it); nothing when no digit stands there.
std::optional<std::size_t> ReadNumber(std::string_view text, std::size_t& at)
{
    if (at >= text.size() || !IsDigit(text[at]))
        return std::nullopt;
    std::size_t value = 0;
    while (at < text.size() && IsDigit(text[at]))
        value = value * 10 + static_cast<std::size_t>(text[at++] - '0');
    return value;
}

std::string ArgumentText(const TFormatArgument& argument)
{
    if (const auto* number = std::get_if<std::int64_t>(&argument))
        return std::to_string(*number);
    // The variant has only these two alternatives, so std::get finds the string whenever the
    // number is absent.
    return std::get<std::string>(argument);
}

bool OnTheBar(const TKorvexButtonBarMainItems& items, const QAction* action)
{
    // Compares action pointers at the top level and one level of group items below it; deeper
    // nesting is not searched.
    for (int i = 0; i < items.Count(); ++i) {
        const TKorvexButtonBarMainItem* item = items.Items(i);
        if (item->Action() == action)
            return true;
        for (int j = 0; j < item->Items.Count(); ++j)
            if (item->Items.Items(j)->Action() == action)
                return true;
    }
    return false;
}

template <typename Collection>
void AddLinks(Collection& target, const std::vector<TCrossAppLinkButton>& links)
{
    for (const TCrossAppLinkButton& link : links)
        target.AddAction(link.Action)->Icon = link.Icon;
}

} // namespace

std::string CrossAppLinkText(std::string_view original)
{
    return Korvex3Translator().Translate("korvex3.crossapplinks", original);
}

std::string FormatIndexed(std::string_view pattern, const std::vector<TFormatArgument>& arguments)
{
    std::string result;
    std::size_t next = 0;
    std::size_t at = 0;
    // Trace of "%1:s and %s" with "a", "b", "c": the first directive picks index 1, giving "b",
    // and sets next to 2, so the plain "%s" gives "c", for "b and c".
    while (at < pattern.size()) {
        if (pattern[at] != '%') {
            result += pattern[at++];
            continue;
        }
        if (at + 1 < pattern.size() && pattern[at + 1] == '%') {
            result += '%';
            at += 2;
            continue;
        }
        const std::size_t start = at++;
        std::size_t index = next;
        std::size_t afterIndex = at;
        // The digits count as an index only when a colon follows; otherwise afterIndex is dropped
        // and the same digits are reread as a width. "%:3d" has no digits before the colon and
        // keeps the running index.
        if (const std::optional<std::size_t> number = ReadNumber(pattern, afterIndex);
            afterIndex < pattern.size() && pattern[afterIndex] == ':') {
            index = number.value_or(next);
            at = afterIndex + 1;
        }
        const bool leftAligned = at < pattern.size() && pattern[at] == '-';
        if (leftAligned)
            ++at;
        const std::size_t width = ReadNumber(pattern, at).value_or(0);
        if (at < pattern.size() && pattern[at] == '.') {
            ++at;
            // A precision is read past and ignored.
            static_cast<void>(ReadNumber(pattern, at));
        }
        const bool known = at < pattern.size() && (pattern[at] == 'd' || pattern[at] == 's');
        if (!known || index >= arguments.size()) {
            // An unknown conversion is copied only up to itself, so "%x" gives "%" here and the x
            // follows as plain text. A known one with no argument, as "%5:s" with two arguments,
            // is copied whole. In both cases next does not advance.
            at = std::min(at + (known ? 1 : 0), pattern.size());
            result.append(pattern.substr(start, at - start));
            continue;
        }
        ++at;
        std::string text = ArgumentText(arguments[index]);
        if (text.size() < width)
            text.insert(leftAligned ? text.size() : 0, width - text.size(), ' ');
        result += text;
        // The next unindexed directive takes the argument after the one just used, whether that
        // one was indexed or not.
        next = index + 1;
    }
    return result;
}

void AddCrossAppLinkButtons(TKorvexButtonBarMainItems& items, const std::vector<TCrossAppLinkButton>& links)
{
    // Showing the window again must not add the entries a second time.
    std::vector<TCrossAppLinkButton> missing;
    for (const TCrossAppLinkButton& link : links)
        if (!OnTheBar(items, link.Action))
            missing.push_back(link);
    if (missing.empty())
        return;
    // Four main items plus three missing links make seven, over the limit of six, so all three go
    // into a new group; four plus two stay at the top level.
    if (items.Count() + static_cast<int>(missing.size()) > kCrossAppLinksTopLevelLimit) {
        TKorvexButtonBarMainItem* group = items.Add();
        group->Icon = siButtonBarAdvancedTools;
        group->Caption = CrossAppLinkText("More Tools");
        AddLinks(group->Items, missing);
    } else {
        AddLinks(items, missing);
    }
}

std::string InnoSetupInstalledExecutablePath(const platform::IRegistry& registry, std::string_view uninstallKey,
                                             std::string_view exeName)
{
    std::string path;
    try {
        const std::optional<platform::RegValue> value = registry.readValue(
            platform::RegRoot::LocalMachine, std::string(kUninstallKeyPath) + std::string(uninstallKey),
            "Inno Setup: App Path");
        if (value) {
            std::string folder = value->asString();
            // Backslashes become slashes first, so a drive-letter folder such as C:\Tools turns
            // into C:/Tools and is then refused for not starting with '/'.
            std::replace(folder.begin(), folder.end(), '\\', '/');
            // A relative folder would be taken from wherever the program runs.
            if (!folder.empty() && folder.front() == '/') {
                // "/opt/Tool" and "tool" give "/opt/Tool/tool"; a folder already ending in '/'
                // gets no second one.
                if (folder.back() != '/')
                    folder += '/';
                path = folder + std::string(exeName);
            }
        }
    } catch (const std::exception&) {
        // A failing read or conversion leaves the path empty, which both callers treat as not
        // installed.
        path.clear();
    }
    DebugLogger().LogVarString("sPath", path);
    return path;
}

bool ExistsInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName)
{
    return ExistsInnoSetupInstalledExecutable(platform::Registry(), uninstallKey, exeName);
}

bool ExistsInnoSetupInstalledExecutable(const platform::IRegistry& registry, std::string_view uninstallKey,
                                        std::string_view exeName)
{
    TraceMethod trace(&kSender, "ExistsInnoSetupInstalledExecutable");
    const std::string path = InnoSetupInstalledExecutablePath(registry, uninstallKey, exeName);
    std::error_code error;
    // The error_code overload reports failure through error instead of throwing, and answers false
    // then.
    const bool result = !path.empty() && std::filesystem::is_regular_file(path, error);
    DebugLogger().LogVarBoolean("Result", result);
    return result;
}

bool RunInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL)
{
    return RunInnoSetupInstalledExecutable(platform::Registry(), platform::SystemProcessLauncher(), uninstallKey,
                                           exeName, downloadURL);
}

bool RunInnoSetupInstalledExecutable(const platform::IRegistry& registry, platform::IProcessLauncher& launcher,
                                     std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL)
{
    TraceMethod trace(&kSender, "RunInnoSetupInstalledExecutable");
    const std::string path = InnoSetupInstalledExecutablePath(registry, uninstallKey, exeName);
    std::error_code fileError;
    std::string error;
    if (!path.empty() && std::filesystem::is_regular_file(path, fileError)) {
        // Started with no arguments; a found program that fails to start gives false without
        // trying the download address.
        if (launcher.start(path, {}, error))
            return true;
        DebugLogger().LogError("Unable to start \"" + path + "\": " + error, kDebugLevelError, &kSender);
        return false;
    }
    if (downloadURL.empty())
        return false;
    // No failure callback is passed, so true means the opener started, not that the page opened.
    if (platform::OpenWebAddress(downloadURL, error))
        return true;
    DebugLogger().LogError("Unable to open \"" + downloadURL + "\": " + error, kDebugLevelError, &kSender);
    return false;
}
