// The file system alone: per file the same system calls the shred worker makes for one small file
// at one pass, with none of the program around them (no queue, no reports, no checks between the
// calls), and as many files at a time as the worker runs. What this costs per file as a folder
// grows is what the file system asks; the rest of queue_bench's growth is the program's.
//
//   fs_alone_bench [--passes N] --list LISTFILE
//   fs_alone_bench [--passes N] FILE...
//
// With --passes N (1 unless given) the data is written and synced N times, as the worker does at N
// passes: the floor the shred bench sets the engine beside on many small files.
//
// Per file, in the worker's order and number (strace -c -f of both on a thousand files agrees but
// for the worker's futex calls): two lstat of the path, the folder opened one component at a time,
// the name opened as a handle without following a link, fstat and fstatfs on it, the handle
// reopened for writing through /proc, fstat, SEEK_DATA and SEEK_HOLE, the data and the rest of its
// block written, fdatasync, fstat, the data read back, fstat, close, the name checked, a no-replace
// rename to a random 8.3 name, the new name checked, the unlink and the folder's fsync.
// Prints the wall time and, per step, the microseconds a file spent in it (summed over the threads,
// over the files), so the step whose cost grows with the folder shows; exits 1 when any call
// failed (and names the file and the call).

#include "engine/shredder/FileGroups.h"
#include "ThrowawayStores.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = 4096;

enum Step { kOpen, kWrite, kSync, kRead, kRename, kUnlink, kFolderSync, kStepCount };
constexpr std::array<const char*, kStepCount> kStepNames = {"open",   "write",  "fdatasync",  "read",
                                                            "rename", "unlink", "foldersync"};
std::array<std::atomic<std::int64_t>, kStepCount> stepNanoseconds{};

// Adds the time since the last mark to STEP's total.
class StepClock {
public:
    void Mark(Step step)
    {
        const auto now = std::chrono::steady_clock::now();
        stepNanoseconds[step] += std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_).count();
        last_ = now;
    }

private:
    std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

std::string RandomName()
{
    std::array<unsigned char, 11> draws{};
    if (::getrandom(draws.data(), draws.size(), 0) != static_cast<ssize_t>(draws.size()))
        return {};
    std::string name;
    for (const unsigned char draw : draws)
        name.push_back(static_cast<char>('a' + draw % 26));
    return name.substr(0, 8) + "." + name.substr(8);
}

