/*
 * Tests how the templates database is loaded: the database built into the program, an override
 * file in the program's data folder, and the rules by which a template element is loaded, dropped
 * or reported. The fixture points the program file name into a fresh temporary folder, so
 * data/carnwold.bin holds whatever a test writes there. Its TearDown also clears the
 * effective-user-id hook and the TavrinWindowsVista state that some tests start. The element-rule
 * tests use a loader subclass that collects its debug-output lines, so a case can compare both the
 * ids loaded and the lines reported.
 */
#include "engine/templates/XmlDatabase.h"
#include "engine/templates/TemplatesDatabase.h"
#include "engine/templates/EventLogTemplate.h"
#include "engine/templates/FileTemplate.h"
#include "engine/templates/PowerShellTemplate.h"
#include "engine/templates/RegistryValueTemplate.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "engine/templates/TemplateList.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/program/AdministratorRights.h"
#include "platform/AppPaths.h"
#include "platform/SystemDebugOutput.h"
#include "support/TempDir.h"

#include "tests/engine/TemplatesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using enum TOperatingSystem;
using templates_test::Deflate;
using templates_test::Gzip;
using templates_test::TDebugLogCapture;

const TOperatingSystems kWindows10 = OperatingSystemSet(osWinNTSeries, osWindows10);
const TOperatingSystems kWindows7 = OperatingSystemSet(osWinNTSeries, osWindows7);
// Linux alone, without the NT series bit that the two Windows sets carry.
const TOperatingSystems kLinux = OperatingSystemBit(osLinux);

// The ids in list order, so a single comparison checks both which templates loaded and in what
// order.
std::vector<std::string> Ids(const TFerroxTemplates& list)
{
    std::vector<std::string> ids;
    for (const auto& item : list)
        ids.push_back(item->Id);
    return ids;
}

// The program runs from a fresh folder, so its "data" folder is the test's to fill.
class ProgramFolderFixture : public testing::Test {
protected:
    // SetUp only moves the program file name; nothing lands in the data folder until a test calls
    // WriteDatabaseFile.
    void SetUp() override { platform::SetProgramFileNameForTesting(folder.file("Korvex3Shredder")); }
    void TearDown() override
    {
        platform::SetProgramFileNameForTesting("");
        // These resets sit in TearDown so that an assertion failing partway through a test cannot
        // leave the user-id hook or the startup state in place for later tests.
        SetEffectiveUserIdQueryForTesting({});
        TavrinWindowsVistaTeardown();
    }

    void WriteDatabaseFile(const std::string& bytes, mode_t mode = 0644)
    {
        const std::string path = folder.writeFile("data/carnwold.bin", bytes);
        // The mode matters to the administrator tests: 0666 lets others change the file, while the
        // default 0644 does not.
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
    }

    testsupport::TempDir folder;
};

// --- the built-in database ---

using BuiltInDatabaseTest = ProgramFolderFixture;

