/*
 * Tests how the accessibility, portable and scheduling options are decided. The inputs are policy
 * values in the machine and user registry roots, command-line switches and a marker file beside
 * the program. Other tests check how the generic option model combines inputs of the enabling and
 * required kinds, and where portable mode is refused. The fixture places the program file name in
 * a temporary folder and collects the context of each reported exception. It resets process
 * arguments, the options object and the console-help model after each test. Portable mode is
 * refused in folders the system's packages own, judged by path and by the package database's file
 * lists.
 */
#include "foundation/program/CommandLineSwitches.h"
#include "foundation/settings/Options.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "support/ForwardingRegistry.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

using platform::RegRoot;
using platform::RegValue;

namespace {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program path lies inside the temporary folder, so "portable.ini" written there sits
        // beside the program.
        platform::SetProgramFileNameForTesting(dir.file("Korvex3Shredder"));
        // Only the context is kept, for exact comparison in the failure test.
        SetOptionsExceptionReporter([this](const std::exception&, std::string_view context) {
            reports.emplace_back(context);
        });
    }
    void TearDown() override
    {
        // Every process-wide hook set by a test is cleared, so the next test starts again from the
        // start-up order in makeOptions.
        SetOptionsExceptionReporter({});
        platform::SetRegistryForTesting(nullptr);
        platform::SetProgramFileNameForTesting("");
        SetProcessArguments({});
        Korvex3OptionsTeardown();
        GlimmetConsoleHelpTeardown();
    }

    // A fresh start: the console-help model as start-up leaves it, then the options.
    std::unique_ptr<TKorvex3Options> makeOptions(std::vector<std::string> arguments)
    {
        // Arguments are set before the console-help model starts and before the options are built,
        // the same order start-up uses.
        SetProcessArguments(std::move(arguments));
        GlimmetConsoleHelpStartup();
        return std::make_unique<TKorvex3Options>();
    }

    testsupport::TempDir dir;
    std::vector<std::string> reports;
};

struct PolicyValue {
    RegRoot root;
    const char* name;
    RegValue value;
};

// portableIni says whether to write the marker file; the last three fields are the expected
// results.
struct OptionsCase {
    const char* what;
    std::vector<PolicyValue> policies;
    std::vector<std::string> arguments;
    bool portableIni;
    bool accessibility;
    bool portable;
    bool scheduling;
};

} // namespace

