/*
 * Checks operating-system detection in five ways. A table of Windows version reports is mapped to
 * member sets and log lines. A few members are checked against their bit positions. Every member's
 * name is upper-cased and looked up again. A Linux kernel release is turned into a set and a line.
 * The running system must read as Linux after startup and after teardown. The Windows table runs
 * as one parameterized test per row, and each test is named after its row.
 */
#include "engine/templates/OperatingSystems.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using enum TOperatingSystem;

// One row of the Windows table. An empty line means the detection logs nothing for that report.
struct WindowsCase {
    const char* name;
    TWindowsVersionReport report;
    TOperatingSystems expected;
    std::string line;
};

class WindowsVersionTableTest : public testing::TestWithParam<WindowsCase> {};

TEST_P(WindowsVersionTableTest, GivesTheMembersAndTheLine)
{
    const WindowsCase& c = GetParam();
    // Both the member set and the log line come from the one call, so each row checks the two
    // together.
    const TOperatingSystemDetection detection = WindowsOperatingSystems(c.report);
    EXPECT_EQ(detection.Systems, c.expected);
    EXPECT_EQ(detection.LogLine, c.line);
}

// In these rows the last two report fields change the result only from major 6, minor 2 up. With
// 6.2 and "6.3"/"9600" the result is Windows 8.1. With 6.1 and build "9999" it stays Windows 7. A
// non-decimal build with "6.3" still gives 8.1. Rows from 6.2 up log no line. 3.51 logs without
// its build. Build 3790 of 5.2 is XP64 and 3791 is Server 2003. An unknown 7.4 gives the empty set
// 0 but still logs its line.
const WindowsCase kWindowsCases[] = {
    {"Windows10", {10, 0, 19045, "6.3", "19045"}, OperatingSystemSet(osWinNTSeries, osWindows10), ""},
    {"Windows11WithoutRegistry", {10, 0, 22631, std::nullopt, std::nullopt},
     OperatingSystemSet(osWinNTSeries, osWindows10), ""},
    {"Windows81ReportedAs62", {6, 2, 9200, "6.3", "9600"}, OperatingSystemSet(osWinNTSeries, osWindows81), ""},
    {"Windows8", {6, 2, 9200, "6.2", "9200"}, OperatingSystemSet(osWinNTSeries, osWindows8), ""},
    {"Windows7SP1", {6, 1, 7601, "6.1", "7601"}, OperatingSystemSet(osWinNTSeries, osWindows7),
     "MyOperatingSystem: Win 6.1.7601"},
    {"RegistryBuildOnlyCountsFor63", {6, 1, 7601, "6.1", "9999"}, OperatingSystemSet(osWinNTSeries, osWindows7),
     "MyOperatingSystem: Win 6.1.7601"},
    {"NonDecimalRegistryBuildKeepsReported", {6, 2, 9200, "6.3", "96x0"},
     OperatingSystemSet(osWinNTSeries, osWindows81), ""},
    {"XP64", {5, 2, 3790, std::nullopt, std::nullopt},
     OperatingSystemSet(osWinNTSeries, osWin2003Series, osWinXPSeries, osWinXP64), "MyOperatingSystem: Win 5.2.3790"},
    {"Server2003", {5, 2, 3791, std::nullopt, std::nullopt},
     OperatingSystemSet(osWinNTSeries, osWin2003Series, osWin2003), "MyOperatingSystem: Win 5.2.3791"},
    {"NT351", {3, 51, 1057, std::nullopt, std::nullopt}, OperatingSystemSet(osWinNTSeries, osWinNT351),
     "MyOperatingSystem: Win 3.51"},
    {"Win95", {4, 0, 950, std::nullopt, std::nullopt},
     OperatingSystemSet(osWin40, osWin9xSeries, osWin95Series, osWin95), "MyOperatingSystem: Win 4.0.950"},
    {"NT40", {4, 0, 1381, std::nullopt, std::nullopt}, OperatingSystemSet(osWin40, osWinNTSeries, osWinNT40),
     "MyOperatingSystem: Win 4.0.1381"},
    {"Unknown40Build", {4, 0, 1, std::nullopt, std::nullopt}, OperatingSystemSet(osWin40),
     "MyOperatingSystem: Win 4.0.1"},
    {"Win98SE", {4, 1, 2222, std::nullopt, std::nullopt},
     OperatingSystemSet(osWin41, osWin9xSeries, osWin98Series, osWin98SE), "MyOperatingSystem: Win 4.1.2222"},
    {"WinMEAs49", {4, 9, 3000, std::nullopt, std::nullopt}, OperatingSystemSet(osWin49, osWin9xSeries, osWinME),
     "MyOperatingSystem: Win 4.9.3000"},
    {"WinMEAs490", {4, 90, 3000, std::nullopt, std::nullopt}, OperatingSystemSet(osWin9xSeries, osWinME),
     "MyOperatingSystem: Win 4.90.3000"},
    {"Win98As410", {4, 10, 1998, std::nullopt, std::nullopt}, OperatingSystemSet(osWin9xSeries, osWin98Series, osWin98),
     "MyOperatingSystem: Win 4.10.1998"},
    {"Win2000", {5, 0, 2195, std::nullopt, std::nullopt}, OperatingSystemSet(osWinNTSeries, osWin2000),
     "MyOperatingSystem: Win 5.0.2195"},
    {"Vista", {6, 0, 6002, std::nullopt, std::nullopt}, OperatingSystemSet(osWinNTSeries, osVista),
     "MyOperatingSystem: Win 6.0.6002"},
    {"UnknownVersionGivesEmptySet", {7, 4, 12, std::nullopt, std::nullopt}, 0, "MyOperatingSystem: Win 7.4.12"},
};

