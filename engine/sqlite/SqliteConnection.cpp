#include "engine/sqlite/SqliteConnection.h"

#include "engine/items/ReasonText.h"
#include "engine/sqlite/ReadOnlyVfs.h"
#include "engine/sqlite/WipingVfs.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// A check costs a call: every thousand steps keeps it out of the figures while a statement still
// stops within milliseconds.
constexpr int kStepsBetweenStopChecks = 1000;
// How long a writer waiting for another connection sleeps between looks at the database and the stop.
constexpr std::chrono::milliseconds kBusyPause{10};

// Errors that come from the file system carry the system's reason too.
bool IsFileError(int code)
{
    switch (code & 0xFF) {
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_FULL:
    case SQLITE_PERM:
    case SQLITE_READONLY:
        return true;
    default:
        return false;
    }
}

// SQLite's message for CODE, in the window's language where it is SQLite's fixed text for the code
// (a reason shown with an unreadable database or a failed clean); a message naming a table, a
// column or a view is SQLite's own and stays as it is.
std::string SQLiteMessage(const char* message, int code)
{
    const char* fixed = sqlite3_errstr(code);
    if (message == nullptr)
        message = fixed;
    if (fixed != nullptr && std::strcmp(message, fixed) == 0)
        return ReasonText(fixed);
    return message;
}

[[noreturn]] void RaiseFor(sqlite3* database, int code)
{
    std::string text = SQLiteMessage(database != nullptr ? sqlite3_errmsg(database) : nullptr, code);
    const int systemError = database != nullptr ? sqlite3_system_errno(database) : 0;
    if (systemError != 0 && IsFileError(code))
        text += " (" + SystemErrorText(systemError) + ")";
    throw TSQLiteError(code, text);
}

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

bool IsUnreservedUriByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~' || c == '/';
}

// A file name as the path of an SQLite URI: every byte but the unreserved ones percent-encoded, so
// "?", "#" and "%" in a name stay part of it.
std::string UriForFile(const std::string& path)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = path.starts_with('/') ? "file://" : "file:";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreservedUriByte(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += kHex[byte >> 4];
            uri += kHex[byte & 0x0F];
        }
    }
    return uri;
}

// True when the header asks readers to use a write-ahead log (read and write versions 2).
bool HeaderAsksForWriteAheadLog(const std::string& path)
{
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    unsigned char versions[2] = {};
    return fd.valid() &&
           platform::ReadAt(fd.get(), versions, sizeof versions, 18) == static_cast<ssize_t>(sizeof versions) &&
           versions[0] == 2 && versions[1] == 2;
}

bool NameExists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A database in write-ahead-log mode without a log is read as it stands: opened normally, SQLite
// would create the log. With a log, the read-only file layer reads the database and every committed
// frame of the log, the log's index built in memory.
std::string ReadOnlyUri(const std::string& path)
{
    const bool withoutLog = HeaderAsksForWriteAheadLog(path) && !NameExists(path + "-wal");
    return UriForFile(path) + (withoutLog ? "?immutable=1" : "?mode=ro");
}

// Nothing stored in the file may act on the connection's behalf: no trigger fires on a delete, no
// view or function the schema names runs, no foreign-key action follows a row, and the schema
// cannot be changed through the back door. Each setting is read back: a library that refused one
// is not used at all.
void DistrustStoredCode(sqlite3* database)
{
    struct TSetting {
        int Option;
        int Value;
        const char* What;
    };
    static constexpr TSetting kSettings[] = {
        {SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, "triggers off"},
        {SQLITE_DBCONFIG_ENABLE_VIEW, 0, "views off"},
        {SQLITE_DBCONFIG_DEFENSIVE, 1, "defensive mode"},
        {SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, "schema untrusted"},
    };
    for (const TSetting& setting : kSettings) {
        int now = -1;
        if (sqlite3_db_config(database, setting.Option, setting.Value, &now) != SQLITE_OK || now != setting.Value)
            throw TSQLiteError(SQLITE_MISUSE, std::string("SQLite refused to set ") + setting.What);
    }
}

} // namespace

