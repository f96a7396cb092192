/*
 * Keeps the process-wide list of links to sibling products and the base page each of them shows.
 * RegisterCrossAppLink adds a link once per frame class. AddCrossAppLinksToButtonBar then puts
 * each link's action on the button bar, and CreateCrossAppLinkFrames makes a status button and a
 * page per link and starts its check, deferred past the window's first frame. A page's check runs
 * on its own thread and hands results to the UI thread through a shared channel that StopCheck
 * cuts. Helpers format translated texts by argument index, and find or start a sibling installed
 * by Inno Setup through the registry.
 */
#include "shell/siblings/SiblingLinks.h"

#include <QAction>

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>
#include <optional>

#include "controls/buttonbar/ButtonBar.h"
#include "controls/menubar/LinkPanel.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "controls/wheel/Wheel.h"
#include "controls/IconNames.h"
#include "controls/style/StyleRecord.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/UiDispatcher.h"
#include "shell/window/FramesForm.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "platform/UrlOpener.h"
#include "shell/pages/UserNotices.h"

namespace {

const TraceSender kSender{"Korvex3.CrossAppLinks.Base", ""};

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The number written at AT (advanced past it); nothing when no digit stands there.
std::optional<std::size_t> ReadNumber(std::string_view text, std::size_t& at)
{
    if (at >= text.size() || !IsDigit(text[at]))
        return std::nullopt;
    std::size_t value = 0;
    while (at < text.size() && IsDigit(text[at]))
        value = value * 10 + static_cast<std::size_t>(text[at++] - '0');
    return value;
}

std::string ArgumentText(const TFormatArgument& argument)
{
    if (const auto* number = std::get_if<std::int64_t>(&argument))
        return std::to_string(*number);
    return std::get<std::string>(argument);
}

// Looks at the top-level entries and one level beneath each, which is where AddCrossAppLinkButtons
// puts the links it groups under More Tools.
bool OnTheBar(const TKorvexButtonBarMainItems& items, const QAction* action)
{
    for (int i = 0; i < items.Count(); ++i) {
        const TKorvexButtonBarMainItem* item = items.Items(i);
        if (item->Action() == action)
            return true;
        for (int j = 0; j < item->Items.Count(); ++j)
            if (item->Items.Items(j)->Action() == action)
                return true;
    }
    return false;
}

template <typename Collection>
void AddLinks(Collection& target, const std::vector<TCrossAppLinkButton>& links)
{
    for (const TCrossAppLinkButton& link : links)
        target.AddAction(link.Action)->Icon = link.Icon;
}

// Owned here, in registration order. Each link lives in its own allocation, so the pointers
// RegisterCrossAppLink returns stay valid as the list grows, until Startup or Teardown clears it.
std::vector<std::unique_ptr<TCrossAppLink>> links;
// Where the links' actions open their pages; set by the window with its button bar.
TCrossAppLinkOpener linkOpener;
// Check threads started and not yet ended, as CrossAppLinkChecksRunning reports them.
std::atomic<int> runningChecks{0};

void OpenInBrowser(QWidget* page, const std::string& url)
{
    if (!OpenWebAddressOrSay(page, url))
        DebugLogger().LogError("Unable to open \"" + LoggedAddress(url) + "\"", kDebugLevelError, &kSender);
}

} // namespace

// What a check's thread shares with its page: the page, cleared on the UI thread when the page
// stops its check or goes, so a result queued before never reaches a page that is gone.
struct TFrameCrossAppLinkBase::TCheckChannel {
    QPointer<TFrameCrossAppLinkBase> Page;
};

TFrameCrossAppLinkBase::TFrameCrossAppLinkBase(QWidget* owner) : inherited(owner) {}

// Stopping here joins the check thread and cuts the channel before the page's members go, so no
// queued result runs on a destroyed page.
TFrameCrossAppLinkBase::~TFrameCrossAppLinkBase() { StopCheck(); }