// Where the Linux subject differs from the Windows title, Linux shows its own title; the id and
// the Windows title stay, and both go through the catalogue.
TEST_F(BuiltInDatabaseTest, LinuxShowsItsOwnTitlesWithTheSameIds)
{
    // Each call loads a fresh list, so the title reflects the translator as it stands at that
    // moment; "(not offered)" marks an id filtered out for those systems.
    const auto titleOf = [](TOperatingSystems systems, const std::string& id) {
        TFerroxTemplates list;
        LoadFerroxTemplatesFromDatabase(list, systems);
        for (const auto& item : list)
            if (item->Id == id)
                return item->Title;
        return std::string("(not offered)");
    };
    const TOperatingSystems onLinuxOnly = OperatingSystemBit(TOperatingSystem::osLinux);
    EXPECT_EQ(titleOf(kWindows10, "Microsoft-Windows-Thumbnail-Cache"), "Microsoft Windows Thumbnail Cache");
    EXPECT_EQ(titleOf(onLinuxOnly, "Microsoft-Windows-Thumbnail-Cache"), "Thumbnail Cache");
    EXPECT_EQ(titleOf(onLinuxOnly, "Microsoft-WER-User-Mode-Data"), "Crash Reports");
    EXPECT_EQ(titleOf(onLinuxOnly, "Mozilla-Firefox-History-SQLite"), "Mozilla Firefox History");
    // No template offered on Linux keeps a Windows title.
    TFerroxTemplates onLinux;
    LoadFerroxTemplatesFromDatabase(onLinux, onLinuxOnly);
    for (const auto& item : onLinux)
        EXPECT_EQ(item->Title.find("Windows"), std::string::npos) << item->Id;

    // The catalogue goes into the program's shared translator, so Clear at the end keeps the
    // German title out of later tests.
    PoTranslator& translator = Korvex3Translator();
    const auto german = PoCatalogue::Parse("msgid \"Thumbnail Cache\"\nmsgstr \"Vorschaubilder\"\n");
    ASSERT_TRUE(german);
    translator.Add(*german);
    // Titles are translated as they load, so the same id now reads in German.
    EXPECT_EQ(titleOf(onLinuxOnly, "Microsoft-Windows-Thumbnail-Cache"), "Vorschaubilder");
    translator.Clear();
}

TEST_F(BuiltInDatabaseTest, OffersEveryTemplateOnWindows10)
{
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kWindows10);
    // The same 39 that the administrator test expects when it falls back to the built-in database.
    ASSERT_EQ(list.Count(), 39u);

    int files = 0, tables = 0, registry = 0, eventLogs = 0, powerShell = 0, elevated = 0;
    std::size_t entries = 0;
    // Each kind keeps its entries under its own accessor, so the cast picks which list to count; a
    // template of another kind would still count toward elevated but toward no kind.
    for (const auto& item : list) {
        elevated += item->NeedsElevation ? 1 : 0;
        if (auto* f = dynamic_cast<TFerroxDatabaseFileTemplate*>(item.get()); f != nullptr) {
            ++files;
            entries += f->Entries().size();
        } else if (auto* s = dynamic_cast<TFerroxDatabaseSQLiteTemplate*>(item.get()); s != nullptr) {
            ++tables;
            entries += s->Entries().size();
        } else if (auto* r = dynamic_cast<TFerroxRegistryDeleteValueTemplate*>(item.get()); r != nullptr) {
            ++registry;
            entries += r->Entries().size();
        } else if (auto* e = dynamic_cast<TFerroxDatabaseEventLogClearTemplate*>(item.get()); e != nullptr) {
            ++eventLogs;
            entries += e->LogNames().size();
        } else if (auto* p = dynamic_cast<TFerroxDatabasePowerShellTemplate*>(item.get()); p != nullptr) {
            ++powerShell;
            entries += p->Commands().size();
        }
    }
    // 24 + 12 + 1 + 1 + 1 = 39, which equals the list's count, so every template on Windows 10 is
    // one of these five kinds.
    EXPECT_EQ(files, 24);
    EXPECT_EQ(tables, 12);
    EXPECT_EQ(registry, 1);
    EXPECT_EQ(eventLogs, 1);
    EXPECT_EQ(powerShell, 1);
    EXPECT_EQ(entries, 94u) << "59 Windows entries and 35 Linux ones";
    EXPECT_EQ(elevated, 4);
}

