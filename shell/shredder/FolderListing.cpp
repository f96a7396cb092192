#include "shell/shredder/FolderListing.h"

#include "engine/items/ReasonText.h"
#include "foundation/NameText.h"
#include "platform/OwnedLinks.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Owns a file descriptor.
class TFd {
public:
    explicit TFd(int fd) : fd_(fd) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    [[nodiscard]] int Get() const { return fd_; }
    [[nodiscard]] int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

std::string Failure(const std::string& path) { return PrintableName(path) + ": " + std::strerror(errno); }

// What the folder says of an entry, without asking the entry itself.
TFolderEntryKind KindFromDirent(unsigned char type)
{
    switch (type) {
    case DT_DIR:
        return TFolderEntryKind::Folder;
    case DT_REG:
        return TFolderEntryKind::File;
    case DT_LNK:
        return TFolderEntryKind::Link;
    case DT_CHR:
    case DT_BLK:
        return TFolderEntryKind::Device;
    case DT_FIFO:
        return TFolderEntryKind::Pipe;
    case DT_SOCK:
        return TFolderEntryKind::Socket;
    default:
        return TFolderEntryKind::Other;
    }
}

TFolderEntryKind KindFromMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return TFolderEntryKind::Folder;
    if (S_ISREG(mode))
        return TFolderEntryKind::File;
    if (S_ISLNK(mode))
        return TFolderEntryKind::Link;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return TFolderEntryKind::Device;
    if (S_ISFIFO(mode))
        return TFolderEntryKind::Pipe;
    if (S_ISSOCK(mode))
        return TFolderEntryKind::Socket;
    return TFolderEntryKind::Other;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

unsigned char FoldedAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c; }

// Appends the character at NAME[AT] to KEY case folded, in every script ("É" as "é", "Ж"
// as "ж"), as UTF-8; a byte that starts no valid UTF-8 character is appended as it is. Returns
// how many bytes of NAME it took.
std::size_t AppendFolded(std::string& key, std::string_view name, std::size_t at)
{
    const auto c = static_cast<unsigned char>(name[at]);
    if (c < 0x80) {
        key.push_back(static_cast<char>(FoldedAscii(c)));
        return 1;
    }
    // A name has at most a few hundred bytes (PATH_MAX at the very most): an int32_t holds it.
    auto next = static_cast<std::int32_t>(at);
    UChar32 character = 0;
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(name.data()), next, static_cast<std::int32_t>(name.size()), character);
    if (character < 0) {
        key.push_back(static_cast<char>(c));
        return 1;
    }
    const UChar32 folded = u_foldCase(character, U_FOLD_CASE_DEFAULT);
    char bytes[U8_MAX_LENGTH];
    std::int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, folded);
    key.append(bytes, static_cast<std::size_t>(length));
    return static_cast<std::size_t>(next) - at;
}

} // namespace

bool IsFolderKind(TFolderEntryKind kind) { return kind == TFolderEntryKind::Folder || kind == TFolderEntryKind::LinkToFolder; }

bool IsHiddenName(std::string_view name) { return name.starts_with('.'); }

int CompareNamesNaturally(std::string_view a, std::string_view b)
{
    const int order = NaturalSortKey(a).compare(NaturalSortKey(b));
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

std::string NaturalSortKey(std::string_view name)
{
    // A character stands for itself, case folded (UTF-8 in, UTF-8 out); a byte that starts no
    // valid UTF-8 character stands for itself. A run of digits is '0' (so against any
    // other byte it orders as a digit does), its length without leading zeros in two bytes, then
    // those digits: a longer number is larger, equal lengths compare digit by digit. A 0 byte,
    // which no name holds and which is lower than anything a run or byte starts with, ends the
    // runs, and the name's own bytes follow to break ties.
    std::string key;
    key.reserve(name.size() * 2 + 1);
    for (std::size_t i = 0; i < name.size();) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (!IsDigit(c)) {
            i += AppendFolded(key, name, i);
            continue;
        }
        std::size_t end = i;
        while (end < name.size() && IsDigit(static_cast<unsigned char>(name[end])))
            ++end;
        while (i + 1 < end && name[i] == '0')
            ++i;
        const std::size_t length = std::min<std::size_t>(end - i, 0xFFFF);
        key.push_back('0');
        key.push_back(static_cast<char>(length >> 8));
        key.push_back(static_cast<char>(length & 0xFF));
        key.append(name.substr(i, end - i));
        i = end;
    }
    key.push_back('\0');
    key.append(name);
    return key;
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string ParentFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.ends_with('/'))
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return trimmed.substr(0, slash);
}

const TListingSystem& RealListingSystem()
{
    static const TListingSystem system{[](int folderFd, const char* name, struct stat* info, int flags) {
        return ::fstatat(folderFd, name, info, flags);
    }};
    return system;
}

