#include "engine/shredder/OverwriteRoutine.h"

#include "engine/items/ReasonText.h"
#include "engine/shredder/SolidStateProbe.h"
#include "foundation/language/Placeholder.h"
#include "foundation/NameText.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/AsciiText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
#include <optional>
#include <sys/statfs.h>
#include <utility>

namespace {

using platform::IFileOps;

constexpr std::int64_t kBlockSize = 4096;
// IOV_MAX on Linux: one system call moves up to 4 MiB of the same pattern block, so a stop request
// is seen within a fraction of a second.
constexpr int kVectorsPerCall = 1024;
constexpr int kOpenFlags = O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr std::array<std::uint8_t, 4> kFixedPatterns = {0x00, 0xAA, 0x55, 0xFF};
// Rejection sampling bounds: a draw of 255 is never a pattern byte; 234 = 9 x 26 keeps letters uniform.
constexpr int kMaxRandomDraws = 64;
constexpr unsigned kLetterDrawLimit = 234;
// The last pass is read back into this much memory at a time and compared with its pattern.
constexpr std::size_t kCompareBufferSize = 1 << 20;

// File systems whose files hold nothing to destroy: writing there talks to the kernel.
// configfs (0x62656570), fusectl (0x65735543) and mqueue (0x19800202) have no name in <linux/magic.h>.
constexpr std::array<unsigned long, 18> kPseudoFileSystems = {
    PROC_SUPER_MAGIC,   SYSFS_MAGIC,     CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC, DEBUGFS_MAGIC,
    TRACEFS_MAGIC,      0x62656570,      SECURITYFS_MAGIC,   PSTOREFS_MAGIC,      EFIVARFS_MAGIC,
    BPF_FS_MAGIC,       DEVPTS_SUPER_MAGIC, 0x65735543,      SELINUX_MAGIC,       SMACK_MAGIC,
    BINFMTFS_MAGIC,     NSFS_MAGIC,      0x19800202};

template <std::size_t N>
bool OneOf(const std::array<unsigned long, N>& types, unsigned long type)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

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

// Why a run failed. The code follows the routine's precedence: write-side reasons replace what came
// before, the others only fill an empty one. The text tells the whole story in the order it
// happened (the first failure first), then what became of the file; a step that fails the same way
// in consecutive passes is told once, with its range of passes, so 24 failed passes stay one line.
class ReasonKeeper {
public:
    void Fail(TShredErrorReason reason, std::string text)
    {
        Record(reason);
        Tell(0, std::move(text));
    }
    // A failure in pass PASS; TEXT is the failed step without the pass.
    void FailInPass(TShredErrorReason reason, int pass, std::string text)
    {
        Record(reason);
        Tell(pass, std::move(text));
    }
    void FailKeepingReason(std::string text)
    {
        failed_ = true;
        Tell(0, std::move(text));
    }
    // Adds what the failures meant for the file, after all of them.
    void AddConsequence(std::string text) { consequences_.push_back(std::move(text)); }
    bool Failed() const { return failed_; }
    TShredErrorReason Reason() const { return code_; }
    int Code() const { return static_cast<int>(code_); }
    std::string Text() const
    {
        std::string text;
        const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
        for (const Event& event : events_) {
            if (event.FirstPass == 0)
                add(event.Text);
            else if (event.FirstPass == event.LastPass)
                add(FilledReasonText("pass %d", std::to_string(event.FirstPass), "%d") + ": " + event.Text);
            else
                add(FilledReasonText("passes %s",
                                     std::to_string(event.FirstPass) + "\u2013" + std::to_string(event.LastPass)) +
                    ": " + event.Text);
        }
        for (const std::string& consequence : consequences_)
            add(consequence);
        return text;
    }

private:
    struct Event {
        int FirstPass; // 0: not a pass's step
        int LastPass;
        std::string Text;
    };