void TFrameCrossAppLinkBase::CreateActions()
{
    inherited::CreateActions();
    // The action handlers below keep this reference, so LinkInfo must return an object that
    // outlives the page, as the function-local static of TFrameCrossAppLinkQuietlamp does.
    const TCrossAppLinkInfo& info = LinkInfo();
    const std::string caption = info.ButtonBarCaption();
    downloadAction_ = new QAction(QString::fromStdString(FormatIndexed(CrossAppLinkText("Download %s"), {caption})), this);
    QObject::connect(downloadAction_, &QAction::triggered, this, [this, &info] { OpenInBrowser(this, info.DownloadURL()); });
    startAction_ = new QAction(QString::fromStdString(FormatIndexed(CrossAppLinkText("Start %s"), {caption})), this);
    QObject::connect(startAction_, &QAction::triggered, this, [&info] {
        // The result is dropped: when the sibling is not installed, the download page opens
        // instead.
        static_cast<void>(RunInnoSetupInstalledExecutable(info.UninstallKey, info.ExecutableName, info.DownloadURL()));
    });
    visitAction_ = new QAction(QString::fromStdString(CrossAppLinkText("Visit Website")), this);
    QObject::connect(visitAction_, &QAction::triggered, this, [this, &info] { OpenInBrowser(this, info.ProductPageURL()); });

    // The panel starts with no links; Activate fills it on first activation.
    linkPanel_ = new TKorvexPravelLinkPanel(this);
    linkPanel_->SetDesignSettings(DefaultStyle().LinkPanel);
    linkPanel_->SetColor(DefaultStyle().Window.BackgroundColor);
}

void TFrameCrossAppLinkBase::InitializeTable(TKorvex3FrameTable& table)
{
    inherited::InitializeTable(table);
    // Exactly one of the two actions is visible: Start when the registry points at an existing
    // file, Download otherwise.
    const bool installed = ExistsInnoSetupInstalledExecutable(LinkInfo().UninstallKey, LinkInfo().ExecutableName);
    downloadAction_->setVisible(!installed);
    startAction_->setVisible(installed);
    table.Header().AddAction(downloadAction_);
    table.Header().AddAction(startAction_);
}

void TFrameCrossAppLinkBase::InitializeWheel(TKorvexPravelWheel& wheel)
{
    inherited::InitializeWheel(wheel);
    wheel.SetTitle(CrossAppLinkText("Testing"));
    wheel.SetSubTitle(LinkInfo().ButtonBarCaption());
    wheel.SetTextMode(txmProgress);
    wheel.SetTickMode(tmContinuous);
}

TKorvexPravelWheel* TFrameCrossAppLinkBase::ShowCheckFinished()
{
    TKorvexPravelWheel* wheel = Wheel();
    if (wheel == nullptr)
        return nullptr;
    // A progress only shows once the wheel no longer circles.
    wheel->SetTextMode(txmTwoLines);
    wheel->SetTickMode(tmStatus);
    wheel->SetTitle(LinkInfo().ButtonBarCaption());
    return wheel;
}

void TFrameCrossAppLinkBase::Activate()
{
    inherited::Activate();
    // The panel is taken back if another parent took it, then lowered beneath the page's other
    // children.
    if (linkPanel_->parentWidget() != this)
        linkPanel_->setParent(this);
    linkPanel_->setVisible(true);
    linkPanel_->lower();
    // An empty panel means it was never filled, so the three links are added on the first
    // activation only.
    if (linkPanel_->MenuItems().Count() == 0) {
        linkPanel_->AddLink(visitAction_);
        linkPanel_->AddLink(downloadAction_);
        linkPanel_->AddLink(startAction_);
    }
    StartCheckOnce();
}

void TFrameCrossAppLinkBase::StartCheckOnce()
{
    if (checkStarted_)
        return;
    checkStarted_ = true;
    StartCheck();
}

void TFrameCrossAppLinkBase::StopCheck()
{
    // Marked as started too, so a StartCheckOnce still pending from AfterFirstFrame or Activate
    // cannot start a check after the stop.
    checkStarted_ = true;
    checks_.StopAll();
    // Joined: nothing queues any more. What was queued before is dropped.
    if (channel_)
        channel_->Page = nullptr;
}

void TFrameCrossAppLinkBase::StartCheckThread(std::function<void(std::stop_token, const TCheckReport&)> job)
{
    // One channel per page, shared by every thread the page starts. Queued callbacks hold it by
    // shared_ptr, so it outlives the page, and its QPointer goes null when the page is destroyed.
    if (!channel_) {
        channel_ = std::make_shared<TCheckChannel>();
        channel_->Page = this;
    }
    // Taken here, on the UI thread, so the thread never asks for the process-wide one.
    std::shared_ptr<IUiDispatcher> dispatcher = UiDispatcher();
    // Counted before the thread starts so CrossAppLinkChecksRunning cannot miss it, and uncounted
    // below when Start declines.
    ++runningChecks;
    const bool started = checks_.Start([channel = channel_, dispatcher, job = std::move(job)](std::stop_token stop) {
        // Ended's destructor lowers the count whether the job returns or throws out of the thread
        // function.
        struct Ended {
            ~Ended() { --runningChecks; }
        } ended;
        // This runs on the check's thread: the page is only touched by SHOW, on the UI thread.
        const TCheckReport report = [&channel, &dispatcher, &stop](TCheckShow show) {
            if (stop.stop_requested())
                return;
            static_cast<void>(dispatcher->post([channel, show = std::move(show)] {
                if (TFrameCrossAppLinkBase* page = channel->Page.data())
                    show(*page);
            }));
        };
        job(stop, report);
    });
    if (!started)
        --runningChecks;
}

