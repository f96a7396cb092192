/*
 * Runs the shredder's worker thread and the process-wide controller that owns it. Queued strings
 * are parsed into a scheme and a text: files are overwritten and removed here, while SQLite tables
 * and registry values go to handlers installed through SetShredderItemHandler. The worker drains
 * the shared queue in batches, waking every 10 ms or on Wake, records each item's status on the
 * queue and reports progress on the UI thread through a blocking dispatcher. The controller turns
 * those reports into its counters and passes them on to its listeners. Shutdown cancels pending
 * reports, requests stop and joins, in that order.
 */
#include "engine/Shredder.Controller.Direct.h"

#include "engine/Tavrin.Files.Shredder.h"
#include "engine/Tavrin.Threads.Base.h"
#include "foundation/DebugLog.h"
#include "foundation/Korvex3.Logging.h"
#include "platform/FileOps.h"

#include <chrono>
#include <exception>
#include <map>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kFileScheme = "file";
constexpr std::string_view kSqliteTableScheme = "sqlite3table";
constexpr std::string_view kRegistryValueScheme = "regdeletevalue";
// Without a Wake, newly queued items wait at most this long before the worker sees them.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

const TraceSender kWorkerSender{"Shredder.Controller.Direct", "TSecureFileShredderThread"};

// Only lowercase letters and digits count: "File" or "sqlite-3" give no scheme, and such items end
// up Failed.
bool IsSchemeName(std::string_view text)
{
    if (text.empty())
        return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

std::mutex handlerLock;
// std::less<> lets the map be searched with a string_view without building a string.
std::map<std::string, TShredderItemHandler, std::less<>> itemHandlers;

// The handler is copied out under the lock and run outside it, so a running handler may itself
// install or remove handlers.
TShredderItemHandler InstalledHandler(std::string_view scheme)
{
    std::lock_guard held(handlerLock);
    const auto found = itemHandlers.find(scheme);
    return found == itemHandlers.end() ? TShredderItemHandler{} : found->second;
}

bool RunItemHandler(std::string_view scheme, const std::string& text)
{
    const auto handler = InstalledHandler(scheme);
    // A scheme with no handler installed yields false, so its items count as failed.
    return handler ? handler(text) : false;
}

// Adapts SecureDeleteFile to TOverwriteRoutine, handing it the worker's stop check so the passes
// can end early.
bool OverwriteWithSecureDeleteFile(int passes, const std::string& path, std::string& newFilename, int& errorCode,
                                   const std::function<bool()>& stopRequested)
{
    TShredOptions options;
    options.StopRequested = stopRequested;
    return SecureDeleteFile(passes, path, newFilename, errorCode, options);
}

// The regular file a path names when the item starts; the fallback below removes only that file.
struct TFileIdentity {
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Known = false;
};

TFileIdentity RegularFileIdentity(const std::string& path)
{
    struct stat info {};
    // Lstat does not follow a link, so a link, folder, device or missing path gives an unknown
    // identity, which later blocks the fallback removal.
    if (path.empty() || platform::SystemFileOps().Lstat(path, info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {info.st_dev, info.st_ino, true};
}

// Only ever the name of the regular file the item started with: never a folder, a device, anything
// behind a link, or a file someone put in its place meanwhile. The folder is synced so the removal
// lasts.
bool UnlinkRegularFile(const std::string& path, const TFileIdentity& expected)
{
    auto& ops = platform::SystemFileOps();
    struct stat info {};
    if (!expected.Known || path.empty() || ops.Lstat(path, info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_dev != expected.Device || info.st_ino != expected.Inode || ops.Unlink(path) != 0)
        return false;
    const auto slash = path.rfind('/');
    // For a bare name without a slash the folder passed is empty.
    ops.SyncFolder(slash == std::string::npos ? std::string() : path.substr(0, slash + 1));
    return true;
}

// Every pass reached the file: only the rename or the final delete went wrong.
bool PassesSucceeded(int errorCode)
{
    return errorCode == static_cast<int>(TShredErrorReason::erRenameFailed) ||
           errorCode == static_cast<int>(TShredErrorReason::erRemovalFailed);
}

// Recursive, so re-entry from the same thread during creation reaches the controllerBeingCreated
// check and throws instead of deadlocking.
std::recursive_mutex controllerLock;
std::unique_ptr<TKorvex3ControllerFerrox> controller;
bool controllerBeingCreated = false;

} // namespace

// --- work items ---

TShredderWorkItem ParseShredderWorkItem(const std::string& item)
{
    const auto separator = item.find(kSchemeSeparator);
    // A Linux path may hold "://" anywhere; one that starts at the root is always a file.
    if (separator == std::string::npos || item.starts_with('/'))
        return {std::string(kFileScheme), item, std::string(kFileScheme) + std::string(kSchemeSeparator) + item};
    const std::string_view prefix(item.data(), separator);
    return {IsSchemeName(prefix) ? std::string(prefix) : std::string(),
            item.substr(separator + kSchemeSeparator.size()), item};
}

bool SetShredderItemHandler(std::string_view scheme, TShredderItemHandler handler)
{
    // Only these two schemes accept handlers; "file" and unknown names are refused with false.
    if (scheme != kSqliteTableScheme && scheme != kRegistryValueScheme)
        return false;
    std::lock_guard held(handlerLock);
    // An empty handler removes any installed one.
    if (handler)
        itemHandlers.insert_or_assign(std::string(scheme), std::move(handler));
    else
        itemHandlers.erase(std::string(scheme));
    return true;
}

TShredOutcome ShredFileItem(const std::string& path, const TOverwriteRoutine& overwrite, std::stop_token stop)
{
    std::string newFilename;
    int errorCode = 0;
    // The identity is taken before the overwrite, which may rename the file into NEWFILENAME.
    const TFileIdentity original = RegularFileIdentity(path);
    const auto stopRequested = [&stop] { return stop.stop_requested(); };
    if (overwrite(kShredderFilePasses, path, newFilename, errorCode, stopRequested))
        return TShredOutcome::Shredded;
    // An interrupted item is not removed; the file stays as the overwrite left it.
    if (stop.stop_requested())
        return TShredOutcome::Interrupted;
    // Whatever is left of the file goes, under whichever name it now has; a file whose passes
    // failed still counts as failed, since its old bytes may still be on the device.
    const bool removed = UnlinkRegularFile(newFilename.empty() ? path : newFilename, original);
    // For example: passes done but the rename failed, and the leftover file is unlinked, gives
    // Shredded; passes failed, even with the file unlinked, gives Failed.
    return removed && PassesSucceeded(errorCode) ? TShredOutcome::Shredded : TShredOutcome::Failed;
}

double ShredderFraction(int total, int shredded, int failed)
{
    // Items done over items seen: total 4 with 1 shredded and 1 failed gives 0.5; a total below 1
    // gives 0.
    if (total < 1)
        return 0.0;
    return (static_cast<double>(shredded) + static_cast<double>(failed)) / static_cast<double>(total);
}

// --- worker ---

TSecureFileShredderThread::TSecureFileShredderThread(std::shared_ptr<TShredderQueue> queue,
                                                     std::shared_ptr<IUiDispatcher> dispatcher,
                                                     TProgressReport onProgress, TFinishedReport onFinished,
                                                     TOverwriteRoutine overwrite)
    : queue_(std::move(queue)), dispatcher_(std::move(dispatcher)), onProgress_(std::move(onProgress)),
      onFinished_(std::move(onFinished)),
      overwrite_(overwrite ? std::move(overwrite) : TOverwriteRoutine(OverwriteWithSecureDeleteFile)),
      thread_([this](std::stop_token stop) { Execute(std::move(stop)); })
{
}

TSecureFileShredderThread::~TSecureFileShredderThread() { Shutdown(); }

void TSecureFileShredderThread::Shutdown()
{
    // Reports first: the worker may be waiting for one that the UI thread will never run now.
    reportsCancelled_.request_stop();
    Terminate();
    // Safe to call again: the second request is harmless and a joined thread is no longer
    // joinable.
    WaitFor();
}

void TSecureFileShredderThread::Terminate()
{
    thread_.request_stop();
}

void TSecureFileShredderThread::Wake()
{
    {
        // The flag is set under wakeLock_, so a Wake between the worker's flag check and its wait
        // is still seen by the predicate.
        std::lock_guard held(wakeLock_);
        wakeRequested_ = true;
    }
    wakeSignal_.notify_all();
}

void TSecureFileShredderThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

int TSecureFileShredderThread::DroppedCount() const { return dropped_; }

void TSecureFileShredderThread::Execute(std::stop_token stop)
{
    NameThread(pthread_self(), "SecureFileShredderThread");
    std::vector<std::string> batch;
    while (!stop.stop_requested()) {
        queue_->PopAll(batch);
        if (!batch.empty())
            RunBatch(batch, stop);
        // Even after a batch the worker pauses, unless a Wake arrived meanwhile or stop was
        // requested.
        PauseBetweenPolls(stop);
    }
    // Items still queued when stop arrives are counted as dropped.
    dropped_ += queue_->PendingCount();
}

void TSecureFileShredderThread::PauseBetweenPolls(std::stop_token stop)
{
    std::unique_lock held(wakeLock_);
    // Returns on a Wake, on stop or after kPollInterval; clearing the flag makes the next pause
    // wait again.
    wakeSignal_.wait_for(held, stop, kPollInterval, [this] { return wakeRequested_; });
    wakeRequested_ = false;
}

void TSecureFileShredderThread::RunBatch(const std::vector<std::string>& batch, std::stop_token stop)
{
    const int count = static_cast<int>(batch.size());
    // total_ grows by the whole batch before any item runs, so progress fractions count items not
    // yet reached.
    total_ += count;
    for (int i = 0; i < count; ++i) {
        // Reported before each item, QUEUED counting the items left in this batch including the
        // current one: a batch of 3 after 5 earlier items reports total 8 with queued 3, 2, 1,
        // then 0 at the end.
        SyncProgress(total_, count - i, shredded_, failed_);
        if (stop.stop_requested()) {
            // The current item and all after it are counted as dropped, both here and on an
            // interrupted item.
            dropped_ += count - i;
            break;
        }
        const auto item = ParseShredderWorkItem(batch[static_cast<std::size_t>(i)]);
        const auto outcome = ProcessItem(item, stop);
        if (outcome == TShredOutcome::Interrupted) {
            dropped_ += count - i;
            break;
        }
        if (outcome == TShredOutcome::Shredded) {
            queue_->SetStatus(item.StatusItem, kShredStatusShredded);
            // Only shredded items advance the queue's counter; failures get just their status.
            queue_->IncrementCounter();
            ++shredded_;
        } else {
            queue_->SetStatus(item.StatusItem, kShredStatusFailed);
            ++failed_;
        }
    }
    // The final report and the finished report are sent even when the batch was cut short.
    SyncProgress(total_, 0, shredded_, failed_);
    SyncFinished(total_, shredded_, failed_);
}

TShredOutcome TSecureFileShredderThread::ProcessItem(const TShredderWorkItem& item, std::stop_token stop)
{
    try {
        if (item.Scheme == kFileScheme)
            return ShredFile(item.Text, stop);
        if (item.Scheme == kSqliteTableScheme)
            return ShredSQLiteTable(item.Text) ? TShredOutcome::Shredded : TShredOutcome::Failed;
        if (item.Scheme == kRegistryValueScheme)
            return DeleteRegistryValue(item.Text) ? TShredOutcome::Shredded : TShredOutcome::Failed;
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "TSecureFileShredderThread.Execute(" + item.StatusItem + ")",
                                   kDebugLevelException, &kWorkerSender);
    } catch (...) {
        DebugLogger().LogError("TSecureFileShredderThread.Execute(" + item.StatusItem + "): unknown exception",
                               kDebugLevelException, &kWorkerSender);
    }
    return TShredOutcome::Failed;
}

TShredOutcome TSecureFileShredderThread::ShredFile(const std::string& path, std::stop_token stop)
{
    return ShredFileItem(path, overwrite_, std::move(stop));
}

bool TSecureFileShredderThread::ShredSQLiteTable(const std::string& text)
{
    return RunItemHandler(kSqliteTableScheme, text);
}

bool TSecureFileShredderThread::DeleteRegistryValue(const std::string& text)
{
    return RunItemHandler(kRegistryValueScheme, text);
}

void TSecureFileShredderThread::SyncProgress(int total, int queued, int shredded, int failed)
{
    if (!onProgress_)
        return;
    // The worker waits here for the UI thread to run the report; the token from reportsCancelled_
    // is what Shutdown cancels to release that wait.
    dispatcher_->invokeBlocking([&] { onProgress_(total, queued, shredded, failed); },
                                reportsCancelled_.get_token());
}

void TSecureFileShredderThread::SyncFinished(int total, int shredded, int failed)
{
    if (!onFinished_)
        return;
    dispatcher_->invokeBlocking([&] { onFinished_(total, shredded, failed); }, reportsCancelled_.get_token());
}

// --- controller ---

TKorvex3ControllerFerrox::TKorvex3ControllerFerrox(std::shared_ptr<TShredderQueue> queue,
                                                   std::shared_ptr<IUiDispatcher> dispatcher,
                                                   TOverwriteRoutine overwrite)
    : queue_(std::move(queue))
{
    // The worker starts running at once and its callbacks hold this, so the controller must shut
    // the worker down before it is destroyed, as its destructor does.
    worker_ = std::make_unique<TSecureFileShredderThread>(
        queue_, std::move(dispatcher),
        [this](int total, int queued, int shredded, int failed) { DoProgress(total, queued, shredded, failed); },
        [this](int total, int shredded, int failed) { DoFinished(total, shredded, failed); }, std::move(overwrite));
}

TKorvex3ControllerFerrox::~TKorvex3ControllerFerrox()
{
    // Shutdown joins the thread first, so DroppedCount is final when logged.
    worker_->Shutdown();
    DebugLogger().LogMessage("Shredder worker stopped; items dropped unprocessed: " +
                                 std::to_string(worker_->DroppedCount()),
                             kDebugLevelInfo);
    worker_.reset();
}

bool TKorvex3ControllerFerrox::QueueShredderFile(const std::vector<std::string>& files)
{
    try {
        // The counters move only if AddStrings succeeded; on an exception nothing is counted.
        queue_->AddStrings(files);
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "Unable to read FerroxController.QueueShredderFile");
        return false;
    }
    const auto added = static_cast<std::int32_t>(files.size());
    filesQueued_ += added;
    filesTotal_ += added;
    // Wakes the worker so new items need not wait out the poll interval.
    worker_->Wake();
    return true;
}

std::string TKorvex3ControllerFerrox::GetQueueFileCount(const std::string& aDefault)
{
    try {
        // Lines of item=status, as ParseShredStatusText reads them; on an exception ADEFAULT is
        // returned.
        return queue_->GetStatusText();
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "Unable to read FerroxController.GetQueueFileCount");
        return aDefault;
    }
}

