#pragma once

// Asks the maker's version service whether a newer release exists, downloads installers, and
// builds the links of the maker's redirect page. The check and the download run as background
// jobs and report to the UI thread through the dispatcher. A downloaded installer is only ever
// written to disk here; starting it is left to the user.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "foundation/settings/UserSettings.h"
#include "foundation/online/WebServicesConfig.h"

// 0: the reply could not be read (ChangeLog holds "E: " and the reason); 1: the online version is
// not newer; 2: a newer version is available.
struct TUpgradeCheckResult {
    std::int32_t Result = 0;
    std::string Version;
    std::string ChangeLog;
    std::string DownloadLink;
};

// Reads a version reply (a JSON object with the texts "version", "changelog" and "downloadlink")
// against RUNNINGVERSION. FAKEMAX makes the online version "99.99", FAKEMIN the running one "3.8.0.0".
// A stop request on STOP ends the reading with result 0.
TUpgradeCheckResult ReadUpgradeReply(std::string_view body, std::string_view runningVersion, bool fakeMax, bool fakeMin,
                                     std::stop_token stop = {});

// The version query's address for APPNAME (trimmed, percent-encoded); "" when the web host is unusable.
std::string UpgradeCheckAddress(const TWebServicesConfig& config, std::string_view appName);

using TUpgradeResultEvent = std::function<void(std::int32_t result, const std::string& version,
                                               const std::string& changeLog, const std::string& downloadLink)>;

class TCheckForUpgradesThread {
public:
    // Takes the proxy mode from the settings now, on the caller's thread.
    TCheckForUpgradesThread(std::string appName, TUpgradeResultEvent onResult);

    // The check itself, on the calling thread. Every outcome reaches OnResult unless STOP was
    // requested; without any response that is result 0 with "E: " and the transport's error, and
    // the connection log goes to the system debug output.
    void Execute(std::stop_token stop);
    // Runs Execute as a background job; false when background jobs are shut down.
    [[nodiscard]] static bool Start(std::unique_ptr<TCheckForUpgradesThread> thread);

    std::string AppName;
    TUpgradeResultEvent OnResult;
    TKorvexPravelProxyMode ProxyMode = k3ProxyModeNoProxy;
    TUpgradeCheckResult Delivered;
};

using TDownloadProgressEvent = std::function<void(std::int32_t position, std::int32_t total)>;
// SUCCEEDED: FileName holds the complete installer.
using TDownloadFinishedEvent = std::function<void(bool succeeded)>;

class TDownloadUpgradesThread {
public:
    // The largest installer accepted.
    static constexpr std::int64_t kDefaultMaxSize = 512LL * 1024 * 1024;

    TDownloadUpgradesThread(std::string downloadLink, std::string fileName, TDownloadProgressEvent onProgress,
                            TDownloadFinishedEvent onFinished);

    // The download, on the calling thread: any earlier FileName is removed first; the body is
    // written to FileName + ".part" and renamed to FileName only after a complete 2xx reply over
    // https, complete by the server's own measure (its Content-Length met or its last chunk
    // seen; a reply that only the connection's end ended is refused). There is no total deadline,
    // but a transfer below MinimumRate bytes per second for StallTimeout fails. Progress and the
    // finish report reach the UI thread. Returns what it reports.
    [[nodiscard]] bool Execute(std::stop_token stop);
    // Creates the download and starts it as a background job at once.
    [[nodiscard]] static bool Start(std::string downloadLink, std::string fileName, TDownloadProgressEvent onProgress,
                      TDownloadFinishedEvent onFinished);

    std::string DownloadLink;
    std::string FileName;
    TDownloadProgressEvent OnProgress;
    TDownloadFinishedEvent OnFinished;
    TKorvexPravelProxyMode ProxyMode = k3ProxyModeNoProxy;
    std::int64_t MaxSize = kDefaultMaxSize;
    std::int64_t MinimumRate = 1024;
    std::chrono::seconds StallTimeout{30};
};

// "source" and "module" of the redirect page for the program file named FILENAME.
struct TRedirectSource {
    std::string Source;
    std::string Module;
};
TRedirectSource RedirectSourceFor(std::string_view fileName);

// The redirect page's address: Dest is percent-encoded, Extra appended unchanged.
std::string RedirectLinkAddress(const TWebServicesConfig& config, std::string_view dest, std::string_view extra);
// Opens the redirect page in the browser; false when it could not be handed over.
[[nodiscard]] bool OpenRedirectLink(std::string_view dest, std::string_view extra);

// Start-up and tear-down: an empty version cache.
void KorvexUpgradeCheckStartup();
void KorvexUpgradeCheckTeardown();
