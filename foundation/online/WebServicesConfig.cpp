/*
 * Builds the web-services settings from build-time defaults overridden by environment variables,
 * and keeps one lazily built process-wide copy guarded by a mutex. WebServicesConfig builds it on
 * first call and hands out copies. The testing setter replaces it, and the reset clears it, so the
 * next WebServicesConfig call reads the environment again.
 */
#include "foundation/online/WebServicesConfig.h"

#include <mutex>
#include <optional>

#include "platform/AsciiText.h"

namespace {

std::mutex configLock;
std::optional<TWebServicesConfig> processConfig;

std::string withoutTrailingSlashes(std::string text)
{
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

void override(const TEnvironmentLookup& lookup, const char* name, std::string& value)
{
    // Any text the lookup returns replaces the default after trimming, so a variable that is
    // present but blank empties the setting instead of keeping the default.
    if (std::optional<std::string> text = lookup(name))
        value = platform::TrimmedWhitespace(*text);
}

} // namespace

std::string TWebServicesConfig::WebAddress(std::string_view path) const
{
    const std::string base = withoutTrailingSlashes(WebHostBase);
    const bool https = base.starts_with("https://") && base.size() > 8;
    const bool http = AllowPlainHttp && base.starts_with("http://") && base.size() > 7;
    if (!https && !http)
        return {};
    return base + std::string(path);
}

TWebServicesConfig WebServicesConfigFromEnvironment(const TEnvironmentLookup& lookup)
{
    TWebServicesConfig config;
    config.WebHostBase = KORVEX_WEB_BASE;
    config.BreachServiceHost = KORVEX_BREACH_HOST;
    config.PublicBreachServiceHost = KORVEX_PUBLIC_BREACH_HOST;
    config.CaBundleOverride = KORVEX_CA_BUNDLE;
    config.BreachSalt = KORVEX_BREACH_SALT;
    override(lookup, "KORVEX3_WEB_BASE", config.WebHostBase);
    override(lookup, "KORVEX3_BREACH_HOST", config.BreachServiceHost);
    override(lookup, "KORVEX3_PUBLIC_BREACH_HOST", config.PublicBreachServiceHost);
    override(lookup, "KORVEX3_CA_BUNDLE", config.CaBundleOverride);
    override(lookup, "KORVEX3_BREACH_SALT", config.BreachSalt);
    config.WebHostBase = withoutTrailingSlashes(config.WebHostBase);
    return config;
}

TWebServicesConfig WebServicesConfig()
{
    std::lock_guard held(configLock);
    if (!processConfig)
        processConfig = WebServicesConfigFromEnvironment();
    return *processConfig;
}

void SetWebServicesConfigForTesting(const TWebServicesConfig& config)
{
    std::lock_guard held(configLock);
    processConfig = config;
}

void ResetWebServicesConfig()
{
    std::lock_guard held(configLock);
    processConfig.reset();
}
