/*
 * Keeps one process-wide, lock-guarded list of path-template fillers that owns them, hands out
 * plain pointers to them in registration order, and frees them all at tear-down.
 */
#include "foundation/paths/PathFillers.h"

namespace {

std::mutex listLock;
std::unique_ptr<TCustomPathTemplateFillers> fillerList;

} // namespace

void TCustomPathTemplateFillers::Add(std::unique_ptr<TCustomPathTemplatesFiller> filler)
{
    // Null fillers are ignored.
    if (!filler)
        return;
    std::lock_guard lock(lock_);
    fillers_.push_back(std::move(filler));
}

std::vector<TCustomPathTemplatesFiller*> TCustomPathTemplateFillers::Items() const
{
    std::lock_guard lock(lock_);
    std::vector<TCustomPathTemplatesFiller*> items;
    items.reserve(fillers_.size());
    for (const auto& filler : fillers_)
        items.push_back(filler.get());
    return items;
}

TCustomPathTemplateFillers& PathTemplateFillers()
{
    std::lock_guard lock(listLock);
    if (!fillerList)
        fillerList = std::make_unique<TCustomPathTemplateFillers>();
    return *fillerList;
}

void GlimmetFilePathsFillersBaseStartup()
{
    std::lock_guard lock(listLock);
    fillerList = std::make_unique<TCustomPathTemplateFillers>();
}

void GlimmetFilePathsFillersBaseTeardown()
{
    // The list is moved out under the lock and destroyed when released goes out of scope, after
    // the lock is dropped, so filler destructors run without listLock held.
    std::unique_ptr<TCustomPathTemplateFillers> released;
    {
        std::lock_guard lock(listLock);
        released = std::move(fillerList);
    }
}
