// Feeds one input as the file of the current user's registry hive and reads every key and value
// of it through the file-backed store. Then a value is written: when the store takes the write, a
// fresh store must read back exactly what was read before plus that value, so what a damaged or
// odd file held is never lost or changed by a write.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include "FuzzTempFolder.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"

namespace {

using platform::IRegistry;
using platform::RegRoot;
using platform::RegValue;

std::string g_folder;

// Every value of the hive, by "<key path>\n<value name>".
using Snapshot = std::map<std::string, RegValue>;

void walk(const IRegistry& registry, const std::string& path, std::size_t depth, Snapshot& out)
{
    for (const std::string& name : registry.valueNames(RegRoot::CurrentUser, path)) {
        const std::optional<RegValue> value = registry.readValue(RegRoot::CurrentUser, path, name);
        if (!value)
            __builtin_trap();
        out[path + "\n" + name] = *value;
    }
    if (depth > platform::kMaxRegistryKeyDepth)
        __builtin_trap();
    for (const std::string& sub : registry.subKeyNames(RegRoot::CurrentUser, path))
        walk(registry, path.empty() ? sub : path + "\\" + sub, depth + 1, out);
}

Snapshot snapshot(const IRegistry& registry)
{
    Snapshot out;
    walk(registry, "", 0, out);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = FuzzTempFolder("hive-fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string hive = g_folder + "/" + platform::RegistryHiveFileName(RegRoot::CurrentUser);
    {
        std::ofstream file(hive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const platform::RegistryFolders folders {g_folder, g_folder};
    Snapshot expected = snapshot(*platform::MakeFileRegistry(folders));

    // No letters, so no value of the file matches it by case alone.
    const std::string probe = "\x01\x02";
    const RegValue written = RegValue::DWord(7);
    if (!platform::MakeFileRegistry(folders)->writeValue(RegRoot::CurrentUser, "", probe, written))
        return 0;
    expected["\n" + probe] = written;
    if (snapshot(*platform::MakeFileRegistry(folders)) != expected)
        __builtin_trap();
    return 0;
}
