#pragma once

// Destroys one file: overwrites its bytes in place with several patterns, each pass forced to the
// device, gives it a random short name in its folder and deletes it. Also the record types of
// callers that track files one by one.

#include "engine/items/CopyOnWrite.h"
#include "platform/FileOps.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

enum class TShredErrorReason : std::int32_t {
    erNone = 0,
    erFileNotFound = 1,
    erAttributeSetFailed = 2,
    erFileWriteOpenFailed = 3,
    erFileWriteFailed = 4,
    erFileReadOpenFailed = 5,
    erRenameFailed = 6,
    erRemovalFailed = 7,
    // The file system keeps overwritten data elsewhere (copy-on-write, log-structured): no pass is
    // made and the file is left as it was, its data on the device as before.
    erCopyOnWrite = 8,
    // /proc, /sys and the like: never opened for writing, left in place.
    erPseudoFileSystem = 9,
    // Other names share the data: not overwritten, left in place.
    erHardLinks = 10,
    // Another process changed the file during the run: left in place.
    erFileChanged = 11,
};

// What one pass did, for observers: Size is the file's length after the pass, -1 when the pass
// never got the file open.
struct TShredPassReport {
    int Pass = 0;
    std::uint8_t PatternByte = 0;
    std::int64_t Size = -1;
};

// How far the pass in hand has come: Written of the DataSize bytes of the file's data (its holes
// left out), in pass Pass of Passes (the run's own count: one on a solid-state device).
struct TShredWriteReport {
    int Pass = 0;
    int Passes = 0;
    std::int64_t Written = 0;
    std::int64_t DataSize = 0;
};

struct TShredOptions {
    // Asked before every pass and between write calls. When it answers true the file is left in
    // place under its own name (no rename, no delete, its own mode) and the run fails with
    // erFileWriteOpenFailed (if no reason yet).
    std::function<bool()> StopRequested;
    // Called after every pass's writes are on the device, before the pass reads the file back.
    std::function<void(const TShredPassReport&)> OnPassDone;
    // Called after every write call of a pass's data: a large file's run takes minutes.
    std::function<void(const TShredWriteReport&)> OnWriting;
    // The system calls to use; null means the real ones.
    platform::IFileOps* FileOps = nullptr;
    // Whether the device (st_dev) holding the file is solid-state; null asks the system.
    std::function<bool(dev_t)> IsSolidState;
    // No folder on the path may be reached through a symbolic link (items found by a folder walk,
    // which lists link-free paths): a link swapped in later makes the item fail, never redirects it.
    bool NoLinksOnPath = false;
    // When no random name could be given, the file is still removed under its own name, but only
    // after a whole pass reached the device and while that name still holds the same file.
    bool RemoveWhenRenameFails = false;
};

// Everything one run did.
struct TShredResult {
    bool Ok = false;
    int ErrorCode = 0;       // TShredErrorReason ordinal
    std::string NewFilename; // the random name's full path once the rename succeeded
    // Every failed step with the system's reason, the first first ("pass 3: write: No space left on
    // device; passes 4-35: write: Read-only file system"), then what became of the file: how much
    // was overwritten and where it is ("...; partly overwritten; the file keeps its name and place").
    std::string FailureText;
    bool PassesDone = false; // every pass reached all of the file's data
    bool Removed = false;    // the file has no name left in its folder
    bool Stopped = false;    // a stop request ended the passes; the file keeps its own name
    bool Written = false;    // some write reached the file: it no longer holds all it held
    // What happened instead of overwriting when that is all there was to do (a symbolic link
    // removed as a name); empty for a file that was overwritten.
    std::string Note;
};

// Name attempts before a rename gives up.
inline constexpr int kMaxRandomNameAttempts = 64;

// Overwrites AFilename APasses times, renames it to a random name in its folder and deletes it.
// From the first step on, everything happens relative to one open handle of the file's folder, so
// no folder swapped in on the path can send a step elsewhere. Reasons 2, 4 and 5 replace an earlier
// reason code; all others are set only while it is still 0; the text keeps every failure. A failed
// write, sync or read-back names its pass. Passes that fail after one pass wrote all of the data to
// the device still let the file go; when no pass did (the open refused, every pass failed, a stop,
// a copy-on-write file system), the file keeps its name and place. A file that stays gets back the
// mode it had (the owner's write permission is added only for the open); one no write reached is
// then left as it was, times and content included. Zero passes rename and delete at once.
// Only regular files with one name are overwritten, and only the parts that hold data (holes of a
// sparse file stay holes); the bytes after the end up to the next 4096 are written after the data,
// as a best effort. A symbolic link is removed and its target left untouched: that succeeds with
// Note saying so, or fails with erRemovalFailed and the system's reason. Folders, FIFOs, sockets and devices give erFileNotFound and are never opened.
[[nodiscard]] TShredResult RunSecureDelete(int APasses, const std::string& AFilename,
                                           const TShredOptions& AOptions = {});

// RunSecureDelete's answer in the routine's classic shape: true when no step failed. ANewFilename
// is empty unless the rename succeeded; AErrorCode is a TShredErrorReason ordinal.
[[nodiscard]] bool SecureDeleteFile(int APasses, const std::string& AFilename, std::string& ANewFilename,
                                    int& AErrorCode, const TShredOptions& AOptions = {});

// Eight letters a-z, a dot and three letters a-z, from kernel randomness. Empty when that fails.
[[nodiscard]] std::string RandomShortFileName(platform::IFileOps& AOps = platform::SystemFileOps());
// AFolder (kept as given, with its trailing separator) plus a random short name that names no
// existing entry. Empty after kMaxRandomNameAttempts tries or when randomness fails.
[[nodiscard]] std::string UniqueRandomFileName(const std::string& AFolder,
                                               platform::IFileOps& AOps = platform::SystemFileOps());
// Deletes AName when it names anything but a folder (a link itself, never its target). False when
// there is nothing to delete or the delete fails.
[[nodiscard]] bool ForceDeleteFile(const std::string& AName, platform::IFileOps& AOps = platform::SystemFileOps());

enum class TShredStatus : std::int32_t { ssAdded = 0, ssDone = 1, ssError = 2 };

class TShredderList;

class TShredderFile {
public:
    explicit TShredderFile(TShredderList* AOwner = nullptr) : Owner(AOwner) {}

    TShredderList* Owner;
    std::string Filename;
    TShredStatus Status = TShredStatus::ssAdded;
    std::string FilenameRenamed;
    std::int32_t ListItemIndex = 0;

    TShredErrorReason ErrorReason() const { return ErrorReason_; }
    // Filename, or the item's class name when it is empty.
    std::string DisplayName() const;
    // Copies the owner, Filename and Status only.
    void Assign(const TShredderFile& ASource);

private:
    TShredErrorReason ErrorReason_ = TShredErrorReason::erNone;
};

class TShredderList {
public:
    // The first entry whose Filename equals AFilename ignoring ASCII case, else a new entry for it.
    TShredderFile& FindOrAdd(const std::string& AFilename);
    std::size_t Count() const { return Items_.size(); }
    TShredderFile& Item(std::size_t AIndex) { return *Items_.at(AIndex); }

private:
    std::vector<std::unique_ptr<TShredderFile>> Items_;
};

class TFerrox {
public:
    std::int32_t Passes = 0;
    TShredderList& Files() { return *Files_; }

private:
    std::unique_ptr<TShredderList> Files_ = std::make_unique<TShredderList>();
};
