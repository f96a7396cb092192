/*
 * Sends the layered transport's HTTP requests through the dynamically loaded online library. Get,
 * Post and Patch read the whole request body into memory and pass it to DoHTTPMethod. DoHTTPMethod
 * turns the transport's settings into a TOnlineRequest for each hop, logs each one, and follows
 * 301 and 302 replies itself, within MaxRedirects and one deadline for the whole chain. Redirect
 * targets pass through resolveRedirect, which allows https anywhere and http only from http. The
 * start-up and teardown functions register this class as the default transport factory and remove
 * it.
 */
#include "foundation/online/CurlTransport.h"

#include <algorithm>
#include <chrono>
#include <iterator>

#include <fmt/core.h>

#include "foundation/logging/LogFile.h"
#include "foundation/online/OnlineLibrary.h"
#include "foundation/online/WebServicesConfig.h"
#include "platform/AppPaths.h"
#include "platform/AsciiText.h"
#include "platform/SystemDebugOutput.h"

namespace {

constexpr std::string_view kTrace = "TLayeredTransportSynapse.DoHTTPMethod: ";

bool isRedirect(long status) { return status == 301 || status == 302; }

// The reply's end is marked by the server: a Content-Length or chunked transfer coding among the
// header LINES of the final reply.
bool hasDelimitedBody(const std::vector<std::string>& lines)
{
    // Header names are compared ignoring ASCII case, and "chunked" may stand anywhere in the
    // value; for example, "Transfer-Encoding: gzip, Chunked" counts.
    for (const std::string& line : lines) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        const std::string_view name = std::string_view(line).substr(0, colon);
        if (platform::EqualsIgnoringAsciiCase(name, "content-length"))
            return true;
        if (platform::EqualsIgnoringAsciiCase(name, "transfer-encoding") &&
            platform::AsciiLowerCase(std::string_view(line).substr(colon + 1)).find("chunked") != std::string::npos)
            return true;
    }
    return false;
}

std::vector<std::string> requestHeaders(const TLayeredTransport& transport)
{
    std::vector<std::string> lines;
    if (!transport.ContentType.empty())
        lines.push_back("Content-Type: " + transport.ContentType);
    if (!transport.UserAgent.empty())
        lines.push_back("User-Agent: " + transport.UserAgent);
    for (const std::string& line : transport.Headers) {
        // A line that ParseTransportHeader refuses is dropped; the debug output notes the drop
        // without showing the line.
        if (const std::optional<TTransportHeader> header = ParseTransportHeader(line))
            lines.push_back(header->Name + ": " + header->Value);
        else
            platform::SystemDebugOutput(std::string(kTrace) + "header line dropped");
    }
    // A body is sent at once, without waiting for "100 Continue".
    lines.emplace_back("Expect:");
    return lines;
}

// Certificates are always verified: against the system store, the configured CA bundle or, with
// VerifyPeer, only "cacert.pem" beside the program.
std::string trustAnchors(bool verifyPeerAgainstProgramBundle)
{
    if (verifyPeerAgainstProgramBundle)
        return platform::ProgramFolder() + "cacert.pem";
    // An empty override leaves libcurl's default anchors, as setTrustAnchors shows.
    return WebServicesConfig().CaBundleOverride;
}

TOnlineRequest requestOf(const TLayeredTransport& transport, std::string_view method, const std::string& url,
                         const std::string* body, std::chrono::milliseconds timeLeft)
{
    TOnlineRequest request;
    request.Method = std::string(method);
    request.Url = url;
    request.Body = body;
    request.HeaderLines = requestHeaders(transport);
    const TLayeredTransportProxy& proxy = transport.Proxy;
    // The proxy is used only when enabled and given a host, and is always addressed as plain http.
    if (proxy.Enabled && !proxy.Host.empty()) {
        request.ProxyAddress = "http://" + proxy.Host + (proxy.Port.empty() ? "" : ":" + proxy.Port);
        request.ProxyUserName = proxy.UserName;
        request.ProxyPassword = proxy.Password;
        request.ProxyBypass = proxy.Bypass;
    }
    request.CaBundle = trustAnchors(transport.VerifyPeer);
    request.ConnectTimeout = transport.ConnectTimeout;
    request.TimeLeft = timeLeft;
    request.MinimumRate = transport.MinimumRate;
    request.StallTimeout = transport.StallTimeout;
    request.MaxResponseSize = transport.MaxResponseSize;
    // The peer certificate is gathered only when VerifyPeer is set.
    request.CollectCertificate = transport.VerifyPeer;
    request.Cancel = transport.Cancel;
    // Passed by address: the transport must outlive the request, which it does within
    // DoHTTPMethod.
    request.OnProgress = &transport.OnProgress;
    return request;
}

