#pragma once

// The online module's implementation of IOnlineLibrary over libcurl, with TLS through OpenSSL.
// Built only into libkorvex3online.so (never into the program), which exports the entry below.

#include "foundation/online/OnlineLibrary.h"

class TCurlOnlineLibrary final : public IOnlineLibrary {
public:
    TOnlineAnswer Perform(const TOnlineRequest& request, std::ostream& response) noexcept override;
    std::optional<TProxyAddress> ReadProxyAddress(const std::string& value) noexcept override;
    std::optional<std::string> WithoutCredentials(const std::string& url) noexcept override;
    std::optional<std::string> HostPart(const std::string& url) noexcept override;
    std::optional<TResolved> Resolve(const std::string& current, const std::string& location) noexcept override;
    std::optional<std::string> Sha1Hex(std::string_view text) noexcept override;
};

extern "C" __attribute__((visibility("default"))) IOnlineLibrary* KorvexOnlineLibrary(int interfaceVersion,
                                                                                   const char* programVersion);
