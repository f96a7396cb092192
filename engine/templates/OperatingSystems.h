#pragma once

// The operating systems a cleanup template applies to, and the set that describes the running one.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class TOperatingSystem : std::uint8_t {
    osWin40,
    osWin41,
    osWin49,
    osWin9xSeries,
    osWin95Series,
    osWin95,
    osWin952,
    osWin9525,
    osWin98Series,
    osWin98,
    osWin98SE,
    osWinME,
    osWinNTSeries,
    osWinNT351,
    osWinNT40,
    osWin2000,
    osWinXPSeries,
    osWinXP32,
    osWin2003Series,
    osWin2003,
    osWinXP64,
    osVista,
    osWindows7,
    osWindows8,
    osWindows81,
    osWindows10,
    osLinux,
    osMacOS,
};

inline constexpr int kOperatingSystemCount = 28;

// A set of TOperatingSystem: bit n stands for the member with ordinal n.
using TOperatingSystems = std::uint32_t;

constexpr TOperatingSystems OperatingSystemBit(TOperatingSystem os)
{
    return TOperatingSystems{1} << static_cast<unsigned>(os);
}

template <typename... Os>
constexpr TOperatingSystems OperatingSystemSet(Os... members)
{
    return (TOperatingSystems{0} | ... | OperatingSystemBit(members));
}

// The member's name as the templates database writes it ("osWindows10").
std::string_view OperatingSystemName(TOperatingSystem os);
// The member a name stands for, compared ignoring ASCII case; empty for an unknown name.
std::optional<TOperatingSystem> OperatingSystemFromName(std::string_view name);

// What a Windows system reports about itself: the version record and the two strings of the
// CurrentVersion key (empty when the key or the value cannot be read as a string).
struct TWindowsVersionReport {
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Build = 0;
    std::optional<std::string> RegistryCurrentVersion;
    std::optional<std::string> RegistryCurrentBuild;
};

struct TOperatingSystemDetection {
    TOperatingSystems Systems = 0;
    std::string LogLine; // empty when nothing is written
};

// The set for a Windows system; kept as a pure function so every version can be examined anywhere.
TOperatingSystemDetection WindowsOperatingSystems(const TWindowsVersionReport& report);
// The set for a Linux system with the given kernel release.
TOperatingSystemDetection LinuxOperatingSystems(std::string_view release);

// The set that describes the running system; writes its information line to the debug log.
TOperatingSystems MyOperatingSystem();

// The set computed by the start-up step (computed on first use when asked earlier).
TOperatingSystems CurrentOperatingSystems();

void TavrinWindowsStartup();
void TavrinWindowsTeardown();
