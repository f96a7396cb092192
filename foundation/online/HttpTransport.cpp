#include "foundation/online/HttpTransport.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <fmt/core.h>

#include "foundation/logging/DebugLogConsoleSink.h"
#include "foundation/logging/LogFile.h"
#include "foundation/online/OnlineLibrary.h"
#include "platform/AsciiText.h"
#include "platform/SystemDebugOutput.h"

namespace {

std::atomic<TLayeredTransportClass> defaultTransportClass{nullptr};

void systemDebugOutput(std::string_view text) { platform::SystemDebugOutput(text); }

using platform::TrimmedWhitespace;

// The first set, non-empty variable of NAMES.
std::optional<std::string> firstVariable(const TEnvironmentLookup& lookup, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        std::optional<std::string> value = lookup(name);
        if (value && !TrimmedWhitespace(*value).empty())
            return TrimmedWhitespace(*value);
    }
    return std::nullopt;
}

// "http://user:pass@host:port/" or "host:port", read by the online module (libcurl's URL
// parser); nullopt for another scheme, no host, text that is no URL, or no module.
std::optional<TProxyAddress> parseProxyUrl(const std::string& value)
{
    IOnlineLibrary* library = OnlineLibrary().Library;
    if (library == nullptr) {
        systemDebugOutput("SystemProxyFromEnvironment: " + OnlineLibrary().Error);
        return std::nullopt;
    }
    return library->ReadProxyAddress(value);
}

// The colon that ends the host; a bracketed IPv6 address keeps its own colons.
std::size_t portColon(std::string_view hostAndPort)
{
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        const auto close = hostAndPort.find(']');
        return close == std::string_view::npos ? std::string_view::npos : hostAndPort.find(':', close);
    }
    return hostAndPort.find(':');
}

std::vector<std::string> splitAtBlanks(std::string_view text)
{
    std::vector<std::string> items;
    std::size_t start = 0;
    while (true) {
        const auto blank = text.find(' ', start);
        items.emplace_back(text.substr(start, blank - start));
        if (blank == std::string_view::npos)
            return items;
        start = blank + 1;
    }
}

// Reports a body that is not the expected JSON; the caller goes on without it.
template <typename T>
bool loadReported(T& target, std::istream& body, std::string_view routine, std::string_view url,
                  const TLayeredTransport& transport)
{
    try {
        target.LoadFromStream(body, transport.Cancel);
        return true;
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, fmt::format("TLayeredTransport.{}({})", routine, LoggedAddress(url, transport.LogMasks)));
        return false;
    }
}

bool isEmpty(std::stringstream& body)
{
    body.seekg(0, std::ios::end);
    const bool empty = body.tellg() <= 0;
    body.seekg(0);
    return empty;
}

} // namespace

std::optional<std::string> ProcessEnvironmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

