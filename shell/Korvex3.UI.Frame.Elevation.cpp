#include "shell/Korvex3.UI.Frame.Elevation.h"

#include "foundation/Korvex3.AppRestart.h"
#include "foundation/Tavrin.Windows.Vista.h"

#include <mutex>

namespace {

std::mutex hooksLock;
TElevationGuardHooks installedHooks;

} // namespace

void SetElevationGuardHooks(TElevationGuardHooks hooks)
{
    std::lock_guard lock(hooksLock);
    installedHooks = std::move(hooks);
}

TElevationGuardHooks ElevationGuardHooks()
{
    std::lock_guard lock(hooksLock);
    return installedHooks;
}

bool ElevationRequired()
{
    const TElevationGuardHooks hooks = ElevationGuardHooks();
    const bool available = hooks.AdminCheckAvailable ? hooks.AdminCheckAvailable() : IsAdminCheckAvailable();
    if (!available)
        return false;
    const bool administrator = hooks.IsAdministrator ? hooks.IsAdministrator() : IsUserAdministrator();
    if (administrator)
        return false;
    if (hooks.OpenElevationPage)
        hooks.OpenElevationPage();
    return true;
}

bool ElevateApplication(const std::function<void()>& closeMainForm)
{
    // The restart stops the single-instance server first, so the new instance does not hand its
    // command line back to this one, and starts it again when nothing could be launched.
    if (!KorvexRestartApp({}, "elevation requested", true))
        return false;
    if (closeMainForm)
        closeMainForm();
    return true;
}