TSQLiteStatement::TSQLiteStatement(sqlite3* ADatabase, std::string_view ASql, const std::stop_token* AStop)
    : database_(ADatabase), stop_(AStop)
{
    const char* tail = nullptr;
    const int result = sqlite3_prepare_v2(database_, ASql.data(), static_cast<int>(ASql.size()), &statement_, &tail);
    if (result != SQLITE_OK)
        RaiseFor(database_, result);
    if (statement_ == nullptr)
        throw TSQLiteError(SQLITE_MISUSE, "empty SQL statement");
    if (tail != nullptr && !IsBlank(std::string_view(tail, ASql.data() + ASql.size() - tail))) {
        sqlite3_finalize(statement_);
        statement_ = nullptr;
        throw TSQLiteError(SQLITE_MISUSE, "more than one SQL statement");
    }
}

TSQLiteStatement::~TSQLiteStatement()
{
    sqlite3_finalize(statement_);
}

void TSQLiteStatement::BindText(int AIndex, std::string_view AText)
{
    const int result =
        sqlite3_bind_text64(statement_, AIndex, AText.data(), AText.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (result != SQLITE_OK)
        RaiseFor(database_, result);
}

bool TSQLiteStatement::Step()
{
    // Between steps SQLite's own check does not run: a loop of short steps stops here.
    if (stop_ != nullptr && stop_->stop_requested())
        throw TSQLiteError(SQLITE_INTERRUPT, sqlite3_errstr(SQLITE_INTERRUPT));
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    RaiseFor(database_, result);
}

void TSQLiteStatement::Reset()
{
    sqlite3_reset(statement_);
}

std::int64_t TSQLiteStatement::ColumnInt64(int AColumn) const
{
    return sqlite3_column_int64(statement_, AColumn);
}

std::string TSQLiteStatement::ColumnText(int AColumn) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, AColumn));
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, AColumn)))
                           : std::string();
}