    void Record(TShredErrorReason reason)
    {
        failed_ = true;
        const bool replaces = reason == TShredErrorReason::erAttributeSetFailed ||
                              reason == TShredErrorReason::erFileWriteFailed ||
                              reason == TShredErrorReason::erFileReadOpenFailed;
        if (replaces || code_ == TShredErrorReason::erNone)
            code_ = reason;
    }
    void Tell(int pass, std::string text)
    {
        for (auto event = events_.rbegin(); event != events_.rend(); ++event) {
            if (event->Text != text)
                continue;
            if (pass == 0 && event->FirstPass == 0)
                return; // said already
            if (pass > 0 && event->FirstPass > 0 && event->LastPass + 1 == pass) {
                event->LastPass = pass;
                return;
            }
        }
        events_.push_back({pass, pass, std::move(text)});
    }

    bool failed_ = false;
    TShredErrorReason code_ = TShredErrorReason::erNone;
    std::vector<Event> events_;
    std::vector<std::string> consequences_;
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
    [[nodiscard]] bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ops_.Close(fd) == 0;
    }

private:
    IFileOps& ops_;
    int fd_;
};

struct FileIdentity {
    dev_t Device;
    ino_t Inode;
    bool Matches(const struct stat& info) const
    {
        return S_ISREG(info.st_mode) && info.st_dev == Device && info.st_ino == Inode;
    }
};

// What the file looked like after our last write: anything else at the end means another writer.
struct FileState {
    std::int64_t Size = 0;
    timespec Changed{};
    nlink_t Links = 1;
    bool SameAs(const struct stat& info) const
    {
        return info.st_size == Size && info.st_ctim.tv_sec == Changed.tv_sec &&
               info.st_ctim.tv_nsec == Changed.tv_nsec && info.st_nlink == Links;
    }
    static FileState Of(const struct stat& info) { return {info.st_size, info.st_ctim, info.st_nlink}; }
};

// The file one run works on: its folder, held open, and its name there.
struct PinnedName {
    FileHandle& Folder;
    std::string Name;
    std::string FolderPath; // as given, with its trailing separator; for the random name's full path
};

struct DataRange {
    std::int64_t Begin;
    std::int64_t End;
};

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

// The stretches of [0, size) that hold data. A file system that cannot tell gives one stretch.
std::vector<DataRange> DataRanges(IFileOps& ops, int fd, std::int64_t size)
{
    std::vector<DataRange> ranges;
    std::int64_t offset = 0;
    while (offset < size) {
        const off_t data = ops.Lseek(fd, offset, SEEK_DATA);
        if (data < 0 && errno == ENXIO)
            break;
        const off_t hole = data < 0 ? -1 : ops.Lseek(fd, data, SEEK_HOLE);
        if (data < 0 || hole < 0)
            return {{0, size}};
        if (data >= size)
            break;
        ranges.push_back({data, std::min<std::int64_t>(hole, size)});
        offset = ranges.back().End;
    }
    return ranges;
}

// Moves the pattern block over [begin, end) of the file, writing or reading, however the kernel
// splits it. Answers how far it got: END unless a call failed, made no progress or STOP answered
// true. ERROR keeps the failed call's errno. ONMOVED, when set, hears the bytes of every call.
std::int64_t TransferRange(IFileOps& ops, int fd, TransferBuffers& buffers, DataRange range, bool writing,
                           const std::function<bool()>& stop, int& error,
                           const std::function<void(std::int64_t)>& onMoved = {})
{
    std::int64_t offset = range.Begin;
    while (offset < range.End) {
        if (stop && stop())
            break;
        const std::int64_t remaining = range.End - offset;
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
        if (moved <= 0) {
            error = moved < 0 ? savedErrno : EIO;
            break;
        }
        offset += moved;
        if (onMoved)
            onMoved(moved);
    }
    return offset;
}

// Reads [begin, end) back and tells whether every byte is PATTERN. ERROR is 0 on a mismatch.
bool ReadsBackAs(IFileOps& ops, int fd, std::vector<unsigned char>& buffer, DataRange range, std::uint8_t pattern,
                 int& error)
{
    std::int64_t offset = range.Begin;
    while (offset < range.End) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(range.End - offset, buffer.size()));
        const iovec vector{buffer.data(), wanted};
        const ssize_t got = ops.Preadv(fd, &vector, 1, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            return false;
        }
        const auto end = buffer.begin() + got;
        if (std::find_if(buffer.begin(), end, [pattern](unsigned char c) { return c != pattern; }) != end) {
            error = 0;
            return false;
        }
        offset += got;
    }
    return true;
}

