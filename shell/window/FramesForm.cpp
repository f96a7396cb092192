#include "shell/window/FramesForm.h"

#include <QAction>
#include <QCursor>
#include <QDir>
#include <QPalette>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QApplication>
#include <QMenu>
#include <QMimeData>
#include <QResizeEvent>
#include <QScreen>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QShowEvent>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

#include <climits>

#include <unistd.h>

#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/menubar/MenuBar.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/style/StyleApplier.h"
#include "controls/style/StyleRecord.h"
#include "controls/ResourceProvider.h"
#include "controls/ScreenDpi.h"
#include "controls/DesignUnits.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/program/VersionResource.h"
#include "foundation/online/UpgradeCheck.h"
#include "foundation/program/Branding.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/program/ProcessArguments.h"
#include "foundation/online/VersionCompare.h"
#include "platform/UrlOpener.h"
#include "foundation/NameText.h"
#include "foundation/logging/LogFile.h"
#include "shell/siblings/SiblingLinks.h"
#include "shell/pages/UpgradePage.h"
#include "shell/pages/DocumentPage.h"
#include "shell/pages/SettingsRows.h"
#include "shell/window/StyleChoice.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/UserNotices.h"

namespace {

std::string Translated(const char* original)
{
    return Korvex3Translator().Translate("korvex3.ui.form.base", original);
}

QString QTranslated(const char* original)
{
    return QString::fromStdString(Translated(original));
}

// A menu item that stands for ACTION: its caption, visibility and enabled state follow the
// action's, and choosing it runs the action.
void BindMenuItem(QAction* item, QAction* action)
{
    const auto follow = [item, action] {
        item->setText(action->text());
        item->setVisible(action->isVisible());
        item->setEnabled(action->isEnabled());
    };
    follow();
    QObject::connect(action, &QAction::changed, item, follow);
    QObject::connect(item, &QAction::triggered, action, [action] { action->trigger(); });
}

constexpr double kOneThird = 1.0 / 3.0;

// This machine's name, which a file manager may put as the host of its file addresses.
std::string LocalHostName()
{
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof(name) - 1) != 0)
        return {};
    return name;
}

// The absolute names of a drop of local files, as the bytes of their names: read from the raw
// "text/uri-list" data, never through a text type that would replace bytes that are not UTF-8.
// No names and the reason when anything else (a web address, another scheme, a name that cannot
// be decoded exactly) is in it.
TDroppedFiles DroppedLocalFiles(const QMimeData* data)
{
    static const QString kUriList = QStringLiteral("text/uri-list");
    if (data == nullptr || !data->hasFormat(kUriList))
        return {{}, "no file list in the drop", "no file list in the drop", {}};
    const QByteArray list = data->data(kUriList);
    TDroppedFiles dropped = LocalFilesFromUriList(std::string_view(list.constData(), static_cast<std::size_t>(list.size())),
                                                  LocalHostName());
    if (dropped.Paths.empty() && dropped.Error.empty())
        dropped.Error = dropped.Reason = "no file in the drop";
    return dropped;
}

} // namespace

TUpdateCheckDisplay UpdateCheckDisplay(std::int32_t result, bool forceReinstall, const std::string& versionOnline,
                                       const std::string& changeLog)
{
    if (forceReinstall)
        result = 2;
    TUpdateCheckDisplay shown;
    switch (result) {
    case 0:
        shown = {true, "DoUpdateCheckResult: ucrException", Translated("Unable to check for updates."), changeLog, 0,
                 false};
        break;
    case 1:
        shown = {true, "DoUpdateCheckResult: ucrUpToDate", Translated("You are using the latest version."), {}, 1,
                 true};
        break;
    case 2: {
        const std::string title =
            FillPlaceholder("New version %s available!", Translated("New version %s available!"), versionOnline);
        shown = {true, "DoUpdateCheckResult: ucrOutdated", title, {}, kOneThird, true};
        break;
    }
    default:
        break;
    }
    return shown;
}

// ---------------------------------------------------------------------------------------------

QRect WindowPlacement(QSize size, const QRect& available)
{
    if (available.isEmpty())
        return {QPoint(0, 0), size};
    size = size.boundedTo(available.size());
    const QPoint topLeft(available.left() + (available.width() - size.width()) / 2,
                         available.top() + (available.height() - size.height()) / 2);
    return {topLeft, size};
}