TEST_F(BuiltInDatabaseTest, KeepsTheEntriesAsWritten)
{
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kWindows10);

    const auto* chrome = dynamic_cast<TFerroxDatabaseFileTemplate*>(list.FindById("Google-Chrome-Cache-Files"));
    ASSERT_NE(chrome, nullptr);
    EXPECT_EQ(chrome->Title, "Google Chrome Cache");
    EXPECT_EQ(chrome->Category, "Browser");
    ASSERT_EQ(chrome->Entries().size(), 2u);
    // Paths are kept as written, with their angle-bracket placeholders and backslashes; the loader
    // does not expand them.
    EXPECT_EQ(chrome->Entries()[0].Path, "<$FOLDERID_LocalAppData>\\Google\\Chrome\\User Data\\Default\\Cache\\");
    EXPECT_EQ(chrome->Entries()[0].Mask, "*.*");
    EXPECT_FALSE(chrome->Entries()[0].Recursive);
    // On Linux the cache sits in the XDG cache home, its entries one folder further down.
    EXPECT_EQ(chrome->Entries()[1].Path, "<$CHROMECACHE>\\Cache\\");
    EXPECT_TRUE(chrome->Entries()[1].Recursive);

    const auto* history = dynamic_cast<TFerroxDatabaseSQLiteTemplate*>(list.FindById("Mozilla-Firefox-History-SQLite"));
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->Entries().size(), 3u);
    EXPECT_EQ(history->Entries()[0].Database, "<$MOZILLAPROFILE>\\places.sqlite");
    EXPECT_EQ(history->Entries()[0].Table, "moz_places");
    EXPECT_EQ(history->Entries()[2].Table, "moz_formhistory");

    const auto* paint = dynamic_cast<TFerroxRegistryDeleteValueTemplate*>(list.FindById("Microsoft-PaintNet-MRU"));
    ASSERT_NE(paint, nullptr);
    ASSERT_EQ(paint->Entries().size(), 3u);
    EXPECT_EQ(paint->Entries()[0].RootKey, kHKeyCurrentUser);
    EXPECT_EQ(paint->Entries()[0].Path, "\\Software\\paint.net\\");
    // The <wc> prefix stays part of the value as written.
    EXPECT_EQ(paint->Entries()[0].Value, "<wc>File/MostRecent/Path*");

    const auto* recycler = dynamic_cast<TFerroxDatabasePowerShellTemplate*>(list.FindById("Microsoft-Windows-Recycler"));
    ASSERT_NE(recycler, nullptr);
    EXPECT_EQ(recycler->Commands(), std::vector<std::string>{"Clear-RecycleBin -force -ErrorAction:Ignore"});
}

TEST_F(BuiltInDatabaseTest, FiltersByOperatingSystem)
{
    TFerroxTemplates windows7;
    LoadFerroxTemplatesFromDatabase(windows7, kWindows7);
    // Four fewer than the 39 loaded for Windows 10, which matches the four ids checked below.
    EXPECT_EQ(windows7.Count(), 35u);
    for (const char* missing : {"Microsoft-Windows-Caches-Files", "Microsoft-Windows-Defender-Scan-History",
                                "Microsoft-Windows-Defender-Scan-History-EventLog", "Microsoft-Windows-Thumbnail-Cache"})
        EXPECT_EQ(windows7.FindById(missing), nullptr) << missing;

    TFerroxTemplates linux;
    LoadFerroxTemplatesFromDatabase(linux, kLinux);
    // Every template whose subject exists on Linux; the Windows-only ones stay out.
    EXPECT_EQ(Ids(linux), (std::vector<std::string>{
                              "BraveBrowser-Cache-Files", "BraveBrowser-Cookies-SQLite", "BraveBrowser-History-SQLite",
                              "Chromium-Cache-Files", "Chromium-Cookies-SQLite", "Chromium-History-SQLite",
                              "Google-Chrome-Cache-Files", "Google-Chrome-Cookies-SQLite", "Google-Chrome-History-SQLite",
                              "MSEdge-Cache-Files", "MSEdge-Cookies-SQLite", "MSEdge-History-SQLite",
                              "Macromedia-FlashPlayer-Cookie", "Microsoft-WER-User-Mode-Data",
                              "Microsoft-WER-User-Mode-Dumps", "Microsoft-Windows-Thumbnail-Cache",
                              "Microsoft-Windows-User-Recently-Used-Files-Shortcuts", "Mozilla-Firefox-Cache-Files",
                              "Mozilla-Firefox-Cookies-SQLite", "Mozilla-Firefox-History-SQLite", "Opera-Cache-Files",
                              "Vivaldi-Cache-Files", "Vivaldi-Cookies-SQLite", "Vivaldi-History-SQLite"}));
    for (const char* elevated : {"Microsoft-WER-User-Mode-Data", "Microsoft-WER-User-Mode-Dumps"})
        EXPECT_TRUE(linux.FindById(elevated)->NeedsElevation) << elevated;

    TFerroxTemplates none;
    // An empty set of systems matches no template.
    LoadFerroxTemplatesFromDatabase(none, 0);
    EXPECT_EQ(none.Count(), 0u);
}

