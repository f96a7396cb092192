#pragma once

// The online layer that is loaded at the first online operation: libcurl and OpenSSL are linked
// only into the private module libkorvex3online.so, so the program starts without them (they are
// about a quarter of the libraries it would otherwise map before its first frame). The module
// implements IOnlineLibrary: one HTTP exchange without redirects, the URL readings of libcurl's
// parser and SHA-1. It is built with the program by the same compiler, so a C++ interface crosses
// the boundary; nothing throws across it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/online/HttpTransport.h"

namespace platform {
class DynamicLibrary;
}

// One request as the module sends it: everything already decided by the transport.
struct TOnlineRequest {
    std::string Method = "GET";
    std::string Url;
    // Sent as the body when not null (POST, PATCH).
    const std::string* Body = nullptr;
    // Whole header lines, "Name: value".
    std::vector<std::string> HeaderLines;
    // "http://host:port" of the proxy; empty for a direct connection (never one from the environment).
    std::string ProxyAddress;
    std::string ProxyUserName;
    std::string ProxyPassword;
    std::string ProxyBypass;
    // The only trust anchors when not empty; otherwise the system's store.
    std::string CaBundle;
    std::chrono::milliseconds ConnectTimeout{30000};
    // What is left of the total deadline; 0 for no limit.
    std::chrono::milliseconds TimeLeft{0};
    std::int64_t MinimumRate = 1;
    std::chrono::seconds StallTimeout{60};
    // A body larger than this fails the request; 0 for no limit.
    std::int64_t MaxResponseSize = 0;
    // Fill the answer's certificate from the TLS session.
    bool CollectCertificate = false;
    std::stop_token Cancel;
    // Told the bytes of the body so far and expected when set; not for the body of a redirect.
    const std::function<void(std::int64_t position, std::int64_t total)>* OnProgress = nullptr;
};

struct TOnlineAnswer {
    // A reply arrived; false with the reason in Error.
    bool Responded = false;
    long Status = 0;
    // The raw header lines of the final reply (interim ones and a proxy's are dropped).
    std::vector<std::string> HeaderLines;
    // The body of a 301 or 302, up to 64 KiB; other bodies go to the response stream.
    std::string RedirectBody;
    std::string Error;
    TLayeredTransportCertificateInformation Certificate;
};

// A proxy address as libcurl's URL parser reads it.
struct TProxyAddress {
    std::string HostAndPort;
    std::optional<std::string> UserName;
    std::optional<std::string> Password;
};

class IOnlineLibrary {
public:
    virtual ~IOnlineLibrary() = default;
    // One exchange; the body of a final reply is written to RESPONSE.
    [[nodiscard]] virtual TOnlineAnswer Perform(const TOnlineRequest& request, std::ostream& response) noexcept = 0;
    // "http://user:pass@host:port/" or "host:port" with the user name and password percent-decoded;
    // nullopt for another scheme than http, no host, or text that is no URL.
    [[nodiscard]] virtual std::optional<TProxyAddress> ReadProxyAddress(const std::string& value) noexcept = 0;
    // URL without user name and password; nullopt when it is no URL.
    [[nodiscard]] virtual std::optional<std::string> WithoutCredentials(const std::string& url) noexcept = 0;
    // Scheme, host and port of URL; nullopt when it is no URL.
    [[nodiscard]] virtual std::optional<std::string> HostPart(const std::string& url) noexcept = 0;
    // LOCATION resolved against CURRENT, with both schemes; nullopt when either is unreadable.
    struct TResolved {
        std::string FromScheme;
        std::string ToScheme;
        std::string Address;
    };
    [[nodiscard]] virtual std::optional<TResolved> Resolve(const std::string& current, const std::string& location) noexcept = 0;
    // The SHA-1 digest of TEXT in lower-case hex; nullopt when the digest failed.
    [[nodiscard]] virtual std::optional<std::string> Sha1Hex(std::string_view text) noexcept = 0;
};

// Raised whenever the interface above changes. The module also refuses a program of another
// version, so a package upgrade that replaced the module under a running program gives a message,
// never a call through a different layout.
constexpr int kOnlineLibraryInterfaceVersion = 1;
// The module's file name, looked for beside the running program file, then in its private library
// folder (lib/korvex3shredder/ beside bin/).
constexpr std::string_view kOnlineLibraryFile = "libkorvex3online.so";
// The module's one export:
//   extern "C" IOnlineLibrary* KorvexOnlineLibrary(int interfaceVersion, const char* programVersion)
// null when it was built for another interface or program version.
constexpr const char* kOnlineLibraryEntry = "KorvexOnlineLibrary";
using TOnlineLibraryEntry = IOnlineLibrary* (*)(int interfaceVersion, const char* programVersion);

// A loaded module, or why it could not be loaded.
class TOnlineLibraryLoad {
public:
    TOnlineLibraryLoad();
    ~TOnlineLibraryLoad();
    TOnlineLibraryLoad(TOnlineLibraryLoad&&) noexcept;
    TOnlineLibraryLoad& operator=(TOnlineLibraryLoad&&) noexcept;

    // Null when loading failed.
    IOnlineLibrary* Library = nullptr;
    // "the online module PATH cannot be loaded: REASON" when Library is null.
    std::string Error;

private:
    friend TOnlineLibraryLoad LoadOnlineLibrary(const std::string& path);
    std::unique_ptr<platform::DynamicLibrary> module_;
};

// Loads the module at PATH now; the result keeps it loaded.
[[nodiscard]] TOnlineLibraryLoad LoadOnlineLibrary(const std::string& path);
// The module of the program, loaded on the first call (from any thread, once) and kept to the
// end of the process.
[[nodiscard]] const TOnlineLibraryLoad& OnlineLibrary();
