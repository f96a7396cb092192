/*
 * Answers vendor and application names through replaceable hooks guarded by one mutex.
 */
#include "foundation/program/RuntimeNames.h"

#include <mutex>

namespace {

std::mutex queriesLock;
NameQuery vendorQuery;
NameQuery applicationQuery;

std::string ask(const NameQuery& query)
{
    // Copied under the lock and called outside it, so a hook may install a new query without
    // deadlocking.
    NameQuery copy;
    {
        std::lock_guard lock(queriesLock);
        copy = query;
    }
    return copy ? copy() : std::string();
}

} // namespace

std::string RuntimeVendorName() { return ask(vendorQuery); }
std::string RuntimeApplicationName() { return ask(applicationQuery); }

void SetRuntimeVendorNameQuery(NameQuery query)
{
    std::lock_guard lock(queriesLock);
    vendorQuery = std::move(query);
}

void SetRuntimeApplicationNameQuery(NameQuery query)
{
    std::lock_guard lock(queriesLock);
    applicationQuery = std::move(query);
}