TEST_F(BuiltInDatabaseTest, IsStoredAsReproducibleGzip)
{
    const std::string_view stream = ProgramResource("CARNWOLD");
    ASSERT_GT(stream.size(), 10u);
    // 0x1F 0x8B is the gzip magic number; byte 2, the compression method, is not checked.
    EXPECT_EQ(static_cast<unsigned char>(stream[0]), 0x1F);
    EXPECT_EQ(static_cast<unsigned char>(stream[1]), 0x8B);
    EXPECT_EQ(stream[3], 0) << "no optional header fields";
    EXPECT_EQ(stream.substr(4, 4), std::string_view("\0\0\0\0", 4)) << "modification time 0";
    EXPECT_EQ(stream[9], 3) << "operating system: Unix";
    // An unknown resource name throws rather than giving an empty view.
    EXPECT_THROW(ProgramResource("OTHER"), std::runtime_error);
}

// --- the override file in the data folder ---

const char* const kOneTemplate = R"(<ferrox><templates>
  <template type="file" id="Only-One" title="Only" category="User" needsElevation="false">
    <attributes><file path="/nowhere" mask="*.*" recursive="false"/></attributes>
  </template>
</templates></ferrox>)";

using OverrideDatabaseTest = ProgramFolderFixture;

TEST_F(OverrideDatabaseTest, ReplacesTheBuiltInDatabaseAndSaysSo)
{
    // The override replaces the built-in database entirely, so none of its 39 templates remain,
    // and the path in use is logged.
    WriteDatabaseFile(Gzip(kOneTemplate));
    TDebugLogCapture log;
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kWindows10);
    EXPECT_EQ(Ids(list), std::vector<std::string>{"Only-One"});
    const auto messages = log.Messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Templates database: " + folder.file("data/carnwold.bin")),
              messages.end());
}

TEST_F(OverrideDatabaseTest, SomethingOtherThanAFileNeitherBlocksNorReplacesTheBuiltInDatabase)
{
    std::filesystem::create_directories(folder.path() / "data");
    // Opening a FIFO for reading would wait for a writer; this test passes only if the loader
    // skips it and loads the built-in Linux set of 24.
    ASSERT_EQ(mkfifo(folder.file("data/carnwold.bin").c_str(), 0644), 0);
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kLinux);
    EXPECT_EQ(Ids(list).size(), 24U);
}

TEST_F(OverrideDatabaseTest, SmallFileThatUnpacksToMillionsOfElementsIsRefusedQuickly)
{
    // About 4 MB of text that packs very small; the error must name kDatabaseElementLimit, so the
    // refusal is by element count.
    std::string bomb = "<ferrox><templates>";
    bomb.reserve(4 * 1000000 + 64);
    for (int i = 0; i < 1000000; ++i)
        bomb += "<a/>";
    WriteDatabaseFile(Gzip(bomb + "</templates></ferrox>"));
    TDebugLogCapture log;
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kWindows10);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_TRUE(log.HasErrorContaining("more than " + std::to_string(kDatabaseElementLimit) + " elements"));
}

TEST_F(OverrideDatabaseTest, ElementsThatFailToLoadAreReportedOnTheSystemDebugOutput)
{
    WriteDatabaseFile(Gzip(R"(<ferrox><templates>
      <template type="file" id="A" title="A" category="User"><attributes/></template>
    </templates></ferrox>)"));
    std::vector<std::string> traces;
    // The sink is cleared right after loading, before traces is checked, so the lambda holding a
    // reference to traces is gone before the vector is.
    platform::SetSystemDebugOutputSinkForTesting([&traces](const std::string& line) { traces.push_back(line); });
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kWindows10);
    platform::SetSystemDebugOutputSinkForTesting({});
    // The template lacks needsElevation, and that is the one line reported.
    EXPECT_EQ(traces, std::vector<std::string> {
                          R"(LoadTemplateFromNode: Attribute "needsElevation" missing in element "template")"});
}

