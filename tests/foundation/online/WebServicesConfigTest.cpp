/*
 * Tests the web services settings. WebServicesConfigFromEnvironment reads overrides from a given
 * environment map over the build defaults. WebAddress joins the base with a path and returns empty
 * when the base is not acceptable. PercentEncoded escapes every byte outside the unreserved set
 * plus any bytes the caller chooses to keep.
 */
#include "foundation/online/WebServicesConfig.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/FakeEnvironment.h"

namespace {

using testsupport::environmentOf;

TEST(WebServicesConfigTest, EnvironmentOverridesTheBuildDefaults)
{
    // With no variables, the defaults have an https base and no salt.
    const TWebServicesConfig defaults = WebServicesConfigFromEnvironment(environmentOf({}));
    EXPECT_TRUE(defaults.WebHostBase.starts_with("https://")) << defaults.WebHostBase;
    EXPECT_TRUE(defaults.BreachSalt.empty()) << "no salt is built in";

    const TWebServicesConfig config = WebServicesConfigFromEnvironment(environmentOf({
        {"KORVEX3_WEB_BASE", " https://127.0.0.1:8443// "},
        {"KORVEX3_BREACH_HOST", "127.0.0.1:9443"},
        {"KORVEX3_PUBLIC_BREACH_HOST", "127.0.0.1:9444"},
        {"KORVEX3_CA_BUNDLE", "/tmp/ca.pem"},
        {"KORVEX3_BREACH_SALT", "s4lt"},
    }));
    // Surrounding spaces and trailing slashes are removed from the base.
    EXPECT_EQ(config.WebHostBase, "https://127.0.0.1:8443");
    EXPECT_EQ(config.BreachServiceHost, "127.0.0.1:9443");
    EXPECT_EQ(config.PublicBreachServiceHost, "127.0.0.1:9444");
    EXPECT_EQ(config.CaBundleOverride, "/tmp/ca.pem");
    EXPECT_EQ(config.BreachSalt, "s4lt");
}

TEST(WebServicesConfigTest, WebAddressNeedsHttpsUnlessPlainHttpIsAllowed)
{
    struct Case {
        const char* base;
        bool allowPlain;
        const char* expected;
    };
    // A trailing slash on the base is not doubled. http works only when plain HTTP is allowed,
    // other schemes never work, and a bare scheme or an empty base gives an empty address.
    const Case cases[] = {
        {"https://web.example", false, "https://web.example/api/x"},
        {"https://web.example/", false, "https://web.example/api/x"},
        {"http://web.example", false, ""},
        {"http://web.example", true, "http://web.example/api/x"},
        {"ftp://web.example", true, ""},
        {"https://", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        TWebServicesConfig config;
        config.WebHostBase = c.base;
        config.AllowPlainHttp = c.allowPlain;
        EXPECT_EQ(config.WebAddress("/api/x"), c.expected) << c.base;
    }
}

TEST(WebServicesConfigTest, PercentEncodedKeepsOnlyUnreservedAndChosenBytes)
{
    EXPECT_EQ(PercentEncoded("Korvex Ferrox"), "Korvex%20Ferrox");
    EXPECT_EQ(PercentEncoded("a/b?c#d%e&f=g"), "a%2Fb%3Fc%23d%25e%26f%3Dg");
    // The second argument lists extra bytes to keep unencoded.
    EXPECT_EQ(PercentEncoded("x@y.z", "@"), "x@y.z");
    EXPECT_EQ(PercentEncoded("x@y.z"), "x%40y.z");
    // Control and non-ASCII bytes are encoded one byte at a time in upper-case hex.
    EXPECT_EQ(PercentEncoded("\r\n\xC3\xA9"), "%0D%0A%C3%A9");
    EXPECT_EQ(PercentEncoded("-._~"), "-._~");
}

} // namespace
