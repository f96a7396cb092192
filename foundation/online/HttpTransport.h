#pragma once

// The program's abstract HTTP client: every online feature makes one transport per operation
// through the factory, sets its user agent, headers and proxy, and sends GET, POST or PATCH
// requests with stream or JSON bodies. Also the process-wide connection log.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/logging/CappedLines.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/online/JsonLayer.h"

// Looks an environment variable up; nullopt when it is not set.
using TEnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
// The process environment.
std::optional<std::string> ProcessEnvironmentVariable(const char* name);

// The system's proxy settings as the desktop hands them over.
struct TSystemProxyInfo {
    // A named proxy is configured; false means direct connections.
    bool Named = false;
    // Blank-separated "scheme=host:port" items, e.g. "http=a:80 https=b:8080". Never credentials.
    std::string ProxyList;
    // Hosts that are reached directly, as the system gives them ("localhost,.example.org").
    std::string Bypass;
    std::optional<std::string> UserName;
    std::optional<std::string> Password;
};

// From https_proxy, http_proxy and all_proxy (lower case before upper case; all_proxy stands in
// for a scheme without its own) and no_proxy. Values are URLs or "host:port", read by libcurl's
// URL parser; a user and password in the URL (percent-encoded) become the proxy credentials of
// the https proxy. Proxies of other schemes than http (socks, https) are not supported by the
// transport and are left out, and so is a value that is no URL (a password with an unencoded
// "/", "?", "#" or "@"): it is never cut into a host.
TSystemProxyInfo SystemProxyFromEnvironment(const TEnvironmentLookup& lookup);

class TLayeredTransportProxy {
public:
    std::string Host;
    std::string Password;
    std::string Port;
    std::string UserName;
    bool Enabled = false;
    // Hosts that are reached without the proxy; empty for none.
    std::string Bypass;

    void AssignTo(TLayeredTransportProxy& target) const { target = *this; }
    // Fills the proxy from the current user's system proxy settings (the process environment).
    void LoadSystemProxy(const TEnvironmentLookup& lookup = ProcessEnvironmentVariable);
    // The https item of INFO gives host and port ("8888" without one). Without an https item the
    // proxy is enabled but keeps its host, so requests still go out directly.
    void LoadProxyInfo(const TSystemProxyInfo& info);
};

struct TLayeredTransportCertificateInformation {
    // The fields below were filled.
    bool Valid = false;
    std::string CertificateInfo;
    std::string CipherName;
    std::string PeerFingerprint;
    std::string PeerIssuer;
    std::string PeerName;
    std::string PeerSubject;
    std::string SerialNumber;
    std::string SSLVersion;
};

// A part of an address that is personal data (the account of a breach query): wherever the
// address is written to a log, Text is shown as Mark.
struct TLogMask {
    std::string Text;
    std::string Mark;
};

class TLayeredTransport {
public:
    TLayeredTransport() = default;
    virtual ~TLayeredTransport() = default;
    TLayeredTransport(const TLayeredTransport&) = delete;
    TLayeredTransport& operator=(const TLayeredTransport&) = delete;

    // Bodies are written to RESPONSE; false when the request failed. Never throw for a failed
    // request: the status is in StatusCode.
    [[nodiscard]] virtual bool Get(const std::string& url, std::ostream& response) = 0;
    // Loads RESPONSE from a non-empty body. A body that is not the expected JSON is reported
    // to the logger and gives false.
    [[nodiscard]] virtual bool GetJSONObject(const std::string& url, TLayeredJSONObject* response);
    [[nodiscard]] virtual bool GetJSON(const std::string& url, TLayeredJSONArray* response);
    [[nodiscard]] virtual bool Post(const std::string& url, std::istream& request, std::ostream& response) = 0;
    // Sends REQUEST in compact form; RESPONSE is loaded only from a successful, non-empty reply.
    [[nodiscard]] virtual bool PostJSON(const std::string& url, const TLayeredJSONObject& request,
                                        TLayeredJSONObject* response);
    [[nodiscard]] virtual bool Patch(const std::string& url, std::istream& request, std::ostream& response) = 0;

    // Details of the last TLS peer certificate, filled by the implementation.
    TLayeredTransportCertificateInformation CertificateInformation;
    TLayeredTransportProxy Proxy;
    bool VerifyPeer = false;
    // Extra request headers, one "name=value" line each.
    std::vector<std::string> Headers;
    std::string UserAgent = "Layers.Transport/0.2";
    // Sent as a header when not empty.
    std::string ContentType;
    std::int32_t StatusCode = 0;

