/*
 * Answers whether the process runs as root by testing its effective user id, only between
 * start-up, which marks the check loaded, and tear-down, which clears that mark; tests may replace
 * the id query.
 */
#include "foundation/program/AdministratorRights.h"

#include "foundation/logging/DebugLog.h"

#include <mutex>
#include <unistd.h>

namespace {

std::mutex queryLock;
std::function<long()> effectiveUserIdQuery;
bool checkLoaded = false;

// Returns a copy taken under the lock, so the query runs without queryLock held; with no test
// query, geteuid is used.
std::function<long()> currentQuery()
{
    std::lock_guard lock(queryLock);
    if (effectiveUserIdQuery)
        return effectiveUserIdQuery;
    return [] { return static_cast<long>(geteuid()); };
}

// The rights check needs nothing loaded here; the step keeps its trace lines so the start-up
// trail reads the same on every platform.
void LoadShell32Functions()
{
    std::lock_guard lock(queryLock);
    checkLoaded = true;
}

} // namespace

bool IsAdminCheckAvailable()
{
    std::lock_guard lock(queryLock);
    return checkLoaded;
}

bool IsUserAdministrator()
{
    if (!IsAdminCheckAvailable())
        return false;
    const long uid = currentQuery()();
    return uid == 0;
}

void SetEffectiveUserIdQueryForTesting(std::function<long()> query)
{
    std::lock_guard lock(queryLock);
    effectiveUserIdQuery = std::move(query);
}

void TavrinWindowsVistaStartup()
{
    DebugLogger().EnterUnitInitialization("Tavrin.Windows.Vista");
    try {
        // If this throws, the exception is logged and the check stays unavailable, so
        // IsUserAdministrator answers false.
        LoadShell32Functions();
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "LoadShell32Functions", kDebugLevelException);
    }
    DebugLogger().LeaveUnitInitialization("Tavrin.Windows.Vista");
}

void TavrinWindowsVistaTeardown()
{
    std::lock_guard lock(queryLock);
    checkLoaded = false;
}
