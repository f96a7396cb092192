#pragma once

// The file-backed registry: one JSON file per hive. HKEY_CURRENT_USER lives in the user's
// configuration folder; the other hives in a machine folder that only root can write. Each
// folder can be redirected by an environment variable, so tests and trial runs never touch the
// real ones:
//   KORVEX_REGISTRY_USER_DIR     folder of HKEY_CURRENT_USER.json
//                                (default $XDG_CONFIG_HOME/pellmarsh-registry, ~/.config when unset)
//   KORVEX_REGISTRY_MACHINE_DIR  folder of HKEY_LOCAL_MACHINE.json, HKEY_USERS.json, ...
//                                (default /etc/pellmarsh-registry)
// Writes lock the hive (flock on "<hive>.json.lock"), re-read it, write a temporary file, sync it
// and rename it over the hive; reads pick up a change made by another process. A read waits for a
// write of this process only while it renames, never while it syncs.

#include "platform/Registry.h"

#include <functional>
#include <memory>
#include <string>

namespace platform {

struct RegistryFolders {
    std::string userFolder;
    std::string machineFolder;
};

// The folders named by the environment (or their defaults).
RegistryFolders RegistryFoldersFromEnvironment();
// The file name of a hive inside its folder, e.g. "HKEY_CURRENT_USER.json".
std::string RegistryHiveFileName(RegRoot root);
// "HKEY_CURRENT_USER" and the like.
std::string RegistryRootName(RegRoot root);
std::unique_ptr<IRegistry> MakeFileRegistry(const RegistryFolders& folders);
// Replaces the fsync of a hive's temporary file (a test holds it); empty restores it.
void SetHiveSyncForTesting(std::function<int(int)> sync);

} // namespace platform
