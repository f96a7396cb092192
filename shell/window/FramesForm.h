#pragma once

// The main window's base: a frameless window with the drawn menu bar standing in for the title
// bar, one frame (page) at a time in the middle, the button bar at the bottom, the status buttons
// and the link panel placed on the frames that show them. It owns the window's actions and pop-up
// menus, starts the upgrade check, and navigates between frames by class with a history (open,
// back, close with a result, home). A product's main window derives from it and answers the
// product questions (GetAppId, GetHomeFrameClass...).
//
// The window does not guard against a second instance: the program asks the single-instance
// channel before it creates the window.

#include "foundation/NameText.h"
#include "shell/window/WindowBase.h"
#include "shell/pages/FrameFramework.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QAction;
class QMenu;
class QMimeData;
class TKorvexPravelButtonBar;
class TKorvexPravelLinkPanel;
class TKorvexPravelMenuBar;
class TKorvexPravelMenuBarItem;
class TKorvexPravelStatusButton;
class TKorvexPravelStatusButtonPanel;
struct TKorvex3Style;

// What an upgrade-check result shows in its status button.
struct TUpdateCheckDisplay {
    bool ChangesButton = false; // false: the result leaves the button as it is
    std::string LogLine;        // "DoUpdateCheckResult: ucr..."
    std::string Title;
    std::string SubTitle;
    double Progress = 0;
    bool ClickOpensChangeLog = false;
};
// RESULT 0 failed, 1 up to date, 2 outdated; FORCEREINSTALL makes every result count as outdated.
[[nodiscard]] TUpdateCheckDisplay UpdateCheckDisplay(std::int32_t result, bool forceReinstall,
                                                     const std::string& versionOnline, const std::string& changeLog);

// The message of a refused drop: REASON (a fixed English text, translated here) and the ENTRY it
// concerns (printable; empty when the reason concerns the whole drop).
[[nodiscard]] std::string DropRefusedMessage(const std::string& reason, const std::string& entry);

// Commands of the window's system menu (their numbers as the window system knows them).
inline constexpr int kSysCommandMove = 0xF010;
inline constexpr int kSysCommandMinimize = 0xF020;
inline constexpr int kSysCommandMaximize = 0xF030;
inline constexpr int kSysCommandClose = 0xF060;
inline constexpr int kSysCommandRestore = 0xF120;

// The window's size at 96 dpi; the window scales it by the screen's resolution.
inline constexpr int kFramesFormWidth = 880;
inline constexpr int kFramesFormHeight = 495;
// Room left under a frame for the collapsed button bar, at 96 dpi.
inline constexpr int kFrameBottomSpacing = 42;

// Where a window of SIZE opens: centred in the screen's AVAILABLE area, and within it whole, cut
// to its size where it is larger (the controls already scale down to fit it), so its menu bar, the
// only place to move or close it, is always on the screen.
[[nodiscard]] QRect WindowPlacement(QSize size, const QRect& available);

// The empty intermediate class every product window stands on.
class TCustomKorvex3FramesForm : public TWindows7Form {
public:
    explicit TCustomKorvex3FramesForm(QWidget* parent = nullptr);
};

class TKorvex3FramesForm : public TCustomKorvex3FramesForm {
public:
    explicit TKorvex3FramesForm(QWidget* parent = nullptr);
    ~TKorvex3FramesForm() override;
    TKorvex3FramesForm(const TKorvex3FramesForm&) = delete;
    TKorvex3FramesForm& operator=(const TKorvex3FramesForm&) = delete;

