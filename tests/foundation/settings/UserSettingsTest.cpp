/*
 * Tests the user settings layer against an in-memory registry and a program folder of its own. It
 * covers reads with defaults for every stored data type, write-back in each value's registry type,
 * the ini file used in portable mode, language choices from translation files, migration of old
 * keys, and use from several threads. SettingsFixture installs the memory registry, the program
 * file name and a portable query driven by its atomic flag before starting the settings, and its
 * TearDown reverses each step. Tests reach values through KorvexPravelSettings() and check the raw
 * stores directly, through Store/Stored or the ini file, so both the typed view and the stored
 * form are checked.
 */
#include "foundation/settings/IniFile.h"
#include "foundation/program/Branding.h"
#include "foundation/program/ProcessArguments.h"
#include "foundation/settings/Options.h"
#include "foundation/settings/UserSettings.h"

#include "platform/AppPaths.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Settings tests run against a memory registry and a program folder of their own.
const std::string kProductKey = "SOFTWARE\\Pellmarsh Ltd.\\Korvex 3\\";

// Swaps in a fresh memory registry, a program file inside the temp folder and a portable flag the
// test can flip, then starts the settings. TearDown undoes each step so the next test starts with
// empty stores and the normal hooks.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry = platform::MakeMemoryRegistry();
        platform::SetRegistryForTesting(registry);
        platform::SetProgramFileNameForTesting(dir.file("korvex3shredder"));
        // The query reads the atomic on every call, so a test, or SettingsIniTest::SetUp, can
        // switch to ini storage after startup and the next read or write follows it.
        SetSettingsPortableQuery([this] { return portable.load(); });
        Korvex3Branding().InternalName = "Korvex3Shredder";
        // Startup comes last, after every hook it depends on (registry, program file, portable
        // query, branding) is in place.
        KorvexPravelSettingsStartup();
    }

    void TearDown() override
    {
        // Settings teardown runs first, while the test registry is still installed; the hooks are
        // then cleared in the reverse order of SetUp.
        KorvexPravelSettingsTeardown();
        SetSettingsPortableQuery({});
        SetSettingsNamesQuery({});
        ResetKorvex3Branding();
        platform::SetProgramFileNameForTesting("");
        platform::SetRegistryForTesting(nullptr);
    }

    // Writes a raw value under the product key the way another writer would. A failing ASSERT_TRUE
    // inside this void helper ends only the helper, not the calling test.
    void Store(const std::string& section, const std::string& name, const platform::RegValue& value)
    {
        ASSERT_TRUE(registry->writeValue(platform::RegRoot::CurrentUser, kProductKey + section, name, value));
    }

    // Reads the raw stored value, nothing when absent, bypassing the settings layer so the test
    // can check the exact registry type written.
    std::optional<platform::RegValue> Stored(const std::string& section, const std::string& name) const
    {
        return registry->readValue(platform::RegRoot::CurrentUser, kProductKey + section, name);
    }

    // The ini file sits in the same temp folder as the program file set in SetUp.
    std::string IniFileName() const { return dir.file("Korvex3.ini"); }

    testsupport::TempDir dir;
    std::shared_ptr<platform::IRegistry> registry;
    // Read through the portable query from whatever thread touches the settings, hence atomic.
    std::atomic<bool> portable{false};
};

using platform::RegRoot;
using platform::RegValue;
using testsupport::readFile;

// Splits the double's 64 bits into 8 bytes, least significant first, the form binary date values
// are stored in; for example 1.0 (bits 0x3FF0000000000000) gives 00 00 00 00 00 00 F0 3F.
std::vector<std::uint8_t> LittleEndianBytes(double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
    return bytes;
}

// Each overload turns one value kind into the string the case table compares, so a single expected
// column serves bools, doubles and integers. Text(double) uses std::to_string with six decimals,
// which is why expected dates are built with Text as well.
std::string Text(bool value) { return value ? "true" : "false"; }
std::string Text(double value) { return std::to_string(value); }
std::string Text(std::int32_t value) { return std::to_string(value); }

// One row of the table: the raw value to put under section\name and a reader that formats the
// typed value for comparison.
struct StoredCase {
    std::string section;
    std::string name;
    std::optional<RegValue> stored; // nothing: the value is absent
    std::function<std::string(TKorvexPravelSettings&)> read;
    std::string expected;
};

using SettingsRegistryTest = SettingsFixture;

