#pragma once

// The screen resolution every control scales by. It is read once from the primary screen (with
// Qt's own high-dpi scaling switched off, so it is the real dots per inch) and is the same for all
// controls for the rest of the run. Where the main window would not fit the screen's available
// area at that resolution, a lower one is taken, so the whole window scales down together.

#include <cstdint>

// Vertical and horizontal logical dots per inch; 96 before a screen exists.
[[nodiscard]] std::int32_t ScreenDpiY();
[[nodiscard]] std::int32_t ScreenDpiX();

// The highest resolution up to DPI at which a window of WIDTH x HEIGHT pixels at 96 dpi fits in
// AVAILABLEWIDTH x AVAILABLEHEIGHT; DPI when it fits already, never below kLowestFittingDpi.
inline constexpr std::int32_t kLowestFittingDpi = 48;
[[nodiscard]] std::int32_t DpiThatFits(std::int32_t dpi, double width, double height, int availableWidth,
                                       int availableHeight);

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
