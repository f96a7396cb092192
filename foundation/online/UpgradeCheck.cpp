#include "foundation/online/UpgradeCheck.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "foundation/online/BackgroundJobs.h"
#include "foundation/program/VersionResource.h"
#include "foundation/logging/LogFile.h"
#include "foundation/online/JsonLayer.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/program/ProcessArguments.h"
#include "foundation/UiDispatcher.h"
#include "foundation/online/VersionCompare.h"
#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/SystemDebugOutput.h"
#include "platform/UrlOpener.h"

namespace {

constexpr const char* kFallbackVersion = "3.0.4";

std::mutex versionCacheLock;
std::string versionCache;

std::string requiredString(const TLayeredJSONObject& object, std::string_view name)
{
    std::string value;
    if (!object.FindString(name, value))
        throw std::runtime_error(fmt::format("the reply has no text member \"{}\"", name));
    return value;
}

std::string trimmedOfControls(std::string_view text)
{
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ')
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ')
        text.remove_suffix(1);
    return std::string(text);
}

std::string cachedProductVersion()
{
    std::lock_guard held(versionCacheLock);
    if (versionCache.empty()) {
        versionCache = GetFileProductVersion(platform::ProgramFileName());
        if (versionCache.empty())
            versionCache = kFallbackVersion;
    }
    return versionCache;
}

void dumpConnectionLog()
{
    std::string text;
    for (const std::string& line : TransportConnectionLog().Snapshot())
        text += line + "\n";
    platform::SystemDebugOutput(text);
}

std::int32_t clampedTo32(std::int64_t value)
{
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, std::numeric_limits<std::int32_t>::max()));
}

bool isDownloadAddress(std::string_view link)
{
    return link.starts_with("https://") || (WebServicesConfig().AllowPlainHttp && link.starts_with("http://"));
}

} // namespace

TUpgradeCheckResult ReadUpgradeReply(std::string_view body, std::string_view runningVersion, bool fakeMax, bool fakeMin,
                                     std::stop_token stop)
{
    try {
        const std::unique_ptr<TLayeredJSONObject> reply = CreateJSONObject(false);
        std::istringstream stream{std::string(body)};
        reply->LoadFromStream(stream, std::move(stop));
        TUpgradeCheckResult result;
        result.Version = requiredString(*reply, "version");
        result.ChangeLog = requiredString(*reply, "changelog");
        result.DownloadLink = requiredString(*reply, "downloadlink");
        const std::string online = fakeMax ? "99.99" : result.Version;
        const std::string running = fakeMin ? "3.8.0.0" : std::string(runningVersion);
        result.Result = CompareVersions(online, running) < 1 ? 1 : 2;
        return result;
    } catch (const std::exception& e) {
        return {0, "", std::string("E: ") + e.what(), ""};
    }
}

std::string UpgradeCheckAddress(const TWebServicesConfig& config, std::string_view appName)
{
    const std::string base = config.WebAddress("/api/version/1/?app=");
    return base.empty() ? base : base + PercentEncoded(trimmedOfControls(appName));
}

// --- version check ---

TCheckForUpgradesThread::TCheckForUpgradesThread(std::string appName, TUpgradeResultEvent onResult)
    : AppName(std::move(appName)), OnResult(std::move(onResult)), ProxyMode(ProxyModeSetting())
{
}

void TCheckForUpgradesThread::Execute(std::stop_token stop)
{
    // A check that fails says so: the status button would otherwise announce a check in progress
    // for as long as the program runs.
    try {
        const std::unique_ptr<TLayeredTransport> transport = CreateTransportFor("Korvex/3.1", ProxyMode, stop);
        const std::string address = UpgradeCheckAddress(WebServicesConfig(), AppName);
        std::ostringstream body;
        if (address.empty()) {
            Delivered = {0, "", "E: the web services' address is not usable", ""};
        } else if (!transport->Get(address, body)) {
            dumpConnectionLog();
            Delivered = {0, "", "E: " + (transport->LastError.empty() ? std::string("no response") : transport->LastError),
                         ""};
        } else {
            Delivered = ReadUpgradeReply(body.str(), cachedProductVersion(), HasSwitch("fakeversionmax"),
                                         HasSwitch("fakeversionmin"), stop);
        }
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "TCheckForUpgradesThread.Execute");
        Delivered = {0, "", std::string("E: ") + e.what(), ""};
    }
    // Stopped, the program is closing: nobody is left to tell.
    if (OnResult && !stop.stop_requested())
        UiDispatcher()->invokeBlocking(
            [this] { OnResult(Delivered.Result, Delivered.Version, Delivered.ChangeLog, Delivered.DownloadLink); }, stop);
}

bool TCheckForUpgradesThread::Start(std::unique_ptr<TCheckForUpgradesThread> thread)
{
    return BackgroundJobs().Start(
        [owned = std::shared_ptr<TCheckForUpgradesThread>(std::move(thread))](std::stop_token stop) { owned->Execute(stop); });
}

// --- installer download ---

TDownloadUpgradesThread::TDownloadUpgradesThread(std::string downloadLink, std::string fileName,
                                                 TDownloadProgressEvent onProgress, TDownloadFinishedEvent onFinished)
    : DownloadLink(std::move(downloadLink)), FileName(std::move(fileName)), OnProgress(std::move(onProgress)),
      OnFinished(std::move(onFinished)), ProxyMode(ProxyModeSetting())
{
}

