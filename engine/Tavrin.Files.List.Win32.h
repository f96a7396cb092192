#pragma once

// The solid-state test that decides how many passes the overwrite routine makes.

#include <string>

enum class TSolidStateOverride { ssoAuto, ssoForceOn, ssoForceOff };

// True when the file system holding APath sits on at least one disk without a seek penalty
// (non-rotational). An empty path, or anything that cannot be traced to a disk, gives False.
// Never fails.
bool IsSolidStateDrive(const std::string& APath);

// Process-wide answer override for tests and benchmarks: ssoAuto asks the system again.
void SetSolidStateOverride(TSolidStateOverride AValue);
TSolidStateOverride SolidStateOverride();
// Points the probe at a fake sysfs tree; an empty root restores the real one.
void SetSolidStateSysfsRootForTesting(const std::string& ARoot);

// Module start-up and tear-down steps (debug-log unit lines). Tear-down also drops the overrides.
void TavrinFilesListWin32Startup();
void TavrinFilesListWin32Teardown();
