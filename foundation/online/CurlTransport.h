#pragma once

// The transport over libcurl (TLS through OpenSSL), which it reaches through the online module
// (OnlineLibrary.h), loaded when the first transport is made. One request per hop; redirects are
// followed by our own loop so that every hop is logged and checked: relative locations are
// resolved, only http and https are followed, never from https down to http, and a request body
// is sent again unchanged. Certificates are always verified, against the system store, the
// configured CA bundle or, with VerifyPeer, only "cacert.pem" beside the program.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/online/HttpTransport.h"

class TOnlineLibraryLoad;

class TLayeredTransportSynapse : public TLayeredTransport {
public:
    // Over the program's online module; loads it when it is not loaded yet.
    TLayeredTransportSynapse();
    // Over LIBRARY, which must outlive the transport. Without a module every request fails with
    // the reason it could not be loaded.
    explicit TLayeredTransportSynapse(const TOnlineLibraryLoad& library);
    static std::unique_ptr<TLayeredTransport> Create();

    bool Get(const std::string& url, std::ostream& response) override;
    bool Post(const std::string& url, std::istream& request, std::ostream& response) override;
    bool Patch(const std::string& url, std::istream& request, std::ostream& response) override;

    bool FollowRedirects = true;
    // The number of requests one call may make in all, the first included.
    std::int32_t MaxRedirects = 10;

private:
    const TOnlineLibraryLoad& library_;
    bool DoHTTPMethod(std::string_view method, const std::string& url, const std::string* body,
                      std::ostream& response);
};

// The value of the last "Location" header among LINES (raw header lines); the name is compared
// ignoring case and the value trimmed. nullopt without one.
std::optional<std::string> FindLocationHeader(const std::vector<std::string>& lines);

// Where a redirect from CURRENT to LOCATION leads: LOCATION resolved against CURRENT; nullopt when
// it is not an http or https address, or when it would leave https for plain http (or when the
// online module cannot be loaded).
std::optional<std::string> ResolveRedirect(const std::string& current, const std::string& location);

// Start-up: registers this transport as the default (the module is loaded by the first one made);
// tear-down removes it.
void LayersTransportSynapseStartup();
void LayersTransportSynapseTeardown();
