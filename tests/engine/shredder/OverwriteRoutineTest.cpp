/*
 * Exercises the file shredder end to end: SecureDeleteFile and RunSecureDelete overwrite a file in
 * passes, rename it to a random name in its folder and delete it, and ShredFileItem wraps that for
 * one item with a readable reason. Most tests go through Shred, which pins the solid-state answer
 * and collects every pass report. Many hand in a PosixFileOps subclass through
 * TShredOptions::FileOps to fail chosen calls, hide names, script randomness or move folders
 * during the run. Others use root-only setups, loop-mounted file systems and per-process I/O
 * counters, and the last ones check the list and record types.
 */
#include "engine/shredder/OverwriteRoutine.h"

#include "engine/shredder/ShredderController.h"
#include "platform/FileOps.h"
#include "support/LoopImage.h"
#include "support/OtherUser.h"
#include "support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <csignal>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;

// lstat, so a link counts by itself even when its target is gone; the tests use it on removed
// links and on names that may be links.
bool Exists(const std::string& path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool AllBytesAre(const std::string& content, unsigned char value)
{
    // An empty string passes for any byte, as all_of does on an empty range.
    return std::all_of(content.begin(), content.end(),
                       [value](char c) { return static_cast<unsigned char>(c) == value; });
}

struct RunResult {
    bool ok = false;
    // Starts at -1, a value no expected reason uses.
    int reason = -1;
    std::string newName;
    std::vector<TShredPassReport> passes;
};

RunResult Shred(int passes, const std::string& path, TShredOptions options = {})
{
    // Keeps the pass count independent of the disk the tests run on.
    if (!options.IsSolidState)
        options.IsSolidState = [](dev_t) { return false; };
    RunResult run;
    // The caller's own OnPassDone is kept and called after the report is recorded, so tests that
    // watch the passes still see each one.
    auto userObserver = options.OnPassDone;
    // Captures run by reference, so the reports land in the result returned below.
    options.OnPassDone = [&run, userObserver](const TShredPassReport& report) {
        run.passes.push_back(report);
        if (userObserver)
            userObserver(report);
    };
    // The new name and the numeric reason come back through the references.
    run.ok = SecureDeleteFile(passes, path, run.newName, run.reason, options);
    return run;
}

// Options that make the run's system calls through OPS.
TShredOptions Through(platform::IFileOps& ops)
{
    TShredOptions options;
    options.FileOps = &ops;
    return options;
}

class ShredderTest : public ::testing::Test {
protected:
    TempDir dir_;
};

// ---- plain runs on real files ----------------------------------------------------------------

struct EdgeCase {
    const char* name;
    std::function<std::string(const TempDir&)> make; // returns the path to shred
    // Passed as given; zero and negative counts are cases of their own.
    int passes;
    bool ok;
    // Numeric reason from SecureDeleteFile: 0 on success, 1 for a path that is missing, empty, a
    // folder or a FIFO.
    int reason;
    // Whether the original name still exists after the run.
    bool pathRemains;
    std::vector<std::int64_t> sizes; // file size after each pass
};

// gtest prints a failing case by its name rather than dumping the struct's bytes.
void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }

class ShredderEdgeTest : public ShredderTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(ShredderEdgeTest, ResultReasonAndSizes)
{
    const EdgeCase& c = GetParam();
    const std::string path = c.make(dir_);
    const RunResult run = Shred(c.passes, path);

    EXPECT_EQ(run.ok, c.ok);
    EXPECT_EQ(run.reason, c.reason);
    EXPECT_EQ(Exists(path), c.pathRemains);
    std::vector<std::int64_t> sizes;
    for (const auto& pass : run.passes)
        sizes.push_back(pass.Size);
    EXPECT_EQ(sizes, c.sizes);
    // On success the random name must be known and already gone; on failure no name is reported.
    if (c.ok) {
        EXPECT_FALSE(run.newName.empty());
        EXPECT_FALSE(Exists(run.newName));
    } else {
        EXPECT_TRUE(run.newName.empty());
    }
}

// chmod comes after writing, so files of mode 0444 or 0 still get their bytes first.
std::string RegularFile(const TempDir& dir, std::size_t size, mode_t mode = 0644)
{
    const std::string path = dir.writeFile("victim.dat", std::string(size, 'v'));
    ::chmod(path.c_str(), mode);
    return path;
}

// Sizes trace the block rounding: 5000 bytes become 8192 in each pass, 100 or 3000 become 4096,
// and an empty file reports 0 in each of its three passes. Zero or negative pass counts give no
// report but still end with the file deleted. The folder and the FIFO are refused with reason 1
// and stay. Each case name becomes the test name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShredderEdgeTest,
    ::testing::Values(
        EdgeCase{"EmptyFileGetsNoWriteAndIsDeleted", [](const TempDir& d) { return RegularFile(d, 0); }, 3, true, 0,
                 false, {0, 0, 0}},
        EdgeCase{"GrowsToWholeBlocks", [](const TempDir& d) { return RegularFile(d, 5000); }, 2, true, 0, false,
                 {8192, 8192}},
        EdgeCase{"ZeroPassesStillRenamesAndDeletes", [](const TempDir& d) { return RegularFile(d, 4096); }, 0, true,
                 0, false, {}},
        EdgeCase{"NegativePassCountMakesNoPass", [](const TempDir& d) { return RegularFile(d, 10); }, -3, true, 0,
                 false, {}},
        EdgeCase{"OnePass", [](const TempDir& d) { return RegularFile(d, 100); }, 1, true, 0, false, {4096}},
        EdgeCase{"ReadOnlyFile", [](const TempDir& d) { return RegularFile(d, 3000, 0444); }, 2, true, 0, false,
                 {4096, 4096}},
        EdgeCase{"NoPermissionsAtAll", [](const TempDir& d) { return RegularFile(d, 3000, 0); }, 1, true, 0, false,
                 {4096}},
        EdgeCase{"MissingPath", [](const TempDir& d) { return d.file("missing.dat"); }, 3, false, 1, false, {}},
        EdgeCase{"EmptyPath", [](const TempDir&) { return std::string(); }, 3, false, 1, false, {}},
        EdgeCase{"Folder",
                 [](const TempDir& d) {
                     fs::create_directory(d.path() / "sub");
                     return d.file("sub");
                 },
                 3, false, 1, true, {}},
        EdgeCase{"FifoIsNeverOpened",
                 [](const TempDir& d) {
                     const std::string path = d.file("pipe");
                     EXPECT_EQ(::mkfifo(path.c_str(), 0666), 0);
                     return path;
                 },
                 3, false, 1, true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShredderTest, LinkIsRemovedAndItsTargetLeftIntact)
{
    const std::string target = dir_.writeFile("target.txt", "keep me");
    // A link to a file and one to nothing: each is removed as a name and that is what is reported.
    for (const fs::path& pointsTo : {fs::path(target), dir_.path() / "nowhere"}) {
        // Same link name on both rounds; the first run removed it, so create_symlink finds the
        // name free again.
        const std::string link = dir_.file("link");
        fs::create_symlink(pointsTo, link);

        const TShredResult result = RunSecureDelete(3, link);

        EXPECT_TRUE(result.Ok) << pointsTo;
        EXPECT_EQ(result.ErrorCode, 0);
        EXPECT_EQ(result.Note, "symbolic link: removed, its target left alone");
        EXPECT_TRUE(result.Removed);
        // No pass is made on a link; only its name goes.
        EXPECT_FALSE(result.PassesDone);
        EXPECT_FALSE(Exists(link));
    }
    // The target's bytes show that nothing was written through the link.
    EXPECT_EQ(readFile(target), "keep me");
}

TEST_F(ShredderTest, ThirtyFivePassesWriteFixedThenRandomBytes)
{
    // 8000 bytes grow to two whole blocks, 8192, in every pass.
    const std::string path = dir_.writeFile("victim.dat", std::string(8000, 'v'));
    TShredOptions options;
    // Runs while the file still has its name, so the bytes of each pass can be read before the
    // next starts.
    options.OnPassDone = [&](const TShredPassReport& report) {
        const std::string content = readFile(path);
        EXPECT_EQ(content.size(), 8192u) << "pass " << report.Pass;
        EXPECT_TRUE(AllBytesAre(content, report.PatternByte)) << "pass " << report.Pass;
    };

    const RunResult run = Shred(35, path, options);

    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.passes.size(), 35u);
    // The first four passes use these fixed bytes in this order; every later pass uses a drawn
    // byte.
    EXPECT_EQ(run.passes[0].PatternByte, 0x00);
    EXPECT_EQ(run.passes[1].PatternByte, 0xAA);
    EXPECT_EQ(run.passes[2].PatternByte, 0x55);
    EXPECT_EQ(run.passes[3].PatternByte, 0xFF);
    std::set<int> randomBytes;
    for (std::size_t i = 4; i < run.passes.size(); ++i) {
        // No drawn pass is expected to come out as 0xFF.
        EXPECT_NE(run.passes[i].PatternByte, 0xFF);
        randomBytes.insert(run.passes[i].PatternByte);
    }
    // Passes 5 to 35 are 31 draws; one value among all of them would mean the bytes are not drawn
    // at all.
    EXPECT_GT(randomBytes.size(), 1u) << "31 draws gave one value: not random";
    EXPECT_FALSE(Exists(path));
}

