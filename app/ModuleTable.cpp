#include "app/ModuleTable.h"

#include <array>
#include <string>
#include <utility>

#include "foundation/logging/DebugLogConsoleSink.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/logging/DebugLog.h"
#include "engine/items/ReasonText.h"
#include "engine/matching/BoyerMooreSearch.h"
#include "engine/registry/RollbackHandler.h"
#include "engine/registry/RegistryRollbackHandlers.h"
#include "engine/shredder/ShredQueue.h"
#include "engine/shredder/ShredderController.h"
#include "engine/templates/RegistryValueTemplate.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "engine/shredder/SolidStateProbe.h"
#include "engine/templates/OperatingSystems.h"
#include "foundation/online/BackgroundJobs.h"
#include "foundation/program/Credits.h"
#include "foundation/logging/SystemEventLog.h"
#include "foundation/program/CommandLineSwitches.h"
#include "foundation/LibraryApi.h"
#include "foundation/paths/PathFillers.h"
#include "foundation/paths/LinuxPathFiller.h"
#include "foundation/paths/PathTemplates.h"
#include "foundation/logging/Profiler.h"
#include "foundation/language/StoredLanguage.h"
#include "foundation/online/NewsCheck.h"
#include "foundation/online/UpgradeCheck.h"
#include "foundation/program/Branding.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/logging/LogFile.h"
#include "foundation/settings/Options.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/online/DnsResolver.h"
#include "foundation/online/SystemResolverDns.h"
#include "foundation/online/JsonLayer.h"
#include "foundation/online/NlohmannJson.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/online/CurlTransport.h"
#include "foundation/program/RuntimeNames.h"
#include "foundation/tasks/LogonTask.h"
#include "foundation/program/AdministratorRights.h"
#include "platform/ChildReaper.h"

#if KORVEX_WITH_QT
#include "app/CloseOnSignal.h"
#include "app/ToolkitModules.h"
#include "controls/IconCache.h"
#include "controls/style/StyleRecord.h"
// Document, about, log and change-log pages.
#include "shell/pages/AboutPage.h"
#include "shell/pages/UpgradePage.h"
#include "shell/pages/DebugLogPage.h"
#include "shell/pages/BuiltInDocuments.h"
#include "shell/shredder/ShredderWindow.h"
#include "shell/siblings/SiblingLinks.h"
#include "shell/siblings/QuietlampLibrary.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/SettingsPage.h"
#include "shell/shredder/ShredderSettingsRows.h"
// Window base and frame framework.
#include "shell/window/MessageHooks.h"
#include "shell/pages/FrameFramework.h"
#include "shell/shredder/HomePage.h"
#include "shell/shredder/TemplateFilesPage.h"
#include "shell/shredder/TemplatesPage.h"
#endif