    // Limits and hooks of every transfer.
    // A body larger than this fails the request; 0 for no limit. Callers that parse replies keep
    // the default; downloads set their own.
    std::int64_t MaxResponseSize = 8 * 1024 * 1024;
    std::chrono::milliseconds ConnectTimeout{30000};
    // The whole request, redirects included, must be done within this; 0 for no limit (downloads,
    // which rely on MinimumRate instead). A server that drips its reply is cut off by it.
    std::chrono::milliseconds TotalTimeout{kDefaultTotalTimeout};
    // A transfer that moves less than MinimumRate bytes per second for StallTimeout fails.
    std::chrono::seconds StallTimeout{60};
    std::int64_t MinimumRate = 1;
    // A stop request ends the transfer in progress within a fraction of a second; the request
    // then fails.
    std::stop_token Cancel;
    // Bytes of the body received so far and expected (0 when unknown); runs on the requesting thread.
    std::function<void(std::int64_t position, std::int64_t total)> OnProgress;
    // Why the last request failed, "" after a response; never holds credentials.
    std::string LastError;
    // Applied to every address of this transport's requests that a log line shows.
    std::vector<TLogMask> LogMasks;
    // The end of the last reply's body was marked by the server (a Content-Length that was met,
    // or the last chunk), rather than only by the connection closing, which a cut connection
    // looks like too.
    bool BodyDelimited = false;

    // The total deadline of the JSON services' requests.
    static constexpr std::chrono::milliseconds kDefaultTotalTimeout{30000};
};

// TEXT with every byte but the unreserved ones (letters, digits, "-._~") and those in KEEP
// written as %XX, so it stays one query value or one path segment.
std::string PercentEncoded(std::string_view text, std::string_view keep = {});

struct TTransportHeader {
    std::string Name;
    std::string Value;
};
// Splits a "name=value" line at its first "="; nullopt for a line without a name or with a line
// break, which would let a value smuggle in headers of its own.
std::optional<TTransportHeader> ParseTransportHeader(std::string_view line);

// Applies the ProxyMode setting to PROXY: the system proxy, no proxy, or (custom) no change.
void ApplyProxyMode(TLayeredTransportProxy& proxy, TKorvexPravelProxyMode mode,
                    const TEnvironmentLookup& lookup = ProcessEnvironmentVariable);
// The same with the stored setting.
void ApplyProxyModeSetting(TLayeredTransport& transport);
// The stored ProxyMode setting; no proxy when it cannot be read.
TKorvexPravelProxyMode ProxyModeSetting() noexcept;
// A transport of the default class for one operation of an online feature: its user agent, the
// proxy of MODE, and CANCEL to stop its transfers.
std::unique_ptr<TLayeredTransport> CreateTransportFor(std::string userAgent, TKorvexPravelProxyMode mode,
                                                      std::stop_token cancel);

using TLayeredTransportClass = std::unique_ptr<TLayeredTransport> (*)();
// The last registration wins; null removes it.
void SetDefaultTransportClass(TLayeredTransportClass create);
// Raises std::runtime_error("No default class for new Transport objects set") without one.
std::unique_ptr<TLayeredTransport> CreateTransport();

// The lines shown by the connection-log page. Background threads append while the page reads; a
// long session keeps only the newest lines (TCappedLines).
class TTransportConnectionLog {
public:
    explicit TTransportConnectionLog(std::size_t maxLines = TCappedLines::kDefaultMaxLines) : lines_(maxLines) {}
    void Append(std::string line) { lines_.Append(std::move(line)); }
    // Appends LINES together, so lines of other threads never fall between them.
    void Append(std::vector<std::string> lines) { lines_.Append(std::move(lines)); }
    // The lines and how many older ones were let go, under the lock the appends take.
    [[nodiscard]] TCappedLines::Snapshot Copy() const { return lines_.Copy(); }
    [[nodiscard]] std::vector<std::string> Snapshot() const { return lines_.Copy().Lines; }
    [[nodiscard]] std::size_t Count() const { return lines_.Count(); }
    void Clear() { lines_.Clear(); }

private:
    TCappedLines lines_;
};
TTransportConnectionLog& TransportConnectionLog();

// URL without the user name and password it may carry; "(unreadable address)" for text with an
// "@" that is no URL, so nothing of a password can pass.
std::string WithoutCredentials(std::string_view url);

// URL as a log line may show it: without credentials, and each mask's text replaced by its mark.
std::string LoggedAddress(std::string_view url, const std::vector<TLogMask>& masks = {});

// Appends "%6s [%3d] %s": the method right-aligned in six places, the status in three; the
// address as LoggedAddress gives it.
void LogRequest(std::string_view method, std::int32_t statusCode, std::string_view url,
                const std::vector<TLogMask>& masks = {});
// Appends " - Failed: " + ERROR under the line of a request that got no answer (refused, TLS
// error, timed out). ERROR is library text that may repeat the address or the proxy's log-on, so the
// address is replaced by LoggedAddress(URL, MASKS) and each of SECRETS, and each part of the
// credentials URL carries, by "***".
void LogRequestFailure(std::string_view error, std::string_view url, const std::vector<std::string>& secrets,
                       const std::vector<TLogMask>& masks = {});
// Appends the seven certificate lines when INFORMATION is valid.
void LogCertificate(const TLayeredTransportCertificateInformation& information);

// Start-up: an empty connection log, no default class. Tear-down: the same.
void LayersTransportBaseStartup();
void LayersTransportBaseTeardown();