TCustomKorvex3FramesForm::TCustomKorvex3FramesForm(QWidget* parent)
    : TWindows7Form(parent, Qt::Window | Qt::FramelessWindowHint)
{
}

TKorvex3FramesForm::TKorvex3FramesForm(QWidget* parent) : TCustomKorvex3FramesForm(parent)
{
    // Kept for the dyslexic-font switch.
    BackupStyleFonts();
    CreatePopupMenus();
    CreateActions();
    // No frame of its own: the menu bar stands in for the title bar.
    setWindowTitle(QString::fromStdString(Korvex3Branding().DisplayName));
    SetWindowCornerPreference(wcpRound);
    const TKorvex3StyleWindow& window = DefaultStyle().Window;
    QRect placed(0, 0, window.ScaledWidth(), window.ScaledHeight());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        placed = WindowPlacement(placed.size(), screen->availableGeometry());
    setMinimumHeight(placed.height());
    setFixedWidth(placed.width());
    resize(placed.size());
    move(placed.topLeft());
    CreateSystemMenu();
    BuildLanguageMenu();
    InstallPageHooks();
    // The window sees the keys before its controls do.
    QCoreApplication::instance()->installEventFilter(this);
}

bool TKorvex3FramesForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // The bar takes Esc as well as the window: opened by keyboard over the page, it folds
            // away again. Its page view is left to Back, which sets the bar for the page it shows.
            if (buttonBar_ != nullptr && watched == buttonBar_ && buttonBar_->Mode() != kButtonBarPageView)
                buttonBar_->Collapse();
            Back();
            return true;
        }
    }
    return TCustomKorvex3FramesForm::eventFilter(watched, event);
}

TKorvex3FramesForm::~TKorvex3FramesForm()
{
    CallBrandingHook(Korvex3Branding().OnFormDestroy);
    SetElevationGuardHooks({});
    SetSettingsFormHooks({});
    // The history and cache outlive the window; they must not keep its frames.
    History().Clear();
    TKorvex3Frame::FrameCache().Clear();
}

QAction* TKorvex3FramesForm::MakeAction(const char* caption, bool visible, void (TKorvex3FramesForm::*handler)())
{
    auto* action = new QAction(QTranslated(caption), this);
    action->setVisible(visible);
    QObject::connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    return action;
}

void TKorvex3FramesForm::CreateActions()
{
    const TKorvex3Branding& branding = Korvex3Branding();
    aAbout = MakeAction("About", true, &TKorvex3FramesForm::OpenAbout);
    aHelp = MakeAction("Help", true, &TKorvex3FramesForm::HelpExecute);
    aChanges = MakeAction("Changes", true, &TKorvex3FramesForm::OpenChangeLog);
    aSettings = MakeAction("Settings", true, &TKorvex3FramesForm::SettingsExecute);
    aOEM = MakeAction("", true, &TKorvex3FramesForm::OEMExecute);
    aOEM->setText(QString::fromStdString(branding.OEMCaption));
    aUpdate = MakeAction("Update", false, &TKorvex3FramesForm::OpenChangeLog);
    // Shown from the start when the user chose to always show connections; the settings page
    // shows or hides it when the choice changes.
    aConnections = MakeAction("Connections", KorvexPravelSettings().Network->AlwaysShowConnections.GetValue(),
                              &TKorvex3FramesForm::OpenConnectionLog);
    aDebugLog = MakeAction("Debug Log", KorvexPravelSettings().UI->ShowDebugLog.GetValue(),
                           &TKorvex3FramesForm::OpenDebugLog);
    aPrivacyPolicy = MakeAction("Privacy Policy", true, &TKorvex3FramesForm::OpenPrivacyPolicy);
    aEULA = MakeAction("End User License Agreement", true, &TKorvex3FramesForm::OpenEULA);
    // The history page is captioned "Help" as well.
    aHistory = MakeAction("Help", true, &TKorvex3FramesForm::OpenHistory);
    aVolunteer = MakeAction("Volunteer Program", true, &TKorvex3FramesForm::OpenContributions);
    // Visible once the product's forum address is known (AskSupportForum).
    aSupportForum = MakeAction("Support Forum", false, &TKorvex3FramesForm::SupportForumExecute);
}