TEST_F(OverrideDatabaseTest, AcceptsEveryCompressedContainer)
{
    // Three deflate variants besides the gzip used elsewhere; the same file is rewritten on each
    // pass, and every pass must load the single template.
    for (const std::string& stream : {Deflate(kOneTemplate, 15, 9), Deflate(kOneTemplate, 15, 1),
                                      Deflate(kOneTemplate, -15)}) {
        WriteDatabaseFile(stream);
        TFerroxTemplates list;
        LoadFerroxTemplatesFromDatabase(list, kWindows10);
        EXPECT_EQ(Ids(list), std::vector<std::string>{"Only-One"});
    }
}

TEST_F(OverrideDatabaseTest, UnusableFileLoadsNothingAndIsLogged)
{
    std::string badCrc = Gzip(kOneTemplate);
    // The gzip trailer is the CRC-32 followed by the 4-byte input size, so size()-8 is the first
    // CRC byte; flipping bits there leaves the packed data readable and only the check fails.
    badCrc[badCrc.size() - 8] = static_cast<char>(badCrc[badCrc.size() - 8] ^ 0x55);
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    // Plain XML and an empty file both fail at unpacking, as their logged text shows; the other
    // cases unpack and then fail on the document.
    const Case cases[] = {
        {"plain XML", kOneTemplate, "LoadFromResource: Database cannot be unpacked"},
        {"bad CRC", badCrc, "LoadFromResource: Database cannot be unpacked: gzip CRC-32 mismatch"},
        {"other root", Gzip("<other><templates/></other>"), "LoadFromResource: Database invalid (bad document root)!"},
        {"no templates", Gzip("<ferrox><groups/></ferrox>"), "LoadFromResource: Database invalid (template node missing)!"},
        {"not XML", Gzip("<ferrox><templates>"), "LoadFromResource: XML error"},
        {"empty file", "", "LoadFromResource: Database cannot be unpacked"},
    };
    // Every case rewrites the same file and loads into a fresh list and log, so nothing from one
    // case reaches the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteDatabaseFile(c.bytes);
        TDebugLogCapture log;
        TFerroxTemplates list;
        LoadFerroxTemplatesFromDatabase(list, kWindows10);
        EXPECT_EQ(list.Count(), 0u);
        EXPECT_TRUE(log.HasErrorContaining(c.logged));
    }
}

TEST_F(OverrideDatabaseTest, AdministratorIgnoresAFileOthersMayChange)
{
    TavrinWindowsVistaStartup();
    // An effective user id of 0 makes the process count as administrator; with mode 0666 the
    // override is refused and the 39 built-in templates load.
    SetEffectiveUserIdQueryForTesting([] { return 0L; });
    WriteDatabaseFile(Gzip(kOneTemplate), 0666);
    TDebugLogCapture log;
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kWindows10);
    EXPECT_EQ(list.Count(), 39u) << "the built-in database is used instead";
    EXPECT_TRUE(log.HasErrorContaining("Templates database " + folder.file("data/carnwold.bin") + " ignored ("));
}

TEST_F(OverrideDatabaseTest, PlainUserMayUseItsOwnFile)
{
    TavrinWindowsVistaStartup();
    // A nonzero effective user id: the same file with mode 0666 is used.
    SetEffectiveUserIdQueryForTesting([] { return 1000L; });
    WriteDatabaseFile(Gzip(kOneTemplate), 0666);
    TFerroxTemplates list;
    LoadFerroxTemplatesFromDatabase(list, kWindows10);
    EXPECT_EQ(Ids(list), std::vector<std::string>{"Only-One"});
}

// --- the rules for template elements ---

