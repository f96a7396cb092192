#include "app/MainProgram.h"

#include <cstdio>
#include <exception>
#include <string>
#include <utility>

#include "foundation/logging/DebugLog.h"
#include "foundation/program/AppRestart.h"
#include "foundation/program/Branding.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/logging/LastWords.h"
#include "foundation/logging/LogFile.h"
#include "foundation/tasks/LogonTask.h"
#include "foundation/settings/Options.h"
#include "platform/AppPaths.h"

#if KORVEX_WITH_QT
#include "app/MainWindow.h"
#endif

namespace {

constexpr std::string_view kInternalName = "Korvex3Shredder";

void reportEscapedFailure(const char* what)
{
    std::fprintf(stderr, "Korvex3ShredderMain: %s\n", what);
}

} // namespace

TMainBodyHooks ProgramMainBodyHooks()
{
    TMainBodyHooks hooks;
    hooks.ScheduledTaskSwitch = HandleSetupTaskSwitch;
#if KORVEX_WITH_QT
    hooks.PrepareApplication = PrepareToolkitApplication;
    hooks.CreateMainForm = CreateMainWindow;
    hooks.RunMessageLoop = RunMainWindowLoop;
#endif
    return hooks;
}

void ApplyShredderBranding()
{
    TKorvex3Branding& branding = Korvex3Branding();
    branding.InternalName = "Korvex3Shredder";
    branding.DisplayName = "Korvex Ferrox";
    branding.ShortName = "Ferrox";
    branding.ManualBaseName = "Korvex3Shredder";
}

int RunMainBody(const TMainBodyHooks& hooks)
{
    DebugLogger().EnterProcess(kProcessName);
    // Portable mode keeps its files beside the program, never inside a folder of the package: there
    // the program runs and stores nothing, which it says here and again on Apply in the settings.
    if (PortableModeRefusedInPackageOrRootFolder())
        std::fprintf(stderr, "%s\n", PortableModeRefusedText(platform::ProgramFolder()).c_str());
    // The scheduled task is made before the names change and before any translation is loaded, so
    // it carries the untranslated texts.
    if (hooks.ScheduledTaskSwitch && hooks.ScheduledTaskSwitch())
        return 0;
    ApplyShredderBranding();
    InitializeLanguage(kInternalName);
    // Where an end that cannot wait for the threads reports: read now, with the log's name final
    // and no thread yet that could be stuck holding what the reading needs.
    PrepareLastWords();
    if (hooks.PrepareApplication)
        hooks.PrepareApplication();
    if (hooks.CreateMainForm)
        hooks.CreateMainForm();
    if (hooks.RunMessageLoop)
        hooks.RunMessageLoop();
    DebugLogger().LeaveProcess(kProcessName);
    return 0;
}

int Korvex3ShredderMain(std::span<const ModuleDescriptor> modules, const TMainBodyHooks& hooks)
{
    try {
        ModuleRunner runner(modules);
        AppRestartHooks restartHooks;
        restartHooks.exitProcess = [] { throw TProcessExit{}; };
#if KORVEX_WITH_QT
        restartHooks.stopSingleInstanceServer = StopSingleInstanceServer;
        restartHooks.startSingleInstanceServer = StartSingleInstanceServer;
        restartHooks.closeMainForm = CloseMainWindow;
#endif
        SetAppRestartHooks(std::move(restartHooks));
        try {
            return RunMainBody(hooks);
        } catch (const TProcessExit&) {
            // A close before the main window exists: the modules are torn down as on any other end.
            return 0;
        } catch (const std::exception& e) {
            Korvex3Logger().LogException(e, "Korvex3ShredderMain");
        }
    } catch (const std::exception& e) {
        reportEscapedFailure(e.what());
    } catch (...) {
        reportEscapedFailure("unknown exception");
    }
    return 0;
}
