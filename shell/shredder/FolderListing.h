#pragma once

// Listing a folder for the file dialog, apart from any widget. Names are bytes. A listing runs on
// a thread of its own and hands its entries over in portions, so the window stays responsive on a
// folder of any size and on a file system that stops answering (a dead network mount): at worst
// that listing never finishes, and the user goes elsewhere.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct stat;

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
// shredder in that form and is judged there. Every link on the way is judged here too, by the
// shredder's own link rule and in its words: a link it would not follow is not entered.
struct TResolvedPath {
    enum class Kind { Folder, File, Error } What = Kind::Error;
    std::string Path;  // as chosen: absolute, without ".", ".." or doubled "/", links kept
    std::string Real;  // for a folder, where Path leads, without any link
    std::string Error; // what failed and the reason
};
// TYPED (bytes) taken relative to BASE when it does not start with "/", for the program's user
// (or USER). May block on a file system: call it off the UI thread.
[[nodiscard]] TResolvedPath ResolvePath(const std::string& base, const std::string& typed);
[[nodiscard]] TResolvedPath ResolvePath(const std::string& base, const std::string& typed, uid_t user);

// One listing in progress. The thread fills it; the UI thread takes what has come so far.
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

    // Starts resolving TYPED relative to BASE and, when it is a folder, listing it.
    static std::shared_ptr<TFolderListingJob> Start(const std::string& base, const std::string& typed,
                                                    const TListingSystem& system = RealListingSystem());
    // The same without the details: names and what the folder says of them, as completing a
    // typed path needs (it asks no entry itself).
    static std::shared_ptr<TFolderListingJob> StartNames(const std::string& base, const std::string& typed);
    // The same for the path WHERE returns, called on the listing's thread (it may ask the file
    // system which folder to start in).
    static std::shared_ptr<TFolderListingJob> StartWhere(std::function<std::string()> where);

    // What came since the last call: at most MAX_ENTRIES new entries and MAX_ENTRIES details.
    [[nodiscard]] TPortion Take(std::size_t maxEntries);
    // Asks the thread to stop; it drops what it would still find.
    void Cancel() { cancelled_ = true; }
    // Whether its thread has returned (a cancelled one stuck in a dead mount has not).
    [[nodiscard]] bool Ended() const { return ended_; }

private:
    void Run(const std::string& base, const std::string& typed, const TListingSystem& system, bool details = true);
    static std::shared_ptr<TFolderListingJob> Launch(std::function<void(TFolderListingJob&)> work);
    void List(int folderFd, const TListingSystem& system, bool details);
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

    std::atomic<bool> cancelled_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    TPending pending_;
    std::size_t handedOut_ = 0;
};

// The whole listing of FOLDER at once, waiting for every detail (tests and tools).
struct TFolderListing {
    std::vector<TFolderEntry> Entries; // folders first, then natural order
    std::string Error;
};
[[nodiscard]] TFolderListing ListFolder(const std::string& folder);