TEST_F(SettingsRegistryTest, StoredDataOfEveryTypeReadsAsTheValueOrItsDefault)
{
    const auto showMainMenu = [](TKorvexPravelSettings& s) { return Text(s.Accessibility->ShowMainMenu.GetValue()); };
    const auto showNew = [](TKorvexPravelSettings& s) {
        return Text(s.Namewarden->ShowNewBreachNotifications.GetValue());
    };
    const auto proxyMode = [](TKorvexPravelSettings& s) { return s.Network->ProxyMode.GetValueName(); };
    const auto autoMode = [](TKorvexPravelSettings& s) { return Text(s.VPN->AutoMode.GetValue()); };
    const auto lastModified = [](TKorvexPravelSettings& s) { return Text(s.Namewarden->LastModifiedDate.GetValue()); };
    const auto language = [](TKorvexPravelSettings& s) { return s.UI->Language.GetValue(); };

    // A DWORD bool reads true for any nonzero value (5), and a string where a DWORD is expected
    // reads the default. Ordinals 3 and 0xFFFFFFFF, and a string, all fall back to the default
    // no-proxy mode. 0xFFFFFFFF reads as the signed -1, and a QWORD gives the default 1. A date
    // needs exactly 8 bytes holding a number, so 4 bytes, NaN or a DWORD all give 0.0. The
    // language is read only from the shared section and only as a string.
    const std::vector<StoredCase> cases = {
        {"Accessibility", "ShowMainMenu", std::nullopt, showMainMenu, "false"},
        {"Accessibility", "ShowMainMenu", RegValue::DWord(5), showMainMenu, "true"},
        {"Accessibility", "ShowMainMenu", RegValue::DWord(0), showMainMenu, "false"},
        {"Accessibility", "ShowMainMenu", RegValue::String("1"), showMainMenu, "false"},
        {"Name warden", "ShowNewBreachNotifications", RegValue::String("0"), showNew, "true"},
        {"Name warden", "ShowNewBreachNotifications", RegValue::DWord(0), showNew, "false"},
        {"Network", "ProxyMode", RegValue::DWord(2), proxyMode, "k3ProxyModeCustomProxy"},
        {"Network", "ProxyMode", RegValue::DWord(3), proxyMode, "k3ProxyModeNoProxy"},
        {"Network", "ProxyMode", RegValue::DWord(0xFFFFFFFF), proxyMode, "k3ProxyModeNoProxy"},
        {"Network", "ProxyMode", RegValue::String("0"), proxyMode, "k3ProxyModeNoProxy"},
        {"VPN", "AutoMode", RegValue::DWord(0xFFFFFFFF), autoMode, "-1"},
        {"VPN", "AutoMode", RegValue::QWord(7), autoMode, "1"},
        {"Name warden", "LastModifiedDate", RegValue::Binary(LittleEndianBytes(45351.75)), lastModified,
         Text(45351.75)},
        {"Name warden", "LastModifiedDate", RegValue::Binary({1, 2, 3, 4}), lastModified, Text(0.0)},
        {"Name warden", "LastModifiedDate", RegValue::Binary(LittleEndianBytes(std::nan(""))), lastModified,
         Text(0.0)},
        {"Name warden", "LastModifiedDate", RegValue::DWord(45351), lastModified, Text(0.0)},
        {"Quiet-lamp", "Language", RegValue::String("pt_BR"), language, "pt_BR"},
        {"Quiet-lamp", "Language", RegValue::ExpandString("de"), language, "de"},
        {"Quiet-lamp", "Language", RegValue::DWord(1), language, ""},
        {"UI", "Language", RegValue::String("fr"), language, ""},
    };
    // Each row first deletes its section so the previous row's value cannot leak in. Any result
    // but Failed is accepted, because on the first row the key does not exist yet.
    for (const StoredCase& c : cases) {
        ASSERT_NE(registry->deleteKey(RegRoot::CurrentUser, kProductKey + c.section),
                  platform::RegDeleteResult::Failed);
        if (c.stored)
            Store(c.section, c.name, *c.stored);
        // The same settings object is read after every store, so the rows also show that a value
        // is never kept from an earlier read.
        EXPECT_EQ(c.read(KorvexPravelSettings()), c.expected) << c.section << "\\" << c.name;
    }
}

TEST_F(SettingsRegistryTest, EveryValueKindIsStoredInItsRegistryTypeAndReadsBack)
{
    TKorvexPravelSettings& s = KorvexPravelSettings();

    ASSERT_TRUE(s.Ferrox->AutoCheck.SetValue(true));
    ASSERT_TRUE(s.Quietlamp->NewsletterEmailAddress.SetValue("a@example.org"));
    // -7 must come back as -7 even though the registry holds it as the unsigned DWORD 0xFFFFFFF9,
    // that is 2^32 - 7.
    ASSERT_TRUE(s.VPN->AutoMode.SetValue(-7));
    ASSERT_TRUE(s.Namewarden->ThisModifiedDate.SetValue(45351.5));
    ASSERT_TRUE(s.UI->DarkMode.SetValue(k3DarkModeAlwaysOn));
    ASSERT_TRUE(s.UI->Language.SetValue("de"));

    EXPECT_TRUE(s.Ferrox->AutoCheck.GetValue());
    EXPECT_EQ(s.Quietlamp->NewsletterEmailAddress.GetValue(), "a@example.org");
    EXPECT_EQ(s.VPN->AutoMode.GetValue(), -7);
    EXPECT_EQ(s.Namewarden->ThisModifiedDate.GetValue(), 45351.5);
    EXPECT_EQ(s.UI->DarkMode.GetValue(), k3DarkModeAlwaysOn);
    EXPECT_EQ(s.UI->Language.GetValue(), "de");

    // The updates flag lives in a nested Updates subkey; false later is written as DWORD 0, not by
    // deleting the value.
    EXPECT_EQ(Stored("Ferrox\\Updates", "AutoCheck"), RegValue::DWord(1));
    EXPECT_EQ(Stored("Quiet-lamp", "NewsletterEmailAddress"), RegValue::String("a@example.org"));
    EXPECT_EQ(Stored("VPN", "AutoMode"), RegValue::DWord(0xFFFFFFF9));
    EXPECT_EQ(Stored("Name warden", "ThisModifiedDate"), RegValue::Binary(LittleEndianBytes(45351.5)));
    // The enum is stored as its ordinal: always-on is 4, matching NameOfValue(4) below.
    EXPECT_EQ(Stored("UI", "DarkMode"), RegValue::DWord(4));
    // The language is kept with the sibling products' shared section, not under UI.
    EXPECT_EQ(Stored("Quiet-lamp", "Language"), RegValue::String("de"));
    EXPECT_EQ(Stored("UI", "Language"), std::nullopt);

    ASSERT_TRUE(s.Ferrox->AutoCheck.SetValue(false));
    EXPECT_EQ(Stored("Ferrox\\Updates", "AutoCheck"), RegValue::DWord(0));
    EXPECT_FALSE(s.Ferrox->AutoCheck.GetValue());
}

