#pragma once

// The shredder's single entry point for the user interface: the controller queues work items,
// a worker thread carries them out one by one and reports progress back on the UI thread.
//
// A work item is a scheme, "://" and the scheme's own text. A bare path (no "://", or beginning
// with "/") is a file item. Schemes match exactly, case included:
//   file://PATH                         overwritten and deleted
//   sqlite3table://COUNT@TABLE@DATABASE handled by the installed table handler
//   regdeletevalue://ROOT\KEY\VALUE     handled by the installed registry handler
// Every other scheme (eventlog:// included) fails without any handler being called.

#include "engine/items/ItemHandlers.h"
#include "engine/shredder/FileGroups.h"
#include "engine/shredder/ShredQueue.h"
#include "engine/shredder/StopRecord.h"
#include "engine/templates/TemplateList.h"
#include "engine/shredder/OverwriteRoutine.h"
#include "foundation/UiDispatcher.h"

#include <any>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

// --- work items ---

inline constexpr int kShredderFilePasses = 35;
// The reason of a file the worker stopped on after some of its bytes were overwritten: it keeps its
// name and part of its data, so the user has to shred it again.
inline constexpr std::string_view kStoppedMidOverwrite =
    "stopped while being overwritten: partly overwritten, not removed";

struct TShredderWorkItem {
    std::string Scheme;     // "file" for bare paths; "" when the text before "://" is no scheme name
    std::string Text;       // what follows "://" (the path itself for a bare path)
    std::string StatusItem; // the item as its status line shows it: bare paths get "file://"
    bool ExplicitScheme = true; // false for a bare path (a dropped or chosen file)
};

[[nodiscard]] TShredderWorkItem ParseShredderWorkItem(const std::string& item);

// --- handlers ---

// The overwrite step of the file handler: RunSecureDelete unless a test puts another in.
using TOverwriteRoutine =
    std::function<TShredResult(int passes, const std::string& path, const TShredOptions& options)>;

// How the worker's file handler runs the overwrite routine.
struct TShredFileSettings {
    TOverwriteRoutine Overwrite;                  // empty: RunSecureDelete
    std::function<bool(dev_t)> IsSolidState;      // empty: the system's answer
    // Told, as the passes write, the share (0..1) of the file's run done so far.
    std::function<void(double)> OnFileShare;
};

// The share of a run's writing done at REPORT: the passes before it whole, the one in hand as far
// as its bytes have come.
[[nodiscard]] double ShareOfRunWritten(const TShredWriteReport& report);

// The file handler: overwrites PATH with kShredderFilePasses passes and deletes it. FROMWALK marks
// items found by a folder walk, whose folders must be reached without any link; the folders of any
// other path are resolved by the link rule (platform/OwnedLinks.h) first, and a link it does not
// follow fails the item with the rule's reason before anything is opened. When no random
// name could be given the file is removed under its own name and counts as shredded if every pass
// reached it; a file that is not there fails with ItemNotFoundText(); any other failure counts as
// failed, with the routine's reason. A run ended by STOP leaves the file in place: Interrupted when
// nothing was written to it yet, else failed with kStoppedMidOverwrite.
[[nodiscard]] TShredItemResult ShredFileItem(const std::string& path, bool fromWalk,
                                             const TShredFileSettings& settings, std::stop_token stop);

// --- listeners ---

// A listener is a method of an object; two listeners are the same when both the object and the
// method are, so two objects sharing one method are told apart.
template <class... Args>
class TMethodEvent {
public:
    template <class T>
    TMethodEvent(T* owner, void (T::*method)(Args...))
        : owner_(owner), method_(method), call_([owner, method](Args... args) { (owner->*method)(args...); }),
          sameMethod_([](const std::any& a, const std::any& b) {
              const auto* left = std::any_cast<void (T::*)(Args...)>(&a);
              const auto* right = std::any_cast<void (T::*)(Args...)>(&b);
              return left != nullptr && right != nullptr && *left == *right;
          })
    {
    }