// Scheme, host and port of URL: what a log file may hold of an address whose path can carry
// personal data.
std::string hostPart(IOnlineLibrary& library, const std::string& url)
{
    // A fixed text stands in when the address cannot be parsed, so no raw address reaches the log.
    return library.HostPart(url).value_or("(unreadable address)");
}

// LOCATION as the redirect lines show it. Only a location with an "@" can carry credentials; it is
// read against CURRENT first, as a relative one ("//user:pass@host/") is no address on its own.
std::string loggedLocation(IOnlineLibrary& library, const std::string& current, const std::string& location,
                           const std::vector<TLogMask>& masks)
{
    if (location.find('@') != std::string::npos)
        if (const std::optional<IOnlineLibrary::TResolved> resolved = library.Resolve(current, location))
            return LoggedAddress(resolved->Address, masks);
    return LoggedAddress(location, masks);
}

std::optional<std::string> resolveRedirect(IOnlineLibrary& library, const std::string& current, const std::string& location)
{
    std::optional<IOnlineLibrary::TResolved> resolved = library.Resolve(current, location);
    if (!resolved)
        return std::nullopt;
    const std::string_view to = resolved->ToScheme;
    // For example, https to http is refused, http to http or https is allowed, and any other
    // target scheme is refused.
    if (to != "https" && (to != "http" || resolved->FromScheme == "https"))
        return std::nullopt;
    return std::move(resolved->Address);
}

} // namespace

// The default constructor uses the library loaded for the process.
TLayeredTransportSynapse::TLayeredTransportSynapse() : TLayeredTransportSynapse(OnlineLibrary()) {}

TLayeredTransportSynapse::TLayeredTransportSynapse(const TOnlineLibraryLoad& library) : library_(library) {}

std::unique_ptr<TLayeredTransport> TLayeredTransportSynapse::Create()
{
    return std::make_unique<TLayeredTransportSynapse>();
}

bool TLayeredTransportSynapse::Get(const std::string& url, std::ostream& response)
{
    return DoHTTPMethod("GET", url, nullptr, response);
}

bool TLayeredTransportSynapse::Post(const std::string& url, std::istream& request, std::ostream& response)
{
    // The whole stream is read first, so the same body can be sent again on each redirect hop,
    // with the method unchanged.
    const std::string body(std::istreambuf_iterator<char>(request), {});
    return DoHTTPMethod("POST", url, &body, response);
}

bool TLayeredTransportSynapse::Patch(const std::string& url, std::istream& request, std::ostream& response)
{
    const std::string body(std::istreambuf_iterator<char>(request), {});
    return DoHTTPMethod("PATCH", url, &body, response);
}

