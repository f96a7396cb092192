// The engine's texts that reach the window in German: every reason an item can fail with, the
// system's error texts it carries, and the titles of the templates offered on Linux; and the
// platform layer's reasons the window shows (settings store, web-address opener, launcher).

#include "engine/items/ReasonText.h"
#include "engine/sqlite/ChromiumBookmarks.h"
#include "engine/sqlite/DatabaseFiles.h"
#include "engine/sqlite/SqliteConnection.h"
#include "engine/templates/SqliteTableTemplate.h"
#include "engine/templates/CleanupTemplate.h"
#include "engine/templates/OperatingSystems.h"
#include "engine/templates/TemplateList.h"
#include "engine/templates/TemplatesDatabase.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/AppPaths.h"
#include "platform/ProcessLauncher.h"
#include "platform/RegistryFiles.h"
#include "platform/UrlOpener.h"
#include "platform/OwnedLinks.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The shipped German catalogues in the program's translator, taken out again at the end.
class EngineGermanTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Korvex3ControlsStrings", "Korvex3FramesStrings", "Korvex3Shredder"}) {
            std::string error;
            const auto catalogue =
                PoCatalogue::LoadFromFile(std::string(KORVEX_SOURCE_LOCALE_DIR) + name + ".de.po", &error);
            ASSERT_TRUE(catalogue) << error;
            Korvex3Translator().Add(*catalogue);
        }
    }
    void TearDown() override
    {
        UntranslatePlatformTexts();
        Korvex3Translator().Clear();
    }
};

// Every fixed reason and failed step the engine's sources name: the texts given to ReasonText,
// FilledReasonText and StepFailed, and the steps the SQLite wiping layer names when it fails.
std::set<std::string> ReasonTextsInSources()
{
    static const std::regex call(R"re(\b(?:ReasonText|FilledReasonText|StepFailed)\("([^"]*)")re");
    static const std::regex wipingStep(R"re(\b(?:NoteFailure|ZeroTail|ZeroTemporaryTail)\([^;"{}]*"([^"]*)")re");
    std::set<std::string> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KORVEX_SOURCE_ENGINE_DIR)) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream in(entry.path());
        const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (const std::regex* pattern : {&call, &wipingStep})
            for (auto it = std::sregex_iterator(source.begin(), source.end(), *pattern); it != std::sregex_iterator();
                 ++it)
                texts.insert((*it)[1]);
    }
    return texts;
}

TEST_F(EngineGermanTextsTest, EveryReasonTheEngineGivesHasAGermanText)
{
    const std::set<std::string> texts = ReasonTextsInSources();
    // The overwrite routine's and the worker's reasons at least: a scan that finds nothing checks nothing.
    ASSERT_TRUE(texts.count("find: not a regular file") && texts.count("same file as %s") && texts.count("open"));
    ASSERT_TRUE(texts.count("Table %s missing") && texts.count("zero before truncate"));
    for (const std::string& text : texts)
        EXPECT_NE(ReasonText(text.c_str()), text) << "no German text for the reason \"" << text << "\"";
}

// The system's reasons a file operation meets, in a German window on a system with only the C locale:
// the catalogue's German; in an English window the system's own English text.
TEST_F(EngineGermanTextsTest, SystemReasonsFollowTheWindowsLanguage)
{
    for (const int error : {EPERM, ENOENT, EIO, ENXIO, EBADF, EAGAIN, ENOMEM, EACCES, EBUSY, EEXIST, EXDEV, ENODEV,
                            ENOTDIR, EISDIR, EINVAL, ENFILE, EMFILE, ETXTBSY, EFBIG, ENOSPC, EROFS, EMLINK,
                            ENAMETOOLONG, ENOTEMPTY, ELOOP, EOPNOTSUPP, EDQUOT, ESTALE, EINTR, EOVERFLOW, EUCLEAN,
                            EREMOTEIO, ENOKEY, EBADMSG, ENOTCONN, ECANCELED, ENOSYS}) {
        const std::string english = strerrordesc_np(error);
        EXPECT_NE(SystemErrorText(error), english) << "no German text for \"" << english << "\"";
    }
    EXPECT_EQ(StepFailed("open", EROFS), "Öffnen: Das Dateisystem ist nur lesbar");
    Korvex3Translator().Clear();
    EXPECT_EQ(StepFailed("open", EROFS), "open: Read-only file system");
    EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
}