    void operator()(Args... args) const { call_(args...); }
    bool operator==(const TMethodEvent& other) const
    {
        return owner_ == other.owner_ && sameMethod_(method_, other.method_);
    }

private:
    const void* owner_;
    std::any method_;
    std::function<void(Args...)> call_;
    bool (*sameMethod_)(const std::any&, const std::any&);
};

// (files total, files queued, files shredded, files failed, progress 0..1)
using TOnFerroxProgressEvent = TMethodEvent<int, int, int, int, double>;
// (files total, files shredded, files failed, finished 0..1)
using TOnFerroxFinishedEvent = TMethodEvent<int, int, int, double>;
using TOnFerroxProgressEvents = std::vector<TOnFerroxProgressEvent>;
using TOnFerroxFinishedEvents = std::vector<TOnFerroxFinishedEvent>;

// --- worker ---

class TSecureFileShredderThread {
public:
    using TProgressReport = std::function<void(int total, int queued, int shredded, int failed)>;
    using TFinishedReport = std::function<void(int total, int shredded, int failed)>;
    // The counts of the last progress report and the share (0..1) of the one item in hand.
    using TInHandReport = std::function<void(int total, int queued, int shredded, int failed, double inHand)>;
    // An item is told about only after it has run this long, and then at most once per interval.
    static constexpr std::chrono::milliseconds kInHandInterval{250};

    // Starts the thread. Reports run on the UI thread through DISPATCHER, one at a time, and the
    // worker waits for each. ONINHAND hears how far a file run alone has come: posted, never
    // waited for, one on its way at a time, and none once the item's next report is due.
    TSecureFileShredderThread(std::shared_ptr<TShredderQueue> queue, std::shared_ptr<IUiDispatcher> dispatcher,
                              TProgressReport onProgress, TFinishedReport onFinished,
                              TShredFileSettings fileSettings = {}, TInHandReport onInHand = {});
    // Abandons reports not yet started, asks the worker to stop and joins it: a file in progress
    // stops after its current write call and keeps its name. One whose bytes were reached is
    // recorded as failed (kStoppedMidOverwrite) and logged; the others are dropped and named in the
    // log when the worker ends.
    ~TSecureFileShredderThread();
    TSecureFileShredderThread(const TSecureFileShredderThread&) = delete;
    TSecureFileShredderThread& operator=(const TSecureFileShredderThread&) = delete;

    // Abandons reports not yet started, stops and joins the worker (what the destructor does).
    void Shutdown();
    // Asks the worker to stop without waiting; the batch in hand still gets its closing reports.
    void Terminate();
    // Ends the 10 ms pause early (new items are queued).
    void Wake();
    // Waits for the thread to end (after Terminate).
    void WaitFor();
    // Items taken from the queue and never carried out (their files untouched), then those still
    // queued when the worker ended (taken from the queue too), as their status lines would name
    // them. Meaningful after WaitFor.
    const std::vector<std::string>& DroppedItems() const;

private:
    struct TBatch;
    struct TInHand;

    void Execute(std::stop_token stop);
    void RunBatch(TBatch batch, std::stop_token stop);
    void FindSameFiles(TBatch& batch) const;
    void DropItems(const TBatch& batch, std::size_t first);
    static std::vector<TShredderStopRecord::TInHandItem> InHandItems(TBatch& batch, std::size_t first,
                                                                     std::size_t length);
    bool RunGroup(TBatch& batch, std::size_t first, std::size_t length, std::stop_token stop);
    TShredItemResult SameFileResult(TBatch& batch, std::size_t index, std::stop_token stop);
    void Record(TBatch& batch, std::size_t index, TShredItemResult result);
    // QUEUED: every item the worker was given, taken or still queued.
    void ReportStop(std::int64_t queued) const;
    TShredItemResult ProcessItem(const TShredderWorkItem& item, std::stop_token stop);
    TShredItemResult ShredFile(const TShredderWorkItem& item, std::stop_token stop);
    static TShredItemResult ShredSQLiteTable(const std::string& text);
    static TShredItemResult DeleteRegistryValue(const std::string& text);
    void SyncProgress(int total, int queued, int shredded, int failed);
    void SyncFinished(int total, int shredded, int failed);
    void PauseBetweenPolls(std::stop_token stop);
    // The item about to run alone, with the counts of its progress report; its end.
    void BeginInHand(int total, int queued, int shredded, int failed);
    void EndInHand();
    // How far the item in hand has come; posts a report when one is due.
    void OfferInHand(double share);

