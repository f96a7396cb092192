#pragma once

// Where the maker's web services live and what the program needs to talk to them: the web host,
// the two breach-service hosts, an optional CA bundle in place of the system store (tests and
// private deployments) and the salt of the maker's breach service. Defaults come from the build
// configuration; environment variables override them; tests set their own.

#include <string>
#include <string_view>

#include "foundation/online/HttpTransport.h"

struct TWebServicesConfig {
    // scheme://host[:port] of the maker's web host, without a trailing '/'.
    std::string WebHostBase;
    // host[:port] of the maker's breach service and of the public one.
    std::string BreachServiceHost;
    std::string PublicBreachServiceHost;
    // A PEM file that replaces the system CA store; empty for the system store.
    std::string CaBundleOverride;
    // Salt of the salted breach query; empty when none was configured.
    std::string BreachSalt;
    // Lets WebHostBase use plain http (tests only).
    bool AllowPlainHttp = false;

    // The web host's address of PATH ("/api/..."); "" when WebHostBase is not usable (not https,
    // unless AllowPlainHttp).
    std::string WebAddress(std::string_view path) const;
};

// The build's defaults with the environment's overrides.
TWebServicesConfig WebServicesConfigFromEnvironment(const TEnvironmentLookup& lookup = ProcessEnvironmentVariable);

// The process-wide configuration, read from the environment on first use; a copy, so threads
// never see it change under them.
TWebServicesConfig WebServicesConfig();
// Replaces the process-wide configuration (tests); the next call of the reset function restores
// the environment's.
void SetWebServicesConfigForTesting(const TWebServicesConfig& config);
void ResetWebServicesConfig();

// The maker's product and download pages on the web host.
inline constexpr std::string_view kQuietLampProductPage = "/products/korvex-quiet-lamp/";
inline constexpr std::string_view kNameWardenProductPage = "/products/korvex-name-warden/";
inline constexpr std::string_view kQuietLampAllocatorPage = "/quietlampallocator.php";
