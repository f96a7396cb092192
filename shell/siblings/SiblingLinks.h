#pragma once

// Links to the sibling products: the registered links, their entries on the button bar and
// their status buttons, the link page every sibling's page derives from (Download, Start, Visit,
// a link panel and a background check), and how an installed sibling is found (through the
// uninstall entry its setup writes) and started.

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "controls/buttonbar/ButtonBarItems.h"
#include "foundation/online/BackgroundJobs.h"
#include "shell/pages/FrameFramework.h"

namespace platform {
class IProcessLauncher;
class IRegistry;
} // namespace platform

class QAction;
class TKorvex3FramesForm;
class TKorvexPravelButtonBar;
class TKorvexPravelLinkPanel;
class TKorvexPravelStatusButton;
class TKorvexPravelStatusButtonPanel;

// The texts of the link pages, translated.
std::string CrossAppLinkText(std::string_view original);

// Formats PATTERN as the translation catalogues write it: "%d" and "%s" take the next argument,
// "%N:d" argument N, an optional width follows the colon ("%:0d"), "%%" is a percent sign. A
// directive without its argument is kept as written.
using TFormatArgument = std::variant<std::int64_t, std::string>;
std::string FormatIndexed(std::string_view pattern, const std::vector<TFormatArgument>& arguments);

// A sibling's button-bar entry: its action and icon.
struct TCrossAppLinkButton {
    QAction* Action = nullptr;
    std::int32_t Icon = 0;
};

// More main items than this, links included, put the links into a "More Tools" group.
inline constexpr int kCrossAppLinksTopLevelLimit = 6;

// Adds one entry per link to the bar's main items, in order: into a new "More Tools" main item
// when the main items plus the links would be more than six, else at the top level. A link whose
// action is already on the bar (at the top or in a group) is not added again.
void AddCrossAppLinkButtons(TKorvexButtonBarMainItems& items, const std::vector<TCrossAppLinkButton>& links);

// The uninstall entries' key, below HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kUninstallKeyPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// The sibling's program as its uninstall entry names it: the value "Inno Setup: App Path" of
// the entry UNINSTALL_KEY with EXE_NAME appended. Empty when the entry, the value or an absolute
// folder is missing, or the store fails.
std::string InnoSetupInstalledExecutablePath(const platform::IRegistry& registry, std::string_view uninstallKey,
                                             std::string_view exeName);
// Whether the uninstall entry names a program that exists as a regular file.
bool ExistsInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName);
bool ExistsInnoSetupInstalledExecutable(const platform::IRegistry& registry, std::string_view uninstallKey,
                                        std::string_view exeName);
// Starts the installed sibling (no arguments) and answers whether it started; without it, opens
// DOWNLOAD_URL in the browser and answers whether that worked; false without either.
bool RunInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL);
bool RunInnoSetupInstalledExecutable(const platform::IRegistry& registry, platform::IProcessLauncher& launcher,
                                     std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL);

// What a link page's class tells about its sibling.
struct TCrossAppLinkInfo {
    // The sibling setup's uninstall entry and the program file it installs.
    std::string_view UninstallKey;
    std::string_view ExecutableName;
    std::string (*ProductPageURL)() = nullptr;
    std::string (*DownloadURL)() = nullptr;
    std::int32_t ButtonBarIcon = 0;
    // Caption of the button-bar entry, the status button and the actions (translated).
    std::string (*ButtonBarCaption)() = nullptr;
};

class TCrossAppLinkTable : public TKorvex3FrameTable {
public:
    using TKorvex3FrameTable::TKorvex3FrameTable;
};

// The page of one sibling: a wheel with the live check, a table with its numbers, the actions to
// download, start or visit the sibling, and a link panel with the same actions. The check runs
// once per page, on a thread of its own that hands its result to the UI thread; destroying the
// page stops that thread and waits for it.
class TFrameCrossAppLinkBase : public TCustomKorvex3WheelWithBottomTableFrame<TCrossAppLinkTable> {
    KORVEX3_FRAME(TFrameCrossAppLinkBase, TCustomKorvex3WheelWithBottomTableFrame<TCrossAppLinkTable>)

public:
    explicit TFrameCrossAppLinkBase(QWidget* owner = nullptr);
    ~TFrameCrossAppLinkBase() override;

    static bool ClassShowsStatusButtons() { return false; }

    [[nodiscard]] virtual const TCrossAppLinkInfo& LinkInfo() const = 0;

    void Activate() override;
    // Starts the check unless it was started before.
    void StartCheckOnce();
    [[nodiscard]] bool CheckStarted() const { return checkStarted_; }
    // Asks the check to stop and waits for its thread; no result is shown afterwards, and a check
    // not started yet never starts.
    void StopCheck();

    [[nodiscard]] QAction* DownloadAction() const { return downloadAction_; }
    [[nodiscard]] QAction* StartAction() const { return startAction_; }
    [[nodiscard]] QAction* VisitAction() const { return visitAction_; }
    [[nodiscard]] TKorvexPravelLinkPanel* LinkPanel() const { return linkPanel_; }