    const std::shared_ptr<TShredderQueue> queue_;
    const std::shared_ptr<IUiDispatcher> dispatcher_;
    const TProgressReport onProgress_;
    const TFinishedReport onFinished_;
    const TShredFileSettings fileSettings_;
    // fileSettings_ for the batch in hand: the system's solid-state answer asked once per device
    // and batch, not once per file (each asking walks the device's folders in sysfs).
    TShredFileSettings batchSettings_;
    std::stop_source reportsCancelled_;
    // Shared with the reports posted to the UI thread, which may run after the worker is gone.
    const std::shared_ptr<TInHand> inHand_;

    std::mutex wakeLock_;
    std::condition_variable_any wakeSignal_;
    bool wakeRequested_ = false;

    // Owned by the worker thread while it runs; read by others only after joining.
    std::int32_t total_ = 0;
    std::int32_t shredded_ = 0;
    std::int32_t failed_ = 0;
    std::vector<std::string> dropped_;
    std::int32_t partly_ = 0; // files a stop left partly overwritten
    std::vector<std::string> partlyNames_; // their status items
    // The threads small files run on side by side; used by the worker thread only.
    TFilesTogether together_;
    // What the stop report would say now, for an end that cannot wait for the worker; it holds the
    // stored total and the note for the next start, which whoever writes the report stores.
    TRegisteredStopRecord stopRecord_;

    std::jthread thread_; // last: starts after everything above exists
};

// --- controller ---

class TKorvex3ControllerFerrox {
public:
    // Starts the worker.
    TKorvex3ControllerFerrox(std::shared_ptr<TShredderQueue> queue, std::shared_ptr<IUiDispatcher> dispatcher,
                             TShredFileSettings fileSettings = {});
    // Stops and joins the worker before anything else goes; reports not yet started never run.
    // The worker logs the files it left partly overwritten and the items it dropped.
    ~TKorvex3ControllerFerrox();
    TKorvex3ControllerFerrox(const TKorvex3ControllerFerrox&) = delete;
    TKorvex3ControllerFerrox& operator=(const TKorvex3ControllerFerrox&) = delete;

    // Queues every line as it is. False (counters unchanged) when queueing failed.
    [[nodiscard]] bool QueueShredderFile(const std::vector<std::string>& files);
    // Queues the items of ITEMS as they are, sharing the list: the worker reads them from it a
    // part at a time. The same answer and counting.
    [[nodiscard]] bool QueueShredderItems(TWorkItemBlock items);
    // Status text of every processed item (ITEM=1 or ITEM=2 lines); ADEFAULT when it cannot be read.
    std::string GetQueueFileCount(const std::string& aDefault);
    // The same results as records, each failed one with its reason.
    std::vector<TShredStatusEntry> GetQueueStatusEntries() const;
    // Only the records a reader of COUNT records of GENERATION has not seen (see the queue's).
    [[nodiscard]] TShredStatusUpdate GetQueueStatusEntriesSince(std::uint64_t generation, std::size_t count,
                                                                std::size_t limit = SIZE_MAX) const;

    // Rebuilds the template list from the templates database for the running system and lets every
    // template list its work items. Earlier template objects are gone afterwards: keep ids.
    void PopulateShredderTemplates();
    // One line per template, in list order, appended to ALIST (not cleared first):
    // id=title, id=item count, id=category, id=1 or id=0 for "needs administrator rights".
    void GetTemplateTitles(std::vector<std::string>& AList) const;
    void GetTemplateCounts(std::vector<std::string>& AList) const;
    void GetTemplateCategories(std::vector<std::string>& AList) const;
    void GetTemplateNeedsElevation(std::vector<std::string>& AList) const;
    // Replaces ALIST with the work items of the template AID (ignoring ASCII case); leaves it as it
    // is when no template has that id.
    void GetTemplateItems(const std::string& AId, std::vector<std::string>& AList) const;