TEST_F(ShredderTest, WritingIsToldPerCallUpToTheDataOfEachPass)
{
    // Three write calls per pass (4 MiB each at most), the last one short.
    const std::int64_t size = 9 * 1024 * 1024 + 100;
    // 9 MiB + 100 is 9437284 bytes: write calls of 4 MiB, 4 MiB and 1 MiB + 100 in the first pass.
    const std::string path = dir_.writeFile("large.dat", std::string(static_cast<std::size_t>(size), 'v'));
    std::vector<TShredWriteReport> reports;
    TShredOptions options;
    options.OnWriting = [&](const TShredWriteReport& report) { reports.push_back(report); };

    const RunResult run = Shred(2, path, options);

    ASSERT_TRUE(run.ok);
    ASSERT_EQ(reports.size(), 6u);
    // The first pass writes the data; from the second on the slack up to the block boundary,
    // written after the first, is data of the file too.
    const std::int64_t blocks = (size + 4095) / 4096 * 4096;
    // Traced: (9437284 + 4095) / 4096 = 2305 blocks, 9441280 bytes, the data size of the second
    // pass; i / 3 + 1 maps reports 0–2 to pass 1 and 3–5 to pass 2.
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].Pass, static_cast<int>(i / 3) + 1) << i;
        EXPECT_EQ(reports[i].Passes, 2) << i;
        EXPECT_EQ(reports[i].DataSize, i < 3 ? size : blocks) << i;
        // Written counts within a pass: above zero at each pass's first call and growing at every
        // later call of that pass.
        EXPECT_GT(reports[i].Written, i % 3 == 0 ? 0 : reports[i - 1].Written) << i;
    }
    // The first pass ends at the file's own size, the second at the block boundary.
    EXPECT_EQ(reports[2].Written, size);
    EXPECT_EQ(reports[5].Written, blocks);
}

TEST_F(ShredderTest, RandomNameHasShortShapeInTheSameFolder)
{
    // A long name with a long extension, so the short random shape cannot come from it.
    const std::string path = dir_.writeFile("a fairly long name.document", "data");
    const RunResult run = Shred(1, path);

    ASSERT_TRUE(run.ok);
    const std::string folder = dir_.path().string() + "/";
    ASSERT_EQ(run.newName.substr(0, folder.size()), folder);
    // Eight lower-case letters, a dot and three more, directly in the file's folder.
    EXPECT_TRUE(std::regex_match(run.newName.substr(folder.size()), std::regex("[a-z]{8}\\.[a-z]{3}")))
        << run.newName;
    EXPECT_FALSE(Exists(run.newName));
}

TEST_F(ShredderTest, OnSolidStateOnePassOfZerosWhateverWasAsked)
{
    const std::string path = dir_.writeFile("victim.dat", std::string(5000, 'v'));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    TShredOptions options;
    dev_t asked = 0;
    // Records the device asked about and answers solid state, which cuts the 35 passes asked for
    // to one.
    options.IsSolidState = [&asked](dev_t device) {
        asked = device;
        return true;
    };
    const RunResult run = Shred(35, path, options);
    EXPECT_EQ(asked, info.st_dev) << "the question is about the file's own device";

    EXPECT_TRUE(run.ok);
    ASSERT_EQ(run.passes.size(), 1u);
    EXPECT_EQ(run.passes[0].PatternByte, 0x00);
    // 5000 bytes still grow to 8192 in that single pass.
    EXPECT_EQ(run.passes[0].Size, 8192);
}

TEST_F(ShredderTest, StopBetweenPassesLeavesTheFileInPlace)
{
    const std::string path = dir_.writeFile("victim.dat", std::string(4096, 'v'));
    int passesDone = 0;
    TShredOptions options;
    options.OnPassDone = [&](const TShredPassReport&) { ++passesDone; };
    // Becomes true once two passes are reported, so the third never starts.
    options.StopRequested = [&] { return passesDone == 2; };

    const RunResult run = Shred(35, path, options);

    EXPECT_FALSE(run.ok);
    // The stopped run reports reason 3 and no new name: the file keeps its place.
    EXPECT_EQ(run.reason, 3);
    EXPECT_TRUE(run.newName.empty());
    EXPECT_EQ(passesDone, 2);
    // The file holds the second pattern, 0xAA, in full.
    EXPECT_TRUE(AllBytesAre(readFile(path), 0xAA)) << "the second pass was not completed";
}

TEST_F(ShredderTest, AStoppedRunSaysWhetherAnyWriteReachedTheFile)
{
    // The stop is asked before every pass and before every write call (4 MiB at most each).
    struct Case {
        const char* name;
        int stopAtCall; // 0: never
        bool stopped, written;
    };
    const Case cases[] = {
        {"never stopped", 0, false, true},
        {"stopped before the first pass", 1, true, false},
        {"stopped before the first write call", 2, true, false},
        {"stopped after the first write call", 3, true, true},
    };
    // 16 MiB: four write calls of 4 MiB per pass, so a stop can fall between two of them.
    const std::string original(16 << 20, 's');
    for (const Case& c : cases) {
        const std::string path = dir_.writeFile("stopped.bin", original);
        int calls = 0;
        TShredOptions options;
        options.IsSolidState = [](dev_t) { return false; };
        // Counts every question; with stopAtCall 3 the first two answer no and the third, after
        // the first write, yes.
        options.StopRequested = [&] { return c.stopAtCall > 0 && ++calls >= c.stopAtCall; };
        const TShredResult result = RunSecureDelete(3, path, options);
        EXPECT_EQ(result.Ok, !c.stopped) << c.name;
        EXPECT_EQ(result.Stopped, c.stopped) << c.name;
        EXPECT_EQ(result.Written, c.written) << c.name;
        EXPECT_EQ(Exists(path), c.stopped) << c.name;
        if (c.stopped) {
            // The bytes are the original exactly when no write reached the file.
            EXPECT_EQ(readFile(path) == original, !c.written) << c.name;
        }
    }
}

// ---- fault injection through the file-operations seam --------------------------------------------

enum class Op { Chmod, Open, Pwritev, Preadv, Fdatasync, Close, Rename, Unlink, SyncFolder, Random };

// Worked examples: {Pwritev, 3} fails only the third write, {Pwritev, 0} every write, {Pwritev,
// 12, ENOSPC, 20} writes 12 through 20 with ENOSPC.
struct Fault {
    Op op;
    int call;          // 1-based call number of that operation; 0 fails every call
    int error = EIO;   // errno of the failed call
    int lastCall = 0;  // with CALL: every call from CALL to this one fails; 0 fails CALL only
};

// Passes each call on to the real operations unless a Fault names that operation and call number.
// Then it sets errno and returns -1 without calling the system, except in Close, which always
// closes first.
class FaultyFileOps : public platform::PosixFileOps {
public:
    explicit FaultyFileOps(std::vector<Fault> faults = {}) : faults_(std::move(faults)) {}

    // Reports the file without owner permissions, so every run goes through the permission step.
    bool reportReadOnly = true;
    // Bytes handed out instead of kernel randomness, repeated as needed; empty uses the kernel.
    std::vector<unsigned char> scriptedRandom;
    // Names that StatAt claims are free although they exist.
    std::set<std::string> hiddenNames;

    // A hidden name is reported missing with ENOENT although it exists.
    int StatAt(int dirFd, const std::string& name, struct stat& info) override
    {
        if (hiddenNames.count(name) != 0) {
            errno = ENOENT;
            return -1;
        }
        return PosixFileOps::StatAt(dirFd, name, info);
    }
    // Only the reported mode loses its write bits; the file on disk keeps them.
    int Fstat(int fd, struct stat& info) override
    {
        const int result = PosixFileOps::Fstat(fd, info);
        if (result == 0 && reportReadOnly)
            info.st_mode &= ~static_cast<mode_t>(0222);
        return result;
    }
    int ChmodHandle(int fd, mode_t mode) override
    {
        return Fails(Op::Chmod) ? Failure() : PosixFileOps::ChmodHandle(fd, mode);
    }
    // Only the open for writing counts: folders and the file's own handle are opened as before.
    int OpenAt(int dirFd, const std::string& name, int flags) override
    {
        // && short-circuits, so only read-write opens advance the Open counter, and a Fault's call
        // number counts those opens alone.
        return (flags & O_ACCMODE) == O_RDWR && Fails(Op::Open) ? Failure() : PosixFileOps::OpenAt(dirFd, name, flags);
    }
    ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) override
    {
        return Fails(Op::Pwritev) ? Failure() : PosixFileOps::Pwritev(fd, vectors, count, offset);
    }
    ssize_t Preadv(int fd, const struct iovec* vectors, int count, off_t offset) override
    {
        return Fails(Op::Preadv) ? Failure() : PosixFileOps::Preadv(fd, vectors, count, offset);
    }
    int Fdatasync(int fd) override { return Fails(Op::Fdatasync) ? Failure() : PosixFileOps::Fdatasync(fd); }
    int Close(int fd) override
    {
        const int result = PosixFileOps::Close(fd); // the descriptor is gone either way, as in the kernel
        return Fails(Op::Close) ? Failure() : result;
    }
    int RenameAtNoReplace(int dirFd, const std::string& from, const std::string& to) override
    {
        return Fails(Op::Rename) ? Failure() : PosixFileOps::RenameAtNoReplace(dirFd, from, to);
    }
    int UnlinkAt(int dirFd, const std::string& name) override
    {
        return Fails(Op::Unlink) ? Failure() : PosixFileOps::UnlinkAt(dirFd, name);
    }
    int SyncFolder(int dirFd) override
    {
        return Fails(Op::SyncFolder) ? Failure() : PosixFileOps::SyncFolder(dirFd);
    }
    int GetRandom(void* buffer, std::size_t size) override
    {
        if (Fails(Op::Random))
            return Failure();
        if (scriptedRandom.empty())
            return PosixFileOps::GetRandom(buffer, size);
        auto* bytes = static_cast<unsigned char*>(buffer);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = scriptedRandom[std::min(randomUsed_++, scriptedRandom.size() - 1)];
        return 0;
    }

private:
    // Whether this call of OP fails; a failing call's errno is kept for Failure().
    bool Fails(Op op)
    {
        // Call numbers start at 1: a new map entry starts at 0 and is incremented first.
        const int call = ++calls_[op];
        const auto fault = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& f) {
            // The first matching Fault in the list wins, so its errno is the one reported where
            // two overlap.
            return f.op == op && (f.call == 0 || f.call == call || (f.call < call && call <= f.lastCall));
        });
        if (fault == faults_.end())
            return false;
        // Kept for Failure(), which each override calls right after.
        error_ = fault->error;
        return true;
    }
    int Failure() const
    {
        // Sets errno and returns -1, as a failed system call does.
        errno = error_;
        return -1;
    }

    std::vector<Fault> faults_;
    std::map<Op, int> calls_;
    std::size_t randomUsed_ = 0;
    int error_ = EIO;
};