namespace {

// PATH with its empty and "." names dropped and each ".." taking away the name before it: the
// path as the user sees it, every link in it kept.
std::string PathAsChosen(std::string_view path)
{
    std::vector<std::string_view> names;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const std::string_view name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (name.empty() || name == ".")
            continue;
        if (name == "..") {
            if (!names.empty())
                names.pop_back();
            continue;
        }
        names.push_back(name);
    }
    std::string chosen;
    for (const std::string_view name : names)
        chosen.append("/").append(name);
    return chosen.empty() ? std::string("/") : chosen;
}

// Whether PATH can only mean a folder: it ends with "/", "/." or "/..".
bool NamesAFolder(std::string_view path)
{
    return path.ends_with('/') || path == "." || path == ".." || path.ends_with("/.") || path.ends_with("/..");
}

// Why the link rule refuses RESOLUTION, in the words the shredder gives an item it refuses.
std::string RefusalText(const platform::TLinkResolution& resolution)
{
    return FilledReasonText(platform::LinkRefusalText(resolution.Refusal), PrintableName(resolution.Link));
}

} // namespace

TResolvedPath ResolvePath(const std::string& base, const std::string& typed)
{
    return ResolvePath(base, typed, ::geteuid());
}

TResolvedPath ResolvePath(const std::string& base, const std::string& typed, uid_t user)
{
    const std::string joined = typed.starts_with('/') ? typed : JoinFolderAndName(base, typed);
    const std::string path = PathAsChosen(joined);
    TResolvedPath result;
    // The folders on the way are judged by the rule the shredder applies to every chosen file: a
    // link of another user's, or one in a folder others may change, is not walked through, so the
    // list never shows a user's files as if they were in the folder of someone else's link.
    const platform::TLinkResolution way = platform::ResolveOwnedFolderOf(path, user);
    if (!way.Followed() && way.Refusal != platform::TLinkRefusal::Missing) {
        result.Error = RefusalText(way);
        return result;
    }
    const std::string real = way.Followed() ? way.Resolved : path;
    struct stat info {};
    if (::lstat(real.c_str(), &info) != 0) {
        result.Error = Failure(path);
        return result;
    }
    if (S_ISLNK(info.st_mode)) {
        // Only a link to a folder is entered, and only where the rule follows it; any other link
        // is chosen as the link itself, which the shredder removes and never follows.
        struct stat target {};
        if (::stat(real.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            const platform::TLinkResolution whole = platform::ResolveOwnedPath(path, user);
            if (!whole.Followed()) {
                result.Error = whole.Refusal == platform::TLinkRefusal::Missing ? Failure(path) : RefusalText(whole);
                return result;
            }
            info = target;
            result.Real = whole.Resolved;
        }
    } else if (S_ISDIR(info.st_mode)) {
        result.Real = real;
    }
    if (S_ISDIR(info.st_mode)) {
        result.What = TResolvedPath::Kind::Folder;
        result.Path = path;
        return result;
    }
    if (NamesAFolder(joined)) {
        errno = ENOTDIR;
        result.Error = Failure(path);
        return result;
    }
    result.What = TResolvedPath::Kind::File;
    result.Path = path;
    return result;
}

// ---------------------------------------------------------------------------------------------
// The job

std::shared_ptr<TFolderListingJob> TFolderListingJob::Launch(std::function<void(TFolderListingJob&)> work)
{
    auto job = std::make_shared<TFolderListingJob>();
    // Detached: a thread stuck in a dead mount must not hold up the window closing. It keeps the
    // job alive for as long as it runs.
    std::thread([job, work = std::move(work)] {
        work(*job);
        job->ended_ = true;
    }).detach();
    return job;
}

std::shared_ptr<TFolderListingJob> TFolderListingJob::Start(const std::string& base, const std::string& typed,
                                                            const TListingSystem& system)
{
    return Launch([base, typed, system](TFolderListingJob& job) { job.Run(base, typed, system); });
}

std::shared_ptr<TFolderListingJob> TFolderListingJob::StartNames(const std::string& base, const std::string& typed)
{
    return Launch([base, typed](TFolderListingJob& job) { job.Run(base, typed, RealListingSystem(), false); });
}

std::shared_ptr<TFolderListingJob> TFolderListingJob::StartWhere(std::function<std::string()> where)
{
    return Launch([where = std::move(where)](TFolderListingJob& job) { job.Run("/", where(), RealListingSystem()); });
}

TFolderListingJob::TPortion TFolderListingJob::Take(std::size_t maxEntries)
{
    const std::lock_guard lock(mutex_);
    TPortion portion;
    for (; portion.Added.size() < maxEntries && !pending_.Added.empty(); pending_.Added.pop_front())
        portion.Added.push_back(std::move(pending_.Added.front()));
    handedOut_ += portion.Added.size();
    // Details only of entries handed out; the rest wait for theirs.
    for (; portion.Detailed.size() < maxEntries && !pending_.Detailed.empty() && pending_.Detailed.front().first < handedOut_;
         pending_.Detailed.pop_front())
        portion.Detailed.push_back(std::move(pending_.Detailed.front()));
    if (pending_.Resolved) {
        portion.Resolved = true;
        portion.Target = pending_.Target;
        pending_.Resolved = false;
    }
    portion.Finished = pending_.Finished && pending_.Added.empty() && pending_.Detailed.empty();
    portion.Error = pending_.Error;
    return portion;
}

void TFolderListingJob::Run(const std::string& base, const std::string& typed, const TListingSystem& system,
                            bool details)
{
    TResolvedPath target = ResolvePath(base, typed);
    int folderFd = -1;
    if (target.What == TResolvedPath::Kind::Folder) {
        // Where the path leads, without a link left in it: none is followed a second time.
        folderFd = ::open(target.Real.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folderFd < 0) {
            target.What = TResolvedPath::Kind::Error;
            target.Error = Failure(target.Path);
        }
    }
    {
        const std::lock_guard lock(mutex_);
        pending_.Resolved = true;
        pending_.Target = target;
    }
    if (folderFd >= 0)
        List(folderFd, system, details);
    const std::lock_guard lock(mutex_);
    pending_.Finished = true;
}

void TFolderListingJob::List(int folderFd, const TListingSystem& system, bool details)
{
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(folderFd));
    if (!dir) {
        const std::lock_guard lock(mutex_);
        pending_.Error = std::strerror(errno);
        ::close(folderFd);
        return;
    }
    // First every name with what the folder says it is: that never touches the entries, so the
    // list fills even where asking an entry would hang.
    std::vector<std::string> names;
    std::vector<TFolderEntry> portion;
    errno = 0;
    while (const dirent* found = ::readdir(dir.get())) {
        if (cancelled_)
            return;
        const std::string_view name = found->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
        portion.push_back({std::string(name), KindFromDirent(found->d_type), -1, 0, false, NaturalSortKey(name)});
        if (portion.size() >= 512) {
            const std::lock_guard lock(mutex_);
            std::move(portion.begin(), portion.end(), std::back_inserter(pending_.Added));
            portion.clear();
        }
        errno = 0;
    }
    const int readError = errno;
    {
        const std::lock_guard lock(mutex_);
        std::move(portion.begin(), portion.end(), std::back_inserter(pending_.Added));
        if (readError != 0)
            pending_.Error = std::strerror(readError);
    }
    if (details)
        Detail(dirfd(dir.get()), system, std::move(names));
}