class OverwriteRun {
public:
    OverwriteRun(IFileOps& ops, const TShredOptions& options, ReasonKeeper& reasons)
        : ops_(ops), options_(options), reasons_(reasons)
    {
    }

    // Makes every pass through one descriptor, so no other file can take its place between passes.
    // False when the file must be left in place (stopped, changed, more names).
    bool Passes(int passes, const PinnedName& file, int pathFd, const struct stat& found);
    // Whether the file as found now (by name) is still as our last pass left it.
    bool Unchanged(const struct stat& now) const { return !wrote_ || last_.SameAs(now); }
    bool WasStopped() const { return stopped_; }
    // Whether any write reached the file, also one cut short by a stop or an error.
    bool Touched() const { return touched_; }
    // Whether at least one pass wrote all of the file's data and that reached the device.
    bool AnyWholePass() const { return wholePasses_ > 0; }
    // Gives the file back the mode it had before the open for writing needed the owner's write
    // permission; PATHFD is the handle of the very file. Answers whether the mode is its own again
    // (also when it was never changed); a failure is told in the reason.
    bool PutModeBack(int pathFd);

private:
    bool Stopped() const { return options_.StopRequested && options_.StopRequested(); }
    int OpenForWriting(const PinnedName& file, int pathFd, const struct stat& found);
    bool WritePass(int fd, std::uint8_t pattern);
    void ReadBack(int fd, std::uint8_t pattern, bool compare);
    // STEP's failure, told with the pass it happened in.
    void PassStepFailed(TShredErrorReason reason, const char* step, int error);

    IFileOps& ops_;
    const TShredOptions& options_;
    ReasonKeeper& reasons_;
    TransferBuffers buffers_;
    std::vector<DataRange> ranges_;
    std::int64_t size_ = 0;
    int pass_ = 0;
    int passes_ = 0;
    int wholePasses_ = 0;
    bool stopped_ = false;
    bool changed_ = false;
    bool wrote_ = false;
    bool touched_ = false;
    bool modeChanged_ = false;
    mode_t ownMode_ = 0;
    FileState last_;
};

// Owner read and write permission from the file's own mode, set on the file in hand, then an open
// that must find the very same file under the name.
int OverwriteRun::OpenForWriting(const PinnedName& file, int pathFd, const struct stat& found)
{
    const mode_t needed = S_IRUSR | S_IWUSR;
    if ((found.st_mode & needed) != needed) {
        if (ops_.ChmodHandle(pathFd, (found.st_mode & 07777) | needed) != 0) {
            reasons_.Fail(TShredErrorReason::erAttributeSetFailed, StepFailed("permissions", errno));
            return -1;
        }
        modeChanged_ = true;
        ownMode_ = found.st_mode & 07777;
    }
    // Reopening the handle in hand cannot reach anything else, not even a FIFO or device swapped in
    // under the name; without /proc the name is opened and checked below. The read-back should not
    // stamp an access time (a trace, and a journal write per pass); only the owner or root may ask.
    const std::string self = "/proc/self/fd/" + std::to_string(pathFd);
    const auto openOnce = [&](int flags) {
        const int reopened = ops_.OpenAt(AT_FDCWD, self, flags & ~O_NOFOLLOW);
        return reopened >= 0 || errno != ENOENT ? reopened : ops_.OpenAt(file.Folder.Fd(), file.Name, flags);
    };
    int fd = openOnce(kOpenFlags | O_NOATIME);
    if (fd < 0 && errno == EPERM)
        fd = openOnce(kOpenFlags);
    if (fd < 0) {
        reasons_.Fail(TShredErrorReason::erFileWriteOpenFailed, StepFailed("open", errno));
        return -1;
    }
    struct stat info {};
    const FileIdentity identity{found.st_dev, found.st_ino};
    if (ops_.Fstat(fd, info) != 0 || !identity.Matches(info)) {
        ops_.Close(fd);
        reasons_.Fail(TShredErrorReason::erFileWriteOpenFailed, ReasonText("open: another file took the name"));
        return -1;
    }
    size_ = info.st_size;
    return fd;
}

