#pragma once

// The machine-wide task store: tasks that run for every user who logs in. It and the system
// autostart folder are writable by root only, so registering such a task needs administrator
// rights; a user's own tasks stay in the per-user store (TaskStoreLocationsFromEnvironment).
// Every user reads it: folders 0755, tasks and autostart entries 0644.
//
// Locations, each redirectable for tests and trial runs:
//   KORVEX_MACHINE_TASKS_DIR     store root (default /etc/pellmarsh-tasks)
//   KORVEX_SYSTEM_AUTOSTART_DIR  autostart folder of all users (default /etc/xdg/autostart)

#include "platform/TaskStore.h"

namespace platform {

TaskStoreLocations MachineTaskStoreLocationsFromEnvironment();

} // namespace platform