TSQLiteDatabase::TSQLiteDatabase(const std::string& AFileName, TSQLiteAccess AAccess)
{
    const bool readOnly = AAccess == TSQLiteAccess::ReadOnlyUntouched;
    const std::string uri = readOnly ? ReadOnlyUri(AFileName) : UriForFile(AFileName);
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
    if (!readOnly)
        wipingLayer_ = std::make_unique<TWipingLayer>(AFileName);
    const int result =
        sqlite3_open_v2(uri.c_str(), &database_, flags, readOnly ? ReadOnlyVfsName() : wipingLayer_->Name());
    if (result != SQLITE_OK) {
        const std::string message =
            SQLiteMessage(database_ != nullptr ? sqlite3_errmsg(database_) : nullptr, result);
        sqlite3_close_v2(database_);
        database_ = nullptr;
        throw TSQLiteError(result, message + ": " + AFileName);
    }
    sqlite3_extended_result_codes(database_, 1);
    // Readers answer at once; a writer waits its bounded time for the owner of the database.
    waitsWhenBusy_ = !readOnly;
    sqlite3_busy_timeout(database_, readOnly ? 0 : static_cast<int>(kSQLiteBusyTimeout.count()));
    // Exclusive locking mode before the first read: the index of a write-ahead log lives in the
    // connection's memory, so no "-shm" is created or needed (a reader could not create one, and a
    // browser in this mode never leaves one). A writer keeps its lock from the first read to the
    // close, so nobody changes the database between the delete and the rebuild.
    try {
        DistrustStoredCode(database_);
        Execute("PRAGMA foreign_keys=OFF");
        Execute("PRAGMA locking_mode=EXCLUSIVE");
        if (readOnly) {
            // Closing must not try to move the log into the database; sorts stay in memory.
            sqlite3_db_config(database_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            Execute("PRAGMA temp_store=MEMORY");
            Execute("PRAGMA query_only=1");
        }
    } catch (...) {
        sqlite3_close_v2(database_);
        database_ = nullptr;
        throw;
    }
}

TSQLiteDatabase::~TSQLiteDatabase()
{
    sqlite3_close_v2(database_);
}

void TSQLiteDatabase::Execute(std::string_view ASql)
{
    TSQLiteStatement statement = Prepare(ASql);
    while (statement.Step()) {
    }
}

std::int64_t TSQLiteDatabase::QueryInt64(std::string_view ASql)
{
    TSQLiteStatement statement = Prepare(ASql);
    return statement.Step() ? statement.ColumnInt64(0) : 0;
}

bool TSQLiteDatabase::HasTable(std::string_view ATable)
{
    TSQLiteStatement statement = Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1");
    statement.BindText(1, ATable);
    return statement.Step();
}

bool TSQLiteDatabase::HasColumn(std::string_view ATable, std::string_view AColumn)
{
    TSQLiteStatement statement = Prepare("SELECT 1 FROM pragma_table_info(?1) WHERE lower(name)=lower(?2)");
    statement.BindText(1, ATable);
    statement.BindText(2, AColumn);
    return statement.Step();
}

void TSQLiteDatabase::StopWhen(std::stop_token AStop)
{
    stop_ = std::move(AStop);
    sqlite3_progress_handler(database_, kStepsBetweenStopChecks, &TSQLiteDatabase::StopRequested, this);
    // The wait SQLite would do on its own does not look at the request.
    if (waitsWhenBusy_)
        sqlite3_busy_handler(database_, &TSQLiteDatabase::WaitWhileBusy, this);
}

void TSQLiteDatabase::RollBack()
{
    if (sqlite3_get_autocommit(database_) != 0)
        return; // SQLite rolled back already (an interrupted change, an I/O error or a full disk)
    // The stop has done its part: the rollback itself runs to its end.
    sqlite3_progress_handler(database_, 0, nullptr, nullptr);
    struct TStopAgain {
        TSQLiteDatabase& Database;
        ~TStopAgain()
        {
            if (Database.stop_.stop_possible())
                sqlite3_progress_handler(Database.database_, kStepsBetweenStopChecks, &TSQLiteDatabase::StopRequested,
                                         &Database);
        }
    } stopAgain{*this};
    TSQLiteStatement(database_, "ROLLBACK").Step();
}

int TSQLiteDatabase::StopRequested(void* ADatabase)
{
    return static_cast<TSQLiteDatabase*>(ADatabase)->stop_.stop_requested() ? 1 : 0;
}

int TSQLiteDatabase::WaitWhileBusy(void* ADatabase, int ATimesBusy)
{
    if (StopRequested(ADatabase) != 0 || kBusyPause * ATimesBusy >= kSQLiteBusyTimeout)
        return 0;
    sqlite3_sleep(static_cast<int>(kBusyPause.count()));
    return 1;
}

bool IsSQLiteInterruption(const TSQLiteError& AError)
{
    return (AError.Code() & 0xFF) == SQLITE_INTERRUPT;
}

TSQLiteTransaction::TSQLiteTransaction(TSQLiteDatabase& ADatabase) : database_(ADatabase)
{
    database_.Execute("BEGIN IMMEDIATE");
}

TSQLiteTransaction::~TSQLiteTransaction()
{
    if (!open_)
        return;
    try {
        database_.RollBack();
    } catch (...) {
        // SQLite has rolled back already (an I/O error or a full disk ends the transaction), or
        // will when the connection closes: the journal or log brings the old pages back.
    }
}

void TSQLiteTransaction::Commit()
{
    database_.Execute("COMMIT");
    open_ = false;
}

std::string QuoteSQLiteIdentifier(std::string_view AName)
{
    std::string quoted = "\"";
    for (const char c : AName) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}