// A German window whose catalogue does not know an error text shows the system's own (here, with
// the C locale, its English one) rather than nothing.
TEST_F(EngineGermanTextsTest, AnErrorTheCatalogueDoesNotKnowKeepsTheSystemsText)
{
    EXPECT_EQ(SystemErrorText(ENOTSOCK), std::strerror(ENOTSOCK));
    EXPECT_FALSE(SystemErrorText(ENOTSOCK).empty());
}

TEST_F(EngineGermanTextsTest, EveryTemplateOfferedOnLinuxHasAGermanTitle)
{
    // A fresh program folder: no replacement database beside the program.
    testsupport::TempDir folder;
    platform::SetProgramFileNameForTesting(folder.file("Korvex3Shredder"));
    const auto titles = [] {
        TFerroxTemplates list;
        LoadFerroxTemplatesFromDatabase(list, OperatingSystemBit(TOperatingSystem::osLinux));
        std::map<std::string, std::string> byId;
        for (const auto& item : list)
            byId[item->Id] = item->Title;
        return byId;
    };
    const std::map<std::string, std::string> german = titles();
    Korvex3Translator().Clear();
    const std::map<std::string, std::string> english = titles();
    platform::SetProgramFileNameForTesting("");
    ASSERT_FALSE(english.empty());
    ASSERT_EQ(german.size(), english.size());
    for (const auto& [id, title] : english)
        EXPECT_NE(german.at(id), title) << id << " keeps its English title";
}

// A real SQLite database at PATH holding an empty table TABLE.
void MakeDatabase(const std::string& path, const char* table)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    const std::string sql = std::string("CREATE TABLE ") + table + " (id INTEGER PRIMARY KEY, url TEXT)";
    EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
}

std::string BookmarksReason(const std::string& path)
{
    const TBookmarksReading reading = ReadChromiumBookmarksFile(path, [](std::string_view) {});
    return reading.Known ? "known" : reading.Problem;
}

// What the templates page and the results page say of a browser's database, its side files, its
// links and its bookmarks, made by the code that says it: in a German window, German throughout.
TEST_F(EngineGermanTextsTest, DatabaseLinkAndBookmarkReasonsAreGerman)
{
    testsupport::TempDir dir;
    const std::string places = dir.file("places.sqlite");
    MakeDatabase(places, "moz_places");
    ASSERT_EQ(mkfifo((places + "-wal").c_str(), 0600), 0);
    const std::string history = dir.file("History");
    MakeDatabase(history, "visits");
    std::filesystem::create_directory(history + "-journal");
    MakeDatabase(dir.file("Cookies.db"), "cookies");

    std::filesystem::create_symlink(dir.file("gone.sqlite"), dir.file("Dangling"));
    std::filesystem::create_symlink(dir.file("LoopB"), dir.file("LoopA"));
    std::filesystem::create_symlink(dir.file("LoopA"), dir.file("LoopB"));
    // A link of another user: made so by the system where the tests may, else by asking for a user
    // that is not the one who made it.
    std::filesystem::create_symlink(dir.file("Cookies.db"), dir.file("Foreign"));
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(lchown(dir.file("Foreign").c_str(), 4242, 4242), 0);
    }
    const uid_t otherUser = root ? 4343 : geteuid() + 1;

    const std::string notADatabase = dir.writeFile("Garbage", std::string(4096, 'x'));
    const std::string deep = dir.writeFile("Deep", std::string(1000, '[') + std::string(1000, ']'));
    const std::string malformed = dir.writeFile("Malformed", "{\"roots\": ");
    ASSERT_EQ(mkfifo(dir.file("BookmarksFifo").c_str(), 0600), 0);

    const auto unreadable = [](const std::string& path) {
        try {
            TSQLiteDatabase database(path, TSQLiteAccess::ReadOnlyUntouched);
            return database.HasTable("urls") ? std::string("readable") : std::string("no table");
        } catch (const TSQLiteError& e) {
            return std::string(e.what());
        }
    };
    struct TCase {
        const char* what;
        std::string said;
        std::string german;
    };
    std::vector<TCase> cases = {
        {"a FIFO beside the database", UnusableSQLiteFiles(places).value_or(""),
         "places.sqlite-wal: ein FIFO, keine reguläre Datei"},
        {"a folder beside the database", UnusableSQLiteFiles(history).value_or(""),
         "History-journal: ein Ordner, keine reguläre Datei"},
        {"a link to nothing", LocateDatabase(dir.file("Dangling")).Refused,
         "Dangling ist eine Verknüpfung ins Leere: Ihr Ziel existiert nicht mehr"},
        {"links in a loop", LocateDatabase(dir.file("LoopA")).Refused,
         "LoopA ist eine Verknüpfung, die im Kreis führt: wird nicht verfolgt"},
        {"another user's link", LocateDatabase(dir.file("Foreign"), otherUser).Refused,
         "Foreign ist eine Verknüpfung eines anderen Benutzers: wird nicht verfolgt"},
        {"a file that is no database", unreadable(notADatabase), "Die Datei ist keine Datenbank"},
        {"a table that is not there",
         CleanSQLiteTableItem(FormatSQLiteTableItem(1, "urls", dir.file("Cookies.db"))).Reason, "Tabelle urls fehlt in " + dir.file("Cookies.db")},
        {"bookmarks that are no JSON", BookmarksReason(malformed).substr(0, BookmarksReason(malformed).find(" (")),
         "kein gültiges JSON bei Byte 11"},
        {"bookmarks nested too deep", BookmarksReason(deep), "tiefer als " + std::to_string(kMaxBookmarksDepth) +
                                                                 " Ebenen verschachtelt"},
        {"bookmarks that are a FIFO", BookmarksReason(dir.file("BookmarksFifo")), "keine reguläre Datei"},
    };
    // Bookmarks are read as the user who runs the program: only a link made another user's counts.
    if (root)
        cases.push_back({"bookmarks behind another user's link", BookmarksReason(dir.file("Foreign")),
                         "eine Verknüpfung, die nicht verfolgt wird: Sie oder ihr Ziel gehört nicht dem Benutzer"});
    for (const auto& c : cases)
        EXPECT_EQ(c.said, c.german) << c.what;
}

