#include "engine/sqlite/HotJournal.h"

#include "engine/sqlite/SqliteConnection.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <exception>
#include <functional>
#include <iterator>
#include <ostream>
#include <sqlite3.h>
#include <string>

namespace fs = std::filesystem;

// Hot journals as SQLite itself plays them back: each variant of a journal that a writer killed
// mid-transaction leaves is read by the program and, on a copy of the same files, rolled back by
// SQLite; the database each ends with must be the same, byte for byte.

namespace {

constexpr int kPageSize = 1024;
constexpr std::size_t kSector = 512; // what SQLite writes for a file that overwrites safely

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::uint32_t Get32(const std::string& bytes, std::size_t at)
{
    return (std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.at(at + static_cast<std::size_t>(i)) = static_cast<char>(value >> (24 - 8 * i));
}

std::string Put32Text(std::uint32_t value)
{
    std::string text(4, '\0');
    Put32(text, 0, value);
    return text;
}

void Exec(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << sql << ": " << error;
}

// A database of 300 rows, and the files a writer killed mid-transaction leaves of it: every row
// changed and 100 added, with pages spilled into the database file over and over (each spill starts
// a new journal segment; without syncs the one segment's count is "unknown").
void MakeCrash(const fs::path& folder, bool synced)
{
    const std::string live = (folder / "live.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
    Exec(db, "PRAGMA page_size=" + std::to_string(kPageSize));
    Exec(db, "CREATE TABLE t(id INTEGER PRIMARY KEY, v TEXT)");
    Exec(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
             "INSERT INTO t SELECT i, printf('kept-%0300d', i) FROM n");
    Exec(db, std::string("PRAGMA synchronous=") + (synced ? "FULL" : "OFF"));
    Exec(db, "PRAGMA cache_size=8");
    Exec(db, "BEGIN");
    Exec(db, "UPDATE t SET v = printf('gone-%0300d', id)");
    Exec(db, "WITH RECURSIVE n(i) AS (SELECT 301 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
             "INSERT INTO t SELECT i, printf('gone-%0300d', i) FROM n");
    fs::copy_file(live, folder / "crashed.db");
    fs::copy_file(live + "-journal", folder / "crashed.db-journal");
    Exec(db, "ROLLBACK");
    sqlite3_close(db);
}

// The journal's records of its first segment: where each begins.
std::size_t Record(std::size_t index)
{
    return kSector + index * (kPageSize + 8);
}

std::size_t CountHeaders(const std::string& journal)
{
    std::size_t headers = 0;
    for (std::size_t at = 0; at + 8 <= journal.size(); at += kSector)
        headers += journal.compare(at, 8, std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8)) == 0;
    return headers;
}

// Appends the name of a super-journal as SQLite writes it at commit, with the checksum CHECKSUM adds
// to the sum of its bytes (0: the right one).
std::string WithSuperJournal(const std::string& journal, const std::string& name, std::uint32_t checksumError = 0)
{
    std::uint32_t checksum = checksumError;
    for (const char byte : name)
        checksum += static_cast<std::uint32_t>(static_cast<int>(static_cast<signed char>(byte)));
    return journal + Put32Text(0x40000000 / kPageSize + 1) + name +
           Put32Text(static_cast<std::uint32_t>(name.size())) + Put32Text(checksum) +
           std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
}

struct TJournalCase {
    const char* Name;
    bool Synced;
    // Changes the journal's bytes; FOLDER holds the files.
    std::function<void(std::string& journal, const fs::path& folder)> Change;
    // Whether SQLite undoes every change: the database then reads as before the transaction.
    bool RollsBackWhole;
};

void PrintTo(const TJournalCase& journalCase, std::ostream* out)
{
    *out << journalCase.Name;
}

void AsLeft(std::string&, const fs::path&) {}

const TJournalCase kCases[] = {
    {"SeveralSegments", true, AsLeft, true},
    {"CountUnknown", false, AsLeft, true},
    {"SuperJournalPresent", true,
     [](std::string& journal, const fs::path& folder) {
         WriteBytes(folder / "super-present", "x");
         journal = WithSuperJournal(journal, (folder / "super-present").string());
     },
     true},
    {"SuperJournalGone", true,
     [](std::string& journal, const fs::path& folder) {
         journal = WithSuperJournal(journal, (folder / "super-gone").string());
     },
     false},
    {"SuperJournalEmptyCountsAsGone", true,
     [](std::string& journal, const fs::path& folder) {
         WriteBytes(folder / "super-empty", "");
         journal = WithSuperJournal(journal, (folder / "super-empty").string());
     },
     false},
    {"SuperJournalNameWithBadChecksumIsIgnored", true,
     [](std::string& journal, const fs::path& folder) {
         journal = WithSuperJournal(journal, (folder / "super-gone").string(), 1);
     },
     true},
    {"SuperJournalNameBeyondAByteOf127", true,
     [](std::string& journal, const fs::path& folder) {
         journal = WithSuperJournal(journal, (folder / "super-\xc3\xa9t\xc3\xa9").string());
     },
     false},
    {"BadPageChecksumEndsThePlayback", true,
     [](std::string& journal, const fs::path&) {
         journal.at(Record(3) + 4 + kPageSize - 200) ^= 0x5A;
     },
     false},
    {"BadChecksumPastTheDatabaseEndIsPassedOver", true,
     [](std::string& journal, const fs::path&) {
         const std::uint32_t pages = Get32(journal, 16);
         Put32(journal, Record(3), pages + 5);
         journal.at(Record(3) + 4 + kPageSize - 200) ^= 0x5A;
     },
     false},
    {"PageNumberZeroEndsThePlayback", true,
     [](std::string& journal, const fs::path&) {
         Put32(journal, Record(2), 0);
     },
     false},
    {"FirstSegmentCountZero", true,
     [](std::string& journal, const fs::path&) {
         Put32(journal, 8, 0);
     },
     false},
    {"DamagedPageSize", true,
     [](std::string& journal, const fs::path&) {
         Put32(journal, 24, 1000);
     },
     false},
    {"ShorterThanASector", true, [](std::string& journal, const fs::path&) { journal.resize(400); },
     false},
    // The original database ends at the page of a record: that last page is still played back.
    {"RecordOfTheLastOriginalPageIsPlayedBack", true,
     [](std::string& journal, const fs::path&) { Put32(journal, 16, Get32(journal, Record(1))); },
     false},
    // SQLite deletes a journal beside an empty database instead of playing it back.
    {"JournalBesideAnEmptyDatabase", true,
     [](std::string&, const fs::path& folder) { fs::resize_file(folder / "crashed.db", 0); },
     false},
};

// The database as the program reads it: the file with the journal's saved pages laid over it.
std::string AsTheProgramReadsIt(const fs::path& database)
{
    const std::string raw = ReadBytes(database);
    const TJournalReading reading = ReadHotJournal(database.string(), database.string() + "-journal");
    EXPECT_EQ(reading.Problem, "");
    if (!reading.Journal)
        return raw;
    std::string image(static_cast<std::size_t>(reading.Journal->DatabaseBytes()), '\0');
    const std::size_t present = std::min(image.size(), raw.size());
    image.replace(0, present, raw, 0, present);
    const int fileResult = raw.size() < image.size() ? SQLITE_IOERR_SHORT_READ : SQLITE_OK;
    const int result = reading.Journal->Read(reinterpret_cast<unsigned char*>(image.data()),
                                             static_cast<int>(image.size()), 0, fileResult);
    EXPECT_TRUE(result == SQLITE_OK || result == SQLITE_IOERR_SHORT_READ) << result;
    return image;
}

// The database as SQLite's own rollback leaves a copy of the same files.
std::string AsSQLiteRollsItBack(const fs::path& database, const fs::path& copyFolder)
{
    fs::create_directory(copyFolder);
    fs::copy_file(database, copyFolder / "crashed.db");
    fs::copy_file(database.string() + "-journal", copyFolder / "crashed.db-journal");
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open((copyFolder / "crashed.db").c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(fs::exists(copyFolder / "crashed.db-journal")) << "SQLite took the journal as not hot";
    return ReadBytes(copyFolder / "crashed.db");
}

// Rows, rows as before the transaction, highest id; or why they could not be read (a partly rolled
// back database may be damaged).
std::string Contents(const std::string& database, TSQLiteAccess access)
{
    try {
        TSQLiteDatabase db(database, access);
        TSQLiteStatement rows = db.Prepare("SELECT count(*), sum(v LIKE 'kept-%'), max(id) FROM t");
        if (!rows.Step())
            return "no row";
        return rows.ColumnText(0) + "/" + rows.ColumnText(1) + "/" + rows.ColumnText(2);
    } catch (const std::exception& e) {
        return e.what();
    }
}

class HotJournalTest : public ::testing::TestWithParam<TJournalCase> {};

} // namespace

TEST_P(HotJournalTest, ReadAsSQLiteRollsBackACopy)
{
    const TJournalCase& journalCase = GetParam();
    testsupport::TempDir dir;
    MakeCrash(dir.path(), journalCase.Synced);
    if (HasFatalFailure())
        return;
    const fs::path database = dir.path() / "crashed.db";
    const std::string journal = ReadBytes(database.string() + "-journal");
    // The fixture has what the case is about: spilled pages, segments or an unknown count.
    ASSERT_NE(ReadBytes(database).find("gone-"), std::string::npos);
    if (journalCase.Synced)
        ASSERT_GT(CountHeaders(journal), 2u);
    else
        ASSERT_EQ(Get32(journal, 8), 0xFFFFFFFFu);
    std::string changed = journal;
    journalCase.Change(changed, dir.path());
    WriteBytes(database.string() + "-journal", changed);

    const std::string raw = ReadBytes(database);
    const std::string ours = AsTheProgramReadsIt(database);
    // Through the read-only file layer, as the listing reads it; before SQLite's rollback, which
    // removes a super-journal that no journal names any more.
    const std::string listed = Contents(database.string(), TSQLiteAccess::ReadOnlyUntouched);
    const std::string sqlites = AsSQLiteRollsItBack(database, dir.path() / "copy");
    EXPECT_EQ(ours.size(), sqlites.size());
    EXPECT_TRUE(ours == sqlites) << "the program reads another database than SQLite's rollback leaves";
    if (!journalCase.RollsBackWhole)
        return;
    EXPECT_NE(raw, sqlites) << "SQLite rolled nothing back: the case shows nothing";
    EXPECT_EQ(listed, "300/300/300");
    EXPECT_EQ(Contents((dir.path() / "copy/crashed.db").string(), TSQLiteAccess::ReadOnlyUntouched), "300/300/300");
}

INSTANTIATE_TEST_SUITE_P(Variants, HotJournalTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.Name); });
