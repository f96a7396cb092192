/*
 * Wraps the SQLite C API: a connection that opens an existing database read-write, and a statement
 * that prepares exactly one SQL statement, steps it and reads 64-bit integer columns. Every
 * failing SQLite call becomes a TSQLiteError carrying the result code and a message. Execute and
 * QueryInt64 prepare, step and finalize a statement in one call.
 */
#include "engine/SQLite3.Database.h"

#include <sqlite3.h>

namespace {

[[noreturn]] void RaiseFor(sqlite3* database, int code)
{
    // With a connection the message describes its latest error; without one only the generic text
    // for CODE is available.
    const char* message = database != nullptr ? sqlite3_errmsg(database) : sqlite3_errstr(code);
    throw TSQLiteError(code, message != nullptr ? message : sqlite3_errstr(code));
}

bool IsBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n;") == std::string_view::npos;
}

} // namespace

TSQLiteStatement::TSQLiteStatement(sqlite3* ADatabase, std::string_view ASql) : database_(ADatabase)
{
    const char* tail = nullptr;
    // The length is passed, so ASql need not end in a NUL; TAIL points just past the first
    // statement.
    const int result = sqlite3_prepare_v2(database_, ASql.data(), static_cast<int>(ASql.size()), &statement_, &tail);
    if (result != SQLITE_OK)
        RaiseFor(database_, result);
    // SQL holding only whitespace or comments prepares with SQLITE_OK to a null statement.
    if (statement_ == nullptr)
        throw TSQLiteError(SQLITE_MISUSE, "empty SQL statement");
    // Text after the first statement may only be whitespace and semicolons: "SELECT 1; " passes,
    // "SELECT 1; SELECT 2" and "SELECT 1; -- note" throw. The statement is finalized here because
    // a throwing constructor never runs the destructor.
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
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so ATEXT may go away once this returns; AIndex
    // counts from 1, as SQLite parameters do.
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
    // An SQL NULL reads as 0.
    return sqlite3_column_int64(statement_, AColumn);
}

TSQLiteDatabase::TSQLiteDatabase(const std::string& AFileName, std::chrono::milliseconds ABusyTimeout)
{
    // Without SQLITE_OPEN_CREATE a missing file fails here instead of creating an empty database.
    const int result = sqlite3_open_v2(AFileName.c_str(), &database_, SQLITE_OPEN_READWRITE, nullptr);
    if (result != SQLITE_OK) {
        // SQLite may hand back a handle even when opening fails; its message is read before that
        // handle is closed.
        const std::string message = database_ != nullptr ? sqlite3_errmsg(database_) : sqlite3_errstr(result);
        sqlite3_close_v2(database_);
        database_ = nullptr;
        throw TSQLiteError(result, message + ": " + AFileName);
    }
    sqlite3_extended_result_codes(database_, 1);
    sqlite3_busy_timeout(database_, static_cast<int>(ABusyTimeout.count()));
}

TSQLiteDatabase::~TSQLiteDatabase()
{
    sqlite3_close_v2(database_);
}

void TSQLiteDatabase::Execute(std::string_view ASql)
{
    TSQLiteStatement statement = Prepare(ASql);
    // Rows are stepped through and discarded until SQLITE_DONE; a failing step throws.
    while (statement.Step()) {
    }
}

std::int64_t TSQLiteDatabase::QueryInt64(std::string_view ASql)
{
    TSQLiteStatement statement = Prepare(ASql);
    // No row gives 0, the same as a stored 0.
    return statement.Step() ? statement.ColumnInt64(0) : 0;
}

std::string QuoteSQLiteIdentifier(std::string_view AName)
{
    // The name goes in double quotes with each inner quote doubled: a"b becomes "a""b".
    std::string quoted = "\"";
    for (const char c : AName) {
        quoted += c;
        if (c == '"')
            quoted += '"';
    }
    quoted += '"';
    return quoted;
}
