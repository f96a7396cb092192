/*
 * Holds one registered factory for JSON arrays and one for JSON objects in atomics, so background
 * threads can read them while start-up sets them, and makes new wrappers through whichever factory
 * is registered at the moment of the call. Start-up and tear-down both clear the two
 * registrations.
 */
#include "foundation/online/JsonLayer.h"

#include <atomic>

namespace {

// Read by the background threads of the online features, set at start-up.
std::atomic<TLayeredJSONArrayClass> defaultArrayClass{nullptr};
std::atomic<TLayeredJSONObjectClass> defaultObjectClass{nullptr};

constexpr const char* kNoDefaultClass = "No default class for new JSON objects set";

} // namespace

void SetDefaultJSONArrayClass(TLayeredJSONArrayClass create) { defaultArrayClass.store(create); }

void SetDefaultJSONObjectClass(TLayeredJSONObjectClass create) { defaultObjectClass.store(create); }

std::unique_ptr<TLayeredJSONArray> CreateJSONArray(bool ownsData)
{
    // Loaded once into a local, so a clear on another thread between the check and the call cannot
    // lead to calling null.
    const TLayeredJSONArrayClass create = defaultArrayClass.load();
    if (create == nullptr)
        throw std::runtime_error(kNoDefaultClass);
    return create(ownsData);
}

std::unique_ptr<TLayeredJSONObject> CreateJSONObject(bool ownsData)
{
    const TLayeredJSONObjectClass create = defaultObjectClass.load();
    if (create == nullptr)
        throw std::runtime_error(kNoDefaultClass);
    return create(ownsData);
}

void LayersJSONBaseStartup()
{
    SetDefaultJSONArrayClass(nullptr);
    SetDefaultJSONObjectClass(nullptr);
}

void LayersJSONBaseTeardown() { LayersJSONBaseStartup(); }
