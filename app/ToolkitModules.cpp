#include "app/ToolkitModules.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QString>
#include <QThreadPool>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/FontWarmUp.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/UiDispatcher.h"
#include "shell/QtUiDispatcher.h"

namespace {

struct ToolkitState {
    // The command line up to its first "--", ended by a null pointer; Qt may take its own options
    // out of it.
    int argc = 0;
    std::vector<char*> argv{nullptr};
    bool hasDisplay = true;
    std::unique_ptr<QApplication> application;
    std::unique_ptr<QTranslator> translator;
};

ToolkitState& State()
{
    static ToolkitState state;
    return state;
}

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Installs Qt's own catalogue ("qtbase_<language>", else the language without its country) for
// the texts of Qt's dialogs; a missing catalogue leaves them in English.
void setToolkitLanguage(const std::string& language, const std::string& /*localeFolder*/)
{
    ToolkitLanguageTeardown();
    auto translator = std::make_unique<QTranslator>();
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(QString::fromStdString("qtbase_" + language), folder)) {
        DebugLogger().LogMessage("No Qt translation for " + language + " in " + folder.toStdString(),
                                 kDebugLevelInfo);
        return;
    }
    QCoreApplication::installTranslator(translator.get());
    State().translator = std::move(translator);
}

} // namespace

void SetToolkitCommandLine(int argc, char** argv)
{
    ToolkitState& state = State();
    const auto end = std::find_if(argv, argv + argc, [](const char* argument) { return std::strcmp(argument, "--") == 0; });
    state.argv.assign(argv, end);
    state.argc = static_cast<int>(state.argv.size());
    state.argv.push_back(nullptr);
}

bool ToolkitHasDisplay() { return State().hasDisplay; }

void ToolkitApplicationStartup()
{
    ToolkitState& state = State();
    DisableToolkitDpiScaling();
    state.hasDisplay = isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
    if (!state.hasDisplay)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Started after the environment is set, since the configuration reads it, and before the
    // application object, whose connection to the display it overlaps.
    StartFontWarmUp();
    state.application = std::make_unique<QApplication>(state.argc, state.argv.data());
    // The raster painter hands large fills to the shared thread pool, which otherwise starts a
    // thread per processor for the first frame; the window's layers are small enough that two
    // share that work without a stack and a heap arena per processor.
    QThreadPool::globalInstance()->setMaxThreadCount(2);
}

void ToolkitApplicationTeardown()
{
    ToolkitLanguageTeardown();
    State().application.reset();
}

void UiDispatcherStartup() { SetUiDispatcher(std::make_shared<TQtUiDispatcher>()); }

void UiDispatcherTeardown()
{
    if (auto dispatcher = UiDispatcher())
        dispatcher->shutdown();
    SetUiDispatcher(nullptr);
}

void ShippedFontsStartup()
{
    // Registering reads the system's font configuration, which the warm-up started with the
    // application object may still be loading.
    FinishFontWarmUp();
    // A font that fails is logged by the registration; the program goes on with the others.
    (void)RegisterShippedFonts();
}

void ShippedArtCreditsStartup() { RegisterShippedArtCredits(); }

void AddToolkitLanguageHooks(TLanguageHooks& hooks)
{
    hooks.SetToolkitLanguage = setToolkitLanguage;
    hooks.LoadLocaleBasedFonts = [](const std::string& language) { LoadLocaleBasedFonts(language); };
    hooks.UseDyslexicFonts = [] { UseDyslexicFonts(); };
}

void ToolkitLanguageTeardown()
{
    ToolkitState& state = State();
    if (state.translator) {
        QCoreApplication::removeTranslator(state.translator.get());
        state.translator.reset();
    }
}