TEST_F(ShredderTest, LinkThatCannotBeRemovedFailsWithTheSystemsReason)
{
    const std::string target = dir_.writeFile("target.txt", "keep me");
    const std::string link = dir_.file("link");
    fs::create_symlink(target, link);
    // Unlink fails on every call, so the link stays; the text joins "delete link: " with the
    // system's message for EIO, and no note is given.
    FaultyFileOps ops({{Op::Unlink, 0}});

    const TShredResult result = RunSecureDelete(3, link, Through(ops));

    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.ErrorCode, static_cast<int>(TShredErrorReason::erRemovalFailed));
    EXPECT_EQ(result.FailureText, "delete link: " + std::string(std::strerror(EIO)));
    EXPECT_EQ(result.Note, "");
    EXPECT_TRUE(Exists(link));
    EXPECT_EQ(readFile(target), "keep me");
}

// Where the file is after a failed run: under its own name, under the random name, or gone.
enum class Ends { AtOriginalPath, AtRandomName, Deleted };

struct FaultCase {
    const char* name;
    std::vector<Fault> faults;
    int reason;
    Ends ends;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class ShredderFaultTest : public ShredderTest, public ::testing::WithParamInterface<FaultCase> {};

// Five passes over a one-block file: the four fixed patterns and one random. The file is opened,
// its random pattern drawn and it is closed once per run; writes and read-backs happen in every pass.
TEST_P(ShredderFaultTest, ReasonFollowsPrecedence)
{
    const FaultCase& c = GetParam();
    const std::string path = dir_.writeFile("victim.dat", std::string(4096, 'v'));
    FaultyFileOps ops(c.faults);

    // reportReadOnly stays true, so every run goes through the permission change and a Chmod fault
    // can strike.
    const RunResult run = Shred(5, path, Through(ops));

    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.reason, c.reason);
    // Every pass reports, even one whose call failed, so five reports come back in each case.
    ASSERT_EQ(run.passes.size(), 5u);
    // Reason 4 alone does not decide the ending: with every sync failing no pass reached the
    // device and the file keeps its name, while a failure of sync call 2 comes after pass 1 was
    // synced and the file is deleted.
    switch (c.ends) {
    case Ends::AtOriginalPath:
        EXPECT_TRUE(Exists(path));
        EXPECT_TRUE(run.newName.empty());
        break;
    case Ends::AtRandomName:
        EXPECT_FALSE(Exists(path));
        ASSERT_FALSE(run.newName.empty());
        EXPECT_TRUE(Exists(run.newName));
        // Left under the random name, the file must hold the last pass's byte throughout: the
        // rename came after all the passes.
        EXPECT_EQ(readFile(run.newName), std::string(4096, static_cast<char>(run.passes.back().PatternByte)))
            << "renamed before every pass was written";
        break;
    case Ends::Deleted:
        EXPECT_FALSE(Exists(path));
        EXPECT_TRUE(run.newName.empty() || !Exists(run.newName));
        break;
    }
}