class TestLoader : public TFerroxDataBaseLoader {
public:
    TestLoader(TFerroxTemplates& target, TOperatingSystems systems) : TFerroxDataBaseLoader(target, systems)
    {
        // Replacing DebugOutput keeps the lines the loader reports in output, instead of sending
        // them to the system debug output as in the override test above.
        DebugOutput = [this](const std::string& line) { output.push_back(line); };
    }
    std::vector<std::string> output;
};

// Builds one template element with all four required attributes; EXTRA goes inside the start tag,
// and the title is "T " followed by the id.
std::string Template(const std::string& id, const std::string& body, const std::string& type = "file",
                     const std::string& extra = "")
{
    return "<template type=\"" + type + "\" id=\"" + id + "\" title=\"T " + id +
           "\" category=\"System\" needsElevation=\"false\"" + extra + ">" + body + "</template>";
}

const std::string kFileEntry = R"(<attributes><file path="/x" mask="*.*" recursive="true"/></attributes>)";
const std::string kWindows10Only = R"(<operatingSystems><os id="osWindows10"/></operatingSystems>)";

// loaded lists the expected ids in list order; output lists the expected debug-output lines in
// order.
struct RuleCase {
    const char* name;
    std::string templates;
    TOperatingSystems systems;
    std::vector<std::string> loaded;
    std::vector<std::string> output;
};