TEST_F(OptionsTest, InputsCombineIntoTheThreeOptions)
{
    const auto dword = RegValue::DWord;
    // Portable asks the machine root first: a DWord 0 there decides, but the marker or switch
    // still turn it on. Text in a root counts as absent, so the next root decides. Accessibility
    // asks the user root first. Scheduling defaults on. Only "-portable" or "/portable" match;
    // "--portable", "-Portable" and "portable" are ignored.
    const OptionsCase cases[] = {
        {"nothing", {}, {}, false, false, false, true},
        {"machine 0 decides before user 1", {{RegRoot::LocalMachine, "PortableEdition", dword(0)},
                                             {RegRoot::CurrentUser, "PortableEdition", dword(1)}},
         {}, false, false, false, true},
        {"machine 0 but marker file", {{RegRoot::LocalMachine, "PortableEdition", dword(0)},
                                       {RegRoot::CurrentUser, "PortableEdition", dword(1)}},
         {}, true, false, true, true},
        {"machine 0 but switch", {{RegRoot::LocalMachine, "PortableEdition", dword(0)}}, {"-portable"}, false, false,
         true, true},
        {"text in machine, user read", {{RegRoot::LocalMachine, "PortableEdition", RegValue::String("1")},
                                        {RegRoot::CurrentUser, "PortableEdition", dword(1)}},
         {}, false, false, true, true},
        {"user only", {{RegRoot::CurrentUser, "PortableEdition", dword(2)}}, {}, false, false, true, true},
        {"accessibility user only", {{RegRoot::CurrentUser, "EnableAccessibility", dword(1)}}, {}, false, true, false,
         true},
        {"accessibility user 0 before machine 1", {{RegRoot::CurrentUser, "EnableAccessibility", dword(0)},
                                                   {RegRoot::LocalMachine, "EnableAccessibility", dword(1)}},
         {}, false, false, false, true},
        {"accessibility switch", {}, {"/accessibility"}, false, true, false, true},
        {"scheduling machine 0", {{RegRoot::LocalMachine, "EnableScheduling", dword(0)}}, {}, false, false, false,
         false},
        {"scheduling machine text, user 0", {{RegRoot::LocalMachine, "EnableScheduling", RegValue::String("1")},
                                             {RegRoot::CurrentUser, "EnableScheduling", dword(0)}},
         {}, false, false, false, false},
        {"slash switch", {}, {"/portable"}, false, false, true, true},
        {"double dash", {}, {"--portable"}, false, false, false, true},
        {"wrong case", {}, {"-Portable"}, false, false, false, true},
        {"no prefix", {}, {"portable"}, false, false, false, true},
    };
    for (const OptionsCase& c : cases) {
        // Each case gets a fresh memory registry and has its marker file removed or written, so
        // nothing carries over between cases.
        std::shared_ptr<platform::IRegistry> registry = platform::MakeMemoryRegistry();
        for (const PolicyValue& p : c.policies)
            ASSERT_TRUE(registry->writeValue(p.root, kOptionsPolicyKeyPath, p.name, p.value));
        platform::SetRegistryForTesting(registry);
        std::filesystem::remove(dir.file("portable.ini"));
        if (c.portableIni)
            dir.writeFile("portable.ini", "");

        auto options = makeOptions(c.arguments);
        EXPECT_EQ(options->Accessibility->GetIsSet(), c.accessibility) << c.what;
        EXPECT_EQ(options->Portable->GetIsSet(), c.portable) << c.what;
        EXPECT_EQ(options->Scheduling->GetIsSet(), c.scheduling) << c.what;
    }
    // A value of another type is no failure, just absent.
    EXPECT_TRUE(reports.empty());
}

TEST_F(OptionsTest, PoliciesFollowTheRegistryLiveButTheMarkerFileOnlyOnRefresh)
{
    std::shared_ptr<platform::IRegistry> registry = platform::MakeMemoryRegistry();
    platform::SetRegistryForTesting(registry);
    auto options = makeOptions({});
    EXPECT_FALSE(options->Portable->GetIsSet());

    dir.writeFile("portable.ini", "[Logging]\n");
    // Creating the marker file after the options exist changes nothing until its input is
    // refreshed.
    EXPECT_FALSE(options->Portable->GetIsSet());
    ASSERT_EQ(options->Portable->InputCount(), 3u);
    // The marker file is the third of portable's three inputs.
    options->Portable->Input(2).Refresh();
    EXPECT_TRUE(options->Portable->GetIsSet());

    EXPECT_TRUE(options->Scheduling->GetIsSet());
    ASSERT_TRUE(
        registry->writeValue(RegRoot::LocalMachine, kOptionsPolicyKeyPath, "EnableScheduling", RegValue::DWord(0)));
    // The policy is read on every GetIsSet, so the registry write shows at once without a refresh.
    EXPECT_FALSE(options->Scheduling->GetIsSet());
}