void TKorvex3FramesForm::AskSupportForum()
{
    // Asked once, after construction: a product window's answer is not reachable from the base's
    // constructor.
    std::string forum;
    const bool hasForum = GetSupportForumURL(forum);
    supportForumURL_ = hasForum ? forum : std::string();
    aSupportForum->setVisible(hasForum);
}

void TKorvex3FramesForm::CreatePopupMenus()
{
    popupHelp = new QMenu(this);
    const auto hiddenItem = [this] {
        QAction* item = popupHelp->addAction(QString());
        item->setVisible(false);
        return item;
    };
    pmiManual = hiddenItem();
    pmiHistory = hiddenItem();
    pmiPrivacyPolicy = hiddenItem();
    pmiEULA = hiddenItem();
    pmiContributing = hiddenItem();
    pmiSupportForum = popupHelp->addAction(QString());
    pmiHelpSeparator = popupHelp->addSeparator();
    pmiHelpSeparator->setVisible(false);
    pmiConnectionLog = popupHelp->addAction(QString());
    pmiDebugLog = hiddenItem();

    popupSettings = new QMenu(this);
    miSettings = popupSettings->addAction(QTranslated("Application Settings"));
    QObject::connect(miSettings, &QAction::triggered, this, [this] { OpenFrameByName("TFrameKorvex3Setting"); });
    miDivider1 = popupSettings->addSeparator();
    // The caption is translated again each time the menu opens.
    QObject::connect(popupSettings, &QMenu::aboutToShow, this,
                     [this] { miSettings->setText(QTranslated("Application Settings")); });

    popupOEM = new QMenu(this);
}

void TKorvex3FramesForm::CreateSystemMenu()
{
    systemMenu_ = new QMenu(this);
    const std::pair<const char*, int> entries[] = {{"Restore", kSysCommandRestore},
                                                   {"Move", kSysCommandMove},
                                                   {"Minimize", kSysCommandMinimize},
                                                   {"Maximize", kSysCommandMaximize},
                                                   {"Close", kSysCommandClose}};
    for (const auto& [caption, command] : entries) {
        QAction* item = systemMenu_->addAction(QTranslated(caption));
        item->setData(command);
        const int id = command;
        QObject::connect(item, &QAction::triggered, this, [this, id] { HandleSystemCommand(id); });
        if (command == kSysCommandClose)
            systemMenu_->insertSeparator(item);
    }
}

void TKorvex3FramesForm::ShowSystemMenu(const QPoint& globalPos)
{
    for (QAction* item : systemMenu_->actions()) {
        const int command = item->data().toInt();
        if (command == kSysCommandRestore)
            item->setEnabled(isMaximized() || isMinimized());
        else if (command == kSysCommandMaximize)
            item->setEnabled(!isMaximized());
    }
    systemMenu_->popup(globalPos);
}

void TKorvex3FramesForm::HandleSystemCommand(int command)
{
    switch (command) {
    case kSysCommandRestore: showNormal(); break;
    case kSysCommandMinimize: showMinimized(); break;
    case kSysCommandMaximize: showMaximized(); break;
    case kSysCommandClose: close(); break;
    case kSysCommandMove:
        if (QWindow* handle = windowHandle())
            (void)handle->startSystemMove();
        break;
    default: (void)HandleLanguageCommand(command); break;
    }
}

// ---------------------------------------------------------------------------------------------
// Action handlers

void TKorvex3FramesForm::HelpExecute()
{
    const TKorvex3Branding& branding = Korvex3Branding();
    if (CallBrandingHook(branding.OnHelpMenu, popupHelp))
        popupHelp->popup(QCursor::pos());
    if (!CallBrandingHook(branding.OnHelpClick))
        OpenFrameByName("TFrameKorvex3Manual");
}

void TKorvex3FramesForm::SettingsExecute()
{
    const TKorvex3Branding& branding = Korvex3Branding();
    if (CallBrandingHook(branding.OnSettingsMenu, popupSettings))
        popupSettings->popup(QCursor::pos());
    if (!CallBrandingHook(branding.OnSettingsClick))
        OpenFrameByName("TFrameKorvex3Setting");
}

void TKorvex3FramesForm::OEMExecute()
{
    if (CallBrandingHook(Korvex3Branding().OnOEMMenu, popupOEM))
        popupOEM->popup(QCursor::pos());
}

