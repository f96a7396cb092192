#pragma once

// Listing a folder for the file dialog, apart from any widget. Names are bytes. A listing runs on
// a thread of its own and hands its entries over in portions, so the window stays responsive on a
// folder of any size and on a file system that stops answering (a dead network mount): at worst
// that listing never finishes, and the user goes elsewhere.
//
// Where a typed path leads is judged by the caller (the shredder's link rule, in its words); this
// layer lists the folder it was given.

#include "platform/BoundedThread.h"
#include "platform/PosixFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

struct stat;

namespace platform {

enum class TFolderEntryKind { Folder, LinkToFolder, File, Link, Device, Pipe, Socket, Other };

struct TFolderEntry {
    std::string Name; // the entry's bytes
    TFolderEntryKind Kind = TFolderEntryKind::Other;
    std::int64_t Size = -1;           // regular files only
    std::int64_t ModifiedSeconds = 0; // since the epoch
    // Whether Size, ModifiedSeconds and a link's target kind are known; until then Kind is what
    // the folder itself says of the entry.
    bool Detailed = false;
    // NaturalSortKey(Name), made where the entry is found so the window never has to; empty when
    // not made yet.
    std::string SortKey = {};
    bool operator==(const TFolderEntry&) const = default;
};

[[nodiscard]] bool IsFolderKind(TFolderEntryKind kind);
// Names starting with "." are hidden.
[[nodiscard]] bool IsHiddenName(std::string_view name);

// Natural order: runs of digits compare by their value ("2" before "10"), characters case folded
// in every script ("Ärger" beside "ärger"), then by their code points; a byte that is not part
// of valid UTF-8 by its value. Names equal so far compare by their bytes, so the order is total
// and the same at every sort. Negative, zero or positive.
[[nodiscard]] int CompareNamesNaturally(std::string_view a, std::string_view b);
// Bytes whose plain byte order is the natural order of the names they are made from:
// NaturalSortKey(a) < NaturalSortKey(b) exactly when CompareNamesNaturally(a, b) < 0. Sorting by
// them costs a memcmp per comparison instead of folding both names each time. (Exact for runs of up
// to 65,535 digits; a file name has at most 255 bytes.)
[[nodiscard]] std::string NaturalSortKey(std::string_view name);

// FOLDER + "/" + NAME, without doubling the "/" of the root.
[[nodiscard]] std::string JoinFolderAndName(const std::string& folder, const std::string& name);
// The folder holding PATH ("/" for "/" itself).
[[nodiscard]] std::string ParentFolder(const std::string& path);

// The file system calls a listing makes, replaceable so a test can make one of them hang like a
// dead mount does.
struct TListingSystem {
    // fstatat(folderFd, name, info, flags)
    std::function<int(int folderFd, const char* name, struct stat* info, int flags)> StatAt;
};
[[nodiscard]] const TListingSystem& RealListingSystem();

// Where a typed path leads. The path is kept as the user chose it, links included ("." and ".."
// are taken by name, as the path line shows them), so whatever is chosen in it reaches the
// shredder in that form and is judged there.
struct TResolvedPath {
    enum class Kind { Folder, File, Error } What = Kind::Error;
    std::string Path;  // as chosen: absolute, without ".", ".." or doubled "/", links kept
    std::string Real;  // for a folder, where Path leads, without any link
    std::string Error; // what failed and the reason
};

// What a listing lists: where the path led and, for a folder, that folder opened (Real, without
// following a link a second time). A folder that could not be opened is an Error target.
struct TListingTarget {
    TResolvedPath Target;
    UniqueFd Folder;
};

// One listing in progress. Its thread fills it; the UI thread takes what has come so far.
//
// The owner ends its listing: dropping the last reference cancels the thread and joins it, which
// is short (the thread looks for the cancel between entries); one stuck in a dead mount is left
// as TBoundedThread says.
class TFolderListingJob {
public:
    struct TPortion {
        std::vector<TFolderEntry> Added;
        // (index in the order entries were added, the entry with its details)
        std::vector<std::pair<std::size_t, TFolderEntry>> Detailed;
        bool Resolved = false; // Target is known (set once)
        TResolvedPath Target;
        bool Finished = false;
        std::string Error; // a listing cut short, with the reason
    };

    // Starts a thread that asks FIND where to list (it may block on a file system) and, when it
    // gives a folder, lists it: names and what the folder says of them first, then, with DETAILS,
    // each entry's own details.
    static std::shared_ptr<TFolderListingJob> Start(std::function<TListingTarget()> find,
                                                    const TListingSystem& system = RealListingSystem(),
                                                    bool details = true);

    TFolderListingJob(const TFolderListingJob&) = delete;
    TFolderListingJob& operator=(const TFolderListingJob&) = delete;
    ~TFolderListingJob();

    // What came since the last call: at most MAX_ENTRIES new entries and MAX_ENTRIES details.
    [[nodiscard]] TPortion Take(std::size_t maxEntries);
    // Asks the thread to stop; it drops what it would still find.
    void Cancel();
    // Whether its thread has returned (a cancelled one stuck in a dead mount has not).
    [[nodiscard]] bool Ended() const;
    // Waits up to TIMEOUT for the thread to return; whether it has.
    [[nodiscard]] bool WaitUntilEnded(std::chrono::milliseconds timeout) const;

private:
    struct TState; // what the thread fills, shared with it
    TFolderListingJob() = default;

    std::shared_ptr<TState> state_;
    TBoundedThread thread_; // ended before the state goes
};

} // namespace platform