    // The status button that opens this page (set by the window when it creates the page).
    QPointer<TKorvexPravelStatusButton> StatusButton;

protected:
    void CreateActions() override;
    void InitializeTable(TKorvex3FrameTable& table) override;
    // The wheel circles while the check runs: "Testing" over the sibling's name.
    void InitializeWheel(TKorvexPravelWheel& wheel) override;
    // The wheel stops circling and shows the sibling's name over two lines; null without a wheel.
    TKorvexPravelWheel* ShowCheckFinished();
    // Starts the background check; the base has none.
    virtual void StartCheck() {}

    // Shows a result on the page; runs on the UI thread, only while the page exists.
    using TCheckShow = std::function<void(TFrameCrossAppLinkBase& page)>;
    // Hands SHOW to the UI thread (from the check's thread); dropped once the check was stopped.
    using TCheckReport = std::function<void(TCheckShow show)>;
    // Runs JOB on a new thread; JOB reports through its second argument. Exceptions that leave
    // JOB are logged and end the thread.
    void StartCheckThread(std::function<void(std::stop_token stop, const TCheckReport& report)> job);

    // The two rows of the table below the wheel: labels and values, as shown.
    void ShowRows(const std::string& title, const std::string& label1, const std::string& value1,
                  const std::string& label2, const std::string& value2);
    struct TRows {
        std::string Title, Label1, Value1, Label2, Value2;
    };
    [[nodiscard]] const TRows& Rows() const { return rows_; }

private:
    struct TCheckChannel;

    QAction* downloadAction_ = nullptr;
    QAction* startAction_ = nullptr;
    QAction* visitAction_ = nullptr;
    TKorvexPravelLinkPanel* linkPanel_ = nullptr;
    bool checkStarted_ = false;
    TRows rows_;
    std::shared_ptr<TCheckChannel> channel_;
    TBackgroundJobs checks_;
};

// Check threads of all link pages that have not ended yet.
[[nodiscard]] int CrossAppLinkChecksRunning();

// One registered sibling.
class TCrossAppLink {
public:
    TCrossAppLink(const TKorvex3FrameClass& frameClass, const TCrossAppLinkInfo& info);
    ~TCrossAppLink();
    TCrossAppLink(const TCrossAppLink&) = delete;
    TCrossAppLink& operator=(const TCrossAppLink&) = delete;

    // Captioned after the sibling; opens its page as a page view.
    QAction* Action() const { return action_.get(); }
    const TKorvex3FrameClass& FrameClass() const { return *frameClass_; }
    const TCrossAppLinkInfo& Info() const { return *info_; }
    // Made by CreateCrossAppLinkFrames; owned by the window.
    QPointer<TFrameCrossAppLinkBase> Frame;
    QPointer<TKorvexPravelStatusButton> StatusButton;

private:
    const TKorvex3FrameClass* frameClass_;
    const TCrossAppLinkInfo* info_;
    std::unique_ptr<QAction> action_;
};

// The registered links, in registration order.
[[nodiscard]] const std::vector<std::unique_ptr<TCrossAppLink>>& CrossAppLinks();
// Registers the page class T (a TFrameCrossAppLinkBase with a static StaticLinkInfo()); a class
// registered before is not listed again (its link is returned).
TCrossAppLink* RegisterCrossAppLink(const TKorvex3FrameClass& frameClass, const TCrossAppLinkInfo& info);
template <class T>
TCrossAppLink* RegisterCrossAppLink()
{
    return RegisterCrossAppLink(T::StaticFrameClass(), T::StaticLinkInfo());
}

// Where a link's action opens its page: the window's "open this frame class as a page view".
using TCrossAppLinkOpener = std::function<void(const TKorvex3FrameClass& frameClass)>;
// Puts the links on BAR (see AddCrossAppLinkButtons) and makes their actions open pages through
// OPEN_FRAME.
void AddCrossAppLinksToButtonBar(TKorvexPravelButtonBar& bar, TCrossAppLinkOpener openFrame);
// For each link that has no page yet: a status button on PANEL, a page made by CREATE_FRAME (owned
// by the window, not shown) whose status button opens it, and its check started: by START_CHECK
// when given (the window holds it back until its first frame is on the screen), else at once.
using TCrossAppLinkFrameFactory = std::function<TKorvex3Frame*(const TKorvex3FrameClass& frameClass)>;
using TCrossAppLinkCheckStarter = std::function<void(TFrameCrossAppLinkBase& page)>;
void CreateCrossAppLinkFrames(TKorvexPravelStatusButtonPanel& panel, const TCrossAppLinkFrameFactory& createFrame,
                              const TCrossAppLinkCheckStarter& startCheck = {});
// The main window's side: its button bar, its "open as a page view", its status buttons and its
// frame cache (the pages are the window's, made hidden, and opened later from the cache).
void AddCrossAppLinksToButtonBar(TKorvex3FramesForm& form);
void CreateCrossAppLinkFrames(TKorvex3FramesForm& form);
// Stops every link page's check and waits for it (the window's close).
void StopCrossAppLinkChecks();

// Start-up: an empty link list. Tear-down: checks stopped, links freed.
void Korvex3CrossAppLinksBaseStartup();
void Korvex3CrossAppLinksBaseTeardown();
