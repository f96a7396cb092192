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
#include "app/SignalDeadline.h"
#include "app/ToolkitModules.h"
#include "engine/shredder/ShredderTally.h"
#include "engine/shredder/StopRecord.h"
#include "foundation/NameText.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/program/ProcessArguments.h"
#include "shell/shredder/HomePage.h"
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

// The running instance logs the command line a later start hands over (each argument escaped,
// so none can make a line of its own), shreds the files it names after "--" and comes to the
// front, since the user who started the program again is looking for its window.
void noteHandedOverArguments(const std::vector<std::string>& arguments)
{
    std::string line = "Command line from another instance:";
    for (const std::string& argument : arguments)
        line += " \"" + PrintableName(argument) + "\"";
    DebugLogger().LogMessage(line, kDebugLevelInfo);
    auto* form = dynamic_cast<TFormKorvex3Shredder*>(State().form.data());
    if (form == nullptr)
        return;
    form->BringToForeground();
    if (const std::vector<std::string> names = FileNameParameters(arguments); !names.empty())
        form->QueueFiles(names);
}

// The command line to hand over: all of it in one message, or in parts that each carry its
// switches and the next of its file names; without its file names only when one of them cannot go
// in a message at all, as a part of the user's choice is never shredded in place of all of it.
std::vector<std::vector<std::string>> messagesToHandOver()
{
    const std::vector<std::string>& arguments = ProcessArguments();
    const std::size_t maxBytes = DefaultSingleInstanceOptions().MaxMessageBytes;
    std::size_t sent = 0;
    (void)EncodeInstanceMessage(arguments, maxBytes, &sent);
    if (sent == arguments.size())
        return {arguments};
    const std::vector<std::string> names = FileNameParameters(arguments);
    std::vector<std::string> head = SwitchParameters(arguments);
    if (names.empty())
        return {head};
    head.emplace_back("--");
    std::vector<std::vector<std::string>> parts = SplitInstanceMessages(head, names, maxBytes);
    if (!parts.empty())
        return parts;
    std::fprintf(stderr, "Korvex3Shredder: a file name is too long to hand to the running window; none of the %zu "
                         "was handed over\n", names.size());
    return {SwitchParameters(arguments)};
}

// True when this process goes on to make the window; false when another instance has the
// command line. A channel that cannot be used is logged and the window opens anyway: refusing to
// start would leave the user with no program at all.
bool becomeTheInstance()
{
    TSingleInstanceResult result =
        TryBecomeOrForwardParts(TFormKorvex3Shredder::kAppId, messagesToHandOver(), DefaultSingleInstanceOptions(), noteHandedOverArguments);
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
    return ForwardPartsToRunningInstance(TFormKorvex3Shredder::kAppId, messagesToHandOver(), DefaultSingleInstanceOptions());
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
    // Files named on the command line go to the worker now, as a drop on the home page would,
    // so the shredding runs while the window is built and shown (a large part of a short run's
    // time); the home page follows the run from the worker's reports like any page made mid-run.
    // What the last end left for this start joins the stored figures before this run's worker can
    // store its own, and before the window's status area tells of the files left partly overwritten.
    FoldStopNotesLeftInRuntimeFolder();
    FoldFiguresLeftByLastEnd();
    if (std::vector<std::string> names = FileNameParameters(ProcessArguments()); !names.empty())
        TFrameKorvex3Shredder::HandOverFiles(std::move(names));
    State().form = new TFormKorvex3Shredder();
}

void RunMainWindowLoop()
{
    MainWindowState& state = State();
    if (state.form && !CloseRequestedBySignal()) {
        ReportFirstFrameWhenAsked(state.form);
        ShowAndRunUntilClosed(state.form);
    }
    delete state.form.data();
    state.server.reset();
}

void ShowAndRunUntilClosed(QWidget* form)
{
    form->show();
    QApplication::exec();
    // The window is gone: the rest of the close (the worker joined, the modules torn down) has
    // the time a signal's close has, and a worker stuck in a device's sync is named as there.
    StartWindowCloseDeadline();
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