TEST_F(SettingsRegistryTest, EveryReadSeesWhatAnotherWriterStoredMeanwhile)
{
    TKorvexPravelNetworkSettings& network = *KorvexPravelSettings().Network;
    // The key does not exist yet at the first read; it must still be found once it does.
    EXPECT_EQ(network.ProxyMode.GetValue(), k3ProxyModeNoProxy);
    // Load reports false while nothing is stored, even though GetValue still answers with the
    // default.
    EXPECT_FALSE(network.ProxyMode.Load());

    Store("Network", "ProxyMode", RegValue::DWord(2));
    EXPECT_EQ(network.ProxyMode.GetValue(), k3ProxyModeCustomProxy);
    Store("Network", "ProxyMode", RegValue::DWord(0));
    EXPECT_EQ(network.ProxyMode.GetValue(), k3ProxyModeSystemProxy);

    // Deleting the whole key, not just the value, checks that a later read finds the key again
    // once it reappears.
    ASSERT_EQ(registry->deleteKey(RegRoot::CurrentUser, kProductKey + "Network"), platform::RegDeleteResult::Deleted);
    EXPECT_EQ(network.ProxyMode.GetValue(), k3ProxyModeNoProxy);
    Store("Network", "ProxyMode", RegValue::DWord(2));
    EXPECT_EQ(network.ProxyMode.GetValue(), k3ProxyModeCustomProxy);
}

TEST_F(SettingsRegistryTest, EnumerationNamesFollowTheOrdinals)
{
    using DarkMode = TKorvexPravelSettingEnumValue<TKorvexPravelDarkMode>;
    using ProxyMode = TKorvexPravelSettingEnumValue<TKorvexPravelProxyMode>;
    EXPECT_EQ(DarkMode::NameOfValue(4), "k3DarkModeAlwaysOn");
    // 5 is past the last dark mode ordinal, so it has no name.
    EXPECT_EQ(DarkMode::NameOfValue(5), "");
    EXPECT_EQ(ProxyMode::NameOfValue(1), "k3ProxyModeNoProxy");

    // ListValueNames appends: the entry already in the vector stays first, followed by the names
    // in ordinal order 0, 1, 2.
    std::vector<std::string> names{"kept"};
    ProxyMode::ListValueNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "k3ProxyModeSystemProxy", "k3ProxyModeNoProxy",
                                               "k3ProxyModeCustomProxy"}));

    // Ordinal 3 stored raw reads back by its name.
    Store("UI", "DarkMode", RegValue::DWord(3));
    EXPECT_EQ(KorvexPravelSettings().UI->DarkMode.GetValueName(), "k3DarkModeNightTime");
}

TEST_F(SettingsRegistryTest, StartUpAccessorsReadTheStoredChoices)
{
    // Both accessors start at their defaults, an empty language and no dyslexic font, then follow
    // raw values stored afterwards.
    EXPECT_EQ(KorvexPravelSettingsLanguage(), "");
    EXPECT_FALSE(KorvexPravelSettingsUseDyslexicFont());
    Store("Quiet-lamp", "Language", RegValue::String("de"));
    Store("Accessibility", "UseDyslexicFont", RegValue::DWord(1));
    EXPECT_EQ(KorvexPravelSettingsLanguage(), "de");
    EXPECT_TRUE(KorvexPravelSettingsUseDyslexicFont());
}

// A store whose every operation fails, as a damaged hive file does.
class BrokenRegistry : public platform::IRegistry {
public:
    // Reads throw while writes and deletes just report failure, so the settings layer has to cope
    // with both an exception and a plain false.
    bool keyExists(RegRoot, std::string_view) const override { throw std::runtime_error("hive unreadable"); }
    bool createKey(RegRoot, std::string_view) override { return false; }
    platform::RegDeleteResult deleteKey(RegRoot, std::string_view) override
    {
        return platform::RegDeleteResult::Failed;
    }
    std::vector<std::string> subKeyNames(RegRoot, std::string_view) const override
    {
        throw std::runtime_error("hive unreadable");
    }
    std::vector<std::string> valueNames(RegRoot, std::string_view) const override
    {
        throw std::runtime_error("hive unreadable");
    }
    std::optional<RegValue> readValue(RegRoot, std::string_view, std::string_view) const override
    {
        throw std::runtime_error("hive unreadable");
    }
    bool writeValue(RegRoot, std::string_view, std::string_view, const RegValue&) override { return false; }
    platform::RegDeleteResult deleteValue(RegRoot, std::string_view, std::string_view) override
    {
        return platform::RegDeleteResult::Failed;
    }
};

