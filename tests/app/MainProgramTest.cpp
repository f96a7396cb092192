/*
 * Unit tests of the main body and the full main entry, with hooks standing in for the window
 * steps. The fixture points the program's file name at a temporary folder that holds a German
 * catalogue, sets the arguments "--lang de", and records every debug log line. TearDown resets
 * each of these global settings so tests stay independent. The tests check the hook order and what
 * is set before each hook, that a true task switch ends the body early, and that every failure
 * path of Korvex3ShredderMain still answers 0 and stops the module it started.
 */
#include "app/MainProgram.h"

#include <array>
#include <cstdlib>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/logging/DebugLogSinks.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/program/AppRestart.h"
#include "foundation/program/Branding.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

namespace {

using Strings = std::vector<std::string>;

// Points every per-user and machine store at a temporary folder for the length of a test, so a
// logger or registry reached from the main body never touches the real ones.
class ScopedStores {
public:
    // Each variable's old value, or its absence, is saved before the variable is pointed at a
    // subfolder of DIR named after it; HOME becomes <dir>/HOME.
    explicit ScopedStores(const testsupport::TempDir& dir)
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "KORVEX_EVENTLOG_DIR", "KORVEX_REGISTRY_USER_DIR", "KORVEX_REGISTRY_MACHINE_DIR"}) {
            const char* old = std::getenv(name);
            saved_[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
            setenv(name, (dir.path().string() + "/" + name).c_str(), 1);
        }
    }
    ~ScopedStores()
    {
        // Variables that were unset before are unset again, not set to an empty string.
        for (const auto& [name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class MainProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts from a fresh logger so that an earlier test's lines do not reach lines_.
        ResetDebugLogger();
        platform::SetProgramFileNameForTesting(dir_.file("Korvex3Shredder"));
        // The catalogue sits beside the program file under locale/, with one entry: context
        // k.rsdone translates Done to Fertig.
        dir_.writeFile("locale/Korvex3Shredder.de.po", "msgctxt \"k.rsdone\"\nmsgid \"Done\"\nmsgstr \"Fertig\"\n");
        SetProcessArguments({"--lang", "de"});
        // Each line is stored from just after its first "] ", so tests compare the level sign and
        // message only, such as "i Language set: de".
        sink_ = TDebugLogHandlerRegistration::Text(
            [this](const std::string& line) { lines_.push_back(line.substr(line.find("] ") + 2)); });
    }

    void TearDown() override
    {
        // The sink is dropped first so the teardown's own log lines are not recorded. Then each
        // global set by SetUp or by the body is reset.
        sink_.Reset();
        SetProcessArguments({});
        ResetKorvex3Branding();
        Korvex3LanguageTeardown();
        platform::SetProgramFileNameForTesting("");
        ResetDebugLogger();
    }

    bool logged(const std::string& text) const
    {
        // Matches whole lines only, not substrings.
        for (const auto& line : lines_) {
            if (line == text)
                return true;
        }
        return false;
    }

    testsupport::TempDir dir_;
    Strings lines_;
    Strings calls_;
    TDebugLogHandlerRegistration sink_;
};

TEST_F(MainProgramTest, BodySetsNamesAndLanguageThenRunsTheWindowSteps)
{
    TMainBodyHooks hooks;
    hooks.ScheduledTaskSwitch = [this] {
        // Records InternalName as it stands when the hook runs. "Korvex3" here, against
        // "Korvex3Shredder" afterwards, shows the names are set only after the task switch.
        calls_.push_back("task switch with " + Korvex3Branding().InternalName);
        return false;
    };
    // Records the language at the moment PrepareApplication runs, which shows it was already set.
    hooks.PrepareApplication = [this] { calls_.push_back("application in " + CurrentLanguage()); };
    hooks.CreateMainForm = [this] { calls_.push_back("main form"); };
    hooks.RunMessageLoop = [this] { calls_.push_back("message loop"); };

    EXPECT_EQ(RunMainBody(hooks), 0);

    EXPECT_EQ(calls_, (Strings{"task switch with Korvex3", "application in de", "main form", "message loop"}));
    const TKorvex3Branding& branding = Korvex3Branding();
    EXPECT_EQ(branding.InternalName, "Korvex3Shredder");
    EXPECT_EQ(branding.DisplayName, "Korvex Ferrox");
    EXPECT_EQ(branding.ShortName, "Ferrox");
    EXPECT_EQ(branding.ManualBaseName, "Korvex3Shredder");
    EXPECT_EQ(CurrentLanguageSource(), kLanguageSourceCommandLine);
    EXPECT_EQ(Korvex3Translator().Translate("k.rsdone", "Done"), "Fertig");
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.front(), "> [process] Korvex3ShredderExecutable");
    EXPECT_EQ(lines_.back(), "< [process] Korvex3ShredderExecutable");
    EXPECT_TRUE(logged("i Language from command lin parmaeter: de"));
}