// The folder of PATH opened the way the worker opens it: one component at a time.
int OpenFolderByComponents(const std::string& folderPath)
{
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t at = 1;
    while (fd >= 0 && at < folderPath.size()) {
        const std::size_t slash = folderPath.find('/', at);
        const std::string part = folderPath.substr(at, slash - at);
        at = slash == std::string::npos ? folderPath.size() : slash + 1;
        const bool last = at >= folderPath.size();
        const int next = ::openat(fd, part.c_str(), (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

// Made before the clock runs: the first file would otherwise pay for it in its write step.
const std::vector<unsigned char> zeros(std::size_t{1} << 20);

// The data and the rest of its last block written, as the worker writes a pass.
bool WriteWholeBlocks(int fd, off_t size)
{
    const off_t end = (size + static_cast<off_t>(kBlockSize) - 1) / static_cast<off_t>(kBlockSize) *
                      static_cast<off_t>(kBlockSize);
    for (off_t at = 0; at < end;) {
        // The data first, then the rest of the block apart, as the worker does for a file's tail.
        const off_t stop = at < size ? std::min<off_t>(size, at + static_cast<off_t>(zeros.size())) : end;
        const auto length = static_cast<std::size_t>(stop - at);
        if (::pwrite(fd, zeros.data(), length, at) != static_cast<ssize_t>(length))
            return false;
        at = stop;
    }
    return true;
}

// The failed step's name, or nullptr when every call succeeded. PATH is absolute.
const char* OverwriteAndRemove(const std::string& path, int passes)
{
    const auto slash = path.rfind('/');
    const std::string folderPath = path.substr(0, slash + 1);
    const std::string name = path.substr(slash + 1);
    StepClock clock;
    struct stat info {};
    struct statfs fs {};
    if (::lstat(path.c_str(), &info) != 0 || ::lstat(path.c_str(), &info) != 0)
        return "lstat";
    const Fd folder(OpenFolderByComponents(folderPath));
    if (folder.Get() < 0)
        return "open folder";
    const Fd entry(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.Get() < 0 || ::fstat(entry.Get(), &info) != 0 || ::fstatfs(entry.Get(), &fs) != 0)
        return "open name";
    {
        const std::string self = "/proc/self/fd/" + std::to_string(entry.Get());
        const Fd file(::open(self.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOATIME));
        if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0)
            return "open";
        const off_t size = info.st_size;
        if (::lseek(file.Get(), 0, SEEK_DATA) < 0 || ::lseek(file.Get(), 0, SEEK_HOLE) < 0)
            return "lseek";
        clock.Mark(kOpen);
        if (size <= 0)
            return "write (empty file)";
        for (int pass = 0; pass < passes; ++pass) {
            if (!WriteWholeBlocks(file.Get(), size))
                return "write";
            clock.Mark(kWrite);
            if (::fdatasync(file.Get()) != 0)
                return "fdatasync";
            clock.Mark(kSync);
        }
        alignas(4096) std::array<unsigned char, kBlockSize> block{};
        if (::fstat(file.Get(), &info) != 0 || ::pread(file.Get(), block.data(), block.size(), 0) < 0 ||
            ::fstat(file.Get(), &info) != 0)
            return "read";
    }
    clock.Mark(kRead);
    const std::string renamed = RandomName();
    if (::fstatat(folder.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || renamed.empty() ||
        ::renameat2(folder.Get(), name.c_str(), folder.Get(), renamed.c_str(), RENAME_NOREPLACE) != 0)
        return "rename";
    clock.Mark(kRename);
    if (::fstatat(folder.Get(), renamed.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        ::unlinkat(folder.Get(), renamed.c_str(), 0) != 0)
        return "unlink";
    clock.Mark(kUnlink);
    if (::fsync(folder.Get()) != 0)
        return "fsync folder";
    clock.Mark(kFolderSync);
    return nullptr;
}

} // namespace

int main(int argc, char** argv)
{
    const TThrowawayStores stores;
    std::vector<std::string> files;
    int passes = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--passes" && i + 1 < argc) {
            passes = std::atoi(argv[++i]);
        } else if (argument == "--list" && i + 1 < argc) {
            std::ifstream list(argv[++i]);
            for (std::string line; std::getline(list, line);)
                if (!line.empty())
                    files.push_back(line);
        } else {
            files.push_back(argument);
        }
    }
    if (files.empty() || passes < 1) {
        std::fprintf(stderr, "usage: fs_alone_bench [--passes N] --list LISTFILE | FILE...\n");
        return 2;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<int> failures{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            if (const char* step = OverwriteAndRemove(files[i], passes)) {
                std::fprintf(stderr, "failed: %s: %s: %s\n", files[i].c_str(), step, std::strerror(errno));
                ++failures;
            }
        }
    };
    const auto start = std::chrono::steady_clock::now();
    {
        std::vector<std::jthread> helpers;
        for (std::size_t i = 1; i < kFilesRunTogether; ++i)
            helpers.emplace_back(work);
        work();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("files %zu failed %d seconds %.3f\n", files.size(), failures.load(), elapsed.count());
    std::printf("us per file by step:");
    for (int step = 0; step < kStepCount; ++step)
        std::printf(" %s %.1f", kStepNames[step],
                    static_cast<double>(stepNanoseconds[step]) / 1000.0 / static_cast<double>(files.size()));
    std::printf("\n");
    return failures == 0 ? 0 : 1;
}