// The data first, each stretch as it is; then, as a separate best effort, the slack up to the next
// block boundary, so a full file system cannot keep the data's last bytes from being overwritten.
bool OverwriteRun::WritePass(int fd, std::uint8_t pattern)
{
    buffers_.Block.fill(pattern);
    int error = 0;
    TShredWriteReport progress{pass_, passes_, 0, 0};
    for (const DataRange& range : ranges_)
        progress.DataSize += range.End - range.Begin;
    std::function<void(std::int64_t)> onMoved;
    if (options_.OnWriting)
        onMoved = [this, &progress](std::int64_t moved) {
            progress.Written += moved;
            options_.OnWriting(progress);
        };
    for (const DataRange& range : ranges_) {
        const std::int64_t reached =
            TransferRange(ops_, fd, buffers_, range, true, options_.StopRequested, error, onMoved);
        touched_ = touched_ || reached > range.Begin;
        if (reached < range.End) {
            if (Stopped()) {
                stopped_ = true;
                return false;
            }
            PassStepFailed(TShredErrorReason::erFileWriteFailed, "write", error);
            return false;
        }
    }
    const bool endsInData = !ranges_.empty() && ranges_.back().End == size_;
    const std::int64_t blockEnd = RoundUpToBlock(size_);
    if (endsInData && blockEnd > size_) {
        int ignored = 0;
        const std::int64_t reached = TransferRange(ops_, fd, buffers_, {size_, blockEnd}, true, {}, ignored);
        if (reached > size_) {
            touched_ = true;
            ranges_.back().End = reached;
            size_ = reached;
        }
    }
    // Without this the pass may live only in the page cache and die with the unlink.
    if (ops_.Fdatasync(fd) != 0) {
        PassStepFailed(TShredErrorReason::erFileWriteFailed, "sync", errno);
        return false;
    }
    return true;
}

void OverwriteRun::PassStepFailed(TShredErrorReason reason, const char* step, int error)
{
    reasons_.FailInPass(reason, pass_, StepFailed(step, error));
}

bool OverwriteRun::PutModeBack(int pathFd)
{
    if (!modeChanged_)
        return true;
    if (ops_.ChmodHandle(pathFd, ownMode_) != 0) {
        reasons_.FailKeepingReason(StepFailed("permissions back", errno));
        return false;
    }
    modeChanged_ = false;
    return true;
}

void OverwriteRun::ReadBack(int fd, std::uint8_t pattern, bool compare)
{
    std::vector<unsigned char> buffer;
    if (compare)
        buffer.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(size_, 1, kCompareBufferSize)));
    for (const DataRange& range : ranges_) {
        int error = 0;
        const bool read = compare ? ReadsBackAs(ops_, fd, buffer, range, pattern, error)
                                  : TransferRange(ops_, fd, buffers_, range, false, {}, error) == range.End;
        if (read)
            continue;
        if (compare && error == 0)
            changed_ = true;
        else
            PassStepFailed(TShredErrorReason::erFileReadOpenFailed, "read back", error);
        return;
    }
}