void TFrameCrossAppLinkBase::ShowRows(const std::string& title, const std::string& label1, const std::string& value1,
                                      const std::string& label2, const std::string& value2)
{
    // Stored even when there is no bottom table, so Rows() can give back the title that a later
    // call reuses.
    rows_ = {title, label1, value1, label2, value2};
    if (BottomTable() != nullptr)
        BottomTable()->FillTwoRowTable(title, label1, label2, value1, value2);
}

int CrossAppLinkChecksRunning() { return runningChecks.load(); }

// FRAMECLASS and INFO are kept by address, so both must outlive the link; before
// AddCrossAppLinksToButtonBar sets the opener, triggering the action does nothing.
TCrossAppLink::TCrossAppLink(const TKorvex3FrameClass& frameClass, const TCrossAppLinkInfo& info)
    : frameClass_(&frameClass), info_(&info), action_(std::make_unique<QAction>())
{
    action_->setText(QString::fromStdString(info.ButtonBarCaption()));
    QObject::connect(action_.get(), &QAction::triggered, [this] {
        if (linkOpener)
            linkOpener(*frameClass_);
    });
}

TCrossAppLink::~TCrossAppLink() = default;

const std::vector<std::unique_ptr<TCrossAppLink>>& CrossAppLinks() { return links; }

TCrossAppLink* RegisterCrossAppLink(const TKorvex3FrameClass& frameClass, const TCrossAppLinkInfo& info)
{
    // The window may ask again when it is shown again: a sibling is listed once.
    for (const auto& link : links)
        if (&link->FrameClass() == &frameClass)
            return link.get();
    links.push_back(std::make_unique<TCrossAppLink>(frameClass, info));
    return links.back().get();
}

void AddCrossAppLinksToButtonBar(TKorvexPravelButtonBar& bar, TCrossAppLinkOpener openFrame)
{
    // Each call replaces the opener used by every link's action, including links registered
    // earlier.
    linkOpener = std::move(openFrame);
    std::vector<TCrossAppLinkButton> buttons;
    for (const auto& link : links)
        buttons.push_back({link->Action(), link->Info().ButtonBarIcon});
    // Links already on the bar are skipped, so calling this again adds only links registered
    // since.
    AddCrossAppLinkButtons(bar.MenuItems(), buttons);
    bar.MarkBitmapDirty();
}

void CreateCrossAppLinkFrames(TKorvexPravelStatusButtonPanel& panel, const TCrossAppLinkFrameFactory& createFrame,
                              const TCrossAppLinkCheckStarter& startCheck)
{
    for (const auto& link : links) {
        // The window's first show runs once, but a page is never made twice for one link.
        if (link->Frame)
            continue;
        // The status button is made before the page, so a link whose page cannot be made still
        // gets its button.
        TKorvexPravelStatusButton* button =
            panel.AddStatusButton(QString::fromStdString(link->Info().ButtonBarCaption()));
        link->StatusButton = button;
        // A frame that is not a cross-app link page counts as no page: the link keeps no Frame and
        // no check starts.
        auto* frame = dynamic_cast<TFrameCrossAppLinkBase*>(createFrame(link->FrameClass()));
        if (frame == nullptr)
            continue;
        link->Frame = frame;
        frame->StatusButton = button;
        QPointer<TFrameCrossAppLinkBase> page = frame;
        // The click holds the page by QPointer, so it does nothing once the page is destroyed.
        button->OnClick = [page] {
            if (page)
                page->OpenFrame(page->FrameClass(), true);
        };
        if (startCheck)
            startCheck(*frame);
        else
            frame->StartCheckOnce();
    }
}

void AddCrossAppLinksToButtonBar(TKorvex3FramesForm& form)
{
    if (form.ButtonBar() == nullptr)
        return;
    QPointer<TKorvex3FramesForm> window = &form;
    // The opener holds the window by QPointer and does nothing once the window is gone.
    AddCrossAppLinksToButtonBar(*form.ButtonBar(), [window](const TKorvex3FrameClass& frameClass) {
        if (window)
            window->OpenFrameByClass(&frameClass, nullptr, true, nullptr);
    });
}