// Numeric reasons here: 2 permission change, 3 open or drawn pattern, 4 write, sync or close, 5
// read-back, 6 rename, 7 delete or folder sync. Pairs of faults fix which reason survives. A write
// failure on call 2 then a read on call 3 give 5, a read on call 1 then a write on call 2 give 4,
// and a write failure followed by a missing pattern keeps 4.
INSTANTIATE_TEST_SUITE_P(
    Reasons, ShredderFaultTest,
    ::testing::Values(
        FaultCase{"ChmodFails", {{Op::Chmod, 0}}, 2, Ends::AtOriginalPath},
        FaultCase{"OpenFails", {{Op::Open, 0}}, 3, Ends::AtOriginalPath},
        FaultCase{"RandomPatternFails", {{Op::Random, 1}}, 3, Ends::Deleted},
        FaultCase{"WriteFails", {{Op::Pwritev, 1}}, 4, Ends::Deleted},
        FaultCase{"SyncOfDataFails", {{Op::Fdatasync, 2}}, 4, Ends::Deleted},
        FaultCase{"LastPassWriteFails", {{Op::Pwritev, 5}}, 4, Ends::Deleted},
        FaultCase{"CloseFails", {{Op::Close, 1}}, 4, Ends::Deleted},
        FaultCase{"ReadBackFails", {{Op::Preadv, 1}}, 5, Ends::Deleted},
        FaultCase{"RenameFails", {{Op::Rename, 0}}, 6, Ends::AtOriginalPath},
        FaultCase{"DeleteFails", {{Op::Unlink, 0}}, 7, Ends::AtRandomName},
        FaultCase{"FolderSyncAfterDeleteFails", {{Op::SyncFolder, 1}}, 7, Ends::Deleted},
        FaultCase{"DeleteAndFolderSyncFail", {{Op::Unlink, 0}, {Op::SyncFolder, 0}}, 7, Ends::AtRandomName},
        FaultCase{"LaterCloseFailureReplacesMissingPattern", {{Op::Random, 1}, {Op::Close, 1}}, 4, Ends::Deleted},
        FaultCase{"LaterMissingPatternKeepsWriteFailure", {{Op::Pwritev, 1}, {Op::Random, 1}}, 4, Ends::Deleted},
        FaultCase{"LaterReadReplacesWrite", {{Op::Pwritev, 2}, {Op::Preadv, 3}}, 5, Ends::Deleted},
        FaultCase{"LaterWriteReplacesRead", {{Op::Preadv, 1}, {Op::Pwritev, 2}}, 4, Ends::Deleted},
        FaultCase{"LaterCloseFailureReplacesRead", {{Op::Preadv, 5}, {Op::Close, 1}}, 4, Ends::Deleted},
        FaultCase{"ChmodFailureKeptOverRename", {{Op::Chmod, 0}, {Op::Rename, 0}}, 2, Ends::AtOriginalPath},
        FaultCase{"OpenFailureKeptOverRename", {{Op::Open, 0}, {Op::Rename, 0}}, 3, Ends::AtOriginalPath},
        FaultCase{"WriteFailureKeptOverDelete", {{Op::Fdatasync, 1}, {Op::Unlink, 0}}, 4, Ends::AtRandomName},
        FaultCase{"NoPassReachesTheDevice", {{Op::Fdatasync, 0}}, 4, Ends::AtOriginalPath}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a file no pass wrote whole keeps its name and place -------------------------------------

// Sets or clears the immutable flag of PATH; false when the file system has no such flag.
bool SetImmutable(const std::string& path, bool immutable)
{
    // O_NOFOLLOW, so the flag is never set through a link.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Only the immutable bit changes; the other flags read above are written back as they were.
    flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    // Skipped when the open or the read failed, so false also covers file systems without these
    // flags.
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        ::close(fd);
    return done;
}

// What a case's preparation leaves to be undone when the test ends, last first; it runs also
// after a failed assertion, so no program keeps running and no mount stays behind.
struct Undo {
    std::vector<std::function<void()>> steps;
    Undo() = default;
    // Not copyable: a copy would run every step twice.
    Undo(const Undo&) = delete;
    Undo& operator=(const Undo&) = delete;
    ~Undo()
    {
        // The last registered step runs first.
        for (auto step = steps.rbegin(); step != steps.rend(); ++step)
            (*step)();
    }
};

struct KeptCase {
    const char* name;
    // Readies the file at PATH in FOLDER; a non-empty answer says why the case cannot run here.
    std::function<std::string(const std::string& folder, const std::string& path, Undo& undo)> prepare;
    std::vector<Fault> faults; // put into the worker's overwrite step
    bool asOtherUser;          // the worker runs as testsupport::kOtherUser, who owns the folder
    // Intact: mode, owner, times and bytes as before. ModeLost: only the bytes as before.
    // Partly: some bytes overwritten, mode and owner as before. Renamed: one random name left.
    enum { Intact, ModeLost, Partly, Renamed, Removed } ends;
    std::string reason; // the whole reason, as a pattern
    // Failed unless the case says otherwise; only the stop case expects Interrupted.
    TShredOutcome outcome = TShredOutcome::Failed;
    bool stopAtFirstWrite = false; // a stop comes once the file is open, before anything is written
};

void PrintTo(const KeptCase& c, std::ostream* out) { *out << c.name; }

// Endings of the reason; most cases append one, and the rest spell their whole ending.
const std::string kLeftAsItWas = "; nothing was overwritten; the file is left as it was";
const std::string kLeftPartly = "; partly overwritten; the file keeps its name and place";
const std::string kDeletedAfterAWholePass = "; at least one whole pass reached the device; the file is deleted";

std::string NoPreparation(const std::string&, const std::string&, Undo&) { return {}; }

// Without the owner's write permission: the run must add it to open the file, and take it away again.
std::string ReadOnlyForItsOwner(const std::string&, const std::string& path, Undo&)
{
    // Mode 0444 on the owner's own file: every open for writing needs the run's chmod first.
    return ::chmod(path.c_str(), 0444) == 0 ? std::string() : std::string("chmod: ") + std::strerror(errno);
}

// The file belongs to a third user and only its owner may write it; the folder is the worker's.
std::string GivenToAThirdUser(const std::string& folder, const std::string& path, Undo&)
{
    if (::geteuid() != 0)
        return "another user's file needs root to make";
    // The folder goes to the worker's user and the file to a third user with mode 0600, so the
    // worker owns the folder but is refused the open.
    if (::chown(folder.c_str(), testsupport::kOtherUser, testsupport::kOtherUser) != 0 ||
        ::chown(path.c_str(), testsupport::kThirdUser, testsupport::kThirdUser) != 0 || ::chmod(path.c_str(), 0600) != 0)
        return std::string("chown: ") + std::strerror(errno);
    return {};
}

std::string MadeImmutable(const std::string&, const std::string& path, Undo& undo)
{
    if (!SetImmutable(path, true))
        return std::string("no immutable flag here: ") + std::strerror(errno);
    // The flag is cleared at the end, since an immutable file cannot be removed with the temp
    // folder.
    undo.steps.emplace_back([path] { SetImmutable(path, false); });
    return {};
}

// The file is a program that runs (mode 0555, as installed programs are): the kernel refuses to
// open it for writing while it runs.
std::string RunningProgram(const std::string&, const std::string& path, Undo& undo)
{
    // A copy of sleep, run from the test's own folder.
    fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
    if (::chmod(path.c_str(), 0555) != 0)
        return std::string("chmod: ") + std::strerror(errno);
    std::string program = path;
    std::string seconds = "60";
    // program and seconds give the argument list writable storage, as posix_spawn's char* const
    // array asks for.
    char* const arguments[] = {program.data(), seconds.data(), nullptr};
    pid_t child = 0;
    // posix_spawn comes back once the child runs the program (or failed to).
    if (const int error = ::posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments, environ); error != 0)
        return std::string("the program cannot run here: ") + std::strerror(error);
    // Registered as soon as the child exists, so it is killed and reaped even when the next check
    // skips the case.
    undo.steps.emplace_back([child] {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    });
    int status = 0;
    // WNOHANG returns 0 only while the child still runs; anything else means it has ended and the
    // case cannot run.
    if (::waitpid(child, &status, WNOHANG) != 0)
        return "the program ended at once: it cannot run from this folder";
    return {};
}

// The file's folder is a read-only view of itself (a read-only bind mount).
std::string OnAReadOnlyMount(const std::string& folder, const std::string&, Undo& undo)
{
    if (::geteuid() != 0)
        return "a read-only mount needs root";
    // The folder is first bind-mounted onto itself; making it read-only takes a second, remount
    // step.
    if (::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0)
        return std::string("bind mount: ") + std::strerror(errno);
    // The undo is registered before the remount, so a failed remount still detaches the bind
    // mount.
    undo.steps.emplace_back([folder] { ::umount2(folder.c_str(), MNT_DETACH); });
    if (::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        return std::string("read-only remount: ") + std::strerror(errno);
    return {};
}

class ShredderKeptTest : public ShredderTest, public ::testing::WithParamInterface<KeptCase> {};

// Whole timespec, seconds and nanoseconds, so a change within the same second is seen.
bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Through the worker's file handler, with all its passes: a file is renamed and deleted only once a
// pass has reached all of its data on the device; a pass failing after that still fails the item.
// A file that stays is given back everything the run changed to open it, and the reason tells every
// failure, the first first, and what became of the file.
TEST_P(ShredderKeptTest, FileIsDeletedOnlyAfterAWholePass)
{
    const KeptCase& c = GetParam();
    // The file lives in a folder of its own so every name left there can be listed at the end.
    const std::string folder = dir_.file("own");
    // Not one repeated byte: a pass draws its byte at random, and a fill of the file's own byte
    // would leave it looking untouched.
    std::string content;
    while (content.size() < 4096)
        content += "kept, not shredded\n";
    content.resize(4096); // one block: one write per pass
    const std::string path = dir_.writeFile("own/victim.dat", content);
    // The temp folder is opened to others so a worker running as another user can reach own/.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    Undo undo;
    // A non-empty answer skips the case; Undo still runs its steps on the way out.
    const std::string skip = c.prepare(folder, path, undo);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    // Bytes and stat are taken after the preparation, so the mode it set is the one that must come
    // back.
    const std::string bytesBefore = readFile(path);
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);

    FaultyFileOps ops(c.faults);
    // The real mode is reported here; cases that need a permission change make it on disk.
    ops.reportReadOnly = false;
    TShredFileSettings settings;
    // Not solid state, so 35 passes run, as the pass ranges 1–35 in the reasons show.
    settings.IsSolidState = [](dev_t) { return false; };
    // Without faults or a stop the default overwrite runs with the real system calls.
    if (!c.faults.empty() || c.stopAtFirstWrite)
        settings.Overwrite = [&ops, &c](int passes, const std::string& file, const TShredOptions& options) {
            // A copy of the handler's own options with only the system calls swapped, so its other
            // settings still reach the routine. In the stop case the mutable counter answers no to
            // the first question and yes to every later one.
            TShredOptions through = options;
            through.FileOps = &ops;
            // The first question comes before the open; the next one before the first write.
            if (c.stopAtFirstWrite)
                through.StopRequested = [asked = 0]() mutable { return ++asked > 1; };
            return RunSecureDelete(passes, file, through);
        };
    const auto shred = [&] {
        const TShredItemResult result = ShredFileItem(path, false, settings, {});
        // Outcome and reason packed into one string, the form RunAsUser hands back from the other
        // user's run.
        return std::to_string(static_cast<int>(result.Outcome)) + "|" + result.Reason;
    };
    const std::optional<std::string> answer = c.asOtherUser ? testsupport::RunAsUser(testsupport::kOtherUser, shred)
                                                            : std::optional<std::string>(shred());
    ASSERT_TRUE(answer.has_value()) << "the worker's process did not finish";

    const std::string outcome = std::to_string(static_cast<int>(c.outcome)) + "|";
    // rfind at position 0 is a prefix test: the outcome number must lead the answer.
    ASSERT_EQ(answer->rfind(outcome, 0), 0u) << *answer;
    // The rest of the answer must match the case's pattern whole.
    EXPECT_TRUE(std::regex_match(answer->substr(outcome.size()), std::regex(c.reason))) << *answer;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    if (c.ends == KeptCase::Removed) {
        // gtest builds the message only on failure, so names.front() is read only when a name is
        // left.
        EXPECT_TRUE(names.empty()) << names.front();
        return;
    }
    if (c.ends == KeptCase::Renamed) {
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names.front(), std::regex("[a-z]{8}\\.[a-z]{3}"))) << names.front();
        return;
    }
    EXPECT_EQ(names, std::vector<std::string>{"victim.dat"});
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0);
    // The mode must come back unchanged except in the case where putting it back is made to fail.
    EXPECT_EQ(after.st_mode == before.st_mode, c.ends != KeptCase::ModeLost)
        << std::oct << before.st_mode << " became " << after.st_mode;
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    // Times are compared only when nothing at all was changed.
    if (c.ends == KeptCase::Intact) {
        EXPECT_TRUE(SameTime(after.st_mtim, before.st_mtim));
        EXPECT_TRUE(SameTime(after.st_atim, before.st_atim));
    }
    // The bytes differ exactly in the partly overwritten ending.
    EXPECT_EQ(readFile(path) == bytesBefore, c.ends != KeptCase::Partly);
}

