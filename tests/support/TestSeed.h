#pragma once

// The seed of a test that draws random moments. KORVEX_TEST_SEED, when set, gives it, so that a
// failed run can be replayed; otherwise each run draws a new one. While the object lives every
// failure names the seed and how to replay it.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <string>

namespace testsupport {

class TestSeed {
public:
    TestSeed() : value_(Chosen()), trace_(__FILE__, __LINE__, Replay(value_)) {}
    TestSeed(const TestSeed&) = delete;
    TestSeed& operator=(const TestSeed&) = delete;

    [[nodiscard]] unsigned Value() const { return value_; }

private:
    static unsigned Chosen()
    {
        if (const char* given = std::getenv("KORVEX_TEST_SEED"); given != nullptr && *given != '\0') {
            char* end = nullptr;
            errno = 0;
            const unsigned long value = std::strtoul(given, &end, 10);
            if (errno == 0 && *end == '\0' && value <= 0xFFFFFFFFUL)
                return static_cast<unsigned>(value);
            ADD_FAILURE() << "KORVEX_TEST_SEED is no number: " << given;
        }
        return std::random_device{}();
    }
    static std::string Replay(unsigned value)
    {
        return "seed " + std::to_string(value) + " (replay with KORVEX_TEST_SEED=" + std::to_string(value) + ")";
    }

    unsigned value_;
    ::testing::ScopedTrace trace_;
};

} // namespace testsupport
