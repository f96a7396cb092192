#include "platform/SessionBus.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bus is asked only where the session names one: by its address, or by the user's bus socket
// in the runtime folder.
TEST(SessionBusTest, OnlyANamedBusIsAsked)
{
    struct Case {
        const char* address;
        const char* runtimeFolder;
        bool socketThere;
        bool named;
    };
    const Case cases[] = {
        {"unix:path=/run/user/1000/bus", nullptr, false, true},
        {nullptr, "/run/user/1000", true, true},
        {"", "/run/user/1000", true, true},
        {nullptr, "/run/user/1000", false, false},
        {"", nullptr, true, false},
        {nullptr, "", true, false},
        {nullptr, "relative", true, false},
    };
    for (const Case& c : cases) {
        std::string asked;
        const bool named = platform::SessionBusIsNamed(c.address, c.runtimeFolder, [&](const std::string& path) {
            asked = path;
            return c.socketThere;
        });
        EXPECT_EQ(named, c.named) << (c.address ? c.address : "(unset)") << " " << (c.runtimeFolder ? c.runtimeFolder : "(unset)");
        if (!asked.empty()) {
            EXPECT_EQ(asked, std::string(c.runtimeFolder) + "/bus");
        }
    }
}

} // namespace