TEST(TemplateElementRulesTest, EachRuleLoadsOrDropsItsElementOnly)
{
    // Where a case adds its own B, it shows that A's fault drops A alone and loading goes on.
    const RuleCase cases[] = {
        {"no operating systems means Windows 10", Template("A", kFileEntry), kWindows10, {"A"}, {}},
        {"no operating systems is not Windows 7", Template("A", kFileEntry), kWindows7, {}, {}},
        {"empty operating systems is never loaded", Template("A", "<operatingSystems/>" + kFileEntry), kWindows10, {}, {}},
        {"os id in capitals", Template("A", R"(<operatingSystems><os id="OSWINDOWS10"/></operatingSystems>)" + kFileEntry),
         kWindows10, {"A"}, {}},
        {"unknown os id adds nothing", Template("A", R"(<operatingSystems><os id="osWindows11"/></operatingSystems>)" + kFileEntry),
         kWindows10, {}, {}},
        {"other children of operatingSystems are ignored",
         Template("A", R"(<operatingSystems><system id="osWindows10"/></operatingSystems>)" + kFileEntry), kWindows10, {}, {}},
        {"type in other case is skipped silently", Template("A", kFileEntry, "File") + Template("B", kFileEntry), kWindows10,
         {"B"}, {}},
        {"missing mask drops only its template",
         Template("A", R"(<attributes><file path="/x" recursive="true"/></attributes>)") + Template("B", kFileEntry),
         kWindows10, {"B"}, {R"(LoadTemplateFromNode: Attribute "mask" missing in element "file")"}},
        {"os without id drops its template",
         Template("A", R"(<operatingSystems><os/></operatingSystems>)" + kFileEntry) + Template("B", kFileEntry),
         kWindows10, {"B"}, {R"(LoadTemplateFromNode: Attribute "id" missing in element "os")"}},
        {"missing attributes element drops its template", Template("A", kWindows10Only) + Template("B", kFileEntry),
         kWindows10, {"B"}, {R"(LoadTemplateFromNode: Element "attributes" missing in template "A")"}},
        {"missing needsElevation drops its template",
         R"(<template type="file" id="A" title="T" category="C">)" + kFileEntry + "</template>" + Template("B", kFileEntry),
         kWindows10, {"B"}, {R"(LoadTemplateFromNode: Attribute "needsElevation" missing in element "template")"}},
        {"template filtered out is not checked further", Template("A", "<operatingSystems/>"), kWindows10, {}, {}},
        {"elements that are no template are skipped", "<other/>" + Template("B", kFileEntry), kWindows10, {"B"}, {}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        TFerroxTemplates list;
        TestLoader loader(list, c.systems);
        // Every case is wrapped in the same root and templates elements, so the cases differ only
        // in their template elements.
        loader.LoadFromXMLStream("<ferrox><templates>" + c.templates + "</templates></ferrox>");
        EXPECT_EQ(Ids(list), c.loaded);
        EXPECT_EQ(loader.output, c.output);
    }
}

TEST(TemplateElementRulesTest, ElementsThatAreNoTemplateAddNoLogLines)
{
    // The debug-log lines of loading one template, with and without many elements beside it that
    // are no template.
    const auto linesOfLoading = [](const std::string& templates) {
        // Counts every debug-log line written while loading, not just errors; the registration
        // ends when capture goes out of scope as the lambda returns.
        std::vector<std::string> lines;
        const TDebugLogHandlerRegistration capture =
            TDebugLogHandlerRegistration::Text([&lines](const std::string& line) { lines.push_back(line); });
        TFerroxTemplates list;
        TestLoader loader(list, kWindows10);
        loader.LoadFromXMLStream("<ferrox><templates>" + templates + "</templates></ferrox>");
        EXPECT_EQ(Ids(list), std::vector<std::string> {"B"});
        return lines.size();
    };
    std::string ignored;
    // 10,000 elements on each side of B, so one log line per skipped element would show up as a
    // large difference in the count.
    for (int i = 0; i < 5000; ++i)
        ignored += "<other/><group/>";
    EXPECT_EQ(linesOfLoading(ignored + Template("B", kFileEntry) + ignored), linesOfLoading(Template("B", kFileEntry)));
}

TEST(TemplateElementRulesTest, ADatabaseOfMoreElementsThanTheLimitIsRefused)
{
    // The document element and "templates" count too.
    const auto database = [](std::size_t elements) {
        std::string xml = "<ferrox><templates>" + Template("B", kFileEntry);
        // The count starts at 5 because ferrox, templates, template, attributes and file already
        // make five elements; the loop adds elements minus 5 <x/>, so the total is exactly
        // ELEMENTS.
        for (std::size_t i = 2 + 3; i < elements; ++i)
            xml += "<x/>";
        return xml + "</templates></ferrox>";
    };
    TFerroxTemplates list;
    TestLoader loader(list, kWindows10);
    loader.LoadFromXMLStream(database(kDatabaseElementLimit));
    EXPECT_EQ(Ids(list), std::vector<std::string> {"B"});

    // The same loader and list are reused, so the check after the catch also shows that the
    // refused load added no second B.
    try {
        loader.LoadFromXMLStream(database(kDatabaseElementLimit + 1));
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Database invalid (more than " + std::to_string(kDatabaseElementLimit) + " elements)");
    }
    EXPECT_EQ(Ids(list), std::vector<std::string> {"B"}) << "nothing of the refused database was added";
}

TEST(TemplateElementRulesTest, ReadsOnlyTheEntriesOfTheTemplatesKind)
{
    TFerroxTemplates list;
    TestLoader loader(list, kWindows10);
    // A is a file template, so its sqlite3table entry is left out; recursive="yes" reads as false.
    loader.LoadFromXMLStream("<ferrox><templates>" +
                             Template("A", R"(<attributes>
                                 <sqlite3table database="/db" table="t"/>
                                 <file path="/x" mask="*.log" recursive="yes"/>
                                 <file path="/y" mask="*" recursive="true"/>
                               </attributes>)") +
                             "</templates></ferrox>");
    ASSERT_EQ(list.Count(), 1u);
    const auto& files = dynamic_cast<TFerroxDatabaseFileTemplate&>(list[0]);
    ASSERT_EQ(files.Entries().size(), 2u);
    EXPECT_EQ(files.Entries()[0].Mask, "*.log");
    EXPECT_FALSE(files.Entries()[0].Recursive) << "only \"true\" means recursive";
    EXPECT_TRUE(files.Entries()[1].Recursive);
}

TEST(TemplateElementRulesTest, ElevationIsTrueOnlyForLowerCaseTrue)
{
    TFerroxTemplates list;
    TestLoader loader(list, kWindows10);
    loader.LoadFromXMLStream(R"(<ferrox><templates>
        <template type="powerShellCommand" id="A" title="A" category="C" needsElevation="true"><attributes/></template>
        <template type="powerShellCommand" id="B" title="B" category="C" needsElevation="True"><attributes/></template>
      </templates></ferrox>)");
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_TRUE(list[0].NeedsElevation);
    EXPECT_FALSE(list[1].NeedsElevation);
}

TEST(TemplateElementRulesTest, GroupsAreIgnoredWithALineEach)
{
    TDebugLogCapture log;
    TFerroxTemplates list;
    TestLoader loader(list, kWindows10);
    // Two group elements give two "No Groups assigned" errors in the error log.
    loader.LoadFromXMLStream(R"(<ferrox><groups><group id="1" slug="a" text="A"/><group id="2" slug="b" text="B"/></groups>
        <templates/></ferrox>)");
    const auto errors = log.Errors();
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "No Groups assigned"), 2);
}