void TKorvex3FramesForm::SupportForumExecute()
{
    // Through the program's URL opener like every other link: only web addresses go to the browser.
    // A message says so when nothing could open it.
    if (!OpenWebAddressOrSay(this, supportForumURL_))
        DebugLogger().LogError("TKorvex3FramesForm.SupportForumExecute: " + LoggedAddress(supportForumURL_) +
                                   ": not opened",
                               kDebugLevelError);
}

// ---------------------------------------------------------------------------------------------
// Product questions

void TKorvex3FramesForm::BringToForeground()
{
    show();
    (void)ForceForegroundWindow();
}

std::string TKorvex3FramesForm::GetAppShortName() const
{
    return Korvex3Branding().InternalName;
}

std::string TKorvex3FramesForm::GetLogoResourceName() const
{
    return Korvex3Branding().LogoPlusPositive;
}

std::string TKorvex3FramesForm::GetLogoResourceNameDark() const
{
    return Korvex3Branding().LogoPlusNegative;
}

bool TKorvex3FramesForm::GetSupportForumURL(std::string& url) const
{
    url.clear();
    return false;
}

bool TKorvex3FramesForm::DocumentExists(std::string_view resourceName) const
{
    return DocumentResourceExists(TQtResourceProvider(), resourceName, 23, CurrentLanguage());
}

const TKorvex3FrameClass* TKorvex3FramesForm::FrameClassByName(std::string_view name) const
{
    return FindRegisteredFrameClass(name);
}

const TKorvex3Style& TKorvex3FramesForm::ChooseStyle() const
{
    return StyleOfChoice(
        ::ChooseStyle(KorvexPravelSettings().UI->DarkMode.GetValue(), [this] { return SystemUsesDarkTheme(); }));
}

void TKorvex3FramesForm::SetWindowColours(const TKorvex3Style& style)
{
    QPalette look = palette();
    look.setColor(QPalette::Window, ToQColor(style.Window.BackgroundColor));
    look.setColor(QPalette::WindowText, ToQColor(style.Window.FontColor));
    setPalette(look);
    setAutoFillBackground(true);
}

void TKorvex3FramesForm::ApplyStyle()
{
    const TKorvex3Style& style = ChooseStyle();
    SetWindowColours(style);
    // Menus are windows of their own and do not take the window's colours: every menu of the
    // program (the Settings, Help and system menus, and the drop-down menus a page makes when it
    // opens one) gets the style's colours here.
    QApplication::setPalette(PopupMenuPalette(style, QApplication::palette("QMenu")), "QMenu");
    // Message boxes (a link nothing could open, a download that failed) too; their buttons and
    // labels take the box's colours.
    QApplication::setPalette(MessageBoxPalette(style, QApplication::palette("QMessageBox")), "QMessageBox");
    for (QMenu* menu : findChildren<QMenu*>())
        menu->setPalette(PopupMenuPalette(style, menu->palette()));
    ApplyStyleToControlTree(menuBar_, style);
    ApplyStyleToControlTree(buttonBar_, style);
    ApplyStyleToControlTree(homeFrame_.data(), style);
    ApplyStyleToStatusButtons(style);
    ApplyStyleToControlTree(linkPanel_, style);
    for (std::int32_t i = 0; i < History().Count(); ++i)
        ApplyStyleToControlTree(History().At(i), style);
}

void TKorvex3FramesForm::ApplyStyleToStatusButtons(const TKorvex3Style& style)
{
    if (statusButtons_ == nullptr)
        return;
    ApplyStyleToControlTree(statusButtons_, style);
    // The panel hands the look to each button and stacks them again (a button styled on its own
    // places itself as if it stood alone on the frame, half outside the panel), and keeps it for
    // the buttons added later: the sibling pages' buttons come at the first show.
    statusButtons_->SetDesignSettings(style.StatusButton);
}

// ---------------------------------------------------------------------------------------------
// Show set-up

void TKorvex3FramesForm::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        ShowSetUp();
    TCustomKorvex3FramesForm::showEvent(event);
}