bool TDownloadUpgradesThread::Execute(std::stop_token stop)
{
    const std::string partName = FileName + ".part";
    bool succeeded = false;
    try {
        // A file of an earlier try must never pass for this download.
        std::remove(FileName.c_str());
        std::remove(partName.c_str());
        if (!isDownloadAddress(DownloadLink))
            throw std::runtime_error("not an https address: " + WithoutCredentials(DownloadLink));
        const std::unique_ptr<TLayeredTransport> transport = CreateTransportFor("Korvex/4.1", ProxyMode, stop);
        transport->MaxResponseSize = MaxSize;
        // An installer may take long on a slow line: no total deadline, but it must keep moving.
        transport->TotalTimeout = std::chrono::milliseconds(0);
        transport->MinimumRate = MinimumRate;
        transport->StallTimeout = StallTimeout;
        auto lastReport = std::chrono::steady_clock::time_point();
        if (OnProgress) {
            transport->OnProgress = [&](std::int64_t position, std::int64_t total) {
                const auto now = std::chrono::steady_clock::now();
                if (now - lastReport < std::chrono::milliseconds(100) && position != total)
                    return;
                lastReport = now;
                UiDispatcher()->post([report = OnProgress, p = clampedTo32(position), t = clampedTo32(total)] { report(p, t); });
            };
        }
        std::ofstream part(partName, std::ios::binary | std::ios::trunc);
        if (!part)
            throw std::runtime_error("cannot create " + partName);
        const bool responded = transport->Get(DownloadLink, part);
        part.close();
        const bool answered = responded && transport->StatusCode >= 200 && transport->StatusCode <= 299 && part;
        // A reply that only the connection's end ended cannot be told from a cut one.
        const bool complete = answered && transport->BodyDelimited;
        if (complete && std::rename(partName.c_str(), FileName.c_str()) == 0) {
            succeeded = true;
        } else {
            std::remove(partName.c_str());
            const std::string reason = answered && !complete ? "the reply gave no length and no end of its own"
                                                             : transport->LastError;
            Korvex3Logger().LogError(fmt::format("TDownloadUpgradesThread.Execute: download failed (status {}{}{})",
                                                 transport->StatusCode, reason.empty() ? "" : ": ", reason));
        }
    } catch (const std::exception& e) {
        std::remove(partName.c_str());
        Korvex3Logger().LogException(e, "TDownloadUpgradesThread.Execute");
    }
    if (OnFinished)
        UiDispatcher()->invokeBlocking([this, succeeded] { OnFinished(succeeded); }, stop);
    return succeeded;
}

bool TDownloadUpgradesThread::Start(std::string downloadLink, std::string fileName, TDownloadProgressEvent onProgress,
                                    TDownloadFinishedEvent onFinished)
{
    auto download = std::make_shared<TDownloadUpgradesThread>(std::move(downloadLink), std::move(fileName),
                                                              std::move(onProgress), std::move(onFinished));
    // The outcome reaches the user through the finish report.
    return BackgroundJobs().Start([download](std::stop_token stop) { (void)download->Execute(stop); });
}

// --- redirect links ---

TRedirectSource RedirectSourceFor(std::string_view fileName)
{
    struct Row {
        std::string_view names[2];
        TRedirectSource source;
    };
    static const Row rows[] = {
        {{"Korvex3Quietlamp64.exe", "Korvex3Quietlamp.exe"}, {"quietlamp", "Korvex3Quietlamp"}},
        {{"Korvex3Ferrox64.exe", "Korvex3Ferrox.exe"}, {"ferrox", "Korvex3Ferrox"}},
        {{"Korvex3Namewarden64.exe", "Korvex3Namewarden.exe"}, {"namewarden", "Korvex3Namewarden"}},
    };
    const std::string_view name = fileName.substr(fileName.find_last_of('/') + 1);
    for (const Row& row : rows)
        for (const std::string_view candidate : row.names)
            if (platform::EqualsIgnoringAsciiCase(name, candidate))
                return row.source;
    return {"korvex", "main"};
}

std::string RedirectLinkAddress(const TWebServicesConfig& config, std::string_view dest, std::string_view extra)
{
    const std::string base = config.WebAddress("/slingshot.php");
    if (base.empty())
        return base;
    const TRedirectSource source = RedirectSourceFor(platform::ProgramFileName());
    return base + "?source=" + source.Source + "&version=" + PercentEncoded(cachedProductVersion()) +
           "&module=" + source.Module + "&dest=" + PercentEncoded(dest) + std::string(extra);
}

bool OpenRedirectLink(std::string_view dest, std::string_view extra)
{
    std::string error;
    if (platform::OpenWebAddress(RedirectLinkAddress(WebServicesConfig(), dest, extra), error))
        return true;
    Korvex3Logger().LogError(fmt::format("OpenRedirectLink({}): {}", dest, error));
    return false;
}

void KorvexUpgradeCheckStartup()
{
    std::lock_guard held(versionCacheLock);
    versionCache.clear();
}

void KorvexUpgradeCheckTeardown() { KorvexUpgradeCheckStartup(); }