TEST_F(MainProgramTest, ScheduledTaskSwitchCanEndTheProcessBeforeNamesAndTranslations)
{
    TMainBodyHooks hooks;
    // A true answer ends the body with 0 before branding, language or any later hook.
    hooks.ScheduledTaskSwitch = [] { return true; };
    hooks.CreateMainForm = [this] { calls_.push_back("main form"); };

    EXPECT_EQ(RunMainBody(hooks), 0);

    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(Korvex3Branding().InternalName, "Korvex3");
    EXPECT_EQ(CurrentLanguage(), "");
    EXPECT_TRUE(Korvex3Translator().Empty());
    // Only the opening process line is logged on this path; the closing "<" line never appears.
    EXPECT_EQ(lines_, Strings{"> [process] Korvex3ShredderExecutable"});
}

// Kept at namespace scope because the module lambdas capture nothing; it is cleared before each
// case.
std::vector<std::string> moduleEvents;

TEST_F(MainProgramTest, EveryWayOutAnswersZeroAndTearsTheModulesDown)
{
    ScopedStores stores(dir_);
    const std::array modules{
        ModuleDescriptor{"first", [] { moduleEvents.push_back("start"); }, [] { moduleEvents.push_back("stop"); }},
    };
    // The broken module's start throws and it has no stop. Only the first module's start and stop
    // are expected.
    const std::array failingModules{
        ModuleDescriptor{"first", [] { moduleEvents.push_back("start"); }, [] { moduleEvents.push_back("stop"); }},
        ModuleDescriptor{"broken", [] { throw std::runtime_error("start-up failed"); }, nullptr},
    };
    TMainBodyHooks failingBody;
    failingBody.CreateMainForm = [] { throw std::runtime_error("no display"); };
    TMainBodyHooks nonStandardFailure;
    // Throws an int, not a std::exception, to reach the handler for anything else.
    nonStandardFailure.RunMessageLoop = [] { throw 42; };
    TMainBodyHooks closedEarly;
    // Closes the app from inside CreateMainForm, before any window exists; that call must answer
    // true.
    closedEarly.CreateMainForm = [] { EXPECT_TRUE(KorvexCloseApp({}, "closed before the window", false)); };

    struct {
        const char* name;
        std::span<const ModuleDescriptor> modules;
        TMainBodyHooks hooks;
    } const cases[] = {
        {"normal end", modules, {}},
        {"start-up throws", failingModules, {}},
        {"body throws", modules, failingBody},
        {"body throws something odd", modules, nonStandardFailure},
        {"closed before the main window exists", modules, closedEarly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        moduleEvents.clear();
        // Standard error is captured and thrown away so the failure messages stay out of the test
        // output.
        testing::internal::CaptureStderr();
        EXPECT_EQ(Korvex3ShredderMain(c.modules, c.hooks), 0);
        testing::internal::GetCapturedStderr();
        // Every case, failing start-up included, gives exactly one start and one stop of the first
        // module.
        EXPECT_EQ(moduleEvents, (Strings{"start", "stop"}));
    }
    // The runtime_error from the failing CreateMainForm is logged under the main function's name.
    EXPECT_TRUE(logged("! Korvex3ShredderMain: no display"));
}

} // namespace
