/*
 * Keeps one process-wide table of rollback handler classes by name, guarded by a single mutex.
 * Startup creates an empty table and teardown drops it, and a registration made before startup
 * creates the table itself. Until the table exists, lookups answer none and the name list is
 * empty.
 */
#include "engine/registry/RollbackHandler.h"

#include <map>
#include <mutex>
#include <optional>

namespace {

std::mutex registryLock;
// Empty before startup and after teardown. std::less<> lets find take a string_view without
// building a string.
std::optional<std::map<std::string, TRollbackHandlerClass, std::less<>>> handlerClasses;

} // namespace

pugi::xml_node TKorvexRollbackHandler::SaveToXML(pugi::xml_node) { return {}; }

std::size_t RegisterRollbackHandler(const TRollbackHandlerClass& classInfo)
{
    std::lock_guard lock(registryLock);
    if (!handlerClasses)
        handlerClasses.emplace();
    (*handlerClasses)[classInfo.Name] = classInfo;
    return handlerClasses->size();
}

const TRollbackHandlerClass* FindRollbackHandler(std::string_view name)
{
    std::lock_guard lock(registryLock);
    if (!handlerClasses)
        return nullptr;
    const auto found = handlerClasses->find(name);
    return found == handlerClasses->end() ? nullptr : &found->second;
}

std::vector<std::string> RegisteredRollbackHandlerNames()
{
    std::lock_guard lock(registryLock);
    std::vector<std::string> names;
    if (handlerClasses) {
        for (const auto& entry : *handlerClasses)
            names.push_back(entry.first);
    }
    return names;
}

void Korvex3RollbackHandlerBaseStartup()
{
    std::lock_guard lock(registryLock);
    // Emplace also replaces a table that already exists, so startup drops any earlier
    // registrations.
    handlerClasses.emplace();
}

void Korvex3RollbackHandlerBaseTeardown()
{
    std::lock_guard lock(registryLock);
    handlerClasses.reset();
}