// Each instance is named after its row, and gtest accepts only letters, digits and underscores in
// such names, so every row name is written without spaces.
INSTANTIATE_TEST_SUITE_P(Cases, WindowsVersionTableTest, testing::ValuesIn(kWindowsCases),
                         [](const testing::TestParamInfo<WindowsCase>& info) { return std::string(info.param.name); });

TEST(OperatingSystemSetTest, Windows10IsBits12And25)
{
    // Bits 12 and 25 give 4096 | 33554432 = 33558528 for Windows 10. Linux and macOS follow it at
    // bits 26 and 27.
    EXPECT_EQ(OperatingSystemSet(osWinNTSeries, osWindows10), (1u << 12) | (1u << 25));
    EXPECT_EQ(OperatingSystemBit(osLinux), 1u << 26);
    EXPECT_EQ(OperatingSystemBit(osMacOS), 1u << 27);
}

TEST(OperatingSystemSetTest, NamesRoundTripIgnoringCase)
{
    // Each index below kOperatingSystemCount must name a member. Its name, upper-cased, must find
    // that member again, so the lookup ignores case.
    for (int i = 0; i < kOperatingSystemCount; ++i) {
        const auto os = static_cast<TOperatingSystem>(i);
        std::string upper(OperatingSystemName(os));
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        EXPECT_EQ(OperatingSystemFromName(upper), os) << upper;
    }
    // A name that is not a member, or the empty string, gives nullopt rather than some member.
    EXPECT_EQ(OperatingSystemFromName("osWindows11"), std::nullopt);
    EXPECT_EQ(OperatingSystemFromName(""), std::nullopt);
}

TEST(OperatingSystemSetTest, LinuxIsExactlyOsLinuxWithTheRelease)
{
    // The kernel release string is copied into the log line as it is and is not parsed. The set
    // holds only the Linux bit.
    const TOperatingSystemDetection detection = LinuxOperatingSystems("6.1.0-18-amd64");
    EXPECT_EQ(detection.Systems, OperatingSystemBit(osLinux));
    EXPECT_EQ(detection.LogLine, "MyOperatingSystem: Linux 6.1.0-18-amd64");
}

TEST(OperatingSystemSetTest, RunningSystemIsLinuxAfterStartup)
{
    // The set is read after startup and again after teardown, and both times it must be Linux. A
    // second teardown follows the first and must also run without failing.
    TavrinWindowsStartup();
    EXPECT_EQ(CurrentOperatingSystems(), OperatingSystemBit(osLinux));
    TavrinWindowsTeardown();
    EXPECT_EQ(CurrentOperatingSystems(), OperatingSystemBit(osLinux));
    TavrinWindowsTeardown();
}

} // namespace
