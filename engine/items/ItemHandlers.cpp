/*
 * Keeps a process-wide table of handlers for the two non-file schemes, guarded by one mutex, and a
 * per-thread stop token. RunShredderItemHandler copies a handler out under the lock and calls it
 * unlocked, so installing or removing a handler never waits for a running one. The worker sets the
 * thread's token with TItemStopScope around each item, and handlers read it through
 * CurrentItemStop.
 */
#include "engine/items/ItemHandlers.h"

#include "engine/items/ReasonText.h"
#include "foundation/language/PoCatalogue.h"

#include <map>
#include <mutex>

namespace {

constexpr std::string_view kSqliteTableScheme = "sqlite3table";
constexpr std::string_view kRegistryValueScheme = "regdeletevalue";

std::mutex handlerLock;
std::map<std::string, TShredderItemHandler, std::less<>> itemHandlers;

TShredderItemHandler InstalledHandler(std::string_view scheme)
{
    std::lock_guard held(handlerLock);
    const auto found = itemHandlers.find(scheme);
    // Returns a copy, so the caller keeps a working function even if the entry is erased or
    // replaced meanwhile.
    return found == itemHandlers.end() ? TShredderItemHandler{} : found->second;
}

// The stop request of the item this thread carries out, for the handlers.
thread_local std::stop_token currentItemStop;

} // namespace

bool SetShredderItemHandler(std::string_view scheme, TShredderItemHandler handler)
{
    if (scheme != kSqliteTableScheme && scheme != kRegistryValueScheme)
        return false;
    std::lock_guard held(handlerLock);
    if (handler)
        itemHandlers.insert_or_assign(std::string(scheme), std::move(handler));
    else
        itemHandlers.erase(std::string(scheme));
    return true;
}

TShredItemResult RunShredderItemHandler(std::string_view scheme, const std::string& text)
{
    // Called outside the lock: a handler may run for minutes.
    const auto handler = InstalledHandler(scheme);
    if (!handler)
        return {TShredOutcome::Failed, ReasonText("no handler for this kind of item")};
    return handler(text);
}

std::stop_token CurrentItemStop()
{
    return currentItemStop;
}

TItemStopScope::TItemStopScope(std::stop_token AStop)
{
    currentItemStop = std::move(AStop);
}

TItemStopScope::~TItemStopScope()
{
    // An empty token can never be stopped, so CurrentItemStop outside an item answers a request
    // that never comes.
    currentItemStop = {};
}

std::string ItemNotFoundText()
{
    return Korvex3Translator().Translate("shredder.controller.direct", "not found");
}