std::vector<TShredStatusEntry> TKorvex3ControllerFerrox::GetQueueStatusEntries() const
{
    return queue_->GetStatusEntries();
}

void TKorvex3ControllerFerrox::PopulateShredderTemplates()
{
    templates_.PopulateAll(CurrentOperatingSystems());
}

namespace {

template <class Value>
void AppendTemplateLines(const TFerroxTemplates& templates, std::vector<std::string>& list, Value value)
{
    // Each template adds one "Id=value" line; the list is appended to, never cleared.
    for (const auto& item : templates)
        list.push_back(item->Id + "=" + value(*item));
}

} // namespace

void TKorvex3ControllerFerrox::GetTemplateTitles(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList, [](const TFerroxTemplate& item) { return item.Title; });
}

void TKorvex3ControllerFerrox::GetTemplateCounts(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList,
                        [](const TFerroxTemplate& item) { return std::to_string(item.GetCount()); });
}

void TKorvex3ControllerFerrox::GetTemplateCategories(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList, [](const TFerroxTemplate& item) { return item.Category; });
}

void TKorvex3ControllerFerrox::GetTemplateNeedsElevation(std::vector<std::string>& AList) const
{
    AppendTemplateLines(templates_, AList,
                        [](const TFerroxTemplate& item) { return std::string(item.NeedsElevation ? "1" : "0"); });
}

