/*
 * Fetches the news list on a background job, appends every item to a process-wide store and
 * reports the first item of each run to the UI thread. storageLock guards only the creation and
 * reset of the store, while each store guards its entries with a shared mutex so UI-thread readers
 * can run alongside the writer. A failed fetch is only logged; a failure while reading the list is
 * reported as kind 0.
 */
#include "foundation/online/NewsCheck.h"

#include <mutex>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "foundation/online/BackgroundJobs.h"
#include "foundation/online/WebServiceDates.h"
#include "foundation/logging/LogFile.h"
#include "foundation/online/HttpTransport.h"
#include "foundation/UiDispatcher.h"
#include "foundation/online/WebServicesConfig.h"

namespace {

std::mutex storageLock;
std::unique_ptr<TNewsStorage> storage;

std::string withEllipses(std::string text)
{
    static constexpr std::string_view kEntity = "&#8230;";
    // Searching again from at + 3 starts just past the inserted dots: "a&#8230;b" becomes "a...b"
    // and the next search begins at index 4.
    for (auto at = text.find(kEntity); at != std::string::npos; at = text.find(kEntity, at + 3))
        text.replace(at, kEntity.size(), "...");
    return text;
}

} // namespace

void TNewsStorage::Add(std::string title, std::string text, std::int32_t id, TDateTime time)
{
    std::unique_lock held(lock_);
    entries_.push_back({std::move(title), std::move(text), time, id});
}

std::int32_t TNewsStorage::GetCount() const
{
    std::shared_lock held(lock_);
    return static_cast<std::int32_t>(entries_.size());
}

TNewsEntry TNewsStorage::GetEntry(std::int32_t index) const
{
    std::shared_lock held(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size())
        throw std::out_of_range("news entry " + std::to_string(index) + " out of range");
    return entries_[static_cast<std::size_t>(index)];
}

// Made here when no start-up ran first; start-up replaces any existing store with an empty one.
TNewsStorage& NewsStorage()
{
    std::lock_guard held(storageLock);
    if (!storage)
        storage = std::make_unique<TNewsStorage>();
    return *storage;
}

TNewsEntry ReadNewsEntry(const TLayeredJSONObject& item)
{
    TNewsEntry entry;
    item.FindString("title", entry.Title);
    entry.Title = withEllipses(std::move(entry.Title));
    item.FindString("text", entry.Text);
    std::int64_t seconds = 0;
    item.FindInt64("time", seconds);
    // A missing or fractional time leaves seconds at 0, so such an item gets the Unix epoch in
    // local time.
    entry.Time = UnixTimeToLocalDateTime(static_cast<double>(seconds));
    item.FindInteger("id", entry.ID);
    return entry;
}

TCheckForNewsThread::TCheckForNewsThread(std::string appName, TNewsEvent onNews)
    : AppName(std::move(appName)), OnNews(std::move(onNews)), ProxyMode(ProxyModeSetting())
{
}

void TCheckForNewsThread::deliver(std::int32_t kind, const TNewsEntry& entry, std::stop_token stop)
{
    if (OnNews)
        UiDispatcher()->invokeBlocking([&] { OnNews(kind, entry.Title, entry.Text, entry.ID, entry.Time); }, stop);
}

void TCheckForNewsThread::Execute(std::stop_token stop)
{
    std::stringstream body;
    try {
        const std::unique_ptr<TLayeredTransport> transport = CreateTransportFor("Korvex/3.1", ProxyMode, stop);
        const std::string address = WebServicesConfig().WebAddress("/api/usernews/v1/list");
        // An empty configured address or a failed Get ends the run with no report and no change to
        // the store.
        if (address.empty() || !transport->Get(address, body))
            return;
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "TCheckForNewsThread.Execute");
        return;
    }
    // Reset only once a response has arrived, so a run that fails to fetch leaves the previous
    // count in place.
    ItemCount = 0;
    try {
        const std::unique_ptr<TLayeredJSONArray> list = CreateJSONArray(false);
        // Rewinds the read position to the start of the text the transport wrote.
        body.seekg(0);
        list->LoadFromStream(body, stop);
        list->ForEachObject([&](TLayeredJSONObject& item, bool& continueLoop) {
            // A long list must not hold up the exit.
            if (stop.stop_requested()) {
                continueLoop = false;
                return;
            }
            const TNewsEntry entry = ReadNewsEntry(item);
            NewsStorage().Add(entry.Title, entry.Text, entry.ID, entry.Time);
            // Only the first item of this run is reported; the rest go only to the store.
            if (ItemCount == 0)
                deliver(1, entry, stop);
            ++ItemCount;
        });
    } catch (const std::exception& e) {
        // Any error from the load or the loop ends up here, including a cancellation during
        // loading or an exception from the handler, and is reported as kind 0 with text such as
        // "E: cancelled"; items stored before it stay stored.
        TNewsEntry failure;
        failure.Text = std::string("E: ") + e.what();
        failure.Time = EncodeDateTime(LocalNow());
        deliver(0, failure, stop);
    }
}

bool TCheckForNewsThread::Start(std::unique_ptr<TCheckForNewsThread> thread)
{
    // The job's function holds the thread object through a shared_ptr, so the object lives as long
    // as that function does.
    return BackgroundJobs().Start(
        [owned = std::shared_ptr<TCheckForNewsThread>(std::move(thread))](std::stop_token stop) { owned->Execute(stop); });
}

void KorvexNewsCheckStartup()
{
    std::lock_guard held(storageLock);
    storage = std::make_unique<TNewsStorage>();
}

void KorvexNewsCheckTeardown()
{
    std::lock_guard held(storageLock);
    storage.reset();
}
