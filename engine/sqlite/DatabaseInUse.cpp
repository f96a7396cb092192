#include "engine/sqlite/DatabaseInUse.h"

#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/paths/LinuxPathFiller.h"
#include "platform/PosixFile.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// SQLite's lock bytes in the database file: the pending byte, the reserved byte and the range
// readers share. A writer holds a write lock somewhere on them.
constexpr off_t kLockBytesStart = 0x40000000;
constexpr off_t kLockBytesLength = 2 + 510;
// A connection that has the shared-memory index open holds a read lock on this byte of it.
constexpr off_t kShmLiveByte = 128;

using TFileId = std::pair<unsigned long long, unsigned long long>;

std::mutex& MarkLock()
{
    static std::mutex lock;
    return lock;
}

std::multiset<TFileId>& MarkedFiles()
{
    static std::multiset<TFileId> files;
    return files;
}

std::optional<TFileId> FileId(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return TFileId(info.st_dev, info.st_ino);
}

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

std::string ByProcess(pid_t pid)
{
    return pid > 0 ? " (process " + std::to_string(pid) + ")" : std::string();
}

std::vector<std::string> ProcessNames(pid_t pid);
bool IsFirefoxFamilyName(const std::string& name);

// "NAME, PID N" for a live process that is no browser; empty for a browser or a process
// that cannot be looked at.
std::string OtherProgramOf(pid_t pid)
{
    if (pid <= 0 || pid == getpid())
        return {};
    const std::vector<std::string> names = ProcessNames(pid);
    if (names.empty())
        return {};
    for (const std::string& name : names) {
        if (IsChromiumFamilyName(name) || IsFirefoxFamilyName(name))
            return {};
    }
    return names.front() + ", PID " + std::to_string(pid);
}

// Asks whether another descriptor holds a lock that conflicts with TYPE on [start, start + length)
// of PATH. Open file description locks conflict with every other descriptor's locks, those of this
// process included; the file is opened for reading only and never locked.
std::optional<TSQLiteHolder> LockConflict(const std::string& path, short type, off_t start, off_t length,
                                          const char* what)
{
    const platform::UniqueFd fd(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.valid())
        return std::nullopt;
    struct flock probe {};
    probe.l_type = type;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    if (fcntl(fd.get(), F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK)
        return std::nullopt;
    return TSQLiteHolder{std::string(what) + " " + FileName(path) + ByProcess(probe.l_pid), OtherProgramOf(probe.l_pid)};
}

bool ProcessLives(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

std::string HostName()
{
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0)
        return {};
    return name.data();
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The names a process goes by: its executable's file name (without the mark the kernel adds once
// the file was replaced, as by an update) and its command name. Either may be unreadable.
std::vector<std::string> ProcessNames(pid_t pid)
{
    std::vector<std::string> names;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::array<char, 4096> target{};
    const ssize_t length = readlink((proc + "/exe").c_str(), target.data(), target.size() - 1);
    if (length > 0) {
        std::string exe(target.data(), static_cast<std::size_t>(length));
        constexpr std::string_view kDeleted = " (deleted)";
        if (exe.ends_with(kDeleted))
            exe.resize(exe.size() - kDeleted.size());
        names.push_back(LowerAscii(std::filesystem::path(exe).filename().string()));
    }
    std::ifstream comm(proc + "/comm");
    std::string command;
    if (std::getline(comm, command) && !command.empty())
        names.push_back(LowerAscii(command));
    return names;
}

// The names the Firefox family's main process goes by.
bool IsFirefoxFamilyName(const std::string& name)
{
    return name == "firefox" || name == "firefox-esr" || name == "firefox-bin";
}

} // namespace

bool IsChromiumFamilyName(std::string_view AName)
{
    const std::string name = LowerAscii(std::string(AName));
    for (const TChromiumBrowserLayout& browser : ChromiumBrowserLayouts()) {
        for (const std::string_view executable : browser.Executables) {
            if (name == executable)
                return true;
        }
    }
    return false;
}

bool IsChromiumFamilyProcess(pid_t APid)
{
    if (APid <= 0)
        return false;
    for (const std::string& name : ProcessNames(APid)) {
        if (IsChromiumFamilyName(name))
            return true;
    }
    return false;
}

namespace {

// A Chromium-family browser names itself in a link "host-pid" while it runs. After a crash the link
// stays and the number may come to belong to any other process (and a sandboxed browser writes the
// number it has in its own process namespace): it only counts while a process of that number on
// this host lives and is such a browser.
std::optional<TSQLiteHolder> SingletonHolder(const std::filesystem::path& folder)
{
    const std::string link = (folder / "SingletonLock").string();
    std::array<char, 512> target{};
    const ssize_t length = readlink(link.c_str(), target.data(), target.size() - 1);
    if (length <= 0)
        return std::nullopt;
    const std::string_view text(target.data(), static_cast<std::size_t>(length));
    const auto dash = text.rfind('-');
    if (dash == std::string_view::npos || text.substr(0, dash) != HostName())
        return std::nullopt;
    pid_t pid = 0;
    const std::string_view number = text.substr(dash + 1);
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), pid);
    if (error != std::errc() || end != number.data() + number.size() || !ProcessLives(pid) ||
        !IsChromiumFamilyProcess(pid))
        return std::nullopt;
    return TSQLiteHolder{"the browser" + ByProcess(pid) + " holds its profile lock " + link, {}};
}

