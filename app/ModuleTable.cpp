#include "app/ModuleTable.h"

#include <array>
#include <string>
#include <utility>

#include "foundation/DebugLog.ConsoleSink.h"
#include "foundation/DebugLog.Consts.h"
#include "foundation/DebugLog.h"
#include "engine/Glimmet.BoyerMoore.h"
#include "engine/Korvex3.Rollback.Handler.Base.h"
#include "engine/Korvex3.Rollback.Handler.Registry.h"
#include "engine/Korvex3.Shredder.Queue.h"
#include "engine/Shredder.Controller.Direct.h"
#include "engine/Shredder.Templates.Registry.h"
#include "engine/Shredder.Templates.SQLite.h"
#include "engine/Tavrin.Files.List.Win32.h"
#include "engine/Tavrin.Windows.h"
#include "foundation/BackgroundJobs.h"
#include "foundation/Credits.h"
#include "foundation/FileFormats.EventLog.Windows.h"
#include "foundation/Glimmet.ConsoleHelp.h"
#include "foundation/Glimmet.DynamicLinkLibrary.APIBase.h"
#include "foundation/Glimmet.FilePaths.FillersBase.h"
#include "foundation/Glimmet.FilePaths.Linux.h"
#include "foundation/Glimmet.FilePaths.h"
#include "foundation/Glimmet.Profiler.h"
#include "foundation/Glimmet.i18n.h"
#include "foundation/Korvex.NewsCheck.h"
#include "foundation/Korvex.UpgradeCheck.h"
#include "foundation/Korvex3.Branding.h"
#include "foundation/Korvex3.Language.h"
#include "foundation/Korvex3.Logging.h"
#include "foundation/Korvex3.Options.h"
#include "foundation/Korvex3.Settings.h"
#include "foundation/Layers.Internet.DNS.Base.h"
#include "foundation/Layers.Internet.DNS.Synapse.h"
#include "foundation/Layers.JSON.Base.h"
#include "foundation/Layers.JSON.Native.h"
#include "foundation/Layers.Transport.Base.h"
#include "foundation/Layers.Transport.Synapse.h"
#include "foundation/RuntimeNames.h"
#include "foundation/Shredder.ScheduledTask.h"
#include "foundation/Tavrin.Windows.Vista.h"

