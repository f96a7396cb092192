#include "engine/templates/RegistryValueTemplate.h"

#include "engine/items/ItemHandlers.h"
#include "engine/matching/PatternMatching.h"
#include "engine/registry/RegistryText.h"
#include "foundation/logging/DebugLog.h"
#include "platform/Registry.h"

#include <utility>

namespace {

constexpr std::string_view kScheme = "regdeletevalue";
constexpr std::string_view kPrefix = "regdeletevalue://";
constexpr std::string_view kUnnamedValue = "@";

// The key path written with a leading and a trailing backslash.
std::string EnclosedKeyPath(std::string_view key)
{
    std::string path;
    if (!key.starts_with('\\'))
        path += '\\';
    path += key;
    if (!path.ends_with('\\'))
        path += '\\';
    return path;
}

// The worker reads the value name after the last '\' and takes "@" for the unnamed value, so
// a name with a '\' or a value named "@" would come back as another value.
bool CanNameInItem(std::string_view name)
{
    return name != kUnnamedValue && name.find('\\') == std::string_view::npos;
}

} // namespace

std::string FormatRegistryValueItem(TRootKey ARoot, std::string_view AKey, std::string_view AValue)
{
    return std::string(kPrefix) + RootKeyToName(ARoot) + EnclosedKeyPath(AKey) +
           std::string(AValue.empty() ? kUnnamedValue : AValue);
}

void TFerroxRegistryDeleteValueTemplate::AddEntry(TRootKey ARootKey, std::string APath, std::string AValue)
{
    entries_.push_back({ARootKey, std::move(APath), std::move(AValue)});
}

void TFerroxRegistryDeleteValueTemplate::Populate()
{
    platform::IRegistry& registry = platform::Registry();
    for (const TRegistryDeleteValueTemplateSetting& entry : entries_) {
        const auto root = RootKeyToRegRoot(entry.RootKey);
        if (!root || !registry.keyExists(*root, entry.Path))
            continue;
        const std::vector<std::string> names = registry.valueNames(*root, entry.Path);
        for (const std::string& name : FilterStringsByPattern(names, entry.Value, true)) {
            if (!CanNameInItem(name)) {
                DebugLogger().LogError("Value " + name + " in " + entry.Path +
                                           " not listed: its item would name another value",
                                       kDebugLevelError);
                continue;
            }
            Items.push_back(FormatRegistryValueItem(entry.RootKey, entry.Path, name));
        }
    }
}

bool DeleteRegistryValueItem(const std::string& AText)
{
    std::string_view text = AText;
    if (text.starts_with(kPrefix))
        text.remove_prefix(kPrefix.size());
    // Without a value name after the last '\' the item names no value, so nothing could be deleted.
    if (text.empty() || text.back() == '\\' || text.find('\\') == std::string_view::npos)
        return false;
    TRegistryPath path = SplitRegistryPath(text);
    if (text.find('\\') == text.rfind('\\')) {
        // "ROOT\VALUE": a value at the top of the hive, not the unnamed value of a key VALUE.
        path.KeyPath = "\\";
        path.ValueName = text.substr(text.find('\\') + 1);
        if (path.ValueName == kUnnamedValue)
            path.ValueName.clear();
    }
    const auto root = RootKeyToRegRoot(path.RootKey);
    if (!root)
        return false;
    platform::IRegistry& registry = platform::Registry();
    if (!registry.keyExists(*root, path.KeyPath))
        return false;
    const platform::RegDeleteResult result = registry.deleteValue(*root, path.KeyPath, path.ValueName);
    return result == platform::RegDeleteResult::Deleted || result == platform::RegDeleteResult::NotFound;
}

void ShredderTemplatesRegistryStartup()
{
    DebugLogger().EnterUnitInitialization("Shredder.Templates.Registry");
    SetShredderItemHandler(kScheme, DeleteRegistryValueItem);
    DebugLogger().LeaveUnitInitialization("Shredder.Templates.Registry");
}

void ShredderTemplatesRegistryTeardown()
{
    DebugLogger().EnterUnitFinalization("Shredder.Templates.Registry");
    SetShredderItemHandler(kScheme, {});
    DebugLogger().LeaveUnitFinalization("Shredder.Templates.Registry");
}