void TKorvex3ControllerFerrox::GetTemplateItems(const std::string& AId, std::vector<std::string>& AList) const
{
    // A known id replaces the whole of ALIST; an unknown id leaves it untouched.
    if (const TFerroxTemplate* found = templates_.FindById(AId))
        AList = found->Items;
}

int TKorvex3ControllerFerrox::AddProgressListener(const TOnFerroxProgressEvent& listener)
{
    progressListeners_.push_back(listener);
    // The index is the listener's position when added; a later removal can move another listener
    // into that slot.
    return static_cast<int>(progressListeners_.size()) - 1;
}

int TKorvex3ControllerFerrox::AddFinishedListener(const TOnFerroxFinishedEvent& listener)
{
    finishedListeners_.push_back(listener);
    return static_cast<int>(finishedListeners_.size()) - 1;
}

namespace {

template <class Event>
void RemoveBySwappingInLast(std::vector<Event>& listeners, const Event& listener)
{
    // Only the first equal listener goes, and the last one takes its place, so the order of
    // listeners is not kept.
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
        if (*it == listener) {
            *it = listeners.back();
            listeners.pop_back();
            return;
        }
    }
}

} // namespace

void TKorvex3ControllerFerrox::RemoveProgressListener(const TOnFerroxProgressEvent& listener)
{
    RemoveBySwappingInLast(progressListeners_, listener);
}