TSystemProxyInfo SystemProxyFromEnvironment(const TEnvironmentLookup& lookup)
{
    TSystemProxyInfo info;
    std::vector<std::string> items;
    const auto addItem = [&](const char* scheme, std::initializer_list<const char*> names) {
        const std::optional<std::string> value = firstVariable(lookup, names);
        if (!value)
            return std::optional<TProxyAddress>();
        std::optional<TProxyAddress> proxy = parseProxyUrl(*value);
        if (proxy)
            items.push_back(std::string(scheme) + "=" + proxy->HostAndPort);
        else
            // Never the value itself: it may hold a password.
            systemDebugOutput(std::string("SystemProxyFromEnvironment: the ") + scheme +
                              " proxy setting is not an http proxy address and is not used");
        return proxy;
    };
    addItem("http", {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"});
    if (const std::optional<TProxyAddress> https = addItem("https", {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})) {
        info.UserName = https->UserName;
        info.Password = https->Password;
    }
    info.Named = !items.empty();
    for (const std::string& item : items)
        info.ProxyList += (info.ProxyList.empty() ? "" : " ") + item;
    info.Bypass = firstVariable(lookup, {"no_proxy", "NO_PROXY"}).value_or("");
    return info;
}

void TLayeredTransportProxy::LoadSystemProxy(const TEnvironmentLookup& lookup)
{
    LoadProxyInfo(SystemProxyFromEnvironment(lookup));
}

void TLayeredTransportProxy::LoadProxyInfo(const TSystemProxyInfo& info)
{
    Enabled = false;
    if (!info.Named)
        return;
    Enabled = true;
    Bypass = info.Bypass;
    const std::vector<std::string> items = splitAtBlanks(info.ProxyList);
    std::string joined;
    for (const std::string& item : items)
        joined += (joined.empty() ? "" : " ") + item;
    systemDebugOutput("TLayeredTransportProxy.LoadSystemProxy: " + joined);

    const auto https = std::find_if(items.begin(), items.end(), [](const std::string& item) {
        const auto equals = item.find('=');
        return equals != std::string::npos && platform::EqualsIgnoringAsciiCase(std::string_view(item).substr(0, equals), "https");
    });
    if (https == items.end())
        return;
    const std::string value = https->substr(https->find('=') + 1);
    if (const auto colon = portColon(value); colon != std::string::npos) {
        Host = value.substr(0, colon);
        Port = value.substr(colon + 1);
    } else {
        Host = value;
        Port = "8888";
    }
    if (info.UserName)
        UserName = *info.UserName;
    if (info.Password)
        Password = *info.Password;
}

bool TLayeredTransport::GetJSONObject(const std::string& url, TLayeredJSONObject* response)
{
    std::stringstream body;
    const bool succeeded = Get(url, body);
    if (response == nullptr || isEmpty(body))
        return succeeded;
    return loadReported(*response, body, "GetJSONObject", url, *this) && succeeded;
}

bool TLayeredTransport::GetJSON(const std::string& url, TLayeredJSONArray* response)
{
    std::stringstream body;
    const bool succeeded = Get(url, body);
    if (response == nullptr || isEmpty(body))
        return succeeded;
    return loadReported(*response, body, "GetJSON", url, *this) && succeeded;
}

bool TLayeredTransport::PostJSON(const std::string& url, const TLayeredJSONObject& request,
                                 TLayeredJSONObject* response)
{
    std::stringstream requestBody;
    request.SaveToStream(requestBody, true);
    requestBody.seekg(0);
    std::stringstream responseBody;
    const bool succeeded = Post(url, requestBody, responseBody);
    if (!succeeded || response == nullptr || isEmpty(responseBody))
        return succeeded;
    return loadReported(*response, responseBody, "PostJSON", url, *this);
}

std::string PercentEncoded(std::string_view text, std::string_view keep)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                                (byte >= '0' && byte <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved || keep.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::optional<TTransportHeader> ParseTransportHeader(std::string_view line)
{
    const auto equals = line.find('=');
    if (equals == 0 || equals == std::string_view::npos || line.find_first_of("\r\n") != std::string_view::npos)
        return std::nullopt;
    return TTransportHeader{std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))};
}

void ApplyProxyMode(TLayeredTransportProxy& proxy, TKorvexPravelProxyMode mode, const TEnvironmentLookup& lookup)
{
    switch (mode) {
    case k3ProxyModeSystemProxy:
        proxy.LoadSystemProxy(lookup);
        break;
    case k3ProxyModeNoProxy:
        proxy.Enabled = false;
        break;
    case k3ProxyModeCustomProxy:
        // The settings hold no proxy address of their own.
        break;
    }
}

void ApplyProxyModeSetting(TLayeredTransport& transport)
{
    ApplyProxyMode(transport.Proxy, KorvexPravelSettings().Network->ProxyMode.GetValue());
}

TKorvexPravelProxyMode ProxyModeSetting() noexcept
{
    try {
        return KorvexPravelSettings().Network->ProxyMode.GetValue();
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "ProxyModeSetting");
        return k3ProxyModeNoProxy;
    }
}

