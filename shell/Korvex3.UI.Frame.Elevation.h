#pragma once

// Actions that need administrator rights ask the elevation guard first. Without the rights the
// guard opens the page "Elevation required", whose wheel starts the program again as
// administrator and closes this window.

#include <functional>

// What the guard asks and does; each empty member takes the program's own answer.
struct TElevationGuardHooks {
    std::function<bool()> AdminCheckAvailable;
    std::function<bool()> IsAdministrator;
    // Opens the elevation page; the frames form installs it (without one nothing opens).
    std::function<void()> OpenElevationPage;
};
void SetElevationGuardHooks(TElevationGuardHooks hooks);
TElevationGuardHooks ElevationGuardHooks();

// True when the rights can be checked and are missing; the elevation page is then opened.
// False otherwise, and nothing opens: the caller goes ahead.
bool ElevationRequired();

// Starts the program's own file again as administrator, without parameters, after stopping the
// single-instance channel; then CLOSEMAINFORM. False (and the window stays) when the elevation
// command could not be started at all.
bool ElevateApplication(const std::function<void()>& closeMainForm);
