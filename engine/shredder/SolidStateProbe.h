#pragma once

// The solid-state test that decides how many passes the overwrite routine makes.

#include <string>
#include <sys/types.h>

// True when the file system holding APath sits on at least one disk without a seek penalty
// (non-rotational). An empty path, or anything that cannot be traced to a disk, gives False.
// Never fails.
[[nodiscard]] bool IsSolidStateDrive(const std::string& APath);
// The same question for the device a file already in hand lives on (its st_dev).
[[nodiscard]] bool IsSolidStateDevice(dev_t ADevice);

// Points the probe at a fake sysfs tree; an empty root restores the real one.
void SetSolidStateSysfsRootForTesting(const std::string& ARoot);

// Module start-up and tear-down steps (debug-log unit lines). Tear-down also drops the sysfs root.
void TavrinFilesListWin32Startup();
void TavrinFilesListWin32Teardown();
