#pragma once

// The screen resolution every control scales by. It is read once from the primary screen (with
// Qt's own high-dpi scaling switched off, so it is the real dots per inch) and is the same for all
// controls for the rest of the run.

#include <cstdint>

// Vertical and horizontal logical dots per inch; 96 before a screen exists.
[[nodiscard]] std::int32_t ScreenDpiY();
[[nodiscard]] std::int32_t ScreenDpiX();

// Tests and the picture program pin the resolution for a scope; the previous one comes back at
// the end of the scope.
class ScopedScreenDpi {
public:
    explicit ScopedScreenDpi(std::int32_t dpi);
    ~ScopedScreenDpi();
    ScopedScreenDpi(const ScopedScreenDpi&) = delete;
    ScopedScreenDpi& operator=(const ScopedScreenDpi&) = delete;

private:
    std::int32_t previousX_;
    std::int32_t previousY_;
    bool hadOverride_;
};

// Must run before the application object exists: the controls scale themselves, so Qt must not.
void DisableToolkitDpiScaling();
