#pragma once

// ctest runs each test in a process of its own, many at once, and the user's settings store is one
// file: two tests that write the same value (the total of shredded files, the names left partly
// overwritten at a stop) would see each other's writes. Every test process therefore gets a
// settings folder of its own below the shared one, and a runtime folder of its own, both removed
// again at its end.

#include <filesystem>

namespace testsupport {

// Points KORVEX_REGISTRY_USER_DIR (and XDG_RUNTIME_DIR) at a fresh folder of this
// process for its lifetime. Made in a test program's main before anything reads the store; does
// nothing when the variable is unset (the store redirection check then stops the run).
class PrivateUserSettings {
public:
    PrivateUserSettings();
    ~PrivateUserSettings();
    PrivateUserSettings(const PrivateUserSettings&) = delete;
    PrivateUserSettings& operator=(const PrivateUserSettings&) = delete;

private:
    std::filesystem::path folder_;
    std::filesystem::path runtime_;
};

} // namespace testsupport
