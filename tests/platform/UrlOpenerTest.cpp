#include "platform/UrlOpener.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(UrlOpenerTest, CommandIsAlwaysAnAbsolutePath)
{
    const struct {
        const char* variable;
        const char* expected;
    } cases[] = {
        {"", "/usr/bin/xdg-open"},
        {"/tmp/record-url", "/tmp/record-url"},
        // A bare or relative name would run whatever the current folder holds under that name.
        {"xdg-open", "/usr/bin/xdg-open"},
        {"bin/record-url", "/usr/bin/xdg-open"},
    };
    for (const auto& c : cases) {
        const auto lookup = [&c](const char* name) {
            return std::string(name) == "KORVEX_URL_OPENER" ? std::string(c.variable) : std::string();
        };
        EXPECT_EQ(platform::UrlOpenerCommand(lookup), c.expected) << c.variable;
    }
}

} // namespace