TEST_F(OptionsTest, CreatingTheOptionsRegistersTheirSwitchesAfterTheBuiltInOnes)
{
    platform::SetRegistryForTesting(platform::MakeMemoryRegistry());
    SetProcessArguments({"-portable"});
    GlimmetConsoleHelpStartup();
    // Registering the options at start-up adds their switches to the basic group after the
    // built-in "help" and "verbose".
    Korvex3OptionsStartup();
    TKorvex3Options& options = Korvex3Options();
    // The accessor returns one shared object on every call.
    EXPECT_EQ(&Korvex3Options(), &options);

    const TCLPGroup& basic = BasicParameterGroup();
    ASSERT_EQ(basic.Items.Count(), 4u);
    const char* names[] = {"help", "verbose", "accessibility", "portable"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(basic.Items[i].Name, names[i]);
    EXPECT_EQ(basic.Items[2].Description, "Makes interface easier to see and navigate for visually impaired users.");
    EXPECT_EQ(basic.Items[3].Description, "Program will not store settings on the system.");
    // The switch given on the command line is marked as given and turns portable mode on.
    EXPECT_TRUE(basic.Items[3].IsGiven);
    EXPECT_TRUE(options.Portable->GetIsSet());
    EXPECT_EQ(options.Count(), 3u);
}

namespace {

// A store whose machine hive cannot be read.
class BrokenMachineRegistry final : public testsupport::ForwardingRegistry {
public:
    std::optional<RegValue> readValue(RegRoot root, std::string_view key, std::string_view name) const override
    {
        // Every read from the machine root throws; reads from the user root go to the forwarding
        // store.
        if (root == RegRoot::LocalMachine)
            throw std::runtime_error("hive unreadable");
        return ForwardingRegistry::readValue(root, key, name);
    }
};

} // namespace

TEST_F(OptionsTest, FailedPolicyReadIsReportedAndTheOtherRootDecides)
{
    auto registry = std::make_shared<BrokenMachineRegistry>();
    ASSERT_TRUE(
        registry->writeValue(RegRoot::CurrentUser, kOptionsPolicyKeyPath, "PortableEdition", RegValue::DWord(1)));
    platform::SetRegistryForTesting(registry);
    auto options = makeOptions({});

    // The machine read failed but the user value 1 still turns portable mode on.
    EXPECT_TRUE(options->Portable->GetIsSet());
    ASSERT_EQ(reports.size(), 1u);
    // The context names the input type and the policy value path.
    EXPECT_EQ(reports[0], "TOptionInputGroupPolicy.GetIsSet(\\SOFTWARE\\Policies\\Pellmarsh Ltd.\\Korvex 3\\"
                          "PortableEdition)");
    // Scheduling falls back to its default when no root answers.
    reports.clear();
    // No user value exists for scheduling, so after the one failure it falls back to its default,
    // on.
    EXPECT_TRUE(options->Scheduling->GetIsSet());
    EXPECT_EQ(reports.size(), 1u);
}

TEST(OptionModelTest, RequiredInputBlocksAndEveryInputIsAsked)
{
    // Each input counts its GetIsSet calls in a counter shared by all inputs of one case.
    struct FixedInput : TCustomOptionInput {
        FixedInput(bool value, std::uint32_t kind, int& asked) : value_(value), asked_(asked) { Kind = kind; }
        bool GetIsSet() override
        {
            ++asked_;
            return value_;
        }
        bool value_;
        int& asked_;
    };
    struct Case {
        std::vector<std::pair<bool, std::uint32_t>> inputs;
        bool expected;
    };
    const std::uint32_t both = kOptionInputEnabling | kOptionInputRequired;
    // No inputs gives false. An input that is off and of the required kind blocks the option even
    // if an enabling input is on. A required input alone gives false, because no enabling input is
    // on. An input carrying both flags counts as both kinds.
    const Case cases[] = {
        {{}, false},
        {{{true, kOptionInputEnabling}}, true},
        {{{false, kOptionInputEnabling}, {true, kOptionInputEnabling}}, true},
        {{{true, kOptionInputEnabling}, {false, kOptionInputRequired}}, false},
        {{{false, kOptionInputRequired}, {true, kOptionInputEnabling}}, false},
        {{{true, kOptionInputRequired}}, false},
        {{{true, both}}, true},
        {{{false, both}, {true, kOptionInputEnabling}}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        TOption option;
        int asked = 0;
        for (const auto& [value, kind] : cases[i].inputs)
            option.AddInput(std::make_unique<FixedInput>(value, kind, asked));
        EXPECT_EQ(option.GetIsSet(), cases[i].expected) << "case " << i;
        // Every input is asked even once the result is known, so the option does not stop at the
        // first deciding input.
        EXPECT_EQ(asked, static_cast<int>(cases[i].inputs.size())) << "case " << i;
    }
}

namespace {

// Portable mode writes beside the program: never into a folder the system's packages own.
TEST(PortableFolderTest, PackageFoldersAreKnownByTheirPlaceOnly)
{
    // The root, /usr and /bin, /lib64 and /etc are owned with or without a trailing slash.
    // /usr-apps and /binaries are not, so the check compares whole path parts, not leading
    // letters.
    const struct {
        const char* folder;
        bool owned;
    } cases[] = {
        {"/usr/bin/", true},
        {"/usr/bin", true},
        {"/usr/local/bin/", true},
        {"/usr", true},
        {"/bin/", true},
        {"/lib64/", true},
        {"/etc/korvex/", true},
        {"/", true},
        {"/opt/korvex/", false},
        {"/home/ann/Korvex/", false},
        {"/usr-apps/korvex/", false},
        {"/binaries/", false},
        {"/media/stick/Korvex/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPackageOwnedFolder(c.folder), c.owned) << c.folder;
    // The refusal text names the folder it refuses.
    EXPECT_NE(PortableModeRefusedText("/usr/bin/").find("/usr/bin/ belongs to the installed package: nothing is stored"),
              std::string::npos);
}

} // namespace

namespace {

// What the package manager installed is known by its file lists, never by how a folder is laid
// out: a user's own unpacked tree with bin/ and share/ beside each other stays portable.
TEST_F(OptionsTest, APackageIsKnownByItsInstalledFilesNotByItsLayout)
{
    const std::string database = dir.file("dpkg");
    std::filesystem::create_directories(database + "/info");
    // An environment variable points the package database at the temporary folder for this test.
    ASSERT_EQ(::setenv("KORVEX_DPKG_ADMIN_DIR", database.c_str(), 1), 0);
    std::string status;
    const struct {
        const char* what;
        const char* listed; // the line naming the program, after its path
        bool refused;
    } cases[] = {
        {"own tree laid out like a package", nullptr, false},
        {"listed by a package", "", true},
        {"only a longer name listed", ".old", false},
    };
    // Each case adds one installed package to the status file, and that status file is rewritten
    // with every package so far.
    int number = 0;
    for (const auto& c : cases) {
        const std::string tree = dir.file("tree" + std::to_string(++number));
        std::filesystem::create_directories(tree + "/bin");
        std::filesystem::create_directories(tree + "/share/korvex3shredder/locale");
        const std::string program = tree + "/bin/Korvex3Shredder";
        dir.writeFile("tree" + std::to_string(number) + "/bin/Korvex3Shredder", "program");
        // Every list names the root, /usr and another program, none of which is this tree.
        std::string list = "/.\n/usr\n/usr/bin/other\n";
        if (c.listed != nullptr)
            list += program + c.listed + "\n";
        dir.writeFile("dpkg/info/korvex" + std::to_string(number) + ".list", list);
        status += "Package: korvex" + std::to_string(number) +
                  "\nStatus: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: m\nDescription: d\n\n";
        dir.writeFile("dpkg/status", status);
        platform::SetProgramFileNameForTesting(program);
        // The options are reset so each case decides again with its own program path and
        // arguments.
        Korvex3OptionsTeardown();
        SetProcessArguments({"-portable"});
        EXPECT_EQ(PortableModeRefusedInPackageOrRootFolder(), c.refused) << c.what;
        // With the switch given, portable mode is in force exactly when it is not refused.
        EXPECT_EQ(PortableModeInForce(), !c.refused) << c.what;
    }
    ::unsetenv("KORVEX_DPKG_ADMIN_DIR");
}

} // namespace
