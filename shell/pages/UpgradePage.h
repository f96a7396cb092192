#pragma once

// The upgrade page: the change log of a newer version, a small table comparing the installed and
// the online version, and the installer download. A downloaded installer is kept only after a
// complete 2xx reply over https, and it is started (elevated) only when the user asks for it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/pages/DocumentPage.h"

// What the frames form learned from the last upgrade check; read by the page.
struct TUpgradeInfo {
    std::string ProductName;
    std::string ChangeText;
    std::string DownloadLink;
    std::string OnlineVersion;
};
TUpgradeInfo& UpgradeInfo();

// Where a download link's installer goes.
struct TInstallerTarget {
    std::string FileName;
    // The link names an installer that can be downloaded; otherwise it is only opened in the browser.
    bool IsDirectDownload = false;
};
// An installer when the link's last path part contains ".exe" or "allocator.php": saved in
// UPDATESFOLDER under that part without query or fragment, with ".exe" added unless it ends so.
// A name that is empty, "." or ".." gives no direct download.
[[nodiscard]] TInstallerTarget InstallerTargetFor(std::string_view link, std::string_view updatesFolder);

// The per-user folder of downloaded installers, with a trailing '/'.
[[nodiscard]] std::string UpdatesFolder();

// The progress cell for DONE of TOTAL bytes: percent (nearest, halves to even) and
// "<percent>% - <kilobytes> KB"; nothing when TOTAL is 0 or less.
struct TDownloadProgress {
    std::int32_t Percent = 0;
    std::string Text;
};
[[nodiscard]] std::optional<TDownloadProgress> DownloadProgressFor(std::int64_t done, std::int64_t total);
// "{progress:P}" or "{progress:P|TEXT}".
[[nodiscard]] std::string ProgressMarkup(std::int32_t percent, std::string_view text);

// The page's heading: "<h2>" + product + " " + version + "</h2>" + the change text. The product
// name and version are escaped; the change text is the service's HTML.
[[nodiscard]] std::string ChangeLogHtml(const TUpgradeInfo& info);

// What the download needs from outside; each has a working default.
struct TUpgradeDownloadServices {
    using Progress = std::function<void(std::int32_t done, std::int32_t total)>;
    using Finished = std::function<void(bool succeeded)>;
    // Starts the download thread; the callbacks arrive on the UI thread. False when it could not start.
    std::function<bool(const std::string& link, const std::string& fileName, Progress, Finished)> StartDownload;
    // Starts FILE with administrator rights; false with ERROR when it could not be started.
    std::function<bool(const std::string& file, std::string& error)> StartElevated;
    std::function<bool(const std::string& url)> OpenUrl;
    std::function<void(const std::string& caption, const std::string& text)> ShowError;
    // Whether FILE exists as a regular file.
    std::function<bool(const std::string& file)> FileExists;
    // Creates FOLDER with its missing parents, for the user alone; false with ERROR on failure.
    std::function<bool(const std::string& folder, std::string& error)> MakeFolder;
};
TUpgradeDownloadServices DefaultUpgradeDownloadServices();

// The download's states: idle (Download enabled, Install hidden) -> downloading (Download disabled,
// progress shown) -> ready (the verified installer is there: Install shown and enabled) or back to
// idle. Install starts the installer only from the ready state and only when the file is still there.
class TUpgradeDownload {
public:
    enum class State : std::uint8_t { Idle, Downloading, Ready, Started };

    explicit TUpgradeDownload(TUpgradeDownloadServices services);

    // Takes a new link; back to idle unless a download is running. Without a version or a link
    // nothing is offered: Download is disabled and neither it nor the Online row opens anything.
    void SetDownload(std::string version, std::string link, std::string updatesFolder);
    void Download();
    void Install();
    // A click on the "Online" row.
    void OpenDownloadPage();

    // Called with every change of what the table shows.
    std::function<void()> OnChanged;

    [[nodiscard]] State GetState() const { return state_; }
    // An upgrade is known: the check named its version and link.
    [[nodiscard]] bool Known() const { return !version_.empty() && !link_.empty(); }
    [[nodiscard]] bool DownloadEnabled() const { return state_ != State::Downloading && Known(); }
    [[nodiscard]] bool InstallVisible() const { return state_ == State::Ready || state_ == State::Started; }
    [[nodiscard]] bool InstallEnabled() const { return state_ == State::Ready; }
    // The "Online" row's middle cell: the download label, the progress markup, or empty.
    [[nodiscard]] const std::string& ProgressCell() const { return progressCell_; }
    [[nodiscard]] const TInstallerTarget& Target() const { return target_; }
    [[nodiscard]] const std::string& OnlineVersion() const { return version_; }
    [[nodiscard]] const std::string& DownloadLink() const { return link_; }

private:
    void Progress(std::int32_t done, std::int32_t total);
    void Finished(bool succeeded);
    void Changed();

    TUpgradeDownloadServices services_;
    State state_ = State::Idle;
    std::string version_;
    std::string link_;
    std::string folder_;
    TInstallerTarget target_;
    std::string progressCell_;
    // Callbacks of a download hold this weakly, so a page that is gone ignores them.
    std::shared_ptr<TUpgradeDownload*> alive_;
};

// The table below the change log: the installed and the online version, Download and Install.
class TKorvex3ChangeLogTable : public TKorvex3FrameTable {
public:
    explicit TKorvex3ChangeLogTable(QWidget* owner = nullptr);
    ~TKorvex3ChangeLogTable() override;

    // Title, columns and the two rows.
    void SetUpgradeInfo(TKorvex3Frame* frame);
    // A new version and link: the installer's name, the direct-download flag, the online version.
    void SetDownload(const std::string& version, const std::string& link);
    // The "Online" row's middle cell as progress markup.
    void SetProgress(std::int32_t percent, const std::string& text);

    [[nodiscard]] QAction* DownloadAction() const { return downloadAction_; }
    [[nodiscard]] QAction* InstallAction() const { return installAction_; }
    [[nodiscard]] TUpgradeDownload& Download() { return download_; }

protected:
    void CreateCloseAction() override;
    void DoEntryClick(TKorvexPravelTableDataRow& entry) override;

private:
    // Shows the download's state: the progress cell and the two actions.
    void ShowDownloadState();
    TKorvexPravelTableDataRow* OnlineRow() const;

    TUpgradeDownload download_;
    TKorvex3Frame* frame_ = nullptr;
    QAction* downloadAction_ = nullptr;
    QAction* installAction_ = nullptr;
};

// The upgrade page: "<product> Upgrade available", the change log and the table below it.
class TFrameKorvex3ChangeLog : public TCustomKorvex3DocumentFrame {
    KORVEX3_FRAME(TFrameKorvex3ChangeLog, TCustomKorvex3DocumentFrame)
public:
    using TCustomKorvex3DocumentFrame::TCustomKorvex3DocumentFrame;
    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &Caption;
    static TFrameTableClass ClassTableClass() { return &CreateFrameTable<TKorvex3ChangeLogTable>; }
    static bool ClassShowsBottomTable() { return true; }

    void Activate() override;
    [[nodiscard]] TKorvex3ChangeLogTable* ChangeLogTable() const;

protected:
    void InitializeTable(TKorvex3FrameTable& table) override;
};

// The services the next change-log tables get (tests); an empty function keeps the default.
void SetUpgradeDownloadServicesForTesting(std::function<TUpgradeDownloadServices()> make);

void Korvex3UIFrameChangeLogStartup();
void Korvex3UIFrameChangeLogTeardown();