void CreateCrossAppLinkFrames(TKorvex3FramesForm& form)
{
    if (form.StatusButtons() == nullptr)
        return;
    QPointer<TKorvex3FramesForm> window = &form;
    // A check may load the online libraries: it starts after the first frame, which it would delay.
    const TCrossAppLinkCheckStarter startAfterFirstFrame = [window](TFrameCrossAppLinkBase& page) {
        if (!window)
            return;
        window->AfterFirstFrame([held = QPointer<TFrameCrossAppLinkBase>(&page)] {
            if (held)
                held->StartCheckOnce();
        });
    };
    const TCrossAppLinkFrameFactory createFrame = [window](const TKorvex3FrameClass& frameClass) {
        // Pages come from the window's frame cache and stay hidden until opened, since they are
        // made before the window shows them.
        TKorvex3Frame* frame = window ? TKorvex3Frame::FrameCache().GetFrame(frameClass, window) : nullptr;
        if (frame != nullptr) {
            frame->hide();
            // The status button opens the page before the window ever showed it.
            frame->OnOpenFrame = [window](const TKorvex3FrameClass& opened, bool pageView,
                                          const TKorvex3FrameParameters* parameters) {
                if (window)
                    window->OpenFrame(opened, pageView, parameters);
            };
        }
        return frame;
    };
    CreateCrossAppLinkFrames(*form.StatusButtons(), createFrame, startAfterFirstFrame);
}

void StopCrossAppLinkChecks()
{
    for (const auto& link : links)
        if (link->Frame)
            link->Frame->StopCheck();
}

void Korvex3CrossAppLinksBaseStartup()
{
    // Clearing destroys each link and its action; Frame is a plain pointer, so the pages
    // themselves are not destroyed here.
    links.clear();
    linkOpener = {};
}

void Korvex3CrossAppLinksBaseTeardown()
{
    // Checks are stopped while the links still point at their pages; clearing first would leave no
    // way to reach them.
    StopCrossAppLinkChecks();
    Korvex3CrossAppLinksBaseStartup();
}

std::string CrossAppLinkText(std::string_view original)
{
    return Korvex3Translator().Translate("korvex3.crossapplinks", original);
}

// Walks PATTERN once, copying text and replacing each %[index:][-][width][.precision] d or s with
// an argument. %% gives %, width pads with spaces on the left, or on the right after '-', and
// precision is read and ignored. A spec without an index takes the argument after the last one
// used. With {42}, "%5d" gives "   42" and "%-5d" gives "42   ".
std::string FormatIndexed(std::string_view pattern, const std::vector<TFormatArgument>& arguments)
{
    std::string result;
    std::size_t next = 0;
    std::size_t at = 0;
    while (at < pattern.size()) {
        if (pattern[at] != '%') {
            result += pattern[at++];
            continue;
        }
        if (at + 1 < pattern.size() && pattern[at + 1] == '%') {
            result += '%';
            at += 2;
            continue;
        }
        const std::size_t start = at++;
        std::size_t index = next;
        std::size_t afterIndex = at;
        // Digits count as an index only when a ':' follows; otherwise AT stays put and the same
        // digits are read again as the width, as in "%5d".
        if (const std::optional<std::size_t> number = ReadNumber(pattern, afterIndex);
            afterIndex < pattern.size() && pattern[afterIndex] == ':') {
            // A bare ':' keeps the next argument: "%:0d" takes argument 0 on its first use, and
            // the '0' then reads as a width of zero.
            index = number.value_or(next);
            at = afterIndex + 1;
        }
        const bool leftAligned = at < pattern.size() && pattern[at] == '-';
        if (leftAligned)
            ++at;
        const std::size_t width = ReadNumber(pattern, at).value_or(0);
        if (at < pattern.size() && pattern[at] == '.') {
            ++at;
            static_cast<void>(ReadNumber(pattern, at));
        }
        const bool known = at < pattern.size() && (pattern[at] == 'd' || pattern[at] == 's');
        if (!known || index >= arguments.size()) {
            // A spec with an unknown type or no matching argument is copied as written, so "%2:d"
            // with two arguments stays "%2:d". An unknown type character is not consumed here and
            // is copied on the next pass.
            at = std::min(at + (known ? 1 : 0), pattern.size());
            result.append(pattern.substr(start, at - start));
            continue;
        }
        ++at;
        std::string text = ArgumentText(arguments[index]);
        if (text.size() < width)
            text.insert(leftAligned ? text.size() : 0, width - text.size(), ' ');
        result += text;
        // Later specs without an index continue from here: "%1:s %s" with {a, b, c} gives "b c".
        next = index + 1;
    }
    return result;
}