// Traced: writes 12 to 20 fail with ENOSPC and 21 to 35 with EROFS. Passes 1 to 11 reached the
// device, so the file is removed, and the reason gathers consecutive passes with one error into a
// range. In ModeCannotBePutBack the first chmod adds write permission and the second, putting the
// mode back, fails.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShredderKeptTest,
    ::testing::Values(
        KeptCase{"AnotherUsersFileInTheUsersFolder", GivenToAThirdUser, {}, true, KeptCase::Intact,
                 "open: Permission denied" + kLeftAsItWas},
        KeptCase{"RunningProgram", RunningProgram, {}, false, KeptCase::Intact, "open: Text file busy" + kLeftAsItWas},
        KeptCase{"ReadOnlyMount", OnAReadOnlyMount, {}, false, KeptCase::Intact,
                 "open: Read-only file system" + kLeftAsItWas},
        KeptCase{"ImmutableFile", MadeImmutable, {}, false, KeptCase::Intact,
                 "open: Operation not permitted" + kLeftAsItWas},
        KeptCase{"StoppedBeforeTheFirstWrite", ReadOnlyForItsOwner, {}, false, KeptCase::Intact,
                 "stopped before the passes were done" + kLeftAsItWas, TShredOutcome::Interrupted, true},
        KeptCase{"WriteFailsInEveryPass", ReadOnlyForItsOwner, {{Op::Pwritev, 0}}, false, KeptCase::Intact,
                 "passes 1\u201335: write: Input/output error" + kLeftAsItWas},
        KeptCase{"ModeCannotBePutBack", ReadOnlyForItsOwner, {{Op::Pwritev, 0}, {Op::Chmod, 2}}, false,
                 KeptCase::ModeLost,
                 "passes 1\u201335: write: Input/output error; permissions back: Input/output error; "
                 "nothing was overwritten; the file keeps its name and place"},
        KeptCase{"NoPassReachesTheDevice", ReadOnlyForItsOwner, {{Op::Fdatasync, 0}}, false, KeptCase::Partly,
                 "passes 1\u201335: sync: Input/output error" + kLeftPartly},
        KeptCase{"DeviceFullThenReadOnlyAfterWholePasses", NoPreparation,
                 {{Op::Pwritev, 12, ENOSPC, 20}, {Op::Pwritev, 21, EROFS, 35}}, false, KeptCase::Removed,
                 "passes 12\u201320: write: No space left on device; passes 21\u201335: write: Read-only file system" +
                     kDeletedAfterAWholePass},
        KeptCase{"WriteFailsOnlyInALaterPass", NoPreparation, {{Op::Pwritev, 3}}, false, KeptCase::Removed,
                 "pass 3: write: Input/output error" + kDeletedAfterAWholePass},
        KeptCase{"WriteFailsInTheFirstPassOnly", NoPreparation, {{Op::Pwritev, 1}}, false, KeptCase::Removed,
                 "pass 1: write: Input/output error" + kDeletedAfterAWholePass},
        KeptCase{"DeleteFailsAfterLaterPassesFailed", NoPreparation,
                 {{Op::Pwritev, 12, EIO, 35}, {Op::Unlink, 0}}, false, KeptCase::Renamed,
                 "passes 12\u201335: write: Input/output error; delete: Input/output error; at least one whole pass "
                 "reached the device; the file is left under its new name .*/own/[a-z]{8}\\.[a-z]{3}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShredderTest, FolderIsSyncedOnceAfterTheDeleteOrAfterAFailedDelete)
{
    // Records the folder steps in order; a failed delete must still leave the random name durable.
    class StepRecorder : public FaultyFileOps {
    public:
        using FaultyFileOps::FaultyFileOps;
        int RenameAtNoReplace(int dirFd, const std::string& from, const std::string& to) override
        {
            // Recorded, then passed on, so the base class's faults still apply.
            steps.push_back("rename");
            return FaultyFileOps::RenameAtNoReplace(dirFd, from, to);
        }
        int UnlinkAt(int dirFd, const std::string& name) override
        {
            steps.push_back("unlink");
            return FaultyFileOps::UnlinkAt(dirFd, name);
        }
        int SyncFolder(int dirFd) override
        {
            steps.push_back("sync");
            return FaultyFileOps::SyncFolder(dirFd);
        }
        std::vector<std::string> steps;
    };
    struct Case {
        std::vector<Fault> faults;
        std::vector<std::string> steps;
    };
    // No fault: rename, delete, then one folder sync. A failed delete still ends with the sync. A
    // failed rename ends the folder steps at once.
    for (const Case& c : {Case{{}, {"rename", "unlink", "sync"}},
                          Case{{{Op::Unlink, 0}}, {"rename", "unlink", "sync"}},
                          Case{{{Op::Rename, 0}}, {"rename"}}}) {
        const std::string path = dir_.writeFile("victim.dat", std::string(4096, 'v'));
        StepRecorder ops(c.faults);
        // The real mode is reported, so no permission step runs.
        ops.reportReadOnly = false;
        const RunResult run = Shred(2, path, Through(ops));
        EXPECT_EQ(ops.steps, c.steps) << "faults: " << c.faults.size();
        // Only the run without faults succeeds.
        EXPECT_EQ(run.ok, c.faults.empty());
        // Leftovers are removed because every case writes the same name again.
        if (!run.newName.empty())
            fs::remove(run.newName);
        fs::remove(path);
    }
}

TEST_F(ShredderTest, ShortAndInterruptedTransfersAreCompleted)
{
    // Moves at most 1000 bytes per call and is interrupted every other call.
    class TrickleFileOps : public FaultyFileOps {
    public:
        ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) override
        {
            // Every even call fails with EINTR before moving anything, so the routine has to try
            // again.
            if (++trickleCalls % 2 == 0) {
                errno = EINTR;
                return -1;
            }
            // Odd calls write at most 1000 bytes of the first vector only, whatever was asked.
            const iovec first{vectors[0].iov_base, std::min<std::size_t>(vectors[0].iov_len, 1000)};
            (void)count;
            return PosixFileOps::Pwritev(fd, &first, 1, offset);
        }
        int trickleCalls = 0;
    } ops;
    ops.reportReadOnly = false;
    const std::string path = dir_.writeFile("victim.dat", std::string(10000, 'v'));
    TShredOptions options = Through(ops);
    options.OnPassDone = [&](const TShredPassReport& report) {
        EXPECT_TRUE(AllBytesAre(readFile(path), report.PatternByte));
    };

    const RunResult run = Shred(2, path, options);

    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.reason, 0);
    ASSERT_EQ(run.passes.size(), 2u);
    // 10000 bytes round up to three blocks, 12288, in the second pass.
    EXPECT_EQ(run.passes[1].Size, 12288);
}

TEST_F(ShredderTest, RenameNeverReplacesAnExistingFile)
{
    // Random bytes 0 spell "aaaaaaaa.aaa", 1 spells "bbbbbbbb.bbb". The existence check is blinded
    // to the taken name, so only the no-replace rename stands between us and the other file.
    const std::string bystander = dir_.writeFile("aaaaaaaa.aaa", "someone else's");
    const std::string path = dir_.writeFile("victim.dat", "secret");
    FaultyFileOps ops;
    ops.reportReadOnly = false;
    ops.hiddenNames = {"aaaaaaaa.aaa"};
    // The script turns to ones after 32 bytes, so a later name attempt draws a different name.
    ops.scriptedRandom = std::vector<unsigned char>(32, 0);
    ops.scriptedRandom.resize(64, 1);

    const RunResult run = Shred(1, path, Through(ops));

    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.newName, dir_.file("bbbbbbbb.bbb"));
    EXPECT_EQ(readFile(bystander), "someone else's");
    EXPECT_FALSE(Exists(path));
}

TEST_F(ShredderTest, GivesUpNamingAfterBoundedAttemptsAndDeletesNothingElse)
{
    const std::string bystander = dir_.writeFile("aaaaaaaa.aaa", "someone else's");
    const std::string path = dir_.writeFile("victim.dat", "secret");
    FaultyFileOps ops;
    ops.reportReadOnly = false;
    // Every drawn byte is 0, so every name candidate is the bystander's name, which the real
    // StatAt sees as taken.
    ops.scriptedRandom = {0};

    const RunResult run = Shred(1, path, Through(ops));

    EXPECT_FALSE(run.ok);
    // Reason 6, the rename reason, once the bounded attempts are used up.
    EXPECT_EQ(run.reason, 6);
    EXPECT_TRUE(run.newName.empty());
    EXPECT_EQ(readFile(bystander), "someone else's");
    // The single pass is the fixed 0x00 pattern, so the file holds one block of zeros under its
    // own name.
    EXPECT_EQ(readFile(path), std::string(4096, '\0')) << "the passes still ran";
}

TEST_F(ShredderTest, FileSwappedAfterTheCheckIsNeverWritten)
{
    // The name is checked, then someone else's file takes its place before the open.
    class SwappingFileOps : public FaultyFileOps {
    public:
        std::string swappedIn;
        int OpenAt(int dirFd, const std::string& name, int flags) override
        {
            // An absolute name with AT_FDCWD ignores the folder handle, so the read-write open
            // lands on the other file.
            if ((flags & O_ACCMODE) == O_RDWR)
                return PosixFileOps::OpenAt(AT_FDCWD, swappedIn, flags);
            return PosixFileOps::OpenAt(dirFd, name, flags);
        }
    } ops;
    ops.reportReadOnly = false;
    ops.swappedIn = dir_.writeFile("other.txt", "someone else's");
    const std::string path = dir_.writeFile("victim.dat", "secret");

    const RunResult run = Shred(2, path, Through(ops));

    EXPECT_FALSE(run.ok);
    // Refused with reason 3, and the other file keeps its bytes: no pass wrote to it.
    EXPECT_EQ(run.reason, 3);
    EXPECT_EQ(readFile(ops.swappedIn), "someone else's");
}

TEST_F(ShredderTest, FileReplacedBetweenPassesIsNeitherRenamedNorDeleted)
{
    // The passes stay with the file that was opened, wherever it moved; the newcomer is not touched.
    const std::string path = dir_.writeFile("victim.dat", "secret");
    TShredOptions options;
    options.OnPassDone = [&](const TShredPassReport& report) {
        // Only after pass 1: the file moves to moved.dat and a new file takes its name.
        if (report.Pass != 1)
            return;
        std::filesystem::rename(path, dir_.file("moved.dat"));
        dir_.writeFile("victim.dat", "someone else's");
    };

    const RunResult run = Shred(3, path, options);

    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.reason, 3);
    EXPECT_TRUE(run.newName.empty());
    // The newcomer keeps its bytes and name; the moved file holds 0x55, the third pattern.
    EXPECT_EQ(readFile(path), "someone else's");
    EXPECT_EQ(readFile(dir_.file("moved.dat")), std::string(4096, 0x55)) << "the third pass missed the moved file";
}

TEST_F(ShredderTest, NotTheOwnerStillShredsWithoutTheAccessTimeFlag)
{
    class NotOwnerFileOps : public FaultyFileOps {
    public:
        int OpenAt(int dirFd, const std::string& name, int flags) override
        {
            // O_NOATIME is refused with EPERM, as the kernel does for a process that does not own
            // the file; the run must succeed by opening without it.
            if ((flags & O_NOATIME) != 0) {
                errno = EPERM;
                return -1;
            }
            return PosixFileOps::OpenAt(dirFd, name, flags);
        }
    } ops;
    ops.reportReadOnly = false;
    const std::string path = dir_.writeFile("victim.dat", "secret");

    const RunResult run = Shred(2, path, Through(ops));

    EXPECT_TRUE(run.ok);
    EXPECT_EQ(run.reason, 0);
}

TEST_F(ShredderTest, FailingRandomnessFailsThePassNotTheFixedOnes)
{
    class NoRandomFileOps : public FaultyFileOps {
    public:
        // Every draw fails with EIO, so no drawn pattern can be had; the four fixed passes need
        // none.
        int GetRandom(void*, std::size_t) override
        {
            errno = EIO;
            return -1;
        }
    } ops;
    ops.reportReadOnly = false;
    const std::string path = dir_.writeFile("victim.dat", "secret");

    const RunResult run = Shred(5, path, Through(ops));

    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.reason, 3);
    ASSERT_EQ(run.passes.size(), 5u);
    // The fourth pass, fixed 0xFF, still wrote one block; the fifth needs a drawn byte and reports
    // -1.
    EXPECT_EQ(run.passes[3].Size, 4096) << "the fixed passes ran";
    EXPECT_EQ(run.passes[4].Size, -1) << "no pattern, no write";
    EXPECT_TRUE(Exists(path)) << "no random name either";
}

// ---- hostile and unlucky file systems ------------------------------------------------------------

enum class SwapAt { OpeningTheFile, BetweenPasses, Renaming, Deleting };

