#include "engine/sqlite/SqliteConnection.h"

#include "engine/sqlite/WipingVfs.h"
#include "platform/PosixFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

[[noreturn]] void RaiseFor(sqlite3* database, int code)
{
    const char* message = database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(code);
    std::string text = message != nullptr ? message : sqlite3_errstr(code);
    const int systemError = database != nullptr ? sqlite3_system_errno(database) : 0;
    if (systemError != 0 && IsFileError(code))
        text += " (" + std::string(std::strerror(systemError)) + ")";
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
    return fd.valid() && pread(fd.get(), versions, sizeof versions, 18) == static_cast<ssize_t>(sizeof versions) &&
           versions[0] == 2 && versions[1] == 2;
}

bool NameExists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// A plain read-only connection still creates the log and its index for a database in
// write-ahead-log mode, and writes reader marks into a live index. Every connection to such a
// database keeps its log while open, so without a log nobody uses the file: it is read as it
// stands, without locks. With a log, the index is only ever read.
std::string ReadOnlyUri(const std::string& path)
{
    const bool idle = HeaderAsksForWriteAheadLog(path) && !NameExists(path + "-wal");
    return UriForFile(path) + (idle ? "?immutable=1" : "?mode=ro&readonly_shm=1");
}

} // namespace

TSQLiteStatement::TSQLiteStatement(sqlite3* ADatabase, std::string_view ASql) : database_(ADatabase)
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
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    RaiseFor(database_, result);
}

std::int64_t TSQLiteStatement::ColumnInt64(int AColumn) const
{
    return sqlite3_column_int64(statement_, AColumn);
}

TSQLiteDatabase::TSQLiteDatabase(const std::string& AFileName, TSQLiteAccess AAccess)
{
    const bool readOnly = AAccess == TSQLiteAccess::ReadOnlyUntouched;
    const std::string uri = readOnly ? ReadOnlyUri(AFileName) : UriForFile(AFileName);
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW;
    const int result = sqlite3_open_v2(uri.c_str(), &database_, flags, readOnly ? nullptr : WipingVfsName());
    if (result != SQLITE_OK) {
        const std::string message = database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(result);
        sqlite3_close_v2(database_);
        database_ = nullptr;
        throw TSQLiteError(result, message + ": " + AFileName);
    }
    sqlite3_extended_result_codes(database_, 1);
    // Readers answer at once; a writer waits its bounded time for the owner of the database.
    sqlite3_busy_timeout(database_, readOnly ? 0 : static_cast<int>(kSQLiteBusyTimeout.count()));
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