void AddCrossAppLinkButtons(TKorvexButtonBarMainItems& items, const std::vector<TCrossAppLinkButton>& links)
{
    // Showing the window again must not add the entries a second time.
    std::vector<TCrossAppLinkButton> missing;
    for (const TCrossAppLinkButton& link : links)
        if (!OnTheBar(items, link.Action))
            missing.push_back(link);
    if (missing.empty())
        return;
    // When the missing links would push the top level past kCrossAppLinksTopLevelLimit, all of
    // them go into one new More Tools group and none go to the top.
    if (items.Count() + static_cast<int>(missing.size()) > kCrossAppLinksTopLevelLimit) {
        TKorvexButtonBarMainItem* group = items.Add();
        group->Icon = siButtonBarAdvancedTools;
        group->Caption = CrossAppLinkText("More Tools");
        AddLinks(group->Items, missing);
    } else {
        AddLinks(items, missing);
    }
}

std::string InnoSetupInstalledExecutablePath(const platform::IRegistry& registry, std::string_view uninstallKey,
                                             std::string_view exeName)
{
    std::string path;
    try {
        // Reads the folder Inno Setup recorded under LocalMachine, at kUninstallKeyPath followed
        // by the key; backslashes then become slashes.
        const std::optional<platform::RegValue> value = registry.readValue(
            platform::RegRoot::LocalMachine, std::string(kUninstallKeyPath) + std::string(uninstallKey),
            "Inno Setup: App Path");
        if (value) {
            std::string folder = value->asString();
            std::replace(folder.begin(), folder.end(), '\\', '/');
            // A relative folder would be taken from wherever the program runs.
            if (!folder.empty() && folder.front() == '/') {
                // "/opt/korvex" and "/opt/korvex/" both give "/opt/korvex/Korvex3Quietlamp64.exe"
                // for that executable name.
                if (folder.back() != '/')
                    folder += '/';
                path = folder + std::string(exeName);
            }
        }
    } catch (const std::exception&) {
        path.clear();
    }
    DebugLogger().LogVarString("sPath", path);
    return path;
}

bool ExistsInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName)
{
    return ExistsInnoSetupInstalledExecutable(platform::Registry(), uninstallKey, exeName);
}

bool ExistsInnoSetupInstalledExecutable(const platform::IRegistry& registry, std::string_view uninstallKey,
                                        std::string_view exeName)
{
    TraceMethod trace(&kSender, "ExistsInnoSetupInstalledExecutable");
    const std::string path = InnoSetupInstalledExecutablePath(registry, uninstallKey, exeName);
    std::error_code error;
    // The error_code overload turns a file system error into false instead of an exception.
    const bool result = !path.empty() && std::filesystem::is_regular_file(path, error);
    DebugLogger().LogVarBoolean("Result", result);
    return result;
}

bool RunInnoSetupInstalledExecutable(std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL)
{
    return RunInnoSetupInstalledExecutable(platform::Registry(), platform::SystemProcessLauncher(), uninstallKey,
                                           exeName, downloadURL);
}

bool RunInnoSetupInstalledExecutable(const platform::IRegistry& registry, platform::IProcessLauncher& launcher,
                                     std::string_view uninstallKey, std::string_view exeName,
                                     const std::string& downloadURL)
{
    TraceMethod trace(&kSender, "RunInnoSetupInstalledExecutable");
    const std::string path = InnoSetupInstalledExecutablePath(registry, uninstallKey, exeName);
    std::error_code fileError;
    std::string error;
    if (!path.empty() && std::filesystem::is_regular_file(path, fileError)) {
        // An installed sibling that fails to start is logged and reported as false; the download
        // page is not opened in its place.
        if (launcher.start(path, {}, error))
            return true;
        DebugLogger().LogError("Unable to start \"" + path + "\": " + error, kDebugLevelError, &kSender);
        return false;
    }
    if (downloadURL.empty())
        return false;
    if (platform::OpenWebAddress(downloadURL, error))
        return true;
    DebugLogger().LogError("Unable to open \"" + LoggedAddress(downloadURL) + "\": " + error, kDebugLevelError,
                           &kSender);
    return false;
}