// Swaps the file's folder for a link to someone else's folder once, at the chosen step. Every
// later step must still act on the folder the run started in.
class FolderSwappingFileOps : public FaultyFileOps {
public:
    FolderSwappingFileOps(SwapAt at, fs::path folder, fs::path elsewhere)
        : at_(at), folder_(std::move(folder)), elsewhere_(std::move(elsewhere))
    {
        // The real mode is reported, so the permission step runs only because the file's own mode
        // lacks write permission.
        reportReadOnly = false;
    }
    void Swap()
    {
        if (swapped_)
            return;
        swapped_ = true;
        // The real folder stays as <folder>.moved, and a link under its old name leads elsewhere;
        // done once only.
        fs::rename(folder_, folder_.string() + ".moved");
        fs::create_directory_symlink(elsewhere_, folder_);
    }
    int OpenAt(int dirFd, const std::string& name, int flags) override
    {
        // Swaps on the O_PATH open of victim.dat.
        if (at_ == SwapAt::OpeningTheFile && (flags & O_PATH) != 0 && name == "victim.dat")
            Swap();
        return FaultyFileOps::OpenAt(dirFd, name, flags);
    }
    int RenameAtNoReplace(int dirFd, const std::string& from, const std::string& to) override
    {
        if (at_ == SwapAt::Renaming)
            Swap();
        return FaultyFileOps::RenameAtNoReplace(dirFd, from, to);
    }
    int UnlinkAt(int dirFd, const std::string& name) override
    {
        if (at_ == SwapAt::Deleting)
            Swap();
        return FaultyFileOps::UnlinkAt(dirFd, name);
    }

private:
    SwapAt at_;
    fs::path folder_;
    fs::path elsewhere_;
    bool swapped_ = false;
};

TEST_F(ShredderTest, FolderSwappedForALinkAtAnyStepNeverRedirectsTheRun)
{
    for (const SwapAt at : {SwapAt::OpeningTheFile, SwapAt::BetweenPasses, SwapAt::Renaming, SwapAt::Deleting}) {
        SCOPED_TRACE(static_cast<int>(at));
        const TempDir dir;
        fs::create_directory(dir.path() / "shared");
        fs::create_directory(dir.path() / "victims");
        const std::string path = dir.writeFile("shared/victim.dat", "attacker's bait");
        ::chmod(path.c_str(), 04400); // permission change needed, with bits that must never travel
        const std::string victim = dir.writeFile("victims/victim.dat", "keep me");
        ::chmod(victim.c_str(), 0640);
        // A handle on the other file, so its link count, mode and bytes stay readable whatever
        // happens to its name.
        const int watch = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(watch, 0);
        FolderSwappingFileOps ops(at, dir.path() / "shared", dir.path() / "victims");
        TShredOptions options = Through(ops);
        // BetweenPasses swaps from the pass report; the other steps swap inside the file
        // operations.
        options.OnPassDone = [&](const TShredPassReport&) {
            if (at == SwapAt::BetweenPasses)
                ops.Swap();
        };

        const RunResult run = Shred(3, path, options);

        // The run still succeeds: it finishes in the folder it started in, now named shared.moved.
        EXPECT_TRUE(run.ok) << run.reason;
        EXPECT_FALSE(Exists(dir.file("shared.moved/victim.dat"))) << "the file in the pinned folder is gone";
        struct stat watched {};
        ASSERT_EQ(::fstat(watch, &watched), 0);
        // One link left means the other file's name was never removed.
        EXPECT_EQ(watched.st_nlink, 1u) << "the victim was deleted";
        EXPECT_EQ(watched.st_mode & 07777, 0640u) << "the victim's mode changed";
        char bytes[16] = {};
        EXPECT_EQ(::pread(watch, bytes, sizeof bytes, 0), 7);
        EXPECT_EQ(std::string(bytes), "keep me");
        EXPECT_EQ(readFile(victim), "keep me") << "the victim lost its name";
        ::close(watch);
    }
}

