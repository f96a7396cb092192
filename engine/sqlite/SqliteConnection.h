#pragma once

// A small owning wrapper over the SQLite C interface: one connection, prepared statements that
// finalise themselves, errors raised as TSQLiteError.

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

class TSQLiteError : public std::runtime_error {
public:
    TSQLiteError(int ACode, const std::string& AMessage) : std::runtime_error(AMessage), code_(ACode) {}
    int Code() const { return code_; }

private:
    int code_;
};

class TSQLiteStatement {
public:
    // With ASTOP, a step taken once a stop was requested fails with SQLITE_INTERRUPT.
    TSQLiteStatement(sqlite3* ADatabase, std::string_view ASql, const std::stop_token* AStop = nullptr);
    ~TSQLiteStatement();
    TSQLiteStatement(const TSQLiteStatement&) = delete;
    TSQLiteStatement& operator=(const TSQLiteStatement&) = delete;

    // Binds text to the 1-based parameter AIndex.
    void BindText(int AIndex, std::string_view AText);
    // True when a row is ready, false when the statement is done.
    bool Step();
    // Makes the statement ready to run again; bindings stay.
    void Reset();
    std::int64_t ColumnInt64(int AColumn) const;
    // Empty for NULL.
    std::string ColumnText(int AColumn) const;

private:
    sqlite3* database_;
    sqlite3_stmt* statement_ = nullptr;
    const std::stop_token* stop_;
};

// How a connection may touch the database and the files beside it.
enum class TSQLiteAccess {
    // Reads without changing a byte or a time of the database, its journal, write-ahead log or
    // shared-memory index, and creates none of them. A database that is busy or that would need
    // a write to be read (a journal left by a crash) fails at once instead of waiting.
    ReadOnlyUntouched,
    // Reads and writes, waiting a bounded time for other connections. Every stretch of a file the
    // connection releases (a journal or write-ahead log it deletes or truncates, the tail of a
    // database that shrinks) is overwritten and synced first; see WipingVfs.h.
    ReadWriteWiping,
};

// How long a writing connection waits for another one to finish.
inline constexpr std::chrono::milliseconds kSQLiteBusyTimeout{2000};

class TWipingLayer;

class TSQLiteDatabase {
public:
    // Opens an existing database; never creates one and never follows a link at its name.
    TSQLiteDatabase(const std::string& AFileName, TSQLiteAccess AAccess);
    ~TSQLiteDatabase();
    TSQLiteDatabase(const TSQLiteDatabase&) = delete;
    TSQLiteDatabase& operator=(const TSQLiteDatabase&) = delete;

    // Runs one statement to its end, ignoring any rows.
    void Execute(std::string_view ASql);
    // One statement; text after it (other than blanks) is refused.
    TSQLiteStatement Prepare(std::string_view ASql) { return TSQLiteStatement(database_, ASql, &stop_); }
    // The first column of the first row of a one-statement query; 0 when it returns no row.
    std::int64_t QueryInt64(std::string_view ASql);
    // Whether the database has the table ATable, and the table a column AColumn (its name in any case).
    bool HasTable(std::string_view ATable);
    bool HasColumn(std::string_view ATable, std::string_view AColumn);
    // From now on, a request on ASTOP ends the running statement (and any later step) with
    // SQLITE_INTERRUPT within a few thousand steps of SQLite's machine, and a writer's wait for
    // another connection at once; SQLite then rolls the open transaction back. The connection must not
    // move while its statements live.
    void StopWhen(std::stop_token AStop);

private:
    friend class TSQLiteTransaction;
    // Rolls the open transaction back, also once a stop was requested.
    void RollBack();
    static int StopRequested(void* ADatabase);
    static int WaitWhileBusy(void* ADatabase, int ATimesBusy);

    // A writing connection's own file layer (its temporary files go beside its database).
    std::unique_ptr<TWipingLayer> wipingLayer_;
    sqlite3* database_ = nullptr;
    bool waitsWhenBusy_ = false;
    std::stop_token stop_;
};

// Whether AERROR is a statement ended by a stop request (TSQLiteDatabase::StopWhen).
[[nodiscard]] bool IsSQLiteInterruption(const TSQLiteError& AError);

// One write transaction of a connection: begun (taking the write lock at once) when made, rolled
// back when the object goes without Commit, so a failed step leaves the database as it was.
class TSQLiteTransaction {
public:
    explicit TSQLiteTransaction(TSQLiteDatabase& ADatabase);
    ~TSQLiteTransaction();
    TSQLiteTransaction(const TSQLiteTransaction&) = delete;
    TSQLiteTransaction& operator=(const TSQLiteTransaction&) = delete;

    void Commit();

private:
    TSQLiteDatabase& database_;
    bool open_ = true;
};

// AName written as an SQL identifier: in double quotes, each double quote doubled.
std::string QuoteSQLiteIdentifier(std::string_view AName);
