#include "platform/FolderListing.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <mutex>
#include <utility>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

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

// ---------------------------------------------------------------------------------------------
// The job


struct TFolderListingJob::TState {
    void Run(TListingTarget found, const TListingSystem& system, bool details);
    void List(UniqueFd folder, const TListingSystem& system, bool details);
    void Detail(int folderFd, const TListingSystem& system, std::vector<std::string> names);

    // What the thread found and the UI thread has not taken yet; details come in the order of
    // their entries.
    struct TPending {
        std::deque<TFolderEntry> Added;
        std::deque<std::pair<std::size_t, TFolderEntry>> Detailed;
        bool Resolved = false;
        TResolvedPath Target;
        bool Finished = false;
        std::string Error;
    };

    std::atomic<bool> Cancelled{false};
    std::mutex Mutex;
    TPending Pending;
    std::size_t HandedOut = 0;
};

std::shared_ptr<TFolderListingJob> TFolderListingJob::Start(std::function<TListingTarget()> find,
                                                            const TListingSystem& system, bool details)
{
    std::shared_ptr<TFolderListingJob> job(new TFolderListingJob());
    job->state_ = std::make_shared<TState>();
    // The thread holds the state, never the job: the job's owner ends it (see the destructor).
    job->thread_ = TBoundedThread([state = job->state_, find = std::move(find), system, details] {
        state->Run(find(), system, details);
    });
    return job;
}

TFolderListingJob::~TFolderListingJob()
{
    Cancel();
    thread_.End();
}

void TFolderListingJob::Cancel() { state_->Cancelled = true; }

bool TFolderListingJob::Ended() const { return thread_.Ended(); }

bool TFolderListingJob::WaitUntilEnded(std::chrono::milliseconds timeout) const
{
    return thread_.WaitUntilEnded(timeout);
}

TFolderListingJob::TPortion TFolderListingJob::Take(std::size_t maxEntries)
{
    TState& state = *state_;
    const std::lock_guard lock(state.Mutex);
    TState::TPending& pending = state.Pending;
    TPortion portion;
    for (; portion.Added.size() < maxEntries && !pending.Added.empty(); pending.Added.pop_front())
        portion.Added.push_back(std::move(pending.Added.front()));
    state.HandedOut += portion.Added.size();
    // Details only of entries handed out; the rest wait for theirs.
    for (; portion.Detailed.size() < maxEntries && !pending.Detailed.empty() && pending.Detailed.front().first < state.HandedOut;
         pending.Detailed.pop_front())
        portion.Detailed.push_back(std::move(pending.Detailed.front()));
    if (pending.Resolved) {
        portion.Resolved = true;
        portion.Target = pending.Target;
        pending.Resolved = false;
    }
    portion.Finished = pending.Finished && pending.Added.empty() && pending.Detailed.empty();
    portion.Error = pending.Error;
    return portion;
}

void TFolderListingJob::TState::Run(TListingTarget found, const TListingSystem& system, bool details)
{
    const bool folder = found.Target.What == TResolvedPath::Kind::Folder && found.Folder.valid();
    {
        const std::lock_guard lock(Mutex);
        Pending.Resolved = true;
        Pending.Target = std::move(found.Target);
    }
    if (folder)
        List(std::move(found.Folder), system, details);
    const std::lock_guard lock(Mutex);
    Pending.Finished = true;
}

void TFolderListingJob::TState::List(UniqueFd folder, const TListingSystem& system, bool details)
{
    const UniqueFolderEntries dir = FolderEntries(std::move(folder));
    if (!dir) {
        const std::lock_guard lock(Mutex);
        Pending.Error = std::strerror(errno);
        return;
    }
    // First every name with what the folder says it is: that never touches the entries, so the
    // list fills even where asking an entry would hang.
    std::vector<std::string> names;
    std::vector<TFolderEntry> portion;
    errno = 0;
    while (const dirent* found = ::readdir(dir.get())) {
        if (Cancelled)
            return;
        const std::string_view name = found->d_name;
        if (name == "." || name == "..")
            continue;
        names.emplace_back(name);
        portion.push_back({std::string(name), KindFromDirent(found->d_type), -1, 0, false, NaturalSortKey(name)});
        if (portion.size() >= 512) {
            const std::lock_guard lock(Mutex);
            std::move(portion.begin(), portion.end(), std::back_inserter(Pending.Added));
            portion.clear();
        }
        errno = 0;
    }
    const int readError = errno;
    {
        const std::lock_guard lock(Mutex);
        std::move(portion.begin(), portion.end(), std::back_inserter(Pending.Added));
        if (readError != 0)
            Pending.Error = std::strerror(readError);
    }
    if (details)
        Detail(::dirfd(dir.get()), system, std::move(names));
}

void TFolderListingJob::TState::Detail(int folderFd, const TListingSystem& system, std::vector<std::string> names)
{
    std::vector<std::pair<std::size_t, TFolderEntry>> portion;
    for (std::size_t index = 0; index < names.size(); ++index) {
        if (Cancelled)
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
            const std::lock_guard lock(Mutex);
            std::move(portion.begin(), portion.end(), std::back_inserter(Pending.Detailed));
            portion.clear();
        }
    }
}

} // namespace platform