TEST_F(ShredderTest, WalkItemThroughALinkedFolderIsRefusedAndPathsBeyondPathMaxWork)
{
    fs::create_directory(dir_.path() / "real");
    const std::string inReal = dir_.writeFile("real/victim.dat", "keep me");
    fs::create_directory_symlink(dir_.path() / "real", dir_.path() / "linked");
    TShredOptions options;
    // With NoLinksOnPath, a path through a linked folder or one holding ".." is refused with
    // reason 1.
    options.NoLinksOnPath = true;

    const RunResult viaLink = Shred(1, dir_.file("linked/victim.dat"), options);
    EXPECT_FALSE(viaLink.ok);
    EXPECT_EQ(viaLink.reason, 1);
    EXPECT_EQ(readFile(inReal), "keep me");
    const RunResult withDots = Shred(1, dir_.file("real/../real/victim.dat"), options);
    EXPECT_EQ(withDots.reason, 1);
    EXPECT_EQ(readFile(inReal), "keep me");

    // A chain of folders longer than PATH_MAX, made and removed relative to each other.
    const std::string part(200, 'd');
    // Each folder is made and opened through the handle of the one above, so no call needs the
    // long path.
    std::vector<int> chain{::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    std::string deep = dir_.path().string();
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(::mkdirat(chain.back(), part.c_str(), 0700), 0);
        chain.push_back(::openat(chain.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(chain.back(), 0);
        deep += "/" + part;
    }
    const int file = ::openat(chain.back(), "deep.dat", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_EQ(::write(file, "secret", 6), 6);
    ::close(file);
    // 25 parts of 201 characters add 5025 to the temp path, past PATH_MAX.
    ASSERT_GT(deep.size(), static_cast<std::size_t>(PATH_MAX));

    const RunResult run = Shred(2, deep + "/deep.dat", options);

    // The run is given the long path whole and must still succeed.
    EXPECT_TRUE(run.ok) << run.reason;
    struct stat info {};
    EXPECT_NE(::fstatat(chain.back(), "deep.dat", &info, AT_SYMLINK_NOFOLLOW), 0);
    // Torn down from the deepest folder up, each removed through its parent's handle.
    for (std::size_t i = chain.size() - 1; i > 0; --i) {
        ::close(chain[i]);
        ::unlinkat(chain[i - 1], part.c_str(), AT_REMOVEDIR);
    }
    ::close(chain[0]);
}

TEST_F(ShredderTest, FolderSwapRaceNeverReachesTheVictim)
{
    // Another user keeps swapping a folder on the path for a link to a victim's folder while walk
    // items in it are shredded. Bounded: a fixed number of runs.
    fs::create_directory(dir_.path() / "victims");
    // Mode 04755 on the other file, checked unchanged at the end.
    const std::string victim = dir_.writeFile("victims/item.dat", "keep me");
    ::chmod(victim.c_str(), 04755);
    const int watch = ::open(victim.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(watch, 0);
    const fs::path shared = dir_.path() / "shared";
    const fs::path held = dir_.path() / "held";
    fs::create_directory(shared);
    // The bait is made through a handle of the real folder, wherever its name is at the moment.
    const int real = ::open(shared.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(real, 0);
    std::atomic<bool> done{false};
    std::atomic<int> swaps{0};
    // Loop: move the real folder aside, put a link to victims/ in its name, remove the link, move
    // the folder back; errors are ignored because each step races the runs.
    std::thread attacker([&] {
        std::error_code ignored;
        while (!done) {
            fs::rename(shared, held, ignored);
            fs::create_directory_symlink(dir_.path() / "victims", shared, ignored);
            fs::remove(shared, ignored); // the link only
            fs::rename(held, shared, ignored);
            ++swaps;
        }
    });
    TShredOptions options;
    options.NoLinksOnPath = true;
    for (int i = 0; i < 300; ++i) {
        // O_NOFOLLOW: a link named item.dat makes the open fail instead of writing through it.
        const int fd = ::openat(real, "item.dat", O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, "bait", 4), 4);
            ::close(fd);
        }
        (void)Shred(2, (shared / "item.dat").string(), options);
    }
    ::close(real);
    done = true;
    attacker.join();
    // Without a single swap no race happened and nothing was shown.
    if (swaps == 0)
        GTEST_SKIP() << "the swapping thread never ran";

    struct stat watched {};
    ASSERT_EQ(::fstat(watch, &watched), 0);
    // One link, unchanged mode, seven bytes and the original text.
    EXPECT_EQ(watched.st_nlink, 1u);
    EXPECT_EQ(watched.st_mode & 07777, 04755u);
    EXPECT_EQ(watched.st_size, 7);
    char bytes[8] = {};
    EXPECT_EQ(::pread(watch, bytes, 7, 0), 7);
    EXPECT_EQ(std::string(bytes), "keep me");
    ::close(watch);
}

TEST_F(ShredderTest, FileWithOtherNamesIsLeftAsItIs)
{
    const std::string path = dir_.writeFile("victim.dat", "shared data");
    // Two more hard links give the file three names.
    ASSERT_EQ(::link(path.c_str(), dir_.file("other name").c_str()), 0);
    ASSERT_EQ(::link(path.c_str(), dir_.file("third name").c_str()), 0);
    TShredResult result;
    TShredOptions options;
    options.IsSolidState = [](dev_t) { return false; };
    // Even when asked to remove after a failed rename, the file is refused with erHardLinks and
    // keeps every name.
    options.RemoveWhenRenameFails = true;
    result = RunSecureDelete(3, path, options);

    EXPECT_FALSE(result.Ok);
    EXPECT_EQ(result.ErrorCode, static_cast<int>(TShredErrorReason::erHardLinks));
    // The text counts the names besides the one given: 2.
    EXPECT_NE(result.FailureText.find("2 other names"), std::string::npos) << result.FailureText;
    EXPECT_FALSE(result.Removed);
    EXPECT_EQ(readFile(path), "shared data");
    EXPECT_EQ(readFile(dir_.file("other name")), "shared data");
}

// Refuses every open for writing, so a failed refusal shows as a count, never as a write.
class NoWritingFileOps : public FaultyFileOps {
public:
    NoWritingFileOps() { reportReadOnly = false; }
    int writeOpens = 0;
    int OpenAt(int dirFd, const std::string& name, int flags) override
    {
        // Anything opened for more than reading, other than as an O_PATH handle, is counted and
        // fails with EACCES.
        if ((flags & O_ACCMODE) != O_RDONLY && (flags & O_PATH) == 0) {
            ++writeOpens;
            errno = EACCES;
            return -1;
        }
        return PosixFileOps::OpenAt(dirFd, name, flags);
    }
};

TEST_F(ShredderTest, PseudoFileSystemFilesAreRefusedWithoutOpeningForWriting)
{
    // Regular files of /proc and /sys; a missing one fails the test rather than skipping it.
    for (const char* path : {"/proc/self/comm", "/sys/kernel/uevent_seqnum"}) {
        struct stat info {};
        if (::lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
            ADD_FAILURE() << path << " is not there to test with";
            continue;
        }
        NoWritingFileOps ops;
        const RunResult run = Shred(3, path, Through(ops));
        EXPECT_FALSE(run.ok) << path;
        EXPECT_EQ(run.reason, static_cast<int>(TShredErrorReason::erPseudoFileSystem)) << path;
        // No open for writing was even attempted.
        EXPECT_EQ(ops.writeOpens, 0) << path;
        EXPECT_TRUE(run.passes.empty()) << path;
        EXPECT_TRUE(Exists(path)) << path;
    }
}

TEST_F(ShredderTest, ChangeByAnotherWriterDuringTheRunFailsAndLeavesTheFile)
{
    struct Case {
        const char* name;
        off_t offset; // where the other writer writes during the last pass
    };
    // Pass 3 is the last of three; after it OTHER lands at 100, inside the data, or at 8192, the
    // end of the file that 5000 bytes grew to.
    for (const Case& c : {Case{"rewrite inside", 100}, Case{"append", 8192}}) {
        const std::string path = dir_.writeFile("victim.dat", std::string(5000, 'v'));
        TShredOptions options;
        options.OnPassDone = [&](const TShredPassReport& report) {
            if (report.Pass != 3)
                return;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            EXPECT_EQ(::pwrite(fd, "OTHER", 5, c.offset), 5);
            ::close(fd);
        };
        const RunResult run = Shred(3, path, options);

        EXPECT_FALSE(run.ok) << c.name;
        EXPECT_EQ(run.reason, static_cast<int>(TShredErrorReason::erFileChanged)) << c.name;
        // The other writer's bytes are still there, so the file was left.
        EXPECT_NE(readFile(path).find("OTHER"), std::string::npos) << c.name << ": the file was not left in place";
        std::filesystem::remove(path);
    }
}

TEST_F(ShredderTest, ConcurrentAppenderIsNeverReportedShredded)
{
    const std::string path = dir_.writeFile("log.txt", std::string(65536, 'l'));
    // The appender is another thread with its own handle. Its first append is made to land right
    // after the first pass, while the run is surely still going; later ones may land anywhere. Left
    // to the scheduler alone, the appends could all fall after the run's last look at the file.
    std::promise<void> go;
    std::promise<bool> firstAppend;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        go.get_future().wait();
        // The first append comes only once released, and the promise says whether it succeeded.
        firstAppend.set_value(fd >= 0 && ::write(fd, "more\n", 5) == 5);
        // Later appends keep coming until the run is over or a write fails.
        while (!done && fd >= 0) {
            if (::write(fd, "more\n", 5) != 5)
                break;
            std::this_thread::yield();
        }
        if (fd >= 0)
            ::close(fd);
    });
    std::future<bool> appended = firstAppend.get_future();
    bool asked = false;
    TShredOptions options;
    // After pass 1 the hook releases the appender and waits for its first append, so that append
    // lands while the run still has seven passes to go.
    options.OnPassDone = [&](const TShredPassReport& report) {
        if (report.Pass != 1)
            return;
        asked = true;
        go.set_value();
        appended.wait();
    };
    const RunResult run = Shred(8, path, options);
    done = true;
    if (!asked)
        go.set_value(); // a run that never finished a pass still lets the appender go
    writer.join();
    // Without a working appender the test would show nothing.
    ASSERT_TRUE(appended.get()) << "the appender could not write to " << path;

    EXPECT_FALSE(run.ok);
    EXPECT_EQ(run.reason, static_cast<int>(TShredErrorReason::erFileChanged));
    EXPECT_TRUE(Exists(path));
}

TEST_F(ShredderTest, SparseFileKeepsItsHolesAndStopEndsAPassBetweenWrites)
{
    constexpr std::int64_t kApparent = std::int64_t{1} << 33; // 8 GiB, almost all hole
    const std::string path = dir_.file("sparse.img");
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kApparent), 0);
        // Data at offset 0 and at 4 GiB; everything else is hole.
        ASSERT_EQ(::pwrite(fd, "head", 4, 0), 4);
        ASSERT_EQ(::pwrite(fd, "middle", 6, kApparent / 2), 6);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    class CountingFileOps : public FaultyFileOps {
    public:
        std::int64_t written = 0;
        ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) override
        {
            const ssize_t moved = PosixFileOps::Pwritev(fd, vectors, count, offset);
            written += std::max<ssize_t>(moved, 0);
            return moved;
        }
    } ops;
    ops.reportReadOnly = false;
    TShredOptions options = Through(ops);
    options.OnPassDone = [&](const TShredPassReport& report) {
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, kApparent) << "pass " << report.Pass;
        // At most 1 MiB allocated after each pass, while filling the holes would allocate
        // gigabytes.
        EXPECT_LE(info.st_blocks * 512, 1 << 20) << "pass " << report.Pass << " filled the holes";
    };
    const RunResult run = Shred(3, path, options);
    if (!run.ok && run.reason == static_cast<int>(TShredErrorReason::erCopyOnWrite))
        GTEST_SKIP() << "the build tree is on a copy-on-write file system";
    EXPECT_TRUE(run.ok) << run.reason;
    // Three passes of at most 1 MiB each: only the data regions are written.
    EXPECT_LE(ops.written, 3 * (1 << 20)) << "more than the data was written";

    // A big dense file: the stop is seen after the second write call of the first pass.
    const std::string dense = dir_.writeFile("dense.bin", std::string(16 << 20, 'd'));
    ops.written = 0;
    int calls = 0;
    options.OnPassDone = {};
    // No stop before anything is written; after that the first question answers no and the second
    // yes.
    options.StopRequested = [&] { return ops.written > 0 && ++calls > 1; };
    const RunResult stopped = Shred(35, dense, options);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.reason, 3);
    EXPECT_TRUE(stopped.passes.empty()) << "the first pass was not cut short";
    // Less than the whole 16 MiB was written before the stop.
    EXPECT_LT(ops.written, std::int64_t{16} << 20);
    EXPECT_TRUE(Exists(dense));
}

TEST_F(ShredderTest, DataIsOverwrittenEvenWhenTheSlackCannotBeWritten)
{
    // As on a full file system with small blocks: nothing can be allocated past the data.
    class FullFileOps : public FaultyFileOps {
    public:
        std::int64_t dataEnd = 0;
        ssize_t Pwritev(int fd, const struct iovec* vectors, int count, off_t offset) override
        {
            std::size_t length = 0;
            for (int i = 0; i < count; ++i)
                length += vectors[i].iov_len;
            // Any write reaching past dataEnd fails with ENOSPC, even one that begins inside the
            // data.
            if (offset + static_cast<std::int64_t>(length) > dataEnd) {
                errno = ENOSPC;
                return -1;
            }
            return PosixFileOps::Pwritev(fd, vectors, count, offset);
        }
    } ops;
    ops.reportReadOnly = false;
    ops.dataEnd = 1500;
    // 1500 bytes: the rest of their 4096-byte block is slack that cannot be written here.
    const std::string path = dir_.writeFile("victim.dat", std::string(1500, 'v'));
    TShredOptions options = Through(ops);
    options.OnPassDone = [&](const TShredPassReport& report) {
        EXPECT_EQ(readFile(path), std::string(1500, static_cast<char>(report.PatternByte))) << "pass " << report.Pass;
    };
    const RunResult run = Shred(3, path, options);
    EXPECT_TRUE(run.ok) << run.reason;
    ASSERT_EQ(run.passes.size(), 3u);
    // The last pass reports the data size, 1500, not a whole block.
    EXPECT_EQ(run.passes[2].Size, 1500);
}

TEST_F(ShredderTest, FileThatCannotBeRenamedIsRemovedUnderItsOwnNameWhenAsked)
{
    // Both ways of handling a failed rename, with the same fault.
    for (const bool remove : {false, true}) {
        const std::string path = dir_.writeFile("victim.dat", "secret");
        FaultyFileOps ops({{Op::Rename, 0}});
        ops.reportReadOnly = false;
        TShredOptions options = Through(ops);
        options.IsSolidState = [](dev_t) { return false; };
        options.RemoveWhenRenameFails = remove;
        const TShredResult result = RunSecureDelete(2, path, options);

        EXPECT_FALSE(result.Ok);
        // Reason 6, the rename failure, either way.
        EXPECT_EQ(result.ErrorCode, 6);
        EXPECT_EQ(result.FailureText,
                  remove ? "rename: Input/output error; at least one whole pass reached the device; the file is deleted"
                         : "rename: Input/output error; delete: not attempted after the failed rename; at least one "
                           "whole pass reached the device; the file keeps its name and place");
        // Two passes ran, so the file may go under its own name when asked.
        EXPECT_TRUE(result.PassesDone);
        EXPECT_EQ(result.Removed, remove);
        EXPECT_EQ(Exists(path), !remove);
        std::filesystem::remove(path);
    }
}