void TKorvex3ControllerFerrox::RemoveFinishedListener(const TOnFerroxFinishedEvent& listener)
{
    RemoveBySwappingInLast(finishedListeners_, listener);
}

// Both counts are the worker's running totals from its latest report.
int TKorvex3ControllerFerrox::GetProcessedCount() const { return filesShredded_ + filesFailed_; }

double TKorvex3ControllerFerrox::GetProgress() const
{
    // Nothing queued counts as complete; otherwise 4 queued with 2 shredded and 1 failed gives
    // 0.75.
    if (filesQueued_ <= 0)
        return 1.0;
    return static_cast<double>(GetProcessedCount()) / static_cast<double>(filesQueued_);
}

double TKorvex3ControllerFerrox::GetSuccessRate() const
{
    const int processed = GetProcessedCount();
    // Nothing processed counts as full success; otherwise 3 processed with 1 failed gives 2/3.
    if (processed <= 0)
        return 1.0;
    return static_cast<double>(processed - filesFailed_) / static_cast<double>(processed);
}

void TKorvex3ControllerFerrox::DoProgress(int total, int queued, int shredded, int failed)
{
    // Runs on the UI thread through the worker's dispatcher; the worker's totals replace the
    // counters instead of adding to them.
    filesShredded_ = shredded;
    filesFailed_ = failed;
    const double fraction = ShredderFraction(total, shredded, failed);
    // A listener may add or remove listeners; that counts from the next report on.
    const auto listeners = progressListeners_;
    for (const auto& listener : listeners)
        listener(total, queued, shredded, failed, fraction);
}