// Every reason a link the program does not follow is refused with, and SQLite's fixed texts for
// the errors a database file meets, have German texts (the templates page shows them as they are).
TEST_F(EngineGermanTextsTest, EveryLinkRefusalAndSQLiteReasonHasAGermanText)
{
    using platform::TLinkRefusal;
    for (const TLinkRefusal refusal :
         {TLinkRefusal::LinkOfOther, TLinkRefusal::OwnedByOther, TLinkRefusal::OpenFolder, TLinkRefusal::OpenTarget,
          TLinkRefusal::SystemFolder, TLinkRefusal::Dangling, TLinkRefusal::Loop, TLinkRefusal::Unreachable}) {
        const char* english = platform::LinkRefusalText(refusal);
        EXPECT_NE(Korvex3Translator().Translate("glimmet.filepaths", english), english);
    }
    for (const int code : {SQLITE_ERROR, SQLITE_PERM, SQLITE_ABORT, SQLITE_BUSY, SQLITE_LOCKED, SQLITE_NOMEM,
                           SQLITE_READONLY, SQLITE_INTERRUPT, SQLITE_IOERR, SQLITE_CORRUPT, SQLITE_NOTFOUND,
                           SQLITE_FULL, SQLITE_CANTOPEN, SQLITE_PROTOCOL, SQLITE_SCHEMA, SQLITE_TOOBIG,
                           SQLITE_CONSTRAINT, SQLITE_MISMATCH, SQLITE_MISUSE, SQLITE_NOLFS, SQLITE_AUTH, SQLITE_RANGE,
                           SQLITE_NOTADB}) {
        const std::string english = sqlite3_errstr(code);
        EXPECT_NE(ReasonText(english.c_str()), english);
    }
}