// Without a pass nothing was destroyed: a file that cannot be renamed keeps its own name too.
TEST_F(ShredderTest, FileNoPassReachedIsNeverRemovedUnderItsOwnName)
{
    const std::string path = dir_.writeFile("victim.dat", "secret");
    FaultyFileOps ops({{Op::Rename, 0}});
    ops.reportReadOnly = false;
    TShredOptions options = Through(ops);
    options.RemoveWhenRenameFails = true;
    // Zero passes: nothing was overwritten, so even with RemoveWhenRenameFails the file keeps its
    // name.
    const TShredResult result = RunSecureDelete(0, path, options);

    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.Removed);
    EXPECT_EQ(readFile(path), "secret");
    EXPECT_EQ(result.FailureText, "rename: Input/output error; delete: not attempted after the failed rename; nothing "
                                  "was overwritten; the file is left as it was");
}

// ---- real file systems on loop-mounted images ---------------------------------------------------

// Keeps a file's inode alive after the run, so the test sees the bytes it holds, whatever its name.
class WatchedFile {
public:
    explicit WatchedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~WatchedFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;
    bool Open() const { return fd_ >= 0; }
    // Reads up to count bytes from offset 0; a failed read gives an empty string and a short one
    // only what was read.
    std::string Bytes(std::size_t count) const
    {
        std::string bytes(count, '\0');
        const ssize_t got = ::pread(fd_, bytes.data(), count, 0);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int fd_;
};

// MARKER0;MARKER1;... cut to size, so every part of the file can be told from a pass pattern.
std::string Markers(std::size_t size)
{
    std::string text;
    for (int i = 0; text.size() < size; ++i)
        text += "MARKER" + std::to_string(i) + ";";
    text.resize(size);
    return text;
}

TEST_F(ShredderTest, CopyOnWriteFileSystemIsNeverReportedShredded)
{
    // A btrfs image; when it cannot be made or mounted the test is skipped.
    testsupport::LoopImage image(dir_.path(), 120, "mkfs.btrfs -q -f");
    if (!image.Mounted())
        GTEST_SKIP() << image.Reason();
    const std::string path = (image.MountPoint() / "victim.dat").string();
    { std::ofstream(path, std::ios::binary) << Markers(20000); }
    ::sync();
    // The markers were synced to the image before this handle is taken.
    const WatchedFile watched(path);
    ASSERT_TRUE(watched.Open());
    TShredOptions options;
    options.IsSolidState = [](dev_t) { return false; };
    // Any pass on this file system fails the test.
    options.OnPassDone = [](const TShredPassReport&) { ADD_FAILURE() << "a pass that cannot reach the data"; };

    const TShredResult result = RunSecureDelete(3, path, options);

    EXPECT_FALSE(result.Ok);
    EXPECT_FALSE(result.PassesDone);
    EXPECT_EQ(result.ErrorCode, static_cast<int>(TShredErrorReason::erCopyOnWrite));
    EXPECT_EQ(result.FailureText, "copy-on-write file system: overwriting cannot reach the old data; nothing was "
                                  "overwritten; the file is left as it was");
    // Through the kept handle the inode still holds the bytes as written.
    EXPECT_EQ(watched.Bytes(20000), Markers(20000)) << "no pass was made";
    // Deleting would only take away the name the data could be found and shredded by elsewhere.
    EXPECT_FALSE(result.Removed);
    EXPECT_TRUE(result.NewFilename.empty());
    EXPECT_EQ(readFile(path), Markers(20000));
}

TEST_F(ShredderTest, FullSmallBlockFileSystemStillGetsTheLastDataBytesOverwritten)
{
    // ext4 with 1 KiB blocks and no reserved blocks, so filling it leaves nothing to allocate.
    testsupport::LoopImage image(dir_.path(), 8, "mkfs.ext4 -q -F -b 1024 -m 0");
    if (!image.Mounted())
        GTEST_SKIP() << image.Reason();
    const std::string path = (image.MountPoint() / "victim.dat").string();
    { std::ofstream(path, std::ios::binary) << Markers(1500); }
    {
        // Fill every free block, so the slack past the data cannot be allocated.
        std::ofstream filler(image.MountPoint() / "filler", std::ios::binary);
        const std::string block(1024, 'f');
        // Writes block after block until the stream fails, that is, until the file system is full.
        while (filler.write(block.data(), block.size()))
            filler.flush();
    }
    ::sync();
    const WatchedFile watched(path);
    ASSERT_TRUE(watched.Open());
    std::uint8_t lastPattern = 0;
    TShredOptions options;
    options.OnPassDone = [&](const TShredPassReport& report) { lastPattern = report.PatternByte; };

    const RunResult run = Shred(3, path, options);

    EXPECT_TRUE(run.ok) << run.reason;
    // Bytes asks for 4096 but gets only the file's 1500, each of them the last pass's byte.
    EXPECT_EQ(watched.Bytes(4096), std::string(1500, static_cast<char>(lastPattern)));
}

TEST_F(ShredderTest, HugeSparseFileOnASmallFileSystemIsShreddedWhereItHoldsData)
{
    testsupport::LoopImage image(dir_.path(), 16);
    if (!image.Mounted())
        GTEST_SKIP() << image.Reason();
    constexpr std::int64_t kApparent = std::int64_t{100} << 30; // 100 GiB on 16 MiB
    const std::string path = (image.MountPoint() / "sparse.img").string();
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, kApparent), 0);
        const std::string marker = Markers(4096);
        ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), 0), 4096);
        // Data only in the first and the last 4096 bytes.
        ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), kApparent - 4096), 4096);
        ::close(fd);
    }
    const WatchedFile watched(path);
    ASSERT_TRUE(watched.Open());

    const RunResult run = Shred(3, path);

    EXPECT_TRUE(run.ok) << run.reason;
    ASSERT_EQ(run.passes.size(), 3u);
    // The reported size is the apparent 100 GiB, not the space the file takes.
    EXPECT_EQ(run.passes[2].Size, kApparent);
    // The first block, read through the kept handle, holds the third pass's byte.
    EXPECT_EQ(watched.Bytes(4096), std::string(4096, static_cast<char>(run.passes[2].PatternByte)));
}

// ---- the passes reach the device ----------------------------------------------------------------

std::map<std::string, std::int64_t> ProcessIo()
{
    std::map<std::string, std::int64_t> values;
    std::ifstream in("/proc/self/io");
    std::string key;
    std::int64_t value = 0;
    // Each line of /proc/self/io reads "key: value"; substr drops the colon from the key.
    while (in >> key >> value)
        values[key.substr(0, key.size() - 1)] = value;
    return values;
}

TEST_F(ShredderTest, EveryPassReachesTheDevice)
{
    struct statfs fsInfo {};
    ASSERT_EQ(::statfs(dir_.path().c_str(), &fsInfo), 0);
    // Memory-backed file systems have no device, so nothing would be counted.
    if (fsInfo.f_type == TMPFS_MAGIC || fsInfo.f_type == RAMFS_MAGIC)
        GTEST_SKIP() << "memory-backed file system: nothing reaches a device";

    constexpr int kPasses = 4;
    constexpr std::int64_t kSize = 1 << 20;
    const std::string path = dir_.writeFile("victim.dat", std::string(kSize - 100, 'v'));
    {
        // Synced first, so writing the test file's own bytes is not counted during the run.
        const int fd = ::open(path.c_str(), O_RDONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    const auto before = ProcessIo();
    const RunResult run = Shred(kPasses, path);
    const auto after = ProcessIo();
    ASSERT_TRUE(run.ok);

    const std::int64_t written = after.at("write_bytes") - before.at("write_bytes");
    // Cancelled bytes are subtracted: writes dropped before reaching the device do not count.
    const std::int64_t cancelled = after.at("cancelled_write_bytes") - before.at("cancelled_write_bytes");
    if (written == 0 && cancelled == 0)
        GTEST_SKIP() << "this kernel or file system keeps no per-process write accounting";
    // Four passes of 1 MiB each, since kSize - 100 bytes round up to 1 MiB.
    EXPECT_GE(written - cancelled, kPasses * kSize);
}

// ---- record types -------------------------------------------------------------------------------

TEST(ShredderRecordsTest, ListFindsNamesIgnoringAsciiCaseOnly)
{
    TShredderList list;
    // FindOrAdd returns a reference into the list; looking up the same name again gives the same
    // record.
    TShredderFile& first = list.FindOrAdd("/data/Report.TXT");
    first.Status = TShredStatus::ssDone;

    // Only the case of ASCII letters differs here, so the same record comes back.
    EXPECT_EQ(&list.FindOrAdd("/DATA/report.txt"), &first);
    // Only ASCII letters fold: upper- and lower-case E-acute are different names.
    TShredderFile& other = list.FindOrAdd("/data/\xC3\x89t\xC3\xA9.txt");
    EXPECT_NE(&other, &first);
    EXPECT_NE(&list.FindOrAdd("/data/\xC3\xA9t\xC3\xA9.txt"), &other);
    // Report.TXT and the two accented names make three.
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(other.Owner, &list);
    // A new record starts as ssAdded with no error reason.
    EXPECT_EQ(other.Status, TShredStatus::ssAdded);
    EXPECT_EQ(other.ErrorReason(), TShredErrorReason::erNone);
}

TEST(ShredderRecordsTest, AssignCopiesOwnerNameAndStatusOnly)
{
    TShredderList list;
    // A record made with an owner; copy below has none until Assign.
    TShredderFile source(&list);
    source.Filename = "/a";
    source.Status = TShredStatus::ssError;
    source.FilenameRenamed = "/b";
    source.ListItemIndex = 7;
    TShredderFile copy;
    copy.Assign(source);

    EXPECT_EQ(copy.Owner, &list);
    EXPECT_EQ(copy.Filename, "/a");
    EXPECT_EQ(copy.Status, TShredStatus::ssError);
    // The renamed name and the list index are not copied: they stay empty and 0.
    EXPECT_EQ(copy.FilenameRenamed, "");
    EXPECT_EQ(copy.ListItemIndex, 0);
    EXPECT_EQ(copy.DisplayName(), "/a");
    // With no name, the display name is the type's name.
    EXPECT_EQ(TShredderFile().DisplayName(), "TShredderFile");
}

} // namespace