TEST_F(SettingsRegistryTest, AnUnusableStoreGivesDefaultsAndReportsFailedWrites)
{
    // Installed after SetUp has already started the settings, so the next call must pick up the
    // new registry.
    platform::SetRegistryForTesting(std::make_shared<BrokenRegistry>());
    TKorvexPravelSettings& s = KorvexPravelSettings();

    // ShowNotifications defaults to true and proxy mode to no proxy; Load is false and SetValue
    // reports the failed write.
    EXPECT_TRUE(s.UI->ShowNotifications.GetValue());
    EXPECT_EQ(s.Network->ProxyMode.GetValue(), k3ProxyModeNoProxy);
    EXPECT_FALSE(s.UI->ShowNotifications.Load());
    EXPECT_FALSE(s.UI->ShowNotifications.SetValue(false));
}

// A damaged settings file is said: its name and why, while writes fail and are counted; the file
// stays as it was.
TEST_F(SettingsRegistryTest, ADamagedStoreNamesItsFileAndCountsEveryFailedWrite)
{
    std::filesystem::create_directories(dir.file("user"));
    // The hive is cut off in the middle of its JSON; writeFile returns its full path, which the
    // problem text must start with.
    const std::string hive = dir.writeFile("user/HKEY_CURRENT_USER.json", "{\"format\": \"korvex-regis");
    platform::SetRegistryForTesting(platform::MakeFileRegistry({dir.file("user"), dir.file("machine")}));
    // Only the increase from this count is checked, so failures earlier in the process do not
    // matter.
    const std::uint64_t failuresBefore = SettingsSaveFailureCount();

    EXPECT_TRUE(KorvexPravelSettings().UI->ShowNotifications.GetValue()) << "the default";
    // rfind at position 0 is a starts-with test: the problem text begins with the hive path
    // followed by ': damaged'.
    EXPECT_EQ(SettingsStoreProblem().rfind(hive + ": damaged", 0), 0u) << SettingsStoreProblem();
    EXPECT_FALSE(KorvexPravelSettings().UI->ShowDebugLog.SetValue(true));
    EXPECT_FALSE(KorvexPravelSettings().Ferrox->TotalShredded.SetValue(3));
    EXPECT_EQ(SettingsSaveFailureCount(), failuresBefore + 2);
    // Both failed writes must leave the damaged file byte for byte as it was.
    EXPECT_EQ(readFile(hive), "{\"format\": \"korvex-regis");

    // Back on a working registry the reported problem clears, and a successful write adds nothing
    // to the failure count.
    platform::SetRegistryForTesting(registry);
    EXPECT_EQ(SettingsStoreProblem(), "");
    EXPECT_TRUE(KorvexPravelSettings().UI->ShowDebugLog.SetValue(true));
    EXPECT_EQ(SettingsSaveFailureCount(), failuresBefore + 2);
}

// The worker stores its figures while the window reads its settings: a read, of another value or of
// the one being stored, returns while the store waits for the device.
TEST_F(SettingsRegistryTest, AReadDoesNotWaitForAnotherThreadsStoreInItsSync)
{
    // A file-backed registry, so every write goes through the hive sync hook installed below.
    platform::SetRegistryForTesting(platform::MakeFileRegistry({dir.file("user"), dir.file("machine")}));
    TKorvexPravelSettings& s = KorvexPravelSettings();
    ASSERT_TRUE(s.UI->ShowDebugLog.SetValue(true));
    ASSERT_TRUE(s.Ferrox->TotalShredded.SetValue(3));

    std::promise<void> inSync;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // The hook holds only the first sync it sees: it signals inSync and waits for release. held
    // makes every later sync, including any caused by the reader, go straight to fsync.
    platform::SetHiveSyncForTesting([&](int fd) {
        if (!held.exchange(true)) {
            inSync.set_value();
            released.wait();
        }
        return ::fsync(fd);
    });
    std::atomic<bool> stored{false};
    // The store of 7 runs on its own thread and gets held inside its sync.
    std::thread store([&] { stored = s.Ferrox->TotalShredded.SetValue(7); });
    // Makes sure the held store is always released and joined, even when an ASSERT returns early;
    // destroying a joinable std::thread would call std::terminate. gone makes Go run only once.
    struct TLetGo {
        std::promise<void>& release;
        std::thread& store;
        bool gone = false;
        void Go()
        {
            if (std::exchange(gone, true))
                return;
            release.set_value();
            store.join();
            platform::SetHiveSyncForTesting({});
        }
        ~TLetGo() { Go(); }
    } letGo{release, store};
    // The read starts only once the store is inside its sync; ten seconds bounds a hang in the
    // setup.
    ASSERT_EQ(inSync.get_future().wait_for(10s), std::future_status::ready);

    // Reading on another thread lets a blocked read show up as a timeout instead of hanging the
    // test.
    auto read = std::async(std::launch::async, [&] {
        return std::pair(s.UI->ShowDebugLog.GetValue(), s.Ferrox->TotalShredded.GetValue());
    });
    const bool returned = read.wait_for(5s) == std::future_status::ready;
    // A std::async future blocks in its destructor until the task ends, so a stuck read is only
    // freed by releasing the store first.
    if (!returned)
        letGo.Go(); // the read can end only once the store does
    ASSERT_TRUE(returned) << "the read waited for the store's sync";
    // While the store is held, readers still see the old 3, and the writer has not returned.
    EXPECT_EQ(read.get(), std::pair(true, 3)) << "the value stored until the new one is in place";
    EXPECT_FALSE(stored);
    // Once released, the store finishes, reports success and the new 7 is visible.
    letGo.Go();
    EXPECT_TRUE(stored);
    EXPECT_EQ(s.Ferrox->TotalShredded.GetValue(), 7);
}