void TKorvex3FramesForm::ShowSetUp()
{
    const TKorvex3Branding& branding = Korvex3Branding();
    const bool firstSetUp = !crossAppLinksRegistered_;
    if (firstSetUp)
        AskSupportForum();
    if (branding.ShowsSiblingLinks && firstSetUp)
        RegisterCrossAppLinks();
    const TKorvex3Style& style = DefaultStyle();
    SetWindowColours(style);
    if (menuBar_ == nullptr) {
        menuBar_ = TKorvexPravelMenuBar::CreateWithDesign(this, style.MenuBar, {});
        menuBar_->SetIconResourceName(QString::fromStdString(GetLogoResourceName()));
        menuBar_->SetIconResourceNameDark(QString::fromStdString(GetLogoResourceNameDark()));
        menuBar_->SetColor(style.Window.BackgroundColor);
        menuBar_->OnSystemMenu = [this](const QPoint& at) { ShowSystemMenu(at); };
    }
    if (buttonBar_ == nullptr) {
        buttonBar_ = TKorvexPravelButtonBar::CreateWithDesign(this, style.ButtonBar);
        buttonBar_->OnGetBackground = [](TKorvexPravelButtonBar*) {}; // frames draw no background
        buttonBar_->OnPageViewClosed = [this](TKorvexPravelButtonBar*, bool fromClose) {
            CloseFrameWithResult(fromClose);
        };
        buttonBar_->OnGoHome = [this](TKorvexPravelButtonBar*) { Home(); };
        buttonBar_->SetTextPageAction(Translated("Page Action"));
        buttonBar_->SetTextClose(Translated("Back"));
        buttonBar_->SetTextApply(Translated("Apply"));
        buttonBar_->SetTextHome(Translated("Home"));
        // Made during the show: the window's own showing has passed its children already.
        buttonBar_->show();
        ButtonBarCreated();
    }
    PlaceButtonBar();
    if (statusButtons_ == nullptr) {
        statusButtons_ = TKorvexPravelStatusButtonPanel::CreateWithDesign(this, style.StatusButton);
        statusButtons_->hide();
        statusButtons_->SetColor(style.Window.BackgroundColor);
        CreateStatusButtons();
    }
    if (linkPanel_ == nullptr) {
        linkPanel_ = TKorvexPravelLinkPanel::CreateWithDesign(this, style.LinkPanel, {});
        linkPanel_->SetColor(style.Window.BackgroundColor);
        linkPanel_->hide();
    }
    if (branding.ShowsSiblingLinks && firstSetUp)
        AddCrossAppLinksToButtonBar();
    crossAppLinksRegistered_ = true;
    FillMenuBarAndLinkPanel();
    ApplyStyle();
}

void TKorvex3FramesForm::FillMenuBarAndLinkPanel()
{
    const TKorvex3Branding& branding = Korvex3Branding();
    const bool hasOEM = static_cast<bool>(branding.OnOEMMenu);
    TKorvexPravelMenuBarItemList& entries = menuBar_->MenuItems();
    if (hasOEM && branding.OEMEntryMode == 1)
        (void)entries.AddAction(aOEM, {});
    if (SettingsRowClassCount() > 0)
        settingsMenuItem_ = entries.AddAction(aSettings, QString::fromStdString(branding.SettingsIcon));
    if (branding.UpdateEntryMode == 1)
        (void)entries.AddAction(aUpdate, QString::fromStdString(branding.UpdateIcon));
    if (DocumentExists("MANUALHTML")) {
        TKorvexPravelMenuBarItem* help = entries.AddAction(aHelp, QString::fromStdString(branding.HelpIcon));
        if (branding.ShowsSiblingLinks) {
            help->SetSubMenu(popupHelp);
            BindHelpMenu();
        }
    }
    if (hasOEM && branding.OEMEntryMode == 2)
        linkPanel_->AddLink(aOEM);
    if (branding.UpdateEntryMode == 2)
        linkPanel_->AddLink(aUpdate);
    linkPanel_->AddLink(aAbout);
}

void TKorvex3FramesForm::BindHelpMenu()
{
    if (!helpMenuBound_) {
        helpMenuBound_ = true;
        BindMenuItem(pmiManual, aHelp);
        BindMenuItem(pmiPrivacyPolicy, aPrivacyPolicy);
        BindMenuItem(pmiEULA, aEULA);
        BindMenuItem(pmiContributing, aVolunteer);
        BindMenuItem(pmiSupportForum, aSupportForum);
        BindMenuItem(pmiConnectionLog, aConnections);
        BindMenuItem(pmiDebugLog, aDebugLog);
    }
    pmiPrivacyPolicy->setVisible(DocumentExists("PRIVACYPOLICY"));
    pmiEULA->setVisible(DocumentExists("EULA"));
    pmiContributing->setVisible(DocumentExists("CONTRIBUTING"));
    pmiHelpSeparator->setVisible(aConnections->isVisible() || aDebugLog->isVisible());
}