bool OverwriteRun::Passes(int passes, const PinnedName& file, int pathFd, const struct stat& found)
{
    passes_ = passes;
    const std::vector<std::uint8_t> patterns = DrawPatternBytes(passes, ops_);
    std::optional<FileHandle> handle;
    for (int pass = 1; pass <= passes; ++pass) {
        pass_ = pass;
        if (Stopped()) {
            stopped_ = true;
            break;
        }
        if (pass == 1) {
            handle.emplace(ops_, OpenForWriting(file, pathFd, found));
            if (handle->Fd() >= 0)
                ranges_ = DataRanges(ops_, handle->Fd(), size_);
        }
        TShredPassReport report;
        report.Pass = pass;
        const bool hasPattern = static_cast<std::size_t>(pass) <= patterns.size();
        if (hasPattern)
            report.PatternByte = patterns[static_cast<std::size_t>(pass - 1)];
        struct stat info {};
        bool written = false;
        if (handle->Fd() < 0) {
            // The failed open is told once; the passes it kept from the file leave nothing more to say.
        } else if (!hasPattern) {
            reasons_.FailInPass(TShredErrorReason::erFileWriteOpenFailed, pass,
                                ReasonText("random pattern: no kernel randomness"));
        } else {
            written = WritePass(handle->Fd(), report.PatternByte);
            if (stopped_)
                break;
            if (written)
                ++wholePasses_;
            if (ops_.Fstat(handle->Fd(), info) == 0) {
                // Our own size, not what the file has now: an append since the open is a change.
                last_ = FileState::Of(info);
                last_.Size = size_;
                wrote_ = true;
                report.Size = info.st_size;
            }
        }
        if (options_.OnPassDone)
            options_.OnPassDone(report);
        // Only the last pass is compared: its pattern is what must be in the file at the end.
        if (report.Size >= 0)
            ReadBack(handle->Fd(), report.PatternByte, written && pass == passes);
    }
    if (handle && handle->Fd() >= 0) {
        struct stat info {};
        // Someone else's write, append or new name since our last write would survive us.
        if (!stopped_ && wrote_ && (ops_.Fstat(handle->Fd(), info) != 0 || !last_.SameAs(info)))
            changed_ = true;
        if (!handle->Close())
            reasons_.Fail(TShredErrorReason::erFileWriteFailed, StepFailed("close", errno));
    }
    if (stopped_) {
        reasons_.Fail(TShredErrorReason::erFileWriteOpenFailed, ReasonText("stopped before the passes were done"));
        return false;
    }
    if (changed_) {
        reasons_.Fail(TShredErrorReason::erFileChanged, ReasonText("changed by another process during the run"));
        return false;
    }
    return true;
}