// ---------------------------------------------------------------------------------------------

class SettingsIniTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Switches storage to the ini file through the fixture's atomic after startup has run.
        portable = true;
    }
};

TEST_F(SettingsIniTest, AWriteCreatesTheIniBesideTheProgramAndLeavesTheRegistryAlone)
{
    EXPECT_EQ(SettingsIniFileName(), IniFileName());
    // Reading a default creates no file; the file appears only on the first write.
    EXPECT_EQ(KorvexPravelSettings().UI->DarkMode.GetValue(), k3DarkModeThreatLevel);
    EXPECT_FALSE(std::filesystem::exists(IniFileName()));

    ASSERT_TRUE(KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOn));

    // Only the written value is in the file, the enum as its ordinal 4.
    EXPECT_EQ(readFile(IniFileName()), "[UI]\nDarkMode=4\n");
    // Nothing goes to the registry, and no temporary or other file is left in the folder.
    EXPECT_TRUE(registry->subKeyNames(RegRoot::CurrentUser, kProductKey).empty());
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"Korvex3.ini"});
}

TEST_F(SettingsIniTest, EveryValueKindReadsBackAndOtherContentIsKept)
{
    // A comment line, a foreign section and an unknown key must all survive rewrites, in their
    // original order.
    dir.writeFile("Korvex3.ini", "; kept\n[Sibling]\nTheirs=1\n[UI]\nShowDebugLog=1\nUnknownKey=x\n");
    TKorvexPravelSettings& s = KorvexPravelSettings();
    // Day 45351 plus 13:45:30 as a fraction of a day (49530 / 86400, about 0.573264). The file
    // must hold it as the text 2024-02-29 13:45:30, and it reads back within 1e-9.
    const double leapDay = 45351.0 + (13 * 3600 + 45 * 60 + 30) / 86400.0;

    ASSERT_TRUE(s.Ferrox->AutoCheck.SetValue(true));
    // A value containing a newline must read back unchanged.
    ASSERT_TRUE(s.Namewarden->AccountsUsernames.SetValue("first\nsecond"));
    ASSERT_TRUE(s.VPN->AutoMode.SetValue(-7));
    ASSERT_TRUE(s.Namewarden->LastModifiedDate.SetValue(leapDay));
    ASSERT_TRUE(s.Network->ProxyMode.SetValue(k3ProxyModeCustomProxy));
    ASSERT_TRUE(s.UI->Language.SetValue("pt_BR"));
    ASSERT_TRUE(s.UI->ShowDebugLog.SetValue(false));

    EXPECT_TRUE(s.Ferrox->AutoCheck.GetValue());
    EXPECT_EQ(s.Namewarden->AccountsUsernames.GetValue(), "first\nsecond");
    EXPECT_EQ(s.VPN->AutoMode.GetValue(), -7);
    EXPECT_NEAR(s.Namewarden->LastModifiedDate.GetValue(), leapDay, 1e-9);
    EXPECT_EQ(s.Network->ProxyMode.GetValue(), k3ProxyModeCustomProxy);
    EXPECT_EQ(s.UI->Language.GetValue(), "pt_BR");
    EXPECT_FALSE(s.UI->ShowDebugLog.GetValue());

    const IniFile ini = IniFile::LoadFromFile(IniFileName()).document;
    // In the file, bools are 1/0, integers and enum ordinals are decimal, and the language goes to
    // the shared section rather than UI.
    EXPECT_EQ(ini.ReadString("Ferrox\\Updates", "AutoCheck"), "1");
    EXPECT_EQ(ini.ReadString("VPN", "AutoMode"), "-7");
    EXPECT_EQ(ini.ReadString("Name warden", "LastModifiedDate"), "2024-02-29 13:45:30");
    EXPECT_EQ(ini.ReadString("Network", "ProxyMode"), "2");
    EXPECT_EQ(ini.ReadString("Quiet-lamp", "Language"), "pt_BR");
    EXPECT_EQ(ini.ReadString("UI", "ShowDebugLog"), "0");
    EXPECT_EQ(ini.ReadString("Sibling", "Theirs"), "1");
    EXPECT_EQ(ini.ReadString("UI", "UnknownKey"), "x");
    // The file must still start with the original lines unchanged.
    EXPECT_EQ(readFile(IniFileName()).rfind("; kept\n[Sibling]\nTheirs=1\n[UI]\n", 0), 0u);
}

