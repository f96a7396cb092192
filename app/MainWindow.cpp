#include "app/MainWindow.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/CloseOnSignal.h"
#include "app/FirstFrameReport.h"
#include "app/ToolkitModules.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/program/ProcessArguments.h"
#include "shell/shredder/ShredderWindow.h"
#include "shell/SingleInstance.h"

namespace {

struct MainWindowState {
    std::unique_ptr<TSingleInstanceServer> server;
    QPointer<QWidget> form;
};

MainWindowState& State()
{
    static MainWindowState state;
    return state;
}

// The running instance logs the command line a later start hands over and comes to the front,
// since the user who started the program again is looking for its window.
void noteHandedOverArguments(const std::vector<std::string>& arguments)
{
    std::string line = "Command line from another instance:";
    for (const std::string& argument : arguments)
        line += " \"" + argument + "\"";
    DebugLogger().LogMessage(line, kDebugLevelInfo);
    if (auto* form = dynamic_cast<TKorvex3FramesForm*>(State().form.data()))
        form->BringToForeground();
}

// True when this process goes on to make the window; false when another instance has the
// command line. A channel that cannot be used is logged and the window opens anyway: refusing to
// start would leave the user with no program at all.
bool becomeTheInstance()
{
    TSingleInstanceResult result =
        TryBecomeOrForward(TFormKorvex3Shredder::kAppId, ProcessArguments(), DefaultSingleInstanceOptions(), noteHandedOverArguments);
    switch (result.Outcome) {
    case TSingleInstanceOutcome::Forwarded:
        DebugLogger().LogMessage("Another instance runs; the command line was handed over", kDebugLevelInfo);
        return false;
    case TSingleInstanceOutcome::Primary:
        State().server = std::move(result.Server);
        return true;
    case TSingleInstanceOutcome::Failed:
        DebugLogger().LogError("Single instance: " + result.Error, kDebugLevelError);
        return true;
    }
    return true;
}

} // namespace

bool HandOverToRunningInstance()
{
    if (HasSwitch("setuptask"))
        return false;
    return ForwardToRunningInstance(TFormKorvex3Shredder::kAppId, ProcessArguments(), DefaultSingleInstanceOptions());
}

void PrepareToolkitApplication()
{
    QGuiApplication::setApplicationDisplayName(QString::fromStdString(ApplicationTitle()));
}

void CreateMainWindow()
{
    if (!ToolkitHasDisplay()) {
        std::fputs("Korvex3Shredder: no display to show the window on (DISPLAY is not set)\n", stderr);
        return;
    }
    if (!becomeTheInstance())
        return;
    State().form = new TFormKorvex3Shredder();
}

void RunMainWindowLoop()
{
    MainWindowState& state = State();
    if (state.form && !CloseRequestedBySignal()) {
        ReportFirstFrameWhenAsked(state.form);
        state.form->show();
        QApplication::exec();
    }
    delete state.form.data();
    state.server.reset();
}

void StopSingleInstanceServer()
{
    if (State().server)
        State().server->Stop();
}

void StartSingleInstanceServer()
{
    if (!State().server)
        return;
    if (const std::string error = State().server->Start(); !error.empty())
        DebugLogger().LogError("Single instance: " + error, kDebugLevelError);
}

bool CloseMainWindow()
{
    QWidget* form = State().form;
    if (form == nullptr)
        return false;
    form->close();
    return true;
}
