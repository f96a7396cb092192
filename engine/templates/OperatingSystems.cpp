/*
 * Maps operating system members to and from the names the templates database uses, and works out
 * which members describe a system. Windows detection is a pure function of a reported version
 * record, which the registry's CurrentVersion strings can override. Linux detection takes only the
 * kernel release. MyOperatingSystem takes the Linux path through uname and writes the detection's
 * line to the debug log. The result is cached in an optional guarded by a mutex: the startup step
 * fills it, teardown empties it, and CurrentOperatingSystems computes it on first use when asked
 * before startup or after teardown.
 */
#include "engine/templates/OperatingSystems.h"

#include "foundation/logging/DebugLog.h"
#include "platform/AsciiText.h"

#include <array>
#include <charconv>
#include <mutex>
#include <sys/utsname.h>

namespace {

using enum TOperatingSystem;

// Indexed by the enum's ordinal, so the order must match TOperatingSystem entry for entry;
// OperatingSystemFromName turns an index back into a member by casting it.
constexpr std::array<std::string_view, kOperatingSystemCount> kNames = {
    "osWin40",       "osWin41",         "osWin49",      "osWin9xSeries", "osWin95Series",
    "osWin95",       "osWin952",        "osWin9525",    "osWin98Series", "osWin98",
    "osWin98SE",     "osWinME",         "osWinNTSeries", "osWinNT351",   "osWinNT40",
    "osWin2000",     "osWinXPSeries",   "osWinXP32",    "osWin2003Series", "osWin2003",
    "osWinXP64",     "osVista",         "osWindows7",   "osWindows8",    "osWindows81",
    "osWindows10",   "osLinux",         "osMacOS",
};

// Accepts only a whole unsigned decimal: "9600" gives 9600, while "", "12a", "-1" or a value
// beyond 32 bits gives nullopt.
std::optional<std::uint32_t> ParseDecimal(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string VersionLine(std::uint32_t major, std::uint32_t minor, std::uint32_t build)
{
    return "MyOperatingSystem: Win " + std::to_string(major) + "." + std::to_string(minor) + "." +
           std::to_string(build);
}

// The lock and the cached set are function-local statics, built on their first call however early
// another unit asks for them.
std::mutex& CurrentLock()
{
    static std::mutex lock;
    return lock;
}

std::optional<TOperatingSystems>& CurrentValue()
{
    static std::optional<TOperatingSystems> value;
    return value;
}

} // namespace

std::string_view OperatingSystemName(TOperatingSystem os)
{
    // at() throws std::out_of_range for an ordinal outside the table instead of reading past it.
    return kNames.at(static_cast<std::size_t>(os));
}

std::optional<TOperatingSystem> OperatingSystemFromName(std::string_view name)
{
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        // Case is ignored only for ASCII letters, so "OSWINDOWS10" finds osWindows10.
        if (platform::EqualsIgnoringAsciiCase(kNames[i], name))
            return static_cast<TOperatingSystem>(i);
    }
    return std::nullopt;
}