void TKorvex3FramesForm::CreateStatusButtons()
{
    upgradeStatusButton_ = nullptr;
    if (!GetAutoCheckForUpdates() && !HasSwitch("forcereinstall"))
        return;
    upgradeStatusButton_ = statusButtons_->AddStatusButton(QTranslated("Checking for updates..."));
    upgradeStatusButton_->SetProgress(0);
    // Nothing to show while checking: the change log page opens once the check has named a version.
    upgradeStatusButton_->OnClick = nullptr;
    // The check loads the online libraries: after the first frame, which it would delay.
    AfterFirstFrame([this] { StartUpgradeCheck(); });
}

void TKorvex3FramesForm::StartUpgradeCheck()
{
    QPointer<TKorvex3FramesForm> self(this);
    // The check answers on the UI thread; the window may be gone by then.
    auto onResult = [self](std::int32_t result, const std::string& version, const std::string& changeLog,
                           const std::string& link) {
        if (!self.isNull())
            self->DoUpdateCheckResult(result, version, changeLog, link);
    };
    (void)TCheckForUpgradesThread::Start(
        std::make_unique<TCheckForUpgradesThread>(GetProductDisplayName(), std::move(onResult)));
}

void TKorvex3FramesForm::DoUpdateCheckResult(std::int32_t result, const std::string& versionOnline,
                                             const std::string& changeLog, const std::string& link)
{
    if (upgradeStatusButton_ == nullptr)
        return;
    TUpgradeInfo& info = UpgradeInfo();
    info.DownloadLink = link;
    info.ChangeText = changeLog;
    info.OnlineVersion = versionOnline;
    const TUpdateCheckDisplay shown = UpdateCheckDisplay(result, HasSwitch("forcereinstall"), versionOnline, changeLog);
    if (shown.ChangesButton) {
        DebugLogger().LogMessage(shown.LogLine, kDebugLevelInfo);
        upgradeStatusButton_->SetStatusTitle(QString::fromStdString(shown.Title));
        upgradeStatusButton_->SetSubTitle(QString::fromStdString(shown.SubTitle));
        upgradeStatusButton_->SetProgress(shown.Progress);
        upgradeStatusButton_->OnClick = nullptr;
        if (shown.ClickOpensChangeLog)
            upgradeStatusButton_->OnClick = [this] {
                if (const TKorvex3FrameClass* changes = FrameClassByName("TFrameKorvex3ChangeLog"))
                    OpenFrame(*changes, true, nullptr);
            };
    }
    std::string installed;
    (void)GetFileVersionValue(ProgramVersionResource(), "ProductVersion", installed);
    DebugLogger().LogVarString("sVersionInstalled", installed);
    DebugLogger().LogVarString("AVersionOnline", versionOnline);
    DebugLogger().LogVarString("ALink", LoggedAddress(link));
    DebugLogger().LogVarInteger("CompareVersions()", CompareVersions(versionOnline, installed));
}

void TKorvex3FramesForm::RefreshMenuState()
{
    aDebugLog->setVisible(KorvexPravelSettings().UI->ShowDebugLog.GetValue());
    if (helpMenuBound_)
        pmiHelpSeparator->setVisible(aConnections->isVisible() || aDebugLog->isVisible());
    if (buttonBar_ != nullptr)
        buttonBar_->SetShowApply(currentFrame_.isNull() || currentFrame_->ShowsApplyButton());
}

// ---------------------------------------------------------------------------------------------
// Geometry and drops

QRect TKorvex3FramesForm::FrameArea() const
{
    const int top = menuBar_ != nullptr ? menuBar_->y() + menuBar_->height() : 0;
    const int bottomSpacing = ScaleByDpi(ScreenDpiY(), kFrameBottomSpacing);
    const QRect client = contentsRect();
    return {client.left(), top, client.width(), std::max(0, client.bottom() + 1 - bottomSpacing - top)};
}

void TKorvex3FramesForm::PlaceButtonBar()
{
    if (buttonBar_ == nullptr)
        return;
    buttonBar_->SetBounds(0, height() - buttonBar_->height(), width(), buttonBar_->height());
}