void TKorvex3ControllerFerrox::DoFinished(int total, int shredded, int failed)
{
    filesShredded_ = shredded;
    filesFailed_ = failed;
    // The fraction is taken over the worker's total, not filesQueued_.
    const double fraction = ShredderFraction(total, shredded, failed);
    const auto listeners = finishedListeners_;
    for (const auto& listener : listeners)
        listener(total, shredded, failed, fraction);
}

// Only requests stop; the thread is not joined here, and a file being overwritten may be
// interrupted.
void TKorvex3ControllerFerrox::TerminateWorker() { worker_->Terminate(); }

// --- process-wide controller ---

TKorvex3ControllerFerrox& FerroxController()
{
    // Built on first use with the shared queue and the UI dispatcher; a failed creation clears the
    // flag so a later call can try again.
    std::lock_guard held(controllerLock);
    if (!controller) {
        if (controllerBeingCreated)
            throw std::logic_error("FerroxController used while it is being created");
        controllerBeingCreated = true;
        try {
            controller = std::make_unique<TKorvex3ControllerFerrox>(ShredderQueue(), UiDispatcher());
        } catch (...) {
            controllerBeingCreated = false;
            throw;
        }
        controllerBeingCreated = false;
    }
    return *controller;
}

void ShredderControllerDirectStartup()
{
    DebugLogger().EnterUnitInitialization("Shredder.Controller.Direct");
    DebugLogger().LeaveUnitInitialization("Shredder.Controller.Direct");
}

void ShredderControllerDirectTeardown()
{
    DebugLogger().EnterUnitFinalization("Shredder.Controller.Direct");
    // Stops the worker and destroys the controller, so a later FerroxController call would build a
    // new one.
    ReleaseFerroxController();
    DebugLogger().LeaveUnitFinalization("Shredder.Controller.Direct");
}

void ReleaseFerroxController()
{
    std::unique_ptr<TKorvex3ControllerFerrox> released;
    {
        std::lock_guard held(controllerLock);
        // The controller is destroyed when RELEASED leaves scope, after controllerLock is dropped,
        // so joining the worker does not happen under that lock.
        released.swap(controller);
    }
}
