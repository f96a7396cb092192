#include "engine/Tavrin.Files.Shredder.h"

#include "engine/Tavrin.Files.List.Win32.h"
#include "platform/AsciiText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <optional>

namespace {

using platform::IFileOps;

constexpr std::int64_t kBlockSize = 4096;
// IOV_MAX on Linux: one system call moves up to 4 MiB of the same pattern block.
constexpr int kVectorsPerCall = 1024;
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr std::array<std::uint8_t, 4> kFixedPatterns = {0x00, 0xAA, 0x55, 0xFF};
// Rejection sampling bounds: a draw of 255 is never a pattern byte; 234 = 9 x 26 keeps letters uniform.
constexpr int kMaxRandomDraws = 64;
constexpr unsigned kLetterDrawLimit = 234;

// The block every write and read of a run goes through, and the vectors that repeat it.
struct TransferBuffers {
    alignas(4096) std::array<unsigned char, kBlockSize> Block;
    std::array<iovec, kVectorsPerCall> Vectors;

    TransferBuffers()
    {
        for (iovec& vector : Vectors)
            vector = {Block.data(), static_cast<std::size_t>(kBlockSize)};
    }
};

class ReasonKeeper {
public:
    // Write-side reasons replace what came before; the others only fill an empty reason.
    void Fail(TShredErrorReason reason)
    {
        failed_ = true;
        const bool replaces = reason == TShredErrorReason::erAttributeSetFailed ||
                              reason == TShredErrorReason::erFileWriteFailed ||
                              reason == TShredErrorReason::erFileReadOpenFailed;
        if (replaces || code_ == TShredErrorReason::erNone)
            code_ = reason;
    }
    void FailKeepingReason() { failed_ = true; }
    bool Failed() const { return failed_; }
    int Code() const { return static_cast<int>(code_); }

private:
    bool failed_ = false;
    TShredErrorReason code_ = TShredErrorReason::erNone;
};

struct FileIdentity {
    dev_t Device;
    ino_t Inode;
    bool Matches(const struct stat& info) const
    {
        return S_ISREG(info.st_mode) && info.st_dev == Device && info.st_ino == Inode;
    }
};

// Closes through the file-ops seam on every way out unless closed explicitly.
class FileHandle {
public:
    FileHandle(IFileOps& ops, int fd) : ops_(ops), fd_(fd) {}
    ~FileHandle()
    {
        if (fd_ >= 0)
            ops_.Close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int Fd() const { return fd_; }
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ops_.Close(fd) == 0;
    }

private:
    IFileOps& ops_;
    int fd_;
};

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::int64_t RoundUpToBlock(std::int64_t size) { return (size + kBlockSize - 1) / kBlockSize * kBlockSize; }

// Pattern bytes for the passes of a run: the fixed ones, then one kernel draw for all random ones
// (a 255 is drawn again). When randomness fails only the fixed patterns are there.
std::vector<std::uint8_t> DrawPatternBytes(int passes, IFileOps& ops)
{
    const auto wanted = static_cast<std::size_t>(std::max(passes, 0));
    const std::size_t fixed = std::min(wanted, kFixedPatterns.size());
    std::vector<std::uint8_t> patterns(kFixedPatterns.begin(), kFixedPatterns.begin() + fixed);
    std::vector<std::uint8_t> draws;
    for (int round = 0; round < kMaxRandomDraws && patterns.size() < wanted; ++round) {
        draws.resize(wanted - patterns.size());
        if (ops.GetRandom(draws.data(), draws.size()) != 0) {
            patterns.resize(fixed);
            break;
        }
        std::copy_if(draws.begin(), draws.end(), std::back_inserter(patterns),
                     [](std::uint8_t value) { return value != 0xFF; });
    }
    return patterns;
}

// Moves the pattern block over [0, end) of the file, writing or reading, however the kernel splits
// it. Answers how far it got: END unless a call failed or made no progress.
std::int64_t TransferRange(IFileOps& ops, int fd, TransferBuffers& buffers, std::int64_t end, bool writing)
{
    std::int64_t offset = 0;
    while (offset < end) {
        const std::int64_t remaining = end - offset;
        int count = static_cast<int>(std::min<std::int64_t>(remaining / kBlockSize, kVectorsPerCall));
        const auto tail = static_cast<std::size_t>(remaining % kBlockSize);
        const bool withTail = count < kVectorsPerCall && tail != 0;
        if (withTail)
            buffers.Vectors[static_cast<std::size_t>(count++)].iov_len = tail;
        const ssize_t moved = writing ? ops.Pwritev(fd, buffers.Vectors.data(), count, offset)
                                      : ops.Preadv(fd, buffers.Vectors.data(), count, offset);
        const int savedErrno = errno;
        if (withTail)
            buffers.Vectors[static_cast<std::size_t>(count - 1)].iov_len = static_cast<std::size_t>(kBlockSize);
        if (moved < 0 && savedErrno == EINTR)
            continue;
        if (moved <= 0)
            break;
        offset += moved;
    }
    return offset;
}

// Owner read and write permission, so the open below is allowed. Never acts through a link: when the
// path no longer names our file, nothing is changed and the open refuses it.
bool MakeOwnerReadWritable(IFileOps& ops, const std::string& path, const struct stat& found,
                           const FileIdentity& identity)
{
    const mode_t needed = S_IRUSR | S_IWUSR;
    if ((found.st_mode & needed) == needed)
        return true;
    struct stat info {};
    if (ops.Lstat(path, info) != 0)
        return false;
    if (!identity.Matches(info) || (info.st_mode & needed) == needed)
        return true;
    return ops.ChmodNoFollow(path, (info.st_mode & 07777) | needed) == 0;
}

// Opens PATH for writing only when it still is the regular file first seen there.
int OpenSameFile(IFileOps& ops, const std::string& path, const FileIdentity& identity, std::int64_t& size)
{
    // The read-back should not stamp an access time (a trace, and a journal write per pass); only
    // the owner or root may ask for that.
    int fd = ops.Open(path, kOpenFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = ops.Open(path, kOpenFlags);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (ops.Fstat(fd, info) != 0 || !identity.Matches(info)) {
        ops.Close(fd);
        return -1;
    }
    size = info.st_size;
    return fd;
}

// One pass over the open file. SIZE is the file's length, before and after the pass.
void RunPass(IFileOps& ops, int fd, std::uint8_t pattern, TransferBuffers& buffers, std::int64_t& size,
             ReasonKeeper& reasons)
{
    buffers.Block.fill(pattern);
    // The last block is written whole: the slack after the end of the data is overwritten too.
    const std::int64_t end = RoundUpToBlock(size);
    const std::int64_t written = TransferRange(ops, fd, buffers, end, true);
    size = std::max(size, written);
    if (written < end)
        reasons.Fail(TShredErrorReason::erFileWriteFailed);
    // Without this the pass may live only in the page cache and die with the unlink.
    if (ops.Fdatasync(fd) != 0)
        reasons.Fail(TShredErrorReason::erFileWriteFailed);
    if (TransferRange(ops, fd, buffers, size, false) < size)
        reasons.Fail(TShredErrorReason::erFileReadOpenFailed);
}

// Makes every pass through one descriptor, so no other file can take its place between passes.
// False when a stop request ended the run: the file is then left in place.
bool OverwritePasses(int passes, const std::string& path, const struct stat& found, const FileIdentity& identity,
                     ReasonKeeper& reasons, const TShredOptions& options, IFileOps& ops)
{
    const std::vector<std::uint8_t> patterns = DrawPatternBytes(passes, ops);
    TransferBuffers buffers;
    std::optional<FileHandle> file;
    TShredErrorReason openFailure = TShredErrorReason::erNone;
    std::int64_t size = 0;
    bool stopped = false;
    for (int pass = 1; pass <= passes; ++pass) {
        if (options.StopRequested && options.StopRequested()) {
            stopped = true;
            break;
        }
        if (pass == 1) {
            if (!MakeOwnerReadWritable(ops, path, found, identity))
                openFailure = TShredErrorReason::erAttributeSetFailed;
            else if (file.emplace(ops, OpenSameFile(ops, path, identity, size)).Fd() < 0)
                openFailure = TShredErrorReason::erFileWriteOpenFailed;
        }
        TShredPassReport report;
        report.Pass = pass;
        const bool hasPattern = static_cast<std::size_t>(pass) <= patterns.size();
        if (hasPattern)
            report.PatternByte = patterns[static_cast<std::size_t>(pass - 1)];
        if (openFailure != TShredErrorReason::erNone) {
            reasons.Fail(openFailure);
        } else if (!hasPattern) {
            reasons.Fail(TShredErrorReason::erFileWriteOpenFailed);
        } else {
            RunPass(ops, file->Fd(), report.PatternByte, buffers, size, reasons);
            report.Size = size;
        }
        if (options.OnPassDone) {
            struct stat info {};
            if (report.Size >= 0 && ops.Fstat(file->Fd(), info) == 0)
                report.Size = info.st_size;
            options.OnPassDone(report);
        }
    }
    if (file && file->Fd() >= 0 && !file->Close())
        reasons.Fail(TShredErrorReason::erFileWriteFailed);
    if (stopped)
        reasons.Fail(TShredErrorReason::erFileWriteOpenFailed);
    return !stopped;
}

// Renames PATH to a fresh random name in FOLDER without ever replacing an entry; the new path or empty.
std::string RenameToRandomName(IFileOps& ops, const std::string& path, const std::string& folder)
{
    for (int attempt = 0; attempt < kMaxRandomNameAttempts; ++attempt) {
        const std::string candidate = UniqueRandomFileName(folder, ops);
        if (candidate.empty())
            return {};
        if (ops.RenameNoReplace(path, candidate) == 0)
            return candidate;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// A link is removed as a name; what it points to is never opened.
bool RemoveLink(IFileOps& ops, const std::string& path)
{
    return ops.Unlink(path) == 0 && ops.SyncFolder(FolderOf(path)) == 0;
}

bool ShredRegularFile(int passes, const std::string& path, const struct stat& found, std::string& newFilename,
                      ReasonKeeper& reasons, const TShredOptions& options, IFileOps& ops)
{
    const FileIdentity identity{found.st_dev, found.st_ino};
    if (passes > 1 && IsSolidStateDrive(path))
        passes = 1;

    if (!OverwritePasses(passes, path, found, identity, reasons, options, ops))
        return false;

    const std::string folder = FolderOf(path);
    // Another file put in its place meanwhile is not ours to rename or delete. This is not
    // reported as a failed rename: callers may remove a file whose rename alone failed.
    struct stat current {};
    if (ops.Lstat(path, current) != 0 || !identity.Matches(current)) {
        reasons.Fail(TShredErrorReason::erFileWriteOpenFailed);
        return false;
    }
    const std::string renamed = RenameToRandomName(ops, path, folder);
    if (renamed.empty()) {
        // The last name tried may belong to someone else: nothing is deleted.
        reasons.Fail(TShredErrorReason::erRenameFailed);
        reasons.Fail(TShredErrorReason::erRemovalFailed);
        return false;
    }
    newFilename = renamed;
    if (ops.SyncFolder(folder) != 0)
        reasons.Fail(TShredErrorReason::erRenameFailed);
    if (!ForceDeleteFile(renamed, ops) || ops.SyncFolder(folder) != 0)
        reasons.Fail(TShredErrorReason::erRemovalFailed);
    return !reasons.Failed();
}

} // namespace

bool SecureDeleteFile(int APasses, const std::string& AFilename, std::string& ANewFilename, int& AErrorCode,
                      const TShredOptions& AOptions)
{
    ANewFilename.clear();
    AErrorCode = 0;
    IFileOps& ops = AOptions.FileOps != nullptr ? *AOptions.FileOps : platform::SystemFileOps();
    ReasonKeeper reasons;
    bool done = false;
    try {
        struct stat found {};
        if (AFilename.empty() || ops.Lstat(AFilename, found) != 0) {
            reasons.Fail(TShredErrorReason::erFileNotFound);
        } else if (S_ISLNK(found.st_mode)) {
            reasons.Fail(RemoveLink(ops, AFilename) ? TShredErrorReason::erFileNotFound
                                                    : TShredErrorReason::erRemovalFailed);
        } else if (!S_ISREG(found.st_mode)) {
            // Folders, FIFOs, sockets and devices: never opened, so nothing can block or be written.
            reasons.Fail(TShredErrorReason::erFileNotFound);
        } else {
            done = ShredRegularFile(APasses, AFilename, found, ANewFilename, reasons, AOptions, ops);
        }
    } catch (...) {
        reasons.FailKeepingReason();
        done = false;
    }
    AErrorCode = reasons.Code();
    return done && !reasons.Failed();
}

std::string RandomShortFileName(platform::IFileOps& AOps)
{
    std::string letters;
    std::array<unsigned char, 32> draws{};
    for (int refill = 0; refill < kMaxRandomDraws && letters.size() < 11; ++refill) {
        if (AOps.GetRandom(draws.data(), draws.size()) != 0)
            return {};
        for (unsigned char draw : draws) {
            if (draw < kLetterDrawLimit && letters.size() < 11)
                letters.push_back(static_cast<char>('a' + draw % 26));
        }
    }
    if (letters.size() < 11)
        return {};
    return letters.substr(0, 8) + "." + letters.substr(8, 3);
}

std::string UniqueRandomFileName(const std::string& AFolder, platform::IFileOps& AOps)
{
    for (int attempt = 0; attempt < kMaxRandomNameAttempts; ++attempt) {
        const std::string name = RandomShortFileName(AOps);
        if (name.empty())
            return {};
        struct stat info {};
        const std::string candidate = AFolder + name;
        if (AOps.Lstat(candidate, info) != 0 && errno == ENOENT)
            return candidate;
    }
    return {};
}

bool ForceDeleteFile(const std::string& AName, platform::IFileOps& AOps)
{
    struct stat info {};
    if (AName.empty() || AOps.Lstat(AName, info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return AOps.Unlink(AName) == 0;
}

std::string TShredderFile::DisplayName() const { return Filename.empty() ? std::string("TShredderFile") : Filename; }

void TShredderFile::Assign(const TShredderFile& ASource)
{
    Owner = ASource.Owner;
    Filename = ASource.Filename;
    Status = ASource.Status;
}

TShredderFile& TShredderList::FindOrAdd(const std::string& AFilename)
{
    for (const auto& item : Items_) {
        if (platform::EqualsIgnoringAsciiCase(item->Filename, AFilename))
            return *item;
    }
    Items_.push_back(std::make_unique<TShredderFile>(this));
    Items_.back()->Filename = AFilename;
    return *Items_.back();
}