bool TLayeredTransportSynapse::DoHTTPMethod(std::string_view method, const std::string& url, const std::string* body,
                                            std::ostream& response)
{
    std::string current = url;
    TOnlineAnswer answer;
    // Reset first, so a request that gets no response reports false.
    BodyDelimited = false;
    // One deadline covers every hop of the redirect chain.
    const auto deadline = std::chrono::steady_clock::now() + TotalTimeout;
    for (std::int32_t requests = 1;; ++requests) {
        CertificateInformation = {};
        // libcurl reads 0 as no limit; a deadline that has passed leaves the smallest one.
        std::chrono::milliseconds timeLeft{0};
        // For example, with a TotalTimeout of 30 s and 29.9995 s gone, the cast gives 0 ms and max
        // raises it to 1 ms; a deadline already past also gives 1. A TotalTimeout of 0 leaves 0,
        // meaning no limit.
        if (TotalTimeout.count() > 0)
            timeLeft = std::max(std::chrono::milliseconds(1), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                   deadline - std::chrono::steady_clock::now()));
        // Without a loaded library each request fails with the load's error.
        if (library_.Library == nullptr) {
            answer = {};
            answer.Error = library_.Error;
        } else {
            answer = library_.Library->Perform(requestOf(*this, method, current, body, timeLeft), response);
        }
        StatusCode = static_cast<std::int32_t>(answer.Status);
        CertificateInformation = answer.Certificate;
        // LastError stays empty whenever a response came, whatever its status.
        LastError = answer.Responded ? std::string() : answer.Error;
        if (answer.Responded)
            BodyDelimited = hasDelimitedBody(answer.HeaderLines);
        LogRequest(method, StatusCode, current, LogMasks);
        LogCertificate(CertificateInformation);
        if (!answer.Responded) {
            LogRequestFailure(LastError, current, {Proxy.Password}, LogMasks);
            platform::SystemDebugOutput(std::string(kTrace) + LastError);
            // The library is null-checked here, as hostPart needs it.
            const std::string host = library_.Library == nullptr ? "(unreadable address)" : hostPart(*library_.Library, current);
            Korvex3Logger().LogError(fmt::format("TLayeredTransportSynapse.DoHTTPMethod({}, {}): {}", method, host, LastError));
            return false;
        }
        // Any status other than 200 is only noted: a 404 is still a response, and true is
        // returned.
        if (StatusCode != 200)
            platform::SystemDebugOutput(fmt::format("{}status code: {}", kTrace, StatusCode));
        if (!isRedirect(answer.Status))
            return true;
        platform::SystemDebugOutput(std::string(kTrace) + "redirect detected...");
        const std::optional<std::string> location = FindLocationHeader(answer.HeaderLines);
        if (location)
            platform::SystemDebugOutput(std::string(kTrace) + "redirecting to " +
                                        loggedLocation(*library_.Library, current, *location, LogMasks));
        // requests counts the hops sent. For example, with MaxRedirects 3, a third reply that is
        // again a redirect ends the chain, so at most MaxRedirects requests are made.
        if (!FollowRedirects || !location || requests >= MaxRedirects)
            break;
        const std::optional<std::string> next = resolveRedirect(*library_.Library, current, *location);
        if (!next) {
            platform::SystemDebugOutput(std::string(kTrace) + "redirect refused: " +
                                        loggedLocation(*library_.Library, current, *location, LogMasks));
            break;
        }
        // Earlier redirect bodies never reached the response stream, so it holds only the final
        // reply's body.
        current = *next;
    }
    // The chain ended on a redirect: its body is the answer.
    response.write(answer.RedirectBody.data(), static_cast<std::streamsize>(answer.RedirectBody.size()));
    return true;
}

std::optional<std::string> FindLocationHeader(const std::vector<std::string>& lines)
{
    std::optional<std::string> location;
    for (const std::string& line : lines) {
        const auto colon = line.find(':');
        // Only the final reply's lines are kept, and the last Location among them wins.
        if (colon == std::string::npos || !platform::EqualsIgnoringAsciiCase(std::string_view(line).substr(0, colon), "location"))
            continue;
        std::string_view value = std::string_view(line).substr(colon + 1);
        // Control bytes and spaces, that is every byte up to ' ', are trimmed from both ends of
        // the value.
        while (!value.empty() && static_cast<unsigned char>(value.front()) <= ' ')
            value.remove_prefix(1);
        while (!value.empty() && static_cast<unsigned char>(value.back()) <= ' ')
            value.remove_suffix(1);
        location = std::string(value);
    }
    return location;
}

std::optional<std::string> ResolveRedirect(const std::string& current, const std::string& location)
{
    IOnlineLibrary* library = OnlineLibrary().Library;
    // With no library loaded, no redirect can be resolved.
    return library == nullptr ? std::nullopt : resolveRedirect(*library, current, location);
}

// Every later default transport is created by TLayeredTransportSynapse::Create until teardown
// clears the factory.
void LayersTransportSynapseStartup() { SetDefaultTransportClass(&TLayeredTransportSynapse::Create); }

void LayersTransportSynapseTeardown() { SetDefaultTransportClass(nullptr); }