TEST_F(SettingsIniTest, UnreadableTextReadsAsTheDefault)
{
    dir.writeFile("Korvex3.ini", "[Accessibility]\nShowMainMenu=5\nUseSpeechAPI=yes\n"
                                 "[UI]\nDarkMode=9\nShowNotifications=0\n"
                                 "[VPN]\nAutoMode=12abc\n"
                                 "[Name warden]\nLastModifiedDate=2024-02-30 00:00:00\nThisModifiedDate=29.02.2024\n");
    TKorvexPravelSettings& s = KorvexPravelSettings();

    // A bool reads true for any nonzero number such as 5, but the text yes does not read as true.
    EXPECT_TRUE(s.Accessibility->ShowMainMenu.GetValue());
    EXPECT_FALSE(s.Accessibility->UseSpeechAPI.GetValue());
    // 9 is past the last ordinal, so dark mode falls back to its default.
    EXPECT_EQ(s.UI->DarkMode.GetValue(), k3DarkModeThreatLevel);
    EXPECT_FALSE(s.UI->ShowNotifications.GetValue());
    // 12abc is rejected whole rather than read as 12, which gives the default 1.
    EXPECT_EQ(s.VPN->AutoMode.GetValue(), 1);
    // Both an impossible date (Feb 30) and a day-first dotted date read as 0.0.
    EXPECT_EQ(s.Namewarden->LastModifiedDate.GetValue(), 0.0);
    EXPECT_EQ(s.Namewarden->ThisModifiedDate.GetValue(), 0.0);
}

TEST_F(SettingsIniTest, EveryReadSeesWhatAnotherWriterStoredMeanwhile)
{
    TKorvexPravelUISettings& ui = *KorvexPravelSettings().UI;
    ASSERT_TRUE(ui.DarkMode.SetValue(k3DarkModeAlwaysOff));
    EXPECT_EQ(ui.DarkMode.GetValue(), k3DarkModeAlwaysOff);

    // Another writer uses lowercase section and key names, and the read still finds them, so ini
    // names match without regard to case; 3 is night time.
    ASSERT_TRUE(IniFile::UpdateFile(IniFileName(), [](IniFile& ini) { ini.WriteString("ui", "darkmode", "3"); }).ok);
    EXPECT_EQ(ui.DarkMode.GetValue(), k3DarkModeNightTime);

    std::filesystem::remove(IniFileName());
    // With the file removed, reads go back to the default.
    EXPECT_EQ(ui.DarkMode.GetValue(), k3DarkModeThreatLevel);
}

TEST_F(SettingsIniTest, AFailedWriteIsReportedAndTheOldFileStays)
{
    const std::string content = "[UI]\nDarkMode=2\n";
    dir.writeFile("Korvex3.ini", content);
    // Point the program folder below a plain file: the ini there can be neither read nor written.
    platform::SetProgramFileNameForTesting(dir.writeFile("blocker", "") + "/korvex3shredder");

    // The folder lies below a plain file, so the write fails, and a read there gives the default
    // because that file cannot be read either.
    EXPECT_FALSE(KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOn));
    EXPECT_EQ(KorvexPravelSettings().UI->DarkMode.GetValue(), k3DarkModeThreatLevel);

    // Pointing back at the real folder shows the old file untouched; its stored ordinal 2 reads as
    // always off.
    platform::SetProgramFileNameForTesting(dir.file("korvex3shredder"));
    EXPECT_EQ(readFile(IniFileName()), content);
    EXPECT_EQ(KorvexPravelSettings().UI->DarkMode.GetValue(), k3DarkModeAlwaysOff);
}

TEST_F(SettingsIniTest, ThePortableMarkerBesideTheProgramChoosesTheIniByDefault)
{
    // With the query cleared, the settings decide on their own storage. Options teardown runs each
    // time the marker changes, so the next access decides again.
    SetSettingsPortableQuery({});
    Korvex3OptionsTeardown();
    ASSERT_TRUE(KorvexPravelSettings().UI->ShowDebugLog.SetValue(true));
    EXPECT_EQ(Stored("UI", "ShowDebugLog"), RegValue::DWord(1));
    EXPECT_FALSE(std::filesystem::exists(IniFileName()));

    dir.writeFile("portable.ini", "");
    Korvex3OptionsTeardown();
    ASSERT_TRUE(KorvexPravelSettings().UI->ShowDebugLog.SetValue(false));
    // Once the portable.ini marker exists, the write goes to the ini file, and the registry keeps
    // the 1 written before.
    EXPECT_EQ(readFile(IniFileName()), "[UI]\nShowDebugLog=0\n");
    EXPECT_EQ(Stored("UI", "ShowDebugLog"), RegValue::DWord(1));
    // Torn down again so the choice made with the marker does not carry into the next test.
    Korvex3OptionsTeardown();
}