std::unique_ptr<TLayeredTransport> CreateTransportFor(std::string userAgent, TKorvexPravelProxyMode mode,
                                                      std::stop_token cancel)
{
    std::unique_ptr<TLayeredTransport> transport = CreateTransport();
    transport->UserAgent = std::move(userAgent);
    ApplyProxyMode(transport->Proxy, mode);
    transport->Cancel = std::move(cancel);
    return transport;
}

void SetDefaultTransportClass(TLayeredTransportClass create) { defaultTransportClass.store(create); }

std::unique_ptr<TLayeredTransport> CreateTransport()
{
    const TLayeredTransportClass create = defaultTransportClass.load();
    if (create == nullptr)
        throw std::runtime_error("No default class for new Transport objects set");
    return create();
}

TTransportConnectionLog& TransportConnectionLog()
{
    // Lives to the end of the process: threads of online features may still append after tear-down.
    static TTransportConnectionLog log;
    return log;
}

std::string WithoutCredentials(std::string_view url)
{
    // Only an address with an "@" can carry a user name or password.
    if (url.find('@') == std::string_view::npos)
        return std::string(url);
    IOnlineLibrary* library = OnlineLibrary().Library;
    if (library == nullptr)
        return "(unreadable address)";
    return library->WithoutCredentials(std::string(url)).value_or("(unreadable address)");
}

namespace {

// The user name and password URL carries before its host ("scheme://user:password@host/").
std::vector<std::string> urlCredentials(std::string_view url)
{
    const auto schemeEnd = url.find("://");
    const std::string_view rest = schemeEnd == std::string_view::npos ? url : url.substr(schemeEnd + 3);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos)
        return {};
    const std::string_view userInfo = authority.substr(0, at);
    const auto colon = userInfo.find(':');
    if (colon == std::string_view::npos)
        return {std::string(userInfo)};
    return {std::string(userInfo), std::string(userInfo.substr(0, colon)), std::string(userInfo.substr(colon + 1))};
}

void replaceAll(std::string& text, std::string_view what, std::string_view by)
{
    if (what.empty())
        return;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + by.size()))
        text.replace(at, what.size(), by);
}

} // namespace

std::string LoggedAddress(std::string_view url, const std::vector<TLogMask>& masks)
{
    std::string address = WithoutCredentials(url);
    for (const TLogMask& mask : masks)
        replaceAll(address, mask.Text, mask.Mark);
    return address;
}

void LogRequest(std::string_view method, std::int32_t statusCode, std::string_view url, const std::vector<TLogMask>& masks)
{
    TransportConnectionLog().Append(fmt::format("{:>6} [{:>3}] {}", method, statusCode, LoggedAddress(url, masks)));
}

void LogRequestFailure(std::string_view error, std::string_view url, const std::vector<std::string>& secrets,
                       const std::vector<TLogMask>& masks)
{
    std::string text(error.empty() ? std::string_view("no answer") : error);
    if (!url.empty())
        replaceAll(text, url, LoggedAddress(url, masks));
    // Longest first, so a password that holds a user name is not left half shown.
    std::vector<std::string> hidden = urlCredentials(url);
    hidden.insert(hidden.end(), secrets.begin(), secrets.end());
    std::ranges::sort(hidden, [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : hidden)
        replaceAll(text, secret, "***");
    for (const TLogMask& mask : masks)
        replaceAll(text, mask.Text, mask.Mark);
    TransportConnectionLog().Append(" - Failed: " + text);
}

void LogCertificate(const TLayeredTransportCertificateInformation& information)
{
    if (!information.Valid)
        return;
    TransportConnectionLog().Append({" - SSL Version: " + information.SSLVersion,
                                     " - Cipher Name: " + information.CipherName,
                                     " - Serial Number: " + information.SerialNumber,
                                     " - Peer Issuer:      " + information.PeerIssuer,
                                     " - Peer Name:        " + information.PeerName,
                                     " - Peer Subject:     " + information.PeerSubject,
                                     " - Certification Information: " + information.CertificateInfo});
}

void LayersTransportBaseStartup()
{
    TransportConnectionLog().Clear();
    SetDefaultTransportClass(nullptr);
}

void LayersTransportBaseTeardown() { LayersTransportBaseStartup(); }
