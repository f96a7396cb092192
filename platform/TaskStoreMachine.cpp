/*
 * Builds the locations of the machine-wide store from two environment variables, using the /etc
 * paths when a variable gives an empty value, and marks the store shared so its folders and files
 * are made readable by every user.
 */
#include "platform/TaskStoreMachine.h"

#include "platform/AppPaths.h"

namespace platform {

TaskStoreLocations MachineTaskStoreLocationsFromEnvironment()
{
    TaskStoreLocations locations;
    locations.StoreRoot = EnvironmentVariable("KORVEX_MACHINE_TASKS_DIR");
    if (locations.StoreRoot.empty())
        locations.StoreRoot = "/etc/pellmarsh-tasks";
    locations.AutostartFolder = EnvironmentVariable("KORVEX_SYSTEM_AUTOSTART_DIR");
    if (locations.AutostartFolder.empty())
        locations.AutostartFolder = "/etc/xdg/autostart";
    locations.SharedWithAllUsers = true;
    return locations;
}

} // namespace platform