    int AddProgressListener(const TOnFerroxProgressEvent& listener);
    int AddFinishedListener(const TOnFerroxFinishedEvent& listener);
    // Removes the first equal entry by moving the last entry into its place.
    void RemoveProgressListener(const TOnFerroxProgressEvent& listener);
    void RemoveFinishedListener(const TOnFerroxFinishedEvent& listener);

    int GetProcessedCount() const;
    double GetProgress() const;
    double GetSuccessRate() const;
    // The counters behind these figures (the home page shows them).
    int GetFilesQueued() const { return filesQueued_; }
    int GetFilesTotal() const { return filesTotal_; }
    int GetFilesShredded() const { return filesShredded_; }
    int GetFilesFailed() const { return filesFailed_; }

    // Report handlers; the worker calls them on the UI thread.
    void DoProgress(int total, int queued, int shredded, int failed);
    // DoProgress with the share INHAND of the item in hand counted in the fraction the listeners
    // get; the counts are those of the item's progress report.
    void DoInHandProgress(int total, int queued, int shredded, int failed, double inHand);
    void DoFinished(int total, int shredded, int failed);

    // Asks the worker to stop after its current item (or pass); it still closes its batch.
    void TerminateWorker();

private:
    // Runs ADD, which appends ADDED items to the queue, and counts them; false when it failed.
    bool Queue(std::int32_t added, const std::function<void()>& add);

    std::shared_ptr<TShredderQueue> queue_;
    TOnFerroxProgressEvents progressListeners_;
    TOnFerroxFinishedEvents finishedListeners_;
    std::int32_t filesQueued_ = 0;
    std::int32_t filesTotal_ = 0;
    std::int32_t filesShredded_ = 0;
    std::int32_t filesFailed_ = 0;
    // UI thread only: the worker sees template items only as queued strings.
    TFerroxTemplates templates_;
    std::unique_ptr<TSecureFileShredderThread> worker_; // last: started once the rest exists
};

// Where one file lies: the items of a batch that reach the same file are that file once.
struct TFileKey {
    dev_t Device = 0;
    ino_t Inode = 0;
    auto operator<=>(const TFileKey&) const = default;
};

// The regular file PATH names now (a link at its end is not followed), if it names one.
[[nodiscard]] std::optional<TFileKey> RegularFileKey(const std::string& path);
// An item naming the same file as an earlier item: the first item that named it, and the file.
struct TSameFile {
    std::size_t First = 0;
    TFileKey File;
};
// KEYED holds the file and number of every item that named a regular file, in any order. The
// answer holds every item that named the same file as an item with a lower number, with the
// lowest number naming it; items that shared no file are not in it.
[[nodiscard]] std::unordered_map<std::size_t, TSameFile> LaterItemsOfSameFile(
    std::vector<std::pair<TFileKey, std::size_t>> keyed);

// Share of processed items, 0 when TOTAL is below 1.
double ShredderFraction(int total, int shredded, int failed);
// The same with INHAND (0..1) of the next item done as well; never above 1.
double ShredderFractionWithInHand(int total, int shredded, int failed, double inHand);

// The process-wide controller, created (and its worker started) on first use, on the shred queue
// and dispatcher of that moment. Called on the UI thread only.
TKorvex3ControllerFerrox& FerroxController();
// The process-wide controller when there is one, else null; never creates one. For listeners
// that leave after the controller may already be gone.
TKorvex3ControllerFerrox* ExistingFerroxController();

// Stops and frees the process-wide controller, if there is one; the next use creates a new one.
void ReleaseFerroxController();
// The file handler's settings of the process-wide controllers created from now on (tests stand in
// for a slow device); empty settings are the system's.
void SetFerroxControllerFileSettingsForTesting(TShredFileSettings settings);

void ShredderControllerDirectStartup();
// Releases the controller: the worker is stopped and joined first.
void ShredderControllerDirectTeardown();