    // --- product questions and seams (virtual, base behaviour as noted) ---
    // Shows the window and brings it to the front.
    virtual void BringToForeground();
    // Every frame's OnOpenFrame: refreshes the menus, then opens the class as a page view.
    virtual void OpenFrame(const TKorvex3FrameClass& frameClass, bool pageView,
                           const TKorvex3FrameParameters* parameters);
    [[nodiscard]] virtual std::string GetAppId() const = 0;
    // The branding's internal name.
    [[nodiscard]] virtual std::string GetAppShortName() const;
    [[nodiscard]] virtual const TKorvex3FrameClass& GetHomeFrameClass() const = 0;
    [[nodiscard]] virtual std::string GetLogoResourceName() const;
    [[nodiscard]] virtual std::string GetLogoResourceNameDark() const;
    // Runs when the settings page is left and once at the first show: restarts the program
    // (after the page change has finished) when the language or the dyslexic font no longer
    // matches what this process loaded.
    virtual void ApplySettings();
    // Adds the upgrade-check button and starts the check (once the first frame is on the screen)
    // when automatic checks are on or the program was started with forcereinstall.
    virtual void CreateStatusButtons();
    // Starts the upgrade check for GetProductDisplayName, answering DoUpdateCheckResult.
    virtual void StartUpgradeCheck();
    virtual void ButtonBarCreated() {}
    virtual void RegisterCrossAppLinks() {}
    // Puts the sibling-product entries on the button bar (once, at the first show set-up).
    virtual void AddCrossAppLinksToButtonBar();
    // How many settings rows are registered; the menu bar has a Settings entry only with rows.
    [[nodiscard]] virtual int SettingsRowClassCount() const;
    // Creates the sibling-product link frames (at the first show) and starts their checks once
    // the first frame is on the screen.
    virtual void CreateCrossAppLinkFrames();
    [[nodiscard]] virtual bool GetAutoCheckForUpdates() const { return false; }
    [[nodiscard]] virtual std::string GetProductDisplayName() const { return {}; }
    [[nodiscard]] virtual bool ShowsLinkPanel() const { return true; }
    // The support forum's address; false (and empty) when there is none. Asked once, at the first
    // show set-up (a subclass's answer cannot be reached from the base's constructor).
    [[nodiscard]] virtual bool GetSupportForumURL(std::string& url) const;
    // Chooses the style (ChooseStyle) and hands it to the window, its bars, the status buttons,
    // the home frame and every frame in the history.
    virtual void ApplyStyle();
    // The style to use: by the dark-mode setting, light or dark; the default style otherwise.
    [[nodiscard]] virtual const TKorvex3Style& ChooseStyle() const;
    // Whether the desktop asks applications for a dark look (its portal, then the registry value).
    [[nodiscard]] virtual bool SystemUsesDarkTheme() const;
    // Whether a built-in document exists (manual, privacy policy, EULA, contributions).
    [[nodiscard]] virtual bool DocumentExists(std::string_view resourceName) const;
    // The frame class registered under NAME (pages of other modules are opened by name).
    [[nodiscard]] virtual const TKorvex3FrameClass* FrameClassByName(std::string_view name) const;
    // Runs a system-menu command; a language entry restarts the program in that language.
    virtual void HandleSystemCommand(int command);
    // The frame shadow: the window system draws none for a frameless window here.
    [[nodiscard]] virtual bool EnableFrameShadow() { return false; }

    // --- navigation ---
    // Opens the cached frame of FRAMECLASS (made on first use); null when FRAMECLASS is null.
    TKorvex3Frame* OpenFrameByClass(const TKorvex3FrameClass* frameClass, QObject* data, bool pageView,
                                    const TKorvex3FrameParameters* parameters);
    TKorvex3Frame* OpenFrameByName(std::string_view className);
    TKorvex3Frame* ShowFrame(TKorvex3Frame* frame, QObject* data, bool pageView,
                             const TKorvex3FrameParameters* parameters);
    // Puts the keyboard focus on FRAME's first control when it is on the menu bar or lost.
    void FocusShownFrame(TKorvex3Frame* frame);
    // Back to the frame below the top; nothing with one frame.
    void Back();
    // The button bar's Close (true) or Apply (false) on a page view; nothing with one frame.
    void CloseFrameWithResult(bool fromCloseButton);
    // Back to the bottom frame; nothing with one frame.
    void Home();

    // Debug Log follows the setting; Apply shows when the frame on screen asks for it.
    void RefreshMenuState();
    // The upgrade check's answer, on the UI thread.
    void DoUpdateCheckResult(std::int32_t result, const std::string& versionOnline, const std::string& changeLog,
                             const std::string& link);
    // Pops up the system menu at a global position (the menu bar's logo does).
    void ShowSystemMenu(const QPoint& globalPos);

    // --- parts ---
    [[nodiscard]] TKorvex3Frame* CurrentFrame() const { return currentFrame_; }
    [[nodiscard]] TKorvex3Frame* HomeFrame() const { return homeFrame_; }
    [[nodiscard]] TKorvexPravelMenuBar* MenuBar() const { return menuBar_; }
    [[nodiscard]] TKorvexPravelButtonBar* ButtonBar() const { return buttonBar_; }
    [[nodiscard]] TKorvexPravelStatusButtonPanel* StatusButtons() const { return statusButtons_; }
    [[nodiscard]] TKorvexPravelLinkPanel* LinkPanel() const { return linkPanel_; }
    [[nodiscard]] TKorvexPravelStatusButton* UpgradeStatusButton() const { return upgradeStatusButton_; }
    [[nodiscard]] TKorvexPravelMenuBarItem* SettingsMenuItem() const { return settingsMenuItem_; }
    [[nodiscard]] QMenu* SystemMenu() const { return systemMenu_; }
    [[nodiscard]] const std::string& SupportForumURL() const { return supportForumURL_; }
    // The place a frame takes: between the menu bar and the room kept for the button bar.
    [[nodiscard]] QRect FrameArea() const;

    // The history is the process-wide frame stack.
    [[nodiscard]] static TFrameStack& History() { return TKorvex3Frame::FrameStack(); }

    // Actions, in the order they are made.
    QAction* aAbout = nullptr;
    QAction* aHelp = nullptr;
    QAction* aChanges = nullptr;
    QAction* aSettings = nullptr;
    QAction* aOEM = nullptr;
    QAction* aUpdate = nullptr;
    QAction* aConnections = nullptr;
    QAction* aDebugLog = nullptr;
    QAction* aPrivacyPolicy = nullptr;
    QAction* aEULA = nullptr;
    QAction* aHistory = nullptr;
    QAction* aVolunteer = nullptr;
    QAction* aSupportForum = nullptr;

