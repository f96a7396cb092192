/*
 * Keeps the list of databases in hand as NUL-terminated names in one file, and changes it by
 * reading the whole record, editing the list in memory and writing it back, all under one
 * process-wide mutex. WriteRecord writes a synced temporary file and renames it over the record,
 * or removes the record once the list is empty. DatabasesInHand reads under the same mutex, and
 * the testing setter redirects every later call.
 */
#include "engine/sqlite/DatabasesInHand.h"

#include "foundation/logging/DebugLog.h"
#include "platform/PosixFile.h"
#include "platform/RegistryFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

// Held across each whole read-modify-write, so two threads noting at once cannot drop each other's
// name; it also guards recordForTesting.
std::mutex recordLock;
std::string recordForTesting;

std::string RecordFile()
{
    if (!recordForTesting.empty())
        return recordForTesting;
    return platform::RegistryFoldersFromEnvironment().userFolder + "/Korvex3Shredder.databases-in-hand";
}

std::string FolderOf(const std::string& file)
{
    const auto slash = file.rfind('/');
    // A slash at position 0 is kept, so "/x" gives "/" rather than an empty folder; "a/b" gives
    // "a", and a bare name gives ".".
    return slash == std::string::npos ? std::string(".") : file.substr(0, std::max<std::size_t>(slash, 1));
}

// A name is its bytes and may hold any byte but NUL: the names are kept NUL-terminated.
std::vector<std::string> ReadRecord(const std::string& file)
{
    std::vector<std::string> names;
    const platform::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    std::string text;
    if (!fd.valid() || !platform::ReadAll(fd.get(), text))
        return names;
    std::size_t from = 0;
    // Two NULs in a row yield no empty name: "a\0\0b\0" reads as "a" and "b".
    for (std::size_t end; (end = text.find('\0', from)) != std::string::npos; from = end + 1) {
        if (end > from)
            names.push_back(text.substr(from, end - from));
    }
    // Bytes after the last NUL belong to no whole name: a file written whole never has them.
    return names;
}

bool WriteRecord(const std::string& file, const std::vector<std::string>& names)
{
    // An empty list is stored as no file at all, and a file already gone counts as success.
    if (names.empty()) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) {
            DebugLogger().LogError(platform::ErrnoText("remove", file, errno), kDebugLevelError);
            return false;
        }
        // Syncing the folder makes the removal itself last past a power cut.
        platform::SyncFolder(FolderOf(file));
        return true;
    }
    std::string text;
    for (const std::string& name : names)
        text += name + '\0';
    // The temporary sits beside the record, in the same folder, so the rename below replaces the
    // record in one step.
    const std::string temporary = file + ".new";
    {
        const platform::UniqueFd fd(
            ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
        // Synced before the rename: the record must be on the device before the commit it announces.
        if (!fd.valid() || !platform::WriteAll(fd.get(), text) || ::fdatasync(fd.get()) != 0) {
            DebugLogger().LogError(platform::ErrnoText("write", temporary, errno), kDebugLevelError);
            ::unlink(temporary.c_str());
            return false;
        }
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        DebugLogger().LogError(platform::ErrnoText("rename", temporary, errno), kDebugLevelError);
        ::unlink(temporary.c_str());
        return false;
    }
    platform::SyncFolder(FolderOf(file));
    return true;
}

} // namespace

bool NoteDatabaseInHand(const std::string& ADatabase)
{
    const std::lock_guard held(recordLock);
    const std::string file = RecordFile();
    std::vector<std::string> names = ReadRecord(file);
    // A name already present is not added twice, and nothing is written.
    if (std::find(names.begin(), names.end(), ADatabase) != names.end())
        return true;
    names.push_back(ADatabase);
    return WriteRecord(file, names);
}

bool ForgetDatabaseInHand(const std::string& ADatabase)
{
    const std::lock_guard held(recordLock);
    const std::string file = RecordFile();
    std::vector<std::string> names = ReadRecord(file);
    const auto kept = std::remove(names.begin(), names.end(), ADatabase);
    // Nothing matched, so the record is left untouched and no write can fail.
    if (kept == names.end())
        return true;
    names.erase(kept, names.end());
    return WriteRecord(file, names);
}

std::vector<std::string> DatabasesInHand()
{
    const std::lock_guard held(recordLock);
    return ReadRecord(RecordFile());
}

void SetDatabasesInHandFileForTesting(std::string AFile)
{
    const std::lock_guard held(recordLock);
    recordForTesting = std::move(AFile);
}