void TFolderListingJob::Detail(int folderFd, const TListingSystem& system, std::vector<std::string> names)
{
    std::vector<std::pair<std::size_t, TFolderEntry>> portion;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (cancelled_)
            return;
        TFolderEntry entry{names[index], TFolderEntryKind::Other, -1, 0, true};
        struct stat info {};
        // The entry itself, never its content; a link's target only to know whether it is a
        // folder that can be entered.
        if (system.StatAt(folderFd, names[index].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.Kind = KindFromMode(info.st_mode);
            if (entry.Kind == TFolderEntryKind::File)
                entry.Size = info.st_size;
            entry.ModifiedSeconds = info.st_mtim.tv_sec;
            struct stat target {};
            if (entry.Kind == TFolderEntryKind::Link && system.StatAt(folderFd, names[index].c_str(), &target, 0) == 0 &&
                S_ISDIR(target.st_mode))
                entry.Kind = TFolderEntryKind::LinkToFolder;
        }
        portion.emplace_back(index, std::move(entry));
        if (portion.size() >= 512 || index + 1 == names.size()) {
            const std::lock_guard lock(mutex_);
            std::move(portion.begin(), portion.end(), std::back_inserter(pending_.Detailed));
            portion.clear();
        }
    }
}

TFolderListing ListFolder(const std::string& folder)
{
    const std::shared_ptr<TFolderListingJob> job = TFolderListingJob::Start("/", folder);
    TFolderListing listing;
    for (;;) {
        TFolderListingJob::TPortion portion = job->Take(SIZE_MAX);
        if (portion.Resolved && portion.Target.What != TResolvedPath::Kind::Folder)
            listing.Error = portion.Target.What == TResolvedPath::Kind::File ? PrintableName(folder) + ": " + std::strerror(ENOTDIR)
                                                                             : portion.Target.Error;
        std::move(portion.Added.begin(), portion.Added.end(), std::back_inserter(listing.Entries));
        for (auto& [index, entry] : portion.Detailed)
            listing.Entries[index] = std::move(entry);
        if (portion.Finished) {
            if (!portion.Error.empty())
                listing.Error = PrintableName(folder) + ": " + portion.Error;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(listing.Entries.begin(), listing.Entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        const bool aFolder = IsFolderKind(a.Kind);
        const bool bFolder = IsFolderKind(b.Kind);
        return aFolder != bFolder ? aFolder : CompareNamesNaturally(a.Name, b.Name) < 0;
    });
    return listing;
}