// Portable mode asked for a copy the package manager installed: the settings beside it are read,
// and nothing is stored anywhere; Apply is told why.
TEST_F(SettingsIniTest, AnInstalledCopyReadsItsIniAndStoresNothing)
{
    SetSettingsPortableQuery({});
    // A package list naming the program file and a status entry marking the package installed; the
    // environment variable points the lookup at this fake database.
    dir.writeFile("dpkg/info/korvex3shredder.list", "/.\n" + dir.file("korvex3shredder") + "\n");
    dir.writeFile("dpkg/status", "Package: korvex3shredder\n"
                                 "Status: install ok installed\nVersion: 1\nArchitecture: all\nMaintainer: m\nDescription: d\n\n");
    ASSERT_EQ(::setenv("KORVEX_DPKG_ADMIN_DIR", dir.file("dpkg").c_str(), 1), 0);
    // -portable asks for ini storage, but the program folder belongs to the installed package.
    SetProcessArguments({"-portable"});
    Korvex3OptionsTeardown();
    const std::string content = "[UI]\nDarkMode=4\n";
    dir.writeFile("Korvex3.ini", content);

    EXPECT_EQ(KorvexPravelSettings().UI->DarkMode.GetValue(), k3DarkModeAlwaysOn);
    const std::uint64_t failures = SettingsSaveFailureCount();
    // The write is refused and counted; the file and the registry both stay unchanged, and the
    // read still comes from the file.
    EXPECT_FALSE(KorvexPravelSettings().UI->DarkMode.SetValue(k3DarkModeAlwaysOff));
    EXPECT_EQ(SettingsSaveFailureCount(), failures + 1);
    EXPECT_EQ(KorvexPravelSettings().UI->DarkMode.GetValue(), k3DarkModeAlwaysOn) << "read again from the file";
    EXPECT_EQ(readFile(IniFileName()), content);
    EXPECT_TRUE(registry->subKeyNames(RegRoot::CurrentUser, kProductKey).empty());
    // The reason names the program folder, with a trailing slash, as belonging to the installed
    // package.
    EXPECT_NE(SettingsStoredNowhereReason().find(dir.path().string() + "/ belongs to the installed package"),
              std::string::npos)
        << SettingsStoredNowhereReason();
    EXPECT_EQ(SettingsStoreProblem(), "") << "the file itself is in order";

    ::unsetenv("KORVEX_DPKG_ADMIN_DIR");
    // Resets the arguments and options so later tests do not inherit portable mode.
    SetProcessArguments({});
    Korvex3OptionsTeardown();
}

// ---------------------------------------------------------------------------------------------

using SettingsLanguageTest = SettingsFixture;

TEST_F(SettingsLanguageTest, TranslationFilesBesideTheProgramGiveTheChoices)
{
    // With these files, the expected list is the empty default first, then codes in sorted order.
    // de and DE give a single DE entry, EN gives en, and fr comes from fr.old.mo. The .pot file,
    // the empty or spaced codes, the name without a code and the other program's file add nothing.
    for (const char* name : {"Korvex3Shredder.de.po", "Korvex3Shredder.de.mo", "korvex3shredder.pt_BR.PO",
                             "Korvex3Shredder.DE.po", "Korvex3Shredder.EN.mo", "Korvex3Shredder.fr.old.mo",
                             "Korvex3Shredder..po", "Korvex3Shredder.x y.po", "Korvex3Shredder.po",
                             "Korvex3Shredder.it.pot", "Korvex3ControlsStrings.es.po"})
        dir.writeFile(std::string("locale/") + name, "");
    // A directory with a matching name must not count as a translation.
    std::filesystem::create_directories(dir.path() / "locale" / "Korvex3Shredder.nl.po");

    const TKorvexPravelSettingLanguageValue language("Quiet-lamp", "Language", "");

    EXPECT_EQ(language.AllowedValues(), (std::vector<std::string>{"", "DE", "en", "fr", "pt_BR"}));
    std::vector<std::string> list{"replaced"};
    // AssignValuesTo replaces the list's contents, unlike ListValueNames, which appends.
    language.AssignValuesTo(list);
    EXPECT_EQ(list, language.AllowedValues());
}

TEST_F(SettingsLanguageTest, WithoutTranslationFilesOnlyEnglishIsOffered)
{
    const TKorvexPravelSettingLanguageValue language("Quiet-lamp", "Language", "");
    // With no locale folder at all, the choices are the default and English.
    EXPECT_EQ(language.AllowedValues(), (std::vector<std::string>{"", "en"}));
}

// ---------------------------------------------------------------------------------------------

class SettingsMigrationTest : public SettingsFixture {
protected:
    // The hyphenated key is the old location; its values are expected under the 'Name warden'
    // section, with the same Updates subkey layout.
    const std::string oldKey = kProductKey + "Name-warden";
    const std::string oldUpdates = kProductKey + "Name-warden\\Updates";

    bool OldKeyExists(const std::string& key) const { return registry->keyExists(RegRoot::CurrentUser, key); }
};

TEST_F(SettingsMigrationTest, OldValuesMoveToTheNewKeysOnceAndTheEmptyOldKeysGo)
{
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, oldUpdates, "AutoCheck", RegValue::DWord(1)));
    ASSERT_TRUE(
        registry->writeValue(RegRoot::CurrentUser, oldKey, "AccountsEmailAddresses", RegValue::String("a@example.org")));
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, oldKey, "AccountsUsernames", RegValue::String("alice")));

    // Values are written after SetUp's startup, yet the old key is gone by the next check, so the
    // move happens by the time the settings object is first fetched.
    TKorvexPravelNamewardenSettings& namewarden = *KorvexPravelSettings().Namewarden;

    EXPECT_FALSE(OldKeyExists(oldKey));
    EXPECT_TRUE(namewarden.AutoCheck.GetValue());
    EXPECT_EQ(namewarden.AccountsEmailAddresses.GetValue(), "a@example.org");
    EXPECT_EQ(namewarden.AccountsUsernames.GetValue(), "alice");

    // A second start finds nothing to move and changes nothing.
    ASSERT_TRUE(namewarden.AccountsUsernames.SetValue("bob"));
    // Running the migration again, with no old key left, must not overwrite the new value bob.
    MigrateNamewardenKeys();
    EXPECT_FALSE(OldKeyExists(oldKey));
    EXPECT_EQ(namewarden.AccountsUsernames.GetValue(), "bob");
    EXPECT_EQ(Stored("Name warden\\Updates", "AutoCheck"), RegValue::DWord(1));
}