TOperatingSystemDetection WindowsOperatingSystems(const TWindowsVersionReport& report)
{
    std::uint32_t major = report.Major;
    std::uint32_t minor = report.Minor;
    std::uint32_t build = report.Build;

    // Windows 8.1 reports itself as 6.2 to programs without a matching manifest; the registry knows better.
    if (report.RegistryCurrentVersion && *report.RegistryCurrentVersion == "6.3") {
        // A major of 10 or more is kept; an older record such as 6.2 becomes 6.3 and then matches
        // osWindows81.
        if (major < 10) {
            major = 6;
            minor = 3;
        }
        // The registry's build replaces the reported one only when it parses whole; otherwise the
        // reported build stays.
        if (report.RegistryCurrentBuild) {
            if (const auto registryBuild = ParseDecimal(*report.RegistryCurrentBuild))
                build = *registryBuild;
        }
    }

    // Each result made here carries a line such as "MyOperatingSystem: Win 5.1.2600" for 5, 1 and
    // 2600; passing false leaves LogLine empty.
    const auto pick = [&](TOperatingSystems set, bool withLine = true) {
        return TOperatingSystemDetection{set, withLine ? VersionLine(major, minor, build) : std::string()};
    };

    // 3.51 gets a fixed line without the build number.
    if (major == 3 && minor == 51)
        return {OperatingSystemSet(osWinNTSeries, osWinNT351), "MyOperatingSystem: Win 3.51"};
    if (major == 4 && minor == 0) {
        // The build picks one release under 4.0; an unknown build gives osWin40 alone, with no
        // series bit.
        switch (build) {
        case 950: return pick(OperatingSystemSet(osWin40, osWin9xSeries, osWin95Series, osWin95));
        case 1111: return pick(OperatingSystemSet(osWin40, osWin9xSeries, osWin95Series, osWin952));
        case 1212: return pick(OperatingSystemSet(osWin40, osWin9xSeries, osWin95Series, osWin9525));
        case 1381: return pick(OperatingSystemSet(osWin40, osWinNTSeries, osWinNT40));
        default: return pick(OperatingSystemSet(osWin40));
        }
    }
    if (major == 4 && minor == 1) {
        switch (build) {
        case 1998: return pick(OperatingSystemSet(osWin41, osWin9xSeries, osWin98Series, osWin98));
        case 2222: return pick(OperatingSystemSet(osWin41, osWin9xSeries, osWin98Series, osWin98SE));
        default: return pick(OperatingSystemSet(osWin41));
        }
    }
    if (major == 4 && minor == 9)
        return pick(build == 3000 ? OperatingSystemSet(osWin49, osWin9xSeries, osWinME) : OperatingSystemSet(osWin49));
    if (major == 4 && minor == 10)
        return pick(OperatingSystemSet(osWin9xSeries, osWin98Series, osWin98));
    if (major == 4 && minor == 90)
        return pick(OperatingSystemSet(osWin9xSeries, osWinME));
    if (major == 5 && minor == 0)
        return pick(OperatingSystemSet(osWinNTSeries, osWin2000));
    if (major == 5 && minor == 1)
        return pick(OperatingSystemSet(osWinNTSeries, osWinXPSeries, osWinXP32));
    // Under 5.2, build 3790 alone counts as the XP 64-bit member of both series.
    if (major == 5 && minor == 2) {
        if (build == 3790)
            return pick(OperatingSystemSet(osWinNTSeries, osWin2003Series, osWinXPSeries, osWinXP64));
        return pick(OperatingSystemSet(osWinNTSeries, osWin2003Series, osWin2003));
    }
    if (major == 6 && minor == 0)
        return pick(OperatingSystemSet(osWinNTSeries, osVista));
    if (major == 6 && minor == 1)
        return pick(OperatingSystemSet(osWinNTSeries, osWindows7));
    // 6.2, 6.3 and 10.0 return an empty log line.
    if (major == 6 && minor == 2)
        return pick(OperatingSystemSet(osWinNTSeries, osWindows8), false);
    if (major == 6 && minor == 3)
        return pick(OperatingSystemSet(osWinNTSeries, osWindows81), false);
    if (major == 10 && minor == 0)
        return pick(OperatingSystemSet(osWinNTSeries, osWindows10), false);
    // An unknown version gives the empty set, still with its version line.
    return pick(0);
}

TOperatingSystemDetection LinuxOperatingSystems(std::string_view release)
{
    return {OperatingSystemBit(osLinux), "MyOperatingSystem: Linux " + std::string(release)};
}

TOperatingSystems MyOperatingSystem()
{
    struct utsname names {};
    // When uname fails the release is empty, and the set is still osLinux.
    const std::string release = uname(&names) == 0 ? names.release : "";
    const TOperatingSystemDetection detection = LinuxOperatingSystems(release);
    DebugLogger().LogMessage(detection.LogLine, kDebugLevelInfo);
    return detection.Systems;
}

TOperatingSystems CurrentOperatingSystems()
{
    {
        std::lock_guard lock(CurrentLock());
        // A set already stored is returned without computing or logging again.
        if (CurrentValue())
            return *CurrentValue();
    }
    // Computed outside the lock: the debug log's sinks must be free to ask for the set themselves.
    const TOperatingSystems systems = MyOperatingSystem();
    std::lock_guard lock(CurrentLock());
    // Another thread may have stored a set while this one computed: the first stored set wins, so
    // every caller sees the same one.
    if (!CurrentValue())
        CurrentValue() = systems;
    return *CurrentValue();
}

void TavrinWindowsStartup()
{
    DebugLogger().EnterUnitInitialization("Tavrin.Windows");
    // Computed before the lock is taken, so the log write runs unlocked; unlike the lazy path,
    // this overwrites any set stored earlier.
    const TOperatingSystems systems = MyOperatingSystem();
    {
        std::lock_guard lock(CurrentLock());
        CurrentValue() = systems;
    }
    DebugLogger().LeaveUnitInitialization("Tavrin.Windows");
}

void TavrinWindowsTeardown()
{
    DebugLogger().EnterUnitFinalization("Tavrin.Windows");
    {
        std::lock_guard lock(CurrentLock());
        // Emptied, so a later CurrentOperatingSystems call computes and logs the set afresh.
        CurrentValue().reset();
    }
    DebugLogger().LeaveUnitFinalization("Tavrin.Windows");
}
