#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramProcessSupport.h"
#include "support/TempDir.h"

namespace {

using app_test::RunResult;
using app_test::runProgram;

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(ProgramProcessTest, RunsLogsToTheConsoleAndExitsWithZero)
{
    testsupport::TempDir home;
    const RunResult run = runProgram({"-debugconsole", "--lang", "de"}, home);
    EXPECT_EQ(run.exitCode, 0);
    const std::string localeFolder = std::filesystem::path(KORVEX3SHREDDER_EXE).parent_path().string() + "/locale/";
    for (const std::string& expected : std::vector<std::string>{
             "> [process] Korvex3ShredderExecutable", "i Language from command lin parmaeter: de", "i Language set: de",
          "! Unable to load package translation for " + localeFolder + "lclstrconsts.%s.po (de): turNoLang",
          "< [process] Korvex3ShredderExecutable"})
        EXPECT_TRUE(contains(run.output, expected)) << expected << "\n--- output:\n" << run.output;
    // Standard output is a pipe here, not a console of its own.
    EXPECT_FALSE(contains(run.output, "[i] console debugging enabled"));
}

TEST(ProgramProcessTest, StaysSilentWithoutDebugconsoleAndRemovesTheOldLogFile)
{
    testsupport::TempDir home;
    const std::string oldLog = std::string(KORVEX3SHREDDER_EXE) + ".log";
    std::FILE* file = std::fopen(oldLog.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);

    const RunResult run = runProgram({"--lang", "../../etc/passwd"}, home);

    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, "");
    EXPECT_FALSE(std::filesystem::exists(oldLog));
}

#if KORVEX_WITH_QT
// Everything after "--" names files: none of it reaches the toolkit's own option parser, which
// would abort on a platform that does not exist.
TEST(ProgramProcessTest, NamesAfterTheEndOfSwitchesAreNoToolkitOptions)
{
    for (const std::vector<std::string>& names :
         std::vector<std::vector<std::string>>{{"-platform", "x"}, {"-display", ":4"}, {"-style"}}) {
        testsupport::TempDir home;
        std::vector<std::string> arguments{"--"};
        arguments.insert(arguments.end(), names.begin(), names.end());
        const RunResult run = runProgram(arguments, home);
        EXPECT_EQ(run.exitCode, 0) << names.front() << "\n--- output:\n" << run.output;
    }
}

TEST(ProgramProcessTest, SaveStyleWritesTheStyleFileBesideTheProgramAndABrokenFileIsIgnored)
{
    // A copy of the program, so its style folder is the test's own.
    testsupport::TempDir home;
    const std::filesystem::path program = home.path() / "bin" / "Korvex3Shredder";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(KORVEX3SHREDDER_EXE, program);
    const std::string styleFile = (program.parent_path() / "style" / "Pellmarsh.xml").string();

    ASSERT_EQ(runProgram({"-save-style"}, home, program.string()).exitCode, 0);
    const std::string written = testsupport::readFile(styleFile);
    EXPECT_TRUE(contains(written, "<korvex3style")) << written.substr(0, 200);
    EXPECT_TRUE(contains(written, "<standard")) << written.substr(0, 200);

    // Without the switch the file is only read; a broken one changes nothing and stops nothing.
    std::FILE* file = std::fopen(styleFile.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs("<korvex3style><standard>", file);
    std::fclose(file);
    EXPECT_EQ(runProgram({}, home, program.string()).exitCode, 0);
    EXPECT_EQ(testsupport::readFile(styleFile), "<korvex3style><standard>");
}
#endif

} // namespace
