/*
 * Shows the upgrade page: the change log of a newer version, with a table below it for downloading
 * and starting the installer. UpgradeInfo holds what the last check found; Activate turns it into
 * the page's HTML and passes the version and link to the table. The table's TUpgradeDownload owns
 * the state (Idle, Downloading, Ready, Started) and reaches the outside world only through
 * TUpgradeDownloadServices, which tests can replace. Each state change calls OnChanged, which the
 * table wires to ShowDownloadState to redraw the Online row and the Download and Install actions.
 * Download-thread callbacks hold a weak pointer, so they are ignored once the download object is
 * gone.
 */
#include "shell/pages/UpgradePage.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include <QAction>
#include <QMessageBox>

#include <fmt/format.h>

#include "controls/DesignUnits.h"
#include "controls/ScreenDpi.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/program/VersionResource.h"
#include "foundation/online/UpgradeCheck.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/online/WebServicesConfig.h"
#include "platform/AppPaths.h"
#include "platform/ElevationLauncher.h"
#include "platform/ProcessLauncher.h"
#include "shell/pages/DebugLogPage.h"
#include "shell/pages/UserNotices.h"

namespace {

constexpr const char* kContext = "korvex3.ui.frame.changelog";

std::string Tr(const char* text) { return Korvex3Translator().Translate(kContext, text); }

// TEXT with each placeholder replaced by its value in one pass, so a value is never read as a
// placeholder; the texts keep their translatable placeholders ("%s", "%0:s") as written.
std::string Substitute(std::string_view text, std::initializer_list<std::pair<std::string_view, std::string_view>> values)
{
    std::string result;
    // Scans from left to right and tries the placeholders in list order at each position. With
    // {"%0:s","a%1:s"},{"%1:s","b"}, the text "%0:s %1:s" becomes "a%1:s b", because an inserted
    // value is copied and never scanned again.
    for (std::size_t at = 0; at < text.size();) {
        const auto match = std::find_if(values.begin(), values.end(),
                                        [&](const auto& value) { return text.substr(at).starts_with(value.first); });
        if (match == values.end()) {
            result += text[at++];
            continue;
        }
        result += match->second;
        at += match->first.size();
    }
    return result;
}

// The last path part of LINK, before any query or fragment.
std::string_view LastPathPart(std::string_view link)
{
    // With no '/' the whole link is the last part; the search includes any query, so
    // "h/x?f=a/b.exe" gives "b.exe".
    const std::size_t slash = link.find_last_of('/');
    return slash == std::string_view::npos ? link : link.substr(slash + 1);
}

std::string_view WithoutQuery(std::string_view link) { return link.substr(0, link.find_first_of("?#")); }

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The extension of NAME as the file-name rules see it: from the last '.', if any.
bool HasExeExtension(std::string_view name) { return EndsWith(name, ".exe"); }

// lstat does not follow links, so a symbolic link to a regular file does not count as one.
bool RegularFileExists(const std::string& file)
{
    struct stat status {};
    return ::lstat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// FOLDER and its missing parents; the folder itself readable by the user alone.
bool MakePrivateFolder(const std::string& folder, std::string& error)
{
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    // chmod runs only after create_directories succeeded, and it applies to the last folder only;
    // parents keep their default mode. An already existing folder is accepted and set to 0700.
    if (failure || ::chmod(folder.c_str(), 0700) != 0) {
        // errno is read only when chmod failed; otherwise the message comes from the filesystem
        // error code.
        error = "cannot create " + folder + ": " + (failure ? failure.message() : std::strerror(errno));
        return false;
    }
    return true;
}

// Through the program's elevation launcher: it hands the display over to the installer's window
// and honours the command the end-to-end runs record with.
bool StartInstallerElevated(const std::string& file, std::string& error)
{
    return platform::StartElevated(platform::SystemProcessLauncher(), file, {}, error);
}

} // namespace

TUpgradeInfo& UpgradeInfo()
{
    static TUpgradeInfo info;
    return info;
}

TInstallerTarget InstallerTargetFor(std::string_view link, std::string_view updatesFolder)
{
    const std::string_view part = LastPathPart(link);
    if (part.find(".exe") == std::string_view::npos && part.find("allocator.php") == std::string_view::npos)
        return {};
    std::string name(LastPathPart(WithoutQuery(link)));
    // A link ending in '/' has an empty name, and "." or ".." would name the folder itself, so
    // these open in the browser instead.
    if (name.empty() || name == "." || name == "..")
        return {};
    if (!HasExeExtension(name))
        name += ".exe";
    return {std::string(updatesFolder) + name, true};
}

std::string UpdatesFolder()
{
    // Keeps the program's base name up to the first '.'. For example, ".../Korvex3Shredder.bin"
    // gives "Korvex3Shredder". A name that becomes empty falls back to that fixed name.
    std::string program = platform::ProgramFileName();
    program = program.substr(program.find_last_of('/') + 1);
    program = program.substr(0, program.find('.'));
    if (program.empty())
        program = "Korvex3Shredder";
    return platform::UserBaseFolder("XDG_CONFIG_HOME", "/.config") + "/" + program + "/Updates/";
}

std::optional<TDownloadProgress> DownloadProgressFor(std::int64_t done, std::int64_t total)
{
    if (total <= 0)
        return std::nullopt;
    // Clamped so that a server sending more than it announced shows at most 100%. The kilobytes
    // still use DONE: 512000 of 1024000 gives "50% - 500 KB".
    const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
    return TDownloadProgress{N(fraction * 100),
                             fmt::format("{:.0f}% - {:.0f} KB", fraction * 100, static_cast<double>(done) / 1024)};
}

std::string ProgressMarkup(std::int32_t percent, std::string_view text)
{
    // Doubled braces are literal in fmt: 42 with "42% - 10 KB" gives "{progress:42|42% - 10 KB}".
    if (text.empty())
        return fmt::format("{{progress:{}}}", percent);
    return fmt::format("{{progress:{}|{}}}", percent, text);
}

std::string ChangeLogHtml(const TUpgradeInfo& info)
{
    return "<h2>" + EscapeHtml(info.ProductName) + " " + EscapeHtml(info.OnlineVersion) + "</h2>" + info.ChangeText;
}

TUpgradeDownloadServices DefaultUpgradeDownloadServices()
{
    TUpgradeDownloadServices services;
    // ShowError stays empty here; Install checks for that, and ServicesFor adds a message box.
    services.StartDownload = [](const std::string& link, const std::string& fileName,
                                TUpgradeDownloadServices::Progress progress, TUpgradeDownloadServices::Finished finished) {
        return TDownloadUpgradesThread::Start(link, fileName, std::move(progress), std::move(finished));
    };
    services.StartElevated = StartInstallerElevated;
    services.OpenUrl = [](const std::string& url) {
        if (OpenWebAddressOrSay(nullptr, url))
            return true;
        DebugLogger().LogError("TKorvex3ChangeLogTable: cannot open " + LoggedAddress(url), kDebugLevelError);
        return false;
    };
    services.FileExists = RegularFileExists;
    services.MakeFolder = MakePrivateFolder;
    return services;
}

TUpgradeDownload::TUpgradeDownload(TUpgradeDownloadServices services)
    : services_(std::move(services)), alive_(std::make_shared<TUpgradeDownload*>(this))
{
}

void TUpgradeDownload::Changed()
{
    if (OnChanged)
        OnChanged();
}

void TUpgradeDownload::SetDownload(std::string version, std::string link, std::string updatesFolder)
{
    // A running download keeps its link, folder and target, so its file name cannot change under
    // it.
    if (state_ == State::Downloading)
        return;
    version_ = std::move(version);
    link_ = std::move(link);
    folder_ = std::move(updatesFolder);
    // Any earlier Ready or Started state is dropped: the new link starts from Idle.
    target_ = InstallerTargetFor(link_, folder_);
    state_ = State::Idle;
    // Without a version and a link no upgrade is known: nothing is offered.
    progressCell_ = Known() ? Substitute(Tr("Download version %s"), {{"%s", version_}}) : std::string();
    Changed();
}

void TUpgradeDownload::Download()
{
    if (state_ == State::Downloading || !Known())
        return;
    // A link that does not name an installer only opens in the browser; the state stays Idle.
    if (!target_.IsDirectDownload) {
        services_.OpenUrl(link_);
        return;
    }
    std::string error;
    // If the folder cannot be made, the error is logged and nothing changes on screen.
    if (!services_.MakeFolder(folder_, error)) {
        DebugLogger().LogError("TKorvex3ChangeLogTable.DownloadActionExecute: " + error, kDebugLevelError);
        return;
    }
    // The state is set before the thread starts, so that Progress and Finished, which ignore calls
    // outside Downloading, accept its callbacks.
    state_ = State::Downloading;
    progressCell_ = ProgressMarkup(0, {});
    Changed();
    const std::weak_ptr<TUpgradeDownload*> alive = alive_;
    const bool started = services_.StartDownload(
        link_, target_.FileName,
        [alive](std::int32_t done, std::int32_t total) {
            if (const auto self = alive.lock())
                (*self)->Progress(done, total);
        },
        [alive](bool succeeded) {
            if (const auto self = alive.lock())
                (*self)->Finished(succeeded);
        });
    // If the thread could not start, Finished(false) returns to Idle and clears the cell, as a
    // failed download does.
    if (!started)
        Finished(false);
}

void TUpgradeDownload::Progress(std::int32_t done, std::int32_t total)
{
    if (state_ != State::Downloading)
        return;
    // Reports with a total of 0 or less change nothing, so the cell keeps its last markup.
    if (const auto progress = DownloadProgressFor(done, total)) {
        progressCell_ = ProgressMarkup(progress->Percent, progress->Text);
        Changed();
    }
}

void TUpgradeDownload::Finished(bool succeeded)
{
    // Calls that arrive after the state has left Downloading are ignored.
    if (state_ != State::Downloading)
        return;
    progressCell_.clear();
    // Only a download that reported success has a checked file; a file left from elsewhere never counts.
    state_ = succeeded && services_.FileExists(target_.FileName) ? State::Ready : State::Idle;
    Changed();
}

void TUpgradeDownload::Install()
{
    if (state_ != State::Ready)
        return;
    // The file is checked again, since it can vanish between download and click. A missing file
    // only shows an error when ShowError is set, and the state stays Ready.
    if (!services_.FileExists(target_.FileName)) {
        const std::string text =
            Substitute(Tr("The downloaded upgrade was not found (%0:s). Please try again, or visit or website %1:s to "
                          "download the latest version."),
                       {{"%0:s", target_.FileName}, {"%1:s", WebServicesConfigFromEnvironment().WebHostBase}});
        if (services_.ShowError)
            services_.ShowError("Korvex Quiet-lamp", text);
        return;
    }
    ::chmod(target_.FileName.c_str(), 0700);
    std::string error;
    if (!services_.StartElevated(target_.FileName, error))
        DebugLogger().LogError("TKorvex3ChangeLogTable.InstallActionExecute: " + error, kDebugLevelError);
    // State Started keeps Install visible but disabled, and Download enabled.
    state_ = State::Started;
    Changed();
}

void TUpgradeDownload::OpenDownloadPage()
{
    if (Known())
        services_.OpenUrl(link_);
}

void Korvex3UIFrameChangeLogStartup()
{
    // The product name comes from the program file's version resource, for the caption and the
    // heading.
    UpgradeInfo().ProductName = GetFileProductName(platform::ProgramFileName());
    RegisterFrameClass(TFrameKorvex3ChangeLog::StaticFrameClass());
}

void Korvex3UIFrameChangeLogTeardown() { UpgradeInfo() = TUpgradeInfo{}; }

namespace {

std::function<TUpgradeDownloadServices()> servicesForTesting;

TUpgradeDownloadServices ServicesFor(QWidget* parent)
{
    // A testing factory, when set, supplies every table built afterwards and replaces the message
    // box too.
    if (servicesForTesting)
        return servicesForTesting();
    TUpgradeDownloadServices services = DefaultUpgradeDownloadServices();
    // The table is the message box's parent.
    services.ShowError = [parent](const std::string& caption, const std::string& text) {
        QMessageBox::critical(parent, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok);
    };
    return services;
}

} // namespace

void SetUpgradeDownloadServicesForTesting(std::function<TUpgradeDownloadServices()> make)
{
    servicesForTesting = std::move(make);
}

TKorvex3ChangeLogTable::TKorvex3ChangeLogTable(QWidget* owner)
    : TKorvex3FrameTable(owner), download_(ServicesFor(this))
{
    download_.OnChanged = [this] { ShowDownloadState(); };
}

TKorvex3ChangeLogTable::~TKorvex3ChangeLogTable() = default;

void TKorvex3ChangeLogTable::CreateCloseAction()
{
    TKorvex3FrameTable::CreateCloseAction();
    downloadAction_ = new QAction(QString::fromStdString(Tr("Download")), this);
    connect(downloadAction_, &QAction::triggered, this, [this] { download_.Download(); });
    installAction_ = new QAction(QString::fromStdString(Tr("Install")), this);
    installAction_->setVisible(false);
    connect(installAction_, &QAction::triggered, this, [this] { download_.Install(); });
    // Only the two download actions are offered; Close is not shown on this table.
    Header().ClearActions();
    Header().AddAction(installAction_);
    Header().AddAction(downloadAction_);
}

void TKorvex3ChangeLogTable::SetUpgradeInfo(TKorvex3Frame* frame)
{
    frame_ = frame;
    BeginUpdate();
    Header().SetText(Tr("Upgrade"));
    Header().SetShow(true);
    Headers().Clear();
    // The two outer columns are 128 units wide scaled to the screen's DPI. The middle column is
    // inserted between them at position 1.
    const std::int32_t side = ScaleByDpi(ScreenDpiX(), 128);
    Headers().AddHeader("", side, taLeftJustify);
    Headers().AddHeader("", side, taRightJustify);
    Headers().InsertHeader(1, "", -2, taLeftJustify);
    TableData().Clear();
    // One open category without a caption: no caption line, no column-header line.
    auto& category = TableData().AddCategory("", "");
    category.SetOpened(true);
    category.SetShowCategoryCaption(false);
    category.SetShowHeaders(false);
    const std::string online = UpgradeInfo().OnlineVersion;
    category.AddPlainRow({Tr("Installed"), GetFileProductVersion(platform::ProgramFileName()), ""});
    // The Online row has three cells: label, download label or empty, and version.
    // ShowDownloadState rewrites cell 1 and SetDownload rewrites cell 2.
    category.AddPlainRow(
        {Tr("Online"), online.empty() ? std::string() : Substitute(Tr("Download version %s"), {{"%s", online}}), online});
    EndUpdate();
}

TKorvexPravelTableDataRow* TKorvex3ChangeLogTable::OnlineRow() const
{
    // The const_cast is needed because TableData is not callable on a const table. The result is
    // null before SetUpgradeInfo has built the category, or without a second row.
    auto* table = const_cast<TKorvex3ChangeLogTable*>(this);
    TKorvexPravelTableDataCategory* category = table->TableData().GetCategory(0);
    return category != nullptr ? category->Rows.GetRow(1) : nullptr;
}

void TKorvex3ChangeLogTable::SetDownload(const std::string& version, const std::string& link)
{
    download_.SetDownload(version, link, UpdatesFolder());
    if (TKorvexPravelTableDataRow* row = OnlineRow())
        if (auto* cell = row->Cells.GetCell(2))
            cell->SetPlainText(version);
    ShowDownloadState();
}

void TKorvex3ChangeLogTable::SetProgress(std::int32_t percent, const std::string& text)
{
    BeginUpdate();
    if (TKorvexPravelTableDataRow* row = OnlineRow())
        if (auto* cell = row->Cells.GetCell(1))
            cell->SetText(ProgressMarkup(percent, text));
    EndUpdate();
}

void TKorvex3ChangeLogTable::ShowDownloadState()
{
    BeginUpdate();
    if (TKorvexPravelTableDataRow* row = OnlineRow()) {
        if (auto* cell = row->Cells.GetCell(1)) {
            // Progress markup is ours; the label holds the server's version text, so no markup is read.
            if (download_.GetState() == TUpgradeDownload::State::Downloading) {
                cell->SetText(download_.ProgressCell());
            } else {
                // Plain text keeps a cell's kind, so the cell would go on drawing the last progress.
                cell->CellType = stdctText;
                cell->SetPlainText(download_.ProgressCell());
            }
        }
    }
    // The actions exist only after CreateCloseAction, so earlier state changes update the cell
    // alone.
    if (downloadAction_ != nullptr) {
        downloadAction_->setEnabled(download_.DownloadEnabled());
        installAction_->setVisible(download_.InstallVisible());
        installAction_->setEnabled(download_.InstallEnabled());
        Header().Changed();
    }
    EndUpdate();
}

void TKorvex3ChangeLogTable::DoEntryClick(TKorvexPravelTableDataRow& entry)
{
    TKorvex3FrameTable::DoEntryClick(entry);
    // Row 1 is the Online row; a click there opens the link only when an upgrade is known.
    if (entry.Index() == 1)
        download_.OpenDownloadPage();
}

std::string TFrameKorvex3ChangeLog::Caption()
{
    return Substitute(Tr("%s Upgrade available"), {{"%s", UpgradeInfo().ProductName}});
}

TKorvex3ChangeLogTable* TFrameKorvex3ChangeLog::ChangeLogTable() const
{
    // Null when there is no bottom table or it is of another kind.
    return dynamic_cast<TKorvex3ChangeLogTable*>(BottomTable());
}

void TFrameKorvex3ChangeLog::InitializeTable(TKorvex3FrameTable& table)
{
    if (auto* changeLog = dynamic_cast<TKorvex3ChangeLogTable*>(&table))
        changeLog->SetUpgradeInfo(this);
}

void TFrameKorvex3ChangeLog::Activate()
{
    TCustomKorvex3DocumentFrame::Activate();
    TKorvex3ChangeLogTable* table = ChangeLogTable();
    // The bottom spacing is set to the table's height so the page's text keeps clear of the table.
    if (table != nullptr)
        Panel().SetBottomSpacing(table->height());
    const TUpgradeInfo& info = UpgradeInfo();
    SetHtmlText(ChangeLogHtml(info));
    if (table != nullptr)
        table->SetDownload(info.OnlineVersion, info.DownloadLink);
}