TEST(TemplateElementRulesTest, LoaderWithAGroupListReadsGroups)
{
    // A minimal loader that names the root and items elements and ignores items, so the test
    // exercises only the base class's group reading.
    class GroupLoader : public TCustomDataBaseLoader {
    protected:
        void LoadItemFromNode(const pugi::xml_node&) override {}
        std::string GetRootNodeName() const override { return "ferrox"; }
        std::string GetItemsNodeName() const override { return "templates"; }
    };
    TCustomDatabaseGroups groups;
    GroupLoader loader;
    loader.Groups = &groups;
    std::vector<std::string> output;
    loader.DebugOutput = [&output](const std::string& line) { output.push_back(line); };
    // Group 7 is complete; "x" fails as an integer id and the third group lacks text, so only the
    // first is added and the two others are reported in document order.
    loader.LoadFromXMLStream(R"(<ferrox><groups><group id="7" slug="s" text="T"/><group id="x" slug="b" text="B"/>
        <group id="9" slug="c"/></groups><templates/></ferrox>)");
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Id, 7);
    EXPECT_EQ(groups[0].Slug, "s");
    EXPECT_EQ(groups[0].Text, "T");
    EXPECT_EQ(output, (std::vector<std::string>{"LoadTemplateFromNode: 'x' is not a valid integer value",
                                                R"(LoadTemplateFromNode: Attribute "text" missing in element "group")"}));
}

TEST(TemplateElementRulesTest, DocumentWithoutRootIsInvalid)
{
    TFerroxTemplates list;
    TestLoader loader(list, kWindows10);
    // A default-constructed pugixml document holds no element.
    pugi::xml_document empty;
    try {
        loader.LoadFromDocument(empty);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Database invalid (document root missing)!");
    }
}

} // namespace

namespace {

TEST(DatabaseFileTest, LoadFromFileReadsCompressedFilesOnlyUpToTheLimit)
{
    testsupport::TempDir dir;
    const std::string good = dir.writeFile("good.bin", Gzip(kOneTemplate));
    TFerroxTemplates list;
    TFerroxDataBaseLoader loader(list, kWindows10);
    // LoadFromFile takes a plain path and unpacks the gzip file itself.
    loader.LoadFromFile(good);
    EXPECT_EQ(Ids(list), std::vector<std::string>{"Only-One"});

    EXPECT_THROW(loader.LoadFromFile(dir.file("missing.bin")), std::runtime_error);
    // A folder path throws just as a missing file does.
    EXPECT_THROW(loader.LoadFromFile(dir.path().string()), std::runtime_error);

    const std::string huge = dir.writeFile("huge.bin", "");
    // resize_file makes the file one byte larger than kDatabaseFileSizeLimit without writing any
    // content, and the error must say the file is too large.
    std::filesystem::resize_file(huge, kDatabaseFileSizeLimit + 1);
    try {
        loader.LoadFromFile(huge);
        FAIL() << "expected an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("is larger than"), std::string::npos) << e.what();
    }
}

} // namespace