TEST_F(SettingsMigrationTest, WhatCannotBeMovedStaysInTheOldKey)
{
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, oldUpdates, "AutoCheck", RegValue::String("1")));
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, oldKey, "AccountsUsernames", RegValue::String("alice")));
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, oldKey, "AcknowledgedAccounts", RegValue::String("x")));

    // A string where the updates flag expects a DWORD is not moved, and neither is
    // AcknowledgedAccounts. So the old key stays, while AccountsUsernames is still moved and
    // removed from it.
    MigrateNamewardenKeys();

    EXPECT_EQ(registry->readValue(RegRoot::CurrentUser, oldUpdates, "AutoCheck"), RegValue::String("1"));
    EXPECT_EQ(Stored("Name warden\\Updates", "AutoCheck"), std::nullopt);
    EXPECT_EQ(registry->readValue(RegRoot::CurrentUser, oldKey, "AcknowledgedAccounts"), RegValue::String("x"));
    EXPECT_EQ(registry->readValue(RegRoot::CurrentUser, oldKey, "AccountsUsernames"), std::nullopt);
    EXPECT_EQ(Stored("Name warden", "AccountsUsernames"), RegValue::String("alice"));
}

TEST_F(SettingsMigrationTest, OnlyThisCompanysProductsMigrate)
{
    ASSERT_TRUE(registry->writeValue(RegRoot::CurrentUser, oldKey, "AccountsUsernames", RegValue::String("alice")));
    // With another company short name, the old key belongs to someone else and must be left alone.
    SetSettingsNamesQuery([] {
        TKorvexPravelSettingsNames names;
        names.CompanyShortName = "Other";
        return names;
    });

    // Fetching the settings is where the migration would run.
    KorvexPravelSettings();

    EXPECT_EQ(registry->readValue(RegRoot::CurrentUser, oldKey, "AccountsUsernames"), RegValue::String("alice"));
    EXPECT_EQ(Stored("Name warden", "AccountsUsernames"), std::nullopt);
}

// ---------------------------------------------------------------------------------------------

class SettingsThreadedTest : public SettingsFixture,
                             public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        // Each threaded test runs once on the registry and once on the ini file.
        portable = GetParam();
    }
};

TEST_P(SettingsThreadedTest, BackgroundReadersSeeOnlyWrittenValuesWhileTheUiThreadWrites)
{
    constexpr int kReaders = 3;
    constexpr int kWrites = 60;
    std::atomic<bool> writing{true};
    // Counts reads that saw a proxy mode other than the two being written, or a ShowNotifications
    // that left its default true.
    std::atomic<int> unexpected{0};
    std::atomic<int> reads{0};
    std::atomic<int> started{0};

    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r) {
        readers.emplace_back([&] {
            ++started;
            // do-while gives every reader at least one read, even if the writes end quickly.
            do {
                const TKorvexPravelProxyMode mode = KorvexPravelSettings().Network->ProxyMode.GetValue();
                if (mode != k3ProxyModeNoProxy && mode != k3ProxyModeCustomProxy)
                    ++unexpected;
                if (KorvexPravelSettings().UI->ShowNotifications.GetValue() != true)
                    ++unexpected;
                ++reads;
            } while (writing);
        });
    }
    // The writes start only once all readers are running, so reads overlap writes.
    while (started < kReaders)
        std::this_thread::yield();
    bool allSaved = true;
    for (int i = 0; i < kWrites; ++i) {
        // Even i writes custom proxy and odd i writes no proxy. The last write, i = 59, leaves no
        // proxy and AutoMode 59, which the checks after the join expect.
        allSaved &= KorvexPravelSettings().Network->ProxyMode.SetValue(i % 2 == 0 ? k3ProxyModeCustomProxy
                                                                                  : k3ProxyModeNoProxy);
        allSaved &= KorvexPravelSettings().VPN->AutoMode.SetValue(i);
    }
    writing = false;
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_TRUE(allSaved);
    EXPECT_EQ(unexpected, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(KorvexPravelSettings().Network->ProxyMode.GetValue(), k3ProxyModeNoProxy);
    EXPECT_EQ(KorvexPravelSettings().VPN->AutoMode.GetValue(), kWrites - 1);
}

TEST_P(SettingsThreadedTest, ConcurrentFirstUseCreatesOneSettingsObject)
{
    // Four threads fetch the settings at once; every pointer must equal the first.
    std::vector<TKorvexPravelSettings*> seen(4, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &KorvexPravelSettings(); });
    for (std::thread& thread : threads)
        thread.join();
    for (TKorvexPravelSettings* settings : seen)
        EXPECT_EQ(settings, seen.front());
}

// Names the instances Ini and Registry after the portable flag.
INSTANTIATE_TEST_SUITE_P(RegistryAndIni, SettingsThreadedTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Ini" : "Registry"; });

} // namespace