namespace {

#if !KORVEX_WITH_QT
// The run-time names answer from the branding record, read at the moment of each query, so folders
// named after them follow the names in force at that time.
void BrandingNamesStartup()
{
    SetRuntimeVendorNameQuery([] { return Korvex3Branding().CompanyName; });
    SetRuntimeApplicationNameQuery([] { return Korvex3Branding().DisplayName; });
}

void BrandingNamesTeardown()
{
    SetRuntimeVendorNameQuery({});
    SetRuntimeApplicationNameQuery({});
}
#endif

void SettingsLanguageStartup()
{
    KorvexPravelSettingsStartup();
    TLanguageHooks hooks;
    hooks.StoredLanguage = KorvexPravelSettingsLanguage;
    hooks.UseDyslexicFontSetting = KorvexPravelSettingsUseDyslexicFont;
#if KORVEX_WITH_QT
    AddToolkitLanguageHooks(hooks);
#endif
    SetLanguageHooks(std::move(hooks));
}

void SettingsLanguageTeardown()
{
    SetLanguageHooks({});
#if KORVEX_WITH_QT
    ToolkitLanguageTeardown();
#endif
    KorvexPravelSettingsTeardown();
}

// Two places in this order carry behaviour: the debug log exists before any other module writes a
// trace line, and the log file's name is fixed by the first trace line after the logger's row,
// while the branding record still holds its first names.
constexpr std::array kModules{
    // Share mode: files are not opened with share modes on Linux; there is nothing to widen.
    // The debug log: its console sink, its sink registry, then the log itself.
    ModuleDescriptor{"DebugLog.ConsoleSink", DebugLogConsoleSinkStartup, DebugLogConsoleSinkTeardown},
    ModuleDescriptor{"DebugLog.Consts", DebugLogConstsStartup, DebugLogConstsTeardown},
    ModuleDescriptor{"DebugLog", DebugLogStartup, DebugLogTeardown},
    // The per-executable language store, the library search path, the administrator check.
    ModuleDescriptor{"Glimmet.i18n", GlimmetI18nStartup, GlimmetI18nTeardown},
    ModuleDescriptor{"Shredder.ScheduledTask", ShredderScheduledTaskStartup, ShredderScheduledTaskTeardown},
    ModuleDescriptor{"Tavrin.Windows.Vista", TavrinWindowsVistaStartup, TavrinWindowsVistaTeardown},
#if KORVEX_WITH_QT
    // The toolkit's application object exists before anything draws, measures a font or asks for the
    // screen's resolution; the Qt dispatcher is in place before the engine's controller is first used.
    ModuleDescriptor{"Toolkit.Application", ToolkitApplicationStartup, ToolkitApplicationTeardown},
    ModuleDescriptor{"Toolkit.UiDispatcher", UiDispatcherStartup, UiDispatcherTeardown},
    // Children started without waiting (browser openers) are reaped; stopped before the dispatcher
    // and the application object that their late reports go to.
    ModuleDescriptor{"Platform.ChildReaper", nullptr, platform::StopChildReaper},
    // From here on a termination signal closes the window like its close button (a signal during
    // start-up keeps the window from showing), so the tear-down always runs.
    ModuleDescriptor{"Toolkit.CloseOnSignal", CloseOnSignalStartup, CloseOnSignalTeardown},
    // Drawn-control resources: style records and design settings, the shipped typefaces (before the
    // first control), the icon cache (made on first use, freed at the end).
    ModuleDescriptor{"Korvex3.Style", Korvex3StyleStartup, Korvex3StyleTeardown},
    ModuleDescriptor{"ShippedFonts", ShippedFontsStartup, nullptr},
    ModuleDescriptor{"Korvex.PravelUI.Icons", nullptr, IconCacheTeardown},
    // The run-time names answer from the branding record; the style file is written with save-style,
    // then read.
    ModuleDescriptor{"Branding.NamesAndStyleFile", BrandingNamesAndStyleFileStartup, BrandingNamesAndStyleFileTeardown},
#else
    // Without the window only the run-time names remain of the main window's start-up.
    ModuleDescriptor{"Branding.Names", BrandingNamesStartup, BrandingNamesTeardown},
#endif
    // Date utilities and the version reader need no step; console help, path templates, event log.
    ModuleDescriptor{"Glimmet.ConsoleHelp", GlimmetConsoleHelpStartup, GlimmetConsoleHelpTeardown},
    ModuleDescriptor{"Glimmet.FilePaths.FillersBase", GlimmetFilePathsFillersBaseStartup,
                     GlimmetFilePathsFillersBaseTeardown},
    ModuleDescriptor{"Glimmet.FilePaths.Linux", GlimmetFilePathsLinuxStartup, nullptr},
    ModuleDescriptor{"Glimmet.FilePaths", GlimmetFilePathsStartup, GlimmetFilePathsTeardown},
    ModuleDescriptor{"FileFormats.EventLog.Windows", FileFormatsEventLogWindowsStartup,
                     FileFormatsEventLogWindowsTeardown},
    // The logger: from here on every debug-log line also reaches the log file.
    ModuleDescriptor{"Korvex3.Logging", Korvex3LoggingStartup, Korvex3LoggingTeardown},
    // Options and settings, with the language start-up's hooks into them (and into the toolkit).
    ModuleDescriptor{"Korvex3.Options", Korvex3OptionsStartup, Korvex3OptionsTeardown},
    ModuleDescriptor{"Korvex3.Settings", SettingsLanguageStartup, SettingsLanguageTeardown},
    // Window styling, the profiler, the online services' bases, drawn controls and frames register
    // their classes; the window's frame classes join here as they come.
#if KORVEX_WITH_QT
    // The window's message routing table and the frame framework (parameter classes; its tear-down
    // empties the frame-class list, the history and the cache after the frame modules are gone).
    ModuleDescriptor{"Glimmet.Windows.Hooks", GlimmetWindowsHooksStartup, GlimmetWindowsHooksTeardown},
    ModuleDescriptor{"Korvex3.UI.Frame.Base", Korvex3UIFrameBaseStartup, Korvex3UIFrameBaseTeardown},
#endif
    ModuleDescriptor{"Glimmet.Profiler", GlimmetProfilerStartup, GlimmetProfilerTeardown},
    ModuleDescriptor{"Layers.JSON.Base", LayersJSONBaseStartup, LayersJSONBaseTeardown},
    ModuleDescriptor{"Layers.Transport.Base", LayersTransportBaseStartup, LayersTransportBaseTeardown},
    ModuleDescriptor{"Layers.Internet.DNS.Base", LayersInternetDNSBaseStartup, LayersInternetDNSBaseTeardown},
    // The language start-up module: vendor name and application title.
    ModuleDescriptor{"Korvex3.Language", Korvex3LanguageStartup, Korvex3LanguageTeardown},
    // The platform layer's failure texts in the window's language too.
    ModuleDescriptor{"Korvex3.PlatformTexts", TranslatePlatformTexts, UntranslatePlatformTexts},
    // DNS and JSON implementations, library wrappers, settings rows and credits register themselves.
    ModuleDescriptor{"Layers.JSON.Native", LayersJSONNativeStartup, LayersJSONNativeTeardown},
    ModuleDescriptor{"Layers.Transport.Synapse", LayersTransportSynapseStartup, LayersTransportSynapseTeardown},
    ModuleDescriptor{"Layers.Internet.DNS.Synapse", LayersInternetDNSSynapseStartup, LayersInternetDNSSynapseTeardown},
    ModuleDescriptor{"Korvex.UpgradeCheck", KorvexUpgradeCheckStartup, KorvexUpgradeCheckTeardown},
    ModuleDescriptor{"Korvex.NewsCheck", KorvexNewsCheckStartup, KorvexNewsCheckTeardown},
    ModuleDescriptor{"Glimmet.DynamicLinkLibrary.APIBase", GlimmetDynamicLinkLibraryAPIBaseStartup,
                     GlimmetDynamicLinkLibraryAPIBaseTeardown},
#if KORVEX_WITH_QT
    // Document, about, log and change-log pages: the Logging page's collected lines and their sink,
    // the product name of the upgrade page, the page classes the frame framework lists.
    ModuleDescriptor{"Korvex3.UI.Frame.DebugLog", Korvex3UIFrameDebugLogStartup, Korvex3UIFrameDebugLogTeardown},
    ModuleDescriptor{"Korvex3.UI.Frame.ChangeLog", Korvex3UIFrameChangeLogStartup, Korvex3UIFrameChangeLogTeardown},
    ModuleDescriptor{"Korvex3.UI.Frame.Documents", Korvex3UIFrameDocumentsStartup, nullptr},
    ModuleDescriptor{"Korvex3.UI.Frame.About", Korvex3UIFrameAboutStartup, nullptr},
#endif
    // Torn down before everything above: the online features' threads are stopped and joined
    // while the transport, the JSON layer, the settings and the logs they use still exist.
    ModuleDescriptor{"BackgroundJobs", BackgroundJobsStartup, BackgroundJobsTeardown},
    ModuleDescriptor{"Credits", CreditsStartup, CreditsTeardown},
    ModuleDescriptor{"Glimmet.BoyerMoore", GlimmetBoyerMooreStartup, nullptr},
#if KORVEX_WITH_QT
    ModuleDescriptor{"ShippedFonts.Credits", ShippedArtCreditsStartup, nullptr},
#endif
#if KORVEX_WITH_QT
    // Sibling products: the library wrapper (torn down last) and the link list, whose tear-down
    // stops the link pages' checks while the transport and the background jobs still exist.
    ModuleDescriptor{"Quietlamp.API", QuietlampAPIStartup, QuietlampAPITeardown},
    ModuleDescriptor{"Korvex3.CrossAppLinks.Base", Korvex3CrossAppLinksBaseStartup, Korvex3CrossAppLinksBaseTeardown},
#endif
    // The shredding engine. Matching rules, registry utilities and the templates loader keep no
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
#if KORVEX_WITH_QT
    // The shredder's screens register their frame classes here as they come.
    // Settings and elevation pages; the settings page empties the row registry before the rows
    // are registered.
    ModuleDescriptor{"Korvex3.UI.Frame.Settings", Korvex3UIFrameSettingsStartup, Korvex3UIFrameSettingsTeardown},
    ModuleDescriptor{"Korvex3.UI.Frame.Elevation", Korvex3UIFrameElevationStartup, Korvex3UIFrameElevationTeardown},
    ModuleDescriptor{"Shredder.UI.Settings", ShredderUISettingsStartup, ShredderUISettingsTeardown},
    ModuleDescriptor{"Shredder.UI.Frame.Main", ShredderUIFrameMainStartup, ShredderUIFrameMainTeardown},
    ModuleDescriptor{"Shredder.UI.Frame.Templates", ShredderUIFrameTemplatesStartup,
                     ShredderUIFrameTemplatesTeardown},
    ModuleDescriptor{"Shredder.UI.Frame.Templates.Files", ShredderUIFrameTemplatesFilesStartup,
                     ShredderUIFrameTemplatesFilesTeardown},
#endif
};

} // namespace

std::span<const ModuleDescriptor> Korvex3ShredderModules() { return kModules; }