// Every fixed failure text the platform layer and the settings file code give the window: the
// formats handed to the platform's translation and those its failures are thrown with.
std::set<std::string> PlatformTextsInSources()
{
    static const std::regex call(
        R"re(\b(?:LocalText|LocalErrnoText|failWithErrno|failSaving)\("([^"]*)"|FailureError\(\{"([^"]*)")re");
    static const std::regex refusedNumber(R"re(\bwholeNumberFromJson\([^;]*"([^"]*)"\))re");
    std::set<std::string> texts;
    for (const char* folder : {"platform", "foundation/settings"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(KORVEX_SOURCE_DIR) + folder)) {
            if (entry.path().extension() != ".cpp")
                continue;
            std::ifstream in(entry.path());
            const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            for (const std::regex* pattern : {&call, &refusedNumber})
                for (auto it = std::sregex_iterator(source.begin(), source.end(), *pattern);
                     it != std::sregex_iterator(); ++it)
                    texts.insert((*it)[1].matched ? (*it)[1].str() : (*it)[2].str());
        }
    return texts;
}

TEST_F(EngineGermanTextsTest, EveryFailureTextOfThePlatformHasAGermanText)
{
    const std::set<std::string> texts = PlatformTextsInSources();
    // A scan that finds nothing checks nothing: a thrown, a filled and a refused-number text at least.
    ASSERT_TRUE(texts.count("not a registry hive") && texts.count("%s ended by signal %s") &&
                texts.count("bad version in registry hive") && texts.count("cannot rename %s to %s"));
    for (const std::string& text : texts)
        EXPECT_NE(ReasonText(text.c_str()), text) << "no German text for \"" << text << "\"";
}

// What the settings messages and the "nothing could open" message carry as their reason, made by
// the real registry files, opener and launcher: German in a German window, the system's reason
// included, and English again once the window is.
TEST_F(EngineGermanTextsTest, SettingsStoreAndOpenerReasonsAreGerman)
{
    TranslatePlatformTexts();
    testsupport::TempDir dir;
    // A hive's reason, read from a user folder holding CONTENT (a folder of that name when null).
    const auto hiveProblem = [&dir](const std::string& name, const char* content) {
        const std::string folder = dir.file(name);
        std::filesystem::create_directories(folder);
        const std::string hive = folder + "/" + platform::RegistryHiveFileName(platform::RegRoot::CurrentUser);
        if (content != nullptr)
            dir.writeFile(name + "/" + platform::RegistryHiveFileName(platform::RegRoot::CurrentUser), content);
        else
            std::filesystem::create_directory(hive);
        const auto store = platform::MakeFileRegistry({folder, dir.file("machine")});
        const std::string problem = store->hiveProblem(platform::RegRoot::CurrentUser);
        return problem.rfind(hive + ": ", 0) == 0 ? problem.substr(hive.size() + 2) : "unnamed: " + problem;
    };
    // A write into a user folder that is a file.
    const std::string notAFolder = dir.writeFile("NotAFolder", "");
    const auto store = platform::MakeFileRegistry({notAFolder, dir.file("machine")});
    EXPECT_FALSE(store->writeValue(platform::RegRoot::CurrentUser, "Software", "a", platform::RegValue::DWord(1)));
    const std::string writeProblem = store->hiveProblem(platform::RegRoot::CurrentUser);

    const std::string damaged = hiveProblem("Damaged", "{\"format\": \"korvex-regis");
    std::string spawnError;
    EXPECT_FALSE(platform::StartProcessWatched(dir.file("missing"), {}, spawnError, {}));
    std::string addressError;
    EXPECT_FALSE(platform::OpenWebAddress("ftp://example.org/", addressError));
    const std::string opener = platform::kUrlOpenerCommand;

    struct TCase {
        const char* what;
        std::string said;
        std::string german;
    };
    const TCase cases[] = {
        {"a hive cut short", damaged.substr(0, damaged.find(": ", 12) + 2),
         "beschädigt, keine Registrierungsdatei: "},
        {"a hive of something else", hiveProblem("Other", R"({"format": "other", "version": 1, "key": {}})"),
         "keine Registrierungsdatei"},
        {"a hive of a later version",
         hiveProblem("Later", R"({"format": "korvex-registry-hive", "version": 2, "key": {}})"),
         "unbekannte Version der Registrierungsdatei"},
        {"a hive that is a folder", hiveProblem("Folder", nullptr),
         dir.file("Folder") + "/HKEY_CURRENT_USER.json ist keine reguläre Datei"},
        {"a hive that cannot be written", writeProblem,
         notAFolder + "/HKEY_CURRENT_USER.json: " + notAFolder + " kann nicht angelegt werden: Ist kein Verzeichnis"},
        {"no browser", platform::UrlOpenerExitReason(opener, 3),
         opener + " hat kein Programm gefunden, das sie öffnen kann"},
        {"the browser failed", platform::UrlOpenerExitReason(opener, 4),
         opener + ": das gestartete Programm ist gescheitert"},
        {"killed", platform::UrlOpenerExitReason(opener, 128 + 9), opener + " wurde durch Signal 9 beendet"},
        {"another status", platform::UrlOpenerExitReason(opener, 2), opener + " wurde mit dem Rückgabewert 2 beendet"},
        {"no web address", addressError, "keine Webadresse"},
        {"no program to start", spawnError, "Datei oder Verzeichnis nicht gefunden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.said, c.german) << c.what;

    // A failure kept from before shows in the language the window has now.
    Korvex3Translator().Clear();
    EXPECT_EQ(store->hiveProblem(platform::RegRoot::CurrentUser),
              notAFolder + "/HKEY_CURRENT_USER.json: cannot create " + notAFolder + ": Not a directory");
    EXPECT_EQ(platform::UrlOpenerExitReason(opener, 3), opener + " found no program to open it");
}

} // namespace