namespace {

// The main window's module answers the run-time names from the branding record, read at the
// moment of each query, so folders named after them follow the names in force at that time.
void BrandingNamesStartup()
{
    SetRuntimeVendorNameQuery([] { return std::string("Pellmarsh Ltd."); });
    SetRuntimeApplicationNameQuery([] { return Korvex3Branding().DisplayName; });
}

void BrandingNamesTeardown()
{
    SetRuntimeVendorNameQuery({});
    SetRuntimeApplicationNameQuery({});
}

void SettingsLanguageStartup()
{
    KorvexPravelSettingsStartup();
    TLanguageHooks hooks;
    hooks.StoredLanguage = KorvexPravelSettingsLanguage;
    hooks.UseDyslexicFontSetting = KorvexPravelSettingsUseDyslexicFont;
    SetLanguageHooks(std::move(hooks));
}

void SettingsLanguageTeardown()
{
    SetLanguageHooks({});
    KorvexPravelSettingsTeardown();
}

// Two places in this order carry behaviour: the debug log (rows 2 to 4) exists before any other
// module writes a trace line, and the log file's name is fixed by the first trace line after the
// logger's row, while the branding record still holds its first names.
// Rows marked TODO belong to modules that are not in the tree yet; add them at exactly that place.
constexpr std::array kModules{
    // 1 share mode: files are not opened with share modes on Linux; nothing to widen.
    ModuleDescriptor{"DebugLog.ConsoleSink", DebugLogConsoleSinkStartup, DebugLogConsoleSinkTeardown}, // 2
    ModuleDescriptor{"DebugLog.Consts", DebugLogConstsStartup, DebugLogConstsTeardown},                // 3
    ModuleDescriptor{"DebugLog", DebugLogStartup, DebugLogTeardown},                                    // 4
    ModuleDescriptor{"Glimmet.i18n", GlimmetI18nStartup, GlimmetI18nTeardown}, // 5
    ModuleDescriptor{"Shredder.ScheduledTask", ShredderScheduledTaskStartup, ShredderScheduledTaskTeardown}, // 6
    ModuleDescriptor{"Tavrin.Windows.Vista", TavrinWindowsVistaStartup, TavrinWindowsVistaTeardown}, // 7
    // TODO 8: drawn-control resources: icon names, style records, design settings, control base, icon cache.
    // 9: main form module (the style file comes with the window).
    ModuleDescriptor{"Shredder.UI.Form", BrandingNamesStartup, BrandingNamesTeardown},
    // 10: date utilities and version reader need no step.
    ModuleDescriptor{"Glimmet.ConsoleHelp", GlimmetConsoleHelpStartup, GlimmetConsoleHelpTeardown},
    ModuleDescriptor{"Glimmet.FilePaths.FillersBase", GlimmetFilePathsFillersBaseStartup,
                     GlimmetFilePathsFillersBaseTeardown},
    ModuleDescriptor{"Glimmet.FilePaths.Linux", GlimmetFilePathsLinuxStartup, nullptr},
    ModuleDescriptor{"Glimmet.FilePaths", GlimmetFilePathsStartup, GlimmetFilePathsTeardown},
    ModuleDescriptor{"FileFormats.EventLog.Windows", FileFormatsEventLogWindowsStartup,
                     FileFormatsEventLogWindowsTeardown},
    ModuleDescriptor{"Korvex3.Logging", Korvex3LoggingStartup, Korvex3LoggingTeardown}, // 11
    ModuleDescriptor{"Korvex3.Options", Korvex3OptionsStartup, Korvex3OptionsTeardown}, // 12
    ModuleDescriptor{"Korvex3.Settings", SettingsLanguageStartup, SettingsLanguageTeardown},
    // TODO 13: window styling, drawn controls, frames (profiler and online-service bases below).
    ModuleDescriptor{"Glimmet.Profiler", GlimmetProfilerStartup, GlimmetProfilerTeardown},
    ModuleDescriptor{"Layers.JSON.Base", LayersJSONBaseStartup, LayersJSONBaseTeardown},
    ModuleDescriptor{"Layers.Transport.Base", LayersTransportBaseStartup, LayersTransportBaseTeardown},
    ModuleDescriptor{"Layers.Internet.DNS.Base", LayersInternetDNSBaseStartup, LayersInternetDNSBaseTeardown},
    ModuleDescriptor{"Korvex3.Language", Korvex3LanguageStartup, Korvex3LanguageTeardown}, // 14
    // 15: DNS implementation, library wrappers and settings rows come with their parts.
    ModuleDescriptor{"Layers.JSON.Native", LayersJSONNativeStartup, LayersJSONNativeTeardown},
    ModuleDescriptor{"Layers.Transport.Synapse", LayersTransportSynapseStartup, LayersTransportSynapseTeardown},
    ModuleDescriptor{"Layers.Internet.DNS.Synapse", LayersInternetDNSSynapseStartup, LayersInternetDNSSynapseTeardown},
    ModuleDescriptor{"Korvex.UpgradeCheck", KorvexUpgradeCheckStartup, KorvexUpgradeCheckTeardown},
    ModuleDescriptor{"Korvex.NewsCheck", KorvexNewsCheckStartup, KorvexNewsCheckTeardown},
    ModuleDescriptor{"Glimmet.DynamicLinkLibrary.APIBase", GlimmetDynamicLinkLibraryAPIBaseStartup,
                     GlimmetDynamicLinkLibraryAPIBaseTeardown},
    // Torn down before everything above: the online features' threads are stopped and joined
    // while the transport, the JSON layer, the settings and the logs they use still exist.
    ModuleDescriptor{"BackgroundJobs", BackgroundJobsStartup, BackgroundJobsTeardown},
    ModuleDescriptor{"Credits", CreditsStartup, CreditsTeardown},
    ModuleDescriptor{"Glimmet.BoyerMoore", GlimmetBoyerMooreStartup, nullptr},
    // 16: shredding engine. Matching rules, registry utilities and the templates loader keep no
    // process-wide state. The operating-system set writes the first trace line after the logger's
    // row. The item handlers come before the queue and the controller, so they are torn down only
    // after the worker has been joined.
    ModuleDescriptor{"Tavrin.Windows", TavrinWindowsStartup, TavrinWindowsTeardown},
    ModuleDescriptor{"Tavrin.Files.List.Win32", TavrinFilesListWin32Startup, TavrinFilesListWin32Teardown},
    ModuleDescriptor{"Korvex3.Rollback.Handler.Base", Korvex3RollbackHandlerBaseStartup,
                     Korvex3RollbackHandlerBaseTeardown},
    ModuleDescriptor{"Korvex3.Rollback.Handler.Registry", Korvex3RollbackHandlerRegistryStartup, nullptr},
    ModuleDescriptor{"Shredder.Templates.SQLite", ShredderTemplatesSQLiteStartup, ShredderTemplatesSQLiteTeardown},
    ModuleDescriptor{"Shredder.Templates.Registry", ShredderTemplatesRegistryStartup,
                     ShredderTemplatesRegistryTeardown},
    ModuleDescriptor{"Korvex3.Shredder.Queue", Korvex3ShredderQueueStartup, Korvex3ShredderQueueTeardown},
    ModuleDescriptor{"Shredder.Controller.Direct", ShredderControllerDirectStartup,
                     ShredderControllerDirectTeardown},
    // TODO 17: shredder screens.
};

} // namespace

std::span<const ModuleDescriptor> Korvex3ShredderModules() { return kModules; }