    // Pop-up menus and their items.
    QMenu* popupHelp = nullptr;
    QAction* pmiManual = nullptr;
    QAction* pmiHistory = nullptr;
    QAction* pmiPrivacyPolicy = nullptr;
    QAction* pmiEULA = nullptr;
    QAction* pmiContributing = nullptr;
    QAction* pmiSupportForum = nullptr;
    QAction* pmiHelpSeparator = nullptr;
    QAction* pmiConnectionLog = nullptr;
    QAction* pmiDebugLog = nullptr;
    QMenu* popupSettings = nullptr;
    QAction* miSettings = nullptr;
    QAction* miDivider1 = nullptr;
    QMenu* popupOEM = nullptr;

    // The language codes of the system menu (filled by the language menu).
    std::vector<std::string> LanguageCodes;

protected:
    // The show set-up: builds the bars and panels once, fills the menus; a spontaneous show (a
    // restore from minimised) changes nothing.
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Sees the keys of every widget in the window first: Esc goes back.
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Opens the home frame, once.
    void FirstShow() override;
    // Local files dropped on the window, in order (absolute paths).
    virtual void FormDropFiles(std::vector<std::string> fileNames) { (void)fileNames; }

private:
    // The files of the drag over the window, read once as it enters: a drag of many files brings
    // megabytes of list, fetched from the source program at each read, and a move event comes with
    // every step of the pointer.
    const TDroppedFiles& DraggedFiles(const QMimeData* data);

    // Ends a drop without taking anything, and says so in the log and in a message: REASON is a
    // fixed English text, ENTRY what it concerns (printable, may be empty).
    void RefuseDrop(QDropEvent* event, const std::string& reason, const std::string& entry);

    const QMimeData* draggedData_ = nullptr;
    TDroppedFiles draggedFiles_;

    void CreateActions();
    void AskSupportForum();
    QAction* MakeAction(const char* caption, bool visible, void (TKorvex3FramesForm::*handler)());
    void CreatePopupMenus();
    void CreateSystemMenu();
    // The system menu's language entries, one per catalogue beside the program.
    void BuildLanguageMenu();
    // True when COMMAND was a language entry (the restart has then been asked for).
    bool HandleLanguageCommand(int command);
    // What the elevation guard and the settings rows reach on the window.
    void InstallPageHooks();
    void ShowSetUp();
    void SetWindowColours(const TKorvex3Style& style);
    // The status-button panel, each of its buttons and the ones added to it later.
    void ApplyStyleToStatusButtons(const TKorvex3Style& style);
    void FillMenuBarAndLinkPanel();
    void BindHelpMenu();
    void PlaceButtonBar();
    void PlaceCurrentFrame();
    void PlaceStatusButtons(TKorvex3Frame* frame);
    void PlaceLinkPanel(TKorvex3Frame* frame);
    void PrepareWheel(TKorvex3Frame* frame);
    void CopyParameters(TKorvex3Frame* frame, const TKorvex3FrameParameters& parameters);
    void ShowTopAfterPop();

    void HelpExecute();
    void SettingsExecute();
    void OEMExecute();
    void SupportForumExecute();
    void OpenAbout() { OpenFrameByName("TFrameKorvex3About"); }
    void OpenChangeLog() { OpenFrameByName("TFrameKorvex3ChangeLog"); }
    void OpenConnectionLog() { OpenFrameByName("TFrameKorvex3ConnectionLog"); }
    void OpenDebugLog() { OpenFrameByName("TFrameKorvex3DebugLog"); }
    void OpenPrivacyPolicy() { OpenFrameByName("TFrameKorvex3PrivacyPolicy"); }
    void OpenEULA() { OpenFrameByName("TFrameKorvex3EULA"); }
    void OpenHistory() { OpenFrameByName("TFrameKorvex3History"); }
    void OpenContributions() { OpenFrameByName("TFrameKorvex3Contributions"); }

    TKorvexPravelMenuBar* menuBar_ = nullptr;
    TKorvexPravelButtonBar* buttonBar_ = nullptr;
    TKorvexPravelStatusButtonPanel* statusButtons_ = nullptr;
    TKorvexPravelLinkPanel* linkPanel_ = nullptr;
    TKorvexPravelStatusButton* upgradeStatusButton_ = nullptr;
    TKorvexPravelMenuBarItem* settingsMenuItem_ = nullptr;
    QMenu* systemMenu_ = nullptr;
    QPointer<TKorvex3Frame> currentFrame_;
    QPointer<TKorvex3Frame> homeFrame_;
    std::string supportForumURL_;
    // Sibling links are registered and placed once, not at every show.
    bool crossAppLinksRegistered_ = false;
    bool helpMenuBound_ = false;
};