// Opens exactly the entry the name holds now, without following it.
int OpenEntry(IFileOps& ops, const PinnedName& file)
{
    return ops.OpenAt(file.Folder.Fd(), file.Name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// How far a delete of the file's own name got.
enum class Removal {
    Refused,    // the name is not the file we hold any more, or the unlink failed: nothing removed
    Done,       // the name is gone, and the folder says so on the device
    NotLasting, // the name is gone, but the folder could not be synced: it may come back after a crash
};

// Removes NAME from the pinned folder only while it still is the file we hold, then makes that
// last. The one folder sync after the delete also carries an earlier rename in the same folder:
// the journal commits both together, so a sync between them would only cost another commit.
// ERROR keeps the failed call's errno.
Removal RemoveOwnName(IFileOps& ops, const PinnedName& file, const std::string& name, const struct stat& found,
                      int& error)
{
    struct stat info {};
    if (ops.StatAt(file.Folder.Fd(), name, info) != 0) {
        error = errno;
        return Removal::Refused;
    }
    if (info.st_dev != found.st_dev || info.st_ino != found.st_ino) {
        error = 0;
        return Removal::Refused;
    }
    if (ops.UnlinkAt(file.Folder.Fd(), name) != 0) {
        error = errno;
        return Removal::Refused;
    }
    if (ops.SyncFolder(file.Folder.Fd()) != 0) {
        error = errno;
        return Removal::NotLasting;
    }
    return Removal::Done;
}

// A random name in the pinned folder that names nothing; empty after the bounded attempts.
std::string FreeRandomName(IFileOps& ops, int folderFd)
{
    for (int attempt = 0; attempt < kMaxRandomNameAttempts; ++attempt) {
        const std::string name = RandomShortFileName(ops);
        if (name.empty())
            return {};
        struct stat info {};
        if (ops.StatAt(folderFd, name, info) != 0 && errno == ENOENT)
            return name;
    }
    return {};
}

// Renames the file to a fresh random name without ever replacing an entry; the new name or empty.
// The no-replace rename is itself the test for a free name: looking the name up first would cost
// one more lookup (and one more cached negative entry) per file in a folder of many.
std::string RenameToRandomName(IFileOps& ops, const PinnedName& file, int& error)
{
    error = EEXIST;
    for (int attempt = 0; attempt < kMaxRandomNameAttempts; ++attempt) {
        const std::string candidate = RandomShortFileName(ops);
        if (candidate.empty()) {
            error = EIO;
            return {};
        }
        if (ops.RenameAtNoReplace(file.Folder.Fd(), file.Name, candidate) == 0)
            return candidate;
        error = errno;
        if (error != EEXIST)
            return {};
    }
    return {};
}

// Where the file a run worked on is at its end.
enum class Place {
    InPlace, // under its own name
    Renamed, // under the random name in NewFilename
    Deleted, // no name left
    Unknown, // another file took its name: where ours went is not known
};

// Renames the file to a random name and deletes it. MAYREMOVEUNDEROWNNAME: a whole pass reached the
// device, so when no random name can be given the file may still go under its own name (and only
// while that name still holds it).
Place RenameAndDelete(IFileOps& ops, const PinnedName& file, const struct stat& found, TShredResult& result,
                      ReasonKeeper& reasons, bool mayRemoveUnderOwnName)
{
    int error = 0;
    const std::string renamed = RenameToRandomName(ops, file, error);
    if (renamed.empty()) {
        reasons.Fail(TShredErrorReason::erRenameFailed, StepFailed("rename", error));
        if (!mayRemoveUnderOwnName) {
            reasons.Fail(TShredErrorReason::erRemovalFailed, ReasonText("delete: not attempted after the failed rename"));
            return Place::InPlace;
        }
        // The last name tried may belong to someone else: only the file's own name may go.
        const Removal removal = RemoveOwnName(ops, file, file.Name, found, error);
        if (removal == Removal::Refused) {
            reasons.Fail(TShredErrorReason::erRemovalFailed,
                         error == 0 ? ReasonText("delete: another file took the name") : StepFailed("delete", error));
            return Place::InPlace;
        }
        result.Removed = removal == Removal::Done;
        if (removal == Removal::NotLasting)
            reasons.Fail(TShredErrorReason::erRemovalFailed, StepFailed("delete sync", error));
        return Place::Deleted;
    }
    result.NewFilename = file.FolderPath + renamed;
    const Removal removal = RemoveOwnName(ops, file, renamed, found, error);
    if (removal == Removal::Done) {
        result.Removed = true;
        return Place::Deleted;
    }
    if (removal == Removal::NotLasting) {
        reasons.Fail(TShredErrorReason::erRemovalFailed, StepFailed("delete sync", error));
        return Place::Deleted;
    }
    reasons.Fail(TShredErrorReason::erRemovalFailed,
                 error == 0 ? ReasonText("delete: another file took the name") : StepFailed("delete", error));
    // The file stays under its random name: make at least that name last.
    if (ops.SyncFolder(file.Folder.Fd()) != 0)
        reasons.Fail(TShredErrorReason::erRenameFailed, StepFailed("rename sync", errno));
    return Place::Renamed;
}

// Is this file ours to overwrite? Sets the refusal and answers false when it is not.
// The count agrees with its noun and verb in every language: the catalogue's plural rule picks
// the form.
std::string HardLinksReason(unsigned long others)
{
    static constexpr const char* kOne = "hard links: %d other name shares the data";
    static constexpr const char* kMany = "hard links: %d other names share the data";
    return FillPlaceholder(others == 1 ? kOne : kMany,
                           Korvex3Translator().TranslatePlural("engine.shredder.hardlinks", kOne, kMany, others),
                           std::to_string(others), "%d");
}

bool MayOverwrite(IFileOps& ops, int pathFd, const struct stat& found, ReasonKeeper& reasons, bool& copyOnWrite)
{
    struct statfs fs {};
    if (ops.Fstatfs(pathFd, fs) != 0) {
        reasons.Fail(TShredErrorReason::erFileWriteOpenFailed, StepFailed("file system", errno));
        return false;
    }
    const auto type = static_cast<unsigned long>(fs.f_type);
    if (OneOf(kPseudoFileSystems, type)) {
        reasons.Fail(TShredErrorReason::erPseudoFileSystem, ReasonText("pseudo file system: not a file to overwrite"));
        return false;
    }
    if (found.st_nlink > 1) {
        const auto others = static_cast<unsigned long>(found.st_nlink - 1);
        reasons.Fail(TShredErrorReason::erHardLinks, HardLinksReason(others));
        return false;
    }
    copyOnWrite = IsCopyOnWriteFileSystem(type);
    return true;
}

// What became of the file, said after the failures that led there: how much of it was overwritten,
// and where it is now.
std::string FileStateText(const OverwriteRun* run, Place place, bool ownMode, const TShredResult& result)
{
    const bool whole = run != nullptr && run->AnyWholePass();
    const bool touched = run != nullptr && run->Touched();
    std::string text = whole     ? ReasonText("at least one whole pass reached the device")
                       : touched ? ReasonText("partly overwritten")
                                 : ReasonText("nothing was overwritten");
    switch (place) {
    case Place::InPlace:
        text += "; ";
        text += !touched && ownMode ? ReasonText("the file is left as it was")
                                    : ReasonText("the file keeps its name and place");
        break;
    case Place::Renamed:
        text += "; " + FilledReasonText("the file is left under its new name %s", PrintableName(result.NewFilename));
        break;
    case Place::Deleted:
        text += "; " + ReasonText("the file is deleted");
        break;
    case Place::Unknown:
        break;
    }
    return text;
}

// Overwrites the regular file the handle PATHFD holds and lets it go only once a whole pass
// reached the device. A file that stays is given back its own mode, and the reason ends with what
// became of the file.
void ShredRegularFile(int passes, const PinnedName& file, int pathFd, const struct stat& found, TShredResult& result,
                      ReasonKeeper& reasons, const TShredOptions& options, IFileOps& ops)
{
    bool copyOnWrite = false;
    if (!MayOverwrite(ops, pathFd, found, reasons, copyOnWrite))
        return;
    if (copyOnWrite) {
        // The passes would land in new blocks and leave the old data where it is. Deleting would
        // only take away the name the user could find the data by again: the file stays as it is.
        reasons.Fail(TShredErrorReason::erCopyOnWrite,
                     ReasonText("copy-on-write file system: overwriting cannot reach the old data"));
        reasons.AddConsequence(FileStateText(nullptr, Place::InPlace, true, result));
        return;
    }
    const bool solid = options.IsSolidState ? options.IsSolidState(found.st_dev) : IsSolidStateDevice(found.st_dev);
    if (passes > 1 && solid)
        passes = 1;
    OverwriteRun run(ops, options, reasons);
    const bool passed = run.Passes(passes, file, pathFd, found);
    result.Stopped = run.WasStopped();
    result.Written = run.Touched();
    Place place = Place::InPlace;
    // On Linux the folder alone allows the rename and delete, also of a file that could not be
    // written: the data would stay on the disk with no name left to shred it again by.
    if (passed && (passes <= 0 || run.AnyWholePass())) {
        result.PassesDone = !reasons.Failed();
        // Another file put in its place meanwhile is not ours to rename or delete, and a write
        // since our last pass would survive the delete.
        struct stat current {};
        if (ops.StatAt(file.Folder.Fd(), file.Name, current) != 0 ||
            !FileIdentity{found.st_dev, found.st_ino}.Matches(current)) {
            reasons.Fail(TShredErrorReason::erFileWriteOpenFailed, ReasonText("rename: another file took the name"));
            result.PassesDone = false;
            place = Place::Unknown;
        } else if (!run.Unchanged(current)) {
            reasons.Fail(TShredErrorReason::erFileChanged, ReasonText("changed by another process during the run"));
            result.PassesDone = false;
        } else {
            place = RenameAndDelete(ops, file, found, result, reasons,
                                    options.RemoveWhenRenameFails && run.AnyWholePass());
        }
    }
    const bool ownMode = place == Place::Deleted || run.PutModeBack(pathFd);
    if (reasons.Failed())
        reasons.AddConsequence(FileStateText(&run, place, ownMode, result));
}

std::pair<std::string, std::string> SplitFolderAndName(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

void RunOnPath(int passes, const std::string& path, TShredResult& result, ReasonKeeper& reasons,
               const TShredOptions& options, IFileOps& ops)
{
    const auto [folderPath, name] = SplitFolderAndName(path);
    if (name.empty() || name == "." || name == "..") {
        reasons.Fail(TShredErrorReason::erFileNotFound, ReasonText("find: not a file name"));
        return;
    }
    FileHandle folder(ops, platform::OpenFolderPath(ops, folderPath.empty() ? "." : folderPath,
                                                    options.NoLinksOnPath));
    if (folder.Fd() < 0) {
        reasons.Fail(TShredErrorReason::erFileNotFound, StepFailed("folder", errno));
        return;
    }
    const PinnedName file{folder, name, folderPath};
    const FileHandle entry(ops, OpenEntry(ops, file));
    struct stat found {};
    if (entry.Fd() < 0 || ops.Fstat(entry.Fd(), found) != 0) {
        reasons.Fail(TShredErrorReason::erFileNotFound, StepFailed("find", errno));
    } else if (S_ISLNK(found.st_mode)) {
        // A link is removed as a name; what it points to is never opened.
        int error = 0;
        if (RemoveOwnName(ops, file, name, found, error) == Removal::Done) {
            result.Removed = true;
            result.Note = ReasonText("symbolic link: removed, its target left alone");
        } else {
            reasons.Fail(TShredErrorReason::erRemovalFailed, StepFailed("delete link", error));
        }
    } else if (!S_ISREG(found.st_mode)) {
        // Folders, FIFOs, sockets and devices: never opened, so nothing can block or be written.
        reasons.Fail(TShredErrorReason::erFileNotFound, ReasonText("find: not a regular file"));
    } else {
        ShredRegularFile(passes, file, entry.Fd(), found, result, reasons, options, ops);
    }
}

} // namespace

TShredResult RunSecureDelete(int APasses, const std::string& AFilename, const TShredOptions& AOptions)
{
    IFileOps& ops = AOptions.FileOps != nullptr ? *AOptions.FileOps : platform::SystemFileOps();
    TShredResult result;
    ReasonKeeper reasons;
    try {
        if (AFilename.empty())
            reasons.Fail(TShredErrorReason::erFileNotFound, ReasonText("find: empty path"));
        else
            RunOnPath(APasses, AFilename, result, reasons, AOptions, ops);
    } catch (const std::exception& e) {
        reasons.FailKeepingReason(e.what());
    } catch (...) {
        reasons.FailKeepingReason("unknown error");
    }
    result.Ok = !reasons.Failed();
    result.ErrorCode = reasons.Code();
    result.FailureText = reasons.Text();
    // A removed link had no data of its own to overwrite.
    if (result.Ok && result.Note.empty())
        result.PassesDone = true;
    return result;
}

bool SecureDeleteFile(int APasses, const std::string& AFilename, std::string& ANewFilename, int& AErrorCode,
                      const TShredOptions& AOptions)
{
    TShredResult result = RunSecureDelete(APasses, AFilename, AOptions);
    ANewFilename = std::move(result.NewFilename);
    AErrorCode = result.ErrorCode;
    return result.Ok;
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
    const FileHandle folder(AOps, platform::OpenFolderPath(AOps, AFolder.empty() ? "." : AFolder, false));
    if (folder.Fd() < 0)
        return {};
    const std::string name = FreeRandomName(AOps, folder.Fd());
    return name.empty() ? std::string() : AFolder + name;
}

bool ForceDeleteFile(const std::string& AName, platform::IFileOps& AOps)
{
    const auto [folderPath, name] = SplitFolderAndName(AName);
    if (name.empty())
        return false;
    const FileHandle folder(AOps, platform::OpenFolderPath(AOps, folderPath.empty() ? "." : folderPath, false));
    struct stat info {};
    if (folder.Fd() < 0 || AOps.StatAt(folder.Fd(), name, info) != 0 || S_ISDIR(info.st_mode))
        return false;
    return AOps.UnlinkAt(folder.Fd(), name) == 0;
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

