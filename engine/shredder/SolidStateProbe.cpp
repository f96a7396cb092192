/*
 * Asks the platform layer whether a path or a device is solid state, reading sysfs under a root
 * that tests may replace under a lock. Any exception from the probe becomes false.
 */
#include "engine/shredder/SolidStateProbe.h"

#include "foundation/logging/DebugLog.h"
#include "platform/SolidState.h"

#include <mutex>
#include <sys/sysmacros.h>

namespace {

constexpr const char* kUnitName = "Tavrin.Files.List.Win32";

std::mutex sysfsRootLock;
// A function-local static, read and written only while sysfsRootLock is held.
std::string& SysfsRootOverride()
{
    static std::string root;
    return root;
}

std::string SysfsRoot()
{
    std::lock_guard lock(sysfsRootLock);
    // An empty override means the platform's default root. The copy is returned so that callers
    // never read the string after the lock is released.
    return SysfsRootOverride().empty() ? std::string(platform::kDefaultSysfsRoot) : SysfsRootOverride();
}

} // namespace

bool IsSolidStateDrive(const std::string& APath)
{
    try {
        return platform::PathIsOnSolidState(APath, SysfsRoot());
    } catch (...) {
        // An unanswerable question means the full pass count: never the weaker choice.
        return false;
    }
}

bool IsSolidStateDevice(dev_t ADevice)
{
    try {
        return platform::BlockDeviceIsSolidState(major(ADevice), minor(ADevice), SysfsRoot());
    } catch (...) {
        // As for paths, a failed probe counts as not solid state.
        return false;
    }
}

void SetSolidStateSysfsRootForTesting(const std::string& ARoot)
{
    std::lock_guard lock(sysfsRootLock);
    SysfsRootOverride() = ARoot;
}

void TavrinFilesListWin32Startup()
{
    DebugLogger().EnterUnitInitialization(kUnitName);
    DebugLogger().LeaveUnitInitialization(kUnitName);
}

void TavrinFilesListWin32Teardown()
{
    DebugLogger().EnterUnitFinalization(kUnitName);
    // An empty root brings back the default for any later probe.
    SetSolidStateSysfsRootForTesting({});
    DebugLogger().LeaveUnitFinalization(kUnitName);
}