void TKorvex3FramesForm::PlaceCurrentFrame()
{
    if (!currentFrame_.isNull())
        currentFrame_->setGeometry(FrameArea());
}

void TKorvex3FramesForm::resizeEvent(QResizeEvent* event)
{
    TCustomKorvex3FramesForm::resizeEvent(event);
    PlaceButtonBar();
    PlaceCurrentFrame();
    if (buttonBar_ != nullptr)
        buttonBar_->raise();
}

namespace {

// A drop onto the shredder is a copy of the names, whatever the source proposes: told "moved", a
// file manager may delete its source itself, before or while it is shredded. A source that only
// lets its files be moved is refused.
bool TakeAsCopy(QDropEvent* event)
{
    if (!event->possibleActions().testFlag(Qt::CopyAction))
        return false;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    return true;
}

// Whether a drag brings a list of files, taken or not.
bool BringsFileList(const QMimeData* data)
{
    return data != nullptr && data->hasFormat(QStringLiteral("text/uri-list"));
}

} // namespace

const TDroppedFiles& TKorvex3FramesForm::DraggedFiles(const QMimeData* data)
{
    if (draggedData_ != data || data == nullptr) {
        draggedFiles_ = DroppedLocalFiles(data);
        draggedData_ = data;
    }
    return draggedFiles_;
}

void TKorvex3FramesForm::dragEnterEvent(QDragEnterEvent* event)
{
    // A new drag: the platform may hand each drag the same data object with other contents.
    draggedData_ = nullptr;
    if (!acceptDrops() || !BringsFileList(event->mimeData()))
        return;
    (void)DraggedFiles(event->mimeData());
    // A list that will be refused is let in as a copy all the same, so its drop comes and the
    // refusal is told then. A source that only moves is not: told "moved", it could delete its
    // files even though the drop is refused. It is told why while it hovers, and in the log.
    if (!TakeAsCopy(event)) {
        const std::string reason = "its source only lets its files be moved";
        Korvex3Logger().LogError("Drop refused: " + reason);
        QToolTip::showText(mapToGlobal(event->position().toPoint()), QString::fromStdString(DropRefusedMessage(reason, {})),
                           this);
    }
}

void TKorvex3FramesForm::dragMoveEvent(QDragMoveEvent* event)
{
    if (!acceptDrops() || !BringsFileList(event->mimeData()) || !TakeAsCopy(event))
        event->ignore();
}

void TKorvex3FramesForm::dragLeaveEvent(QDragLeaveEvent* event)
{
    draggedData_ = nullptr;
    draggedFiles_ = {};
    event->accept();
}

void TKorvex3FramesForm::dropEvent(QDropEvent* event)
{
    if (!acceptDrops())
        return;
    (void)DraggedFiles(event->mimeData());
    TDroppedFiles dropped = std::move(draggedFiles_);
    draggedData_ = nullptr;
    draggedFiles_ = {};
    // Nothing similar is ever taken instead: the drop is refused whole, and the source is told
    // nothing was done with its files.
    if (dropped.Paths.empty()) {
        RefuseDrop(event, dropped.Reason, dropped.Entry);
        return;
    }
    if (!TakeAsCopy(event)) {
        RefuseDrop(event, "its source only lets its files be moved", {});
        return;
    }
    FormDropFiles(std::move(dropped.Paths));
}

std::string DropRefusedMessage(const std::string& reason, const std::string& entry)
{
    std::string why = Translated(reason.c_str());
    if (!entry.empty())
        why += ": " + entry;
    return FillPlaceholder("The dropped files are not taken: %s", Translated("The dropped files are not taken: %s"), why);
}

void TKorvex3FramesForm::RefuseDrop(QDropEvent* event, const std::string& reason, const std::string& entry)
{
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    Korvex3Logger().LogError("Drop refused: " + (entry.empty() ? reason : reason + ": " + entry));
    ShowWarningMessage(this, DropRefusedMessage(reason, entry));
}

// Sibling links: the registered links go on this window's button bar, and their pages are made
// (hidden, with their checks started) at the first show.
void TKorvex3FramesForm::AddCrossAppLinksToButtonBar() { ::AddCrossAppLinksToButtonBar(*this); }

void TKorvex3FramesForm::CreateCrossAppLinkFrames() { ::CreateCrossAppLinkFrames(*this); }
