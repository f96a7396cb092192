/*
 * Answers whether a path is on solid-state storage, with a process-wide override.
 * IsSolidStateDrive returns the forced answer when one is set; otherwise it asks
 * platform::PathIsOnSolidState against a sysfs root that tests may replace, and any exception
 * gives false. The override is atomic and the root is guarded by a mutex, and teardown resets
 * both.
 */
#include "engine/Tavrin.Files.List.Win32.h"

#include "foundation/DebugLog.h"
#include "platform/SolidState.h"

#include <atomic>
#include <mutex>

namespace {

constexpr const char* kUnitName = "Tavrin.Files.List.Win32";

std::atomic<TSolidStateOverride> overrideValue{TSolidStateOverride::ssoAuto};

std::mutex sysfsRootLock;
std::string& SysfsRootOverride()
{
    // Function-local static, read and written only while holding sysfsRootLock.
    static std::string root;
    return root;
}

std::string SysfsRoot()
{
    std::lock_guard lock(sysfsRootLock);
    // An empty override selects the platform default, and the string is copied out while the lock
    // is held.
    return SysfsRootOverride().empty() ? std::string(platform::kDefaultSysfsRoot) : SysfsRootOverride();
}

} // namespace

bool IsSolidStateDrive(const std::string& APath)
{
    switch (overrideValue.load()) {
    case TSolidStateOverride::ssoForceOn:
        return true;
    case TSolidStateOverride::ssoForceOff:
        return false;
    case TSolidStateOverride::ssoAuto:
        break;
    }
    try {
        return platform::PathIsOnSolidState(APath, SysfsRoot());
    } catch (...) {
        // An unanswerable question means the full pass count: never the weaker choice.
        return false;
    }
}

void SetSolidStateOverride(TSolidStateOverride AValue) { overrideValue.store(AValue); }

TSolidStateOverride SolidStateOverride() { return overrideValue.load(); }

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
    SetSolidStateOverride(TSolidStateOverride::ssoAuto);
    SetSolidStateSysfsRootForTesting({});
    DebugLogger().LeaveUnitFinalization(kUnitName);
}