// A running Firefox-family browser holds a write lock on ".parentlock" in its profile folder.
std::optional<TSQLiteHolder> ProfileHolder(const std::string& database)
{
    std::filesystem::path folder = std::filesystem::path(database).parent_path();
    for (int level = 0; level < 3 && !folder.empty(); ++level) {
        if (auto holder = LockConflict((folder / ".parentlock").string(), F_RDLCK, 0, 0, "the browser's profile lock")) {
            holder->OtherProgram.clear(); // only the browser takes its profile lock
            return holder;
        }
        if (auto holder = SingletonHolder(folder))
            return holder;
        if (folder == folder.root_path())
            break;
        folder = folder.parent_path();
    }
    return std::nullopt;
}

} // namespace

std::optional<TSQLiteHolder> FindSQLiteHolder(const std::string& ADatabase)
{
    {
        const std::lock_guard guard(MarkLock());
        const auto id = FileId(ADatabase);
        if (!id)
            return std::nullopt;
        if (MarkedFiles().contains(*id))
            return TSQLiteHolder{"this program is cleaning " + FileName(ADatabase), {}};
        // A read lock alone is another reader, which stops neither a read nor, for long, a write.
        if (auto holder = LockConflict(ADatabase, F_RDLCK, kLockBytesStart, kLockBytesLength, "a write lock on"))
            return holder;
    }
    if (auto holder = LockConflict(ADatabase + "-shm", F_WRLCK, kShmLiveByte, 1, "an open shared-memory index"))
        return holder;
    return ProfileHolder(ADatabase);
}

TSQLiteWriterMark::TSQLiteWriterMark(const std::string& ADatabase)
{
    const std::lock_guard guard(MarkLock());
    if (const auto id = FileId(ADatabase)) {
        std::tie(device_, inode_) = *id;
        MarkedFiles().insert(*id);
        marked_ = true;
    }
}

TSQLiteWriterMark::~TSQLiteWriterMark()
{
    if (!marked_)
        return;
    const std::lock_guard guard(MarkLock());
    const auto found = MarkedFiles().find(TFileId(device_, inode_));
    if (found != MarkedFiles().end())
        MarkedFiles().erase(found);
}

std::string SQLiteInUseText()
{
    return Korvex3Translator().Translate("shredder.templates.sqlite",
                                         "The database is in use by another program. Close the browser first.");
}

std::string SQLiteInUseText(const TSQLiteHolder& AHolder)
{
    if (AHolder.OtherProgram.empty())
        return SQLiteInUseText();
    constexpr char kText[] = "The database is in use by another program (%s). Close that program first.";
    return FillPlaceholder(kText, Korvex3Translator().Translate("shredder.templates.sqlite", kText),
                           AHolder.OtherProgram);
}
