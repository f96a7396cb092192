#pragma once

// The maker's news list: fetched by a background job, kept in a process-wide store that the UI
// thread reads, and the first item of each run reported to the UI thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/DateTime.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/online/JsonLayer.h"

struct TNewsEntry {
    std::string Title;
    std::string Text;
    // Local time.
    TDateTime Time = 0;
    std::int32_t ID = 0;
};

// Entries in the order added; nothing removes them.
class TNewsStorage {
public:
    void Add(std::string title, std::string text, std::int32_t id, TDateTime time);
    std::int32_t GetCount() const;
    // A copy of entry INDEX; std::out_of_range outside 0 .. count - 1.
    TNewsEntry GetEntry(std::int32_t index) const;

private:
    mutable std::shared_mutex lock_;
    std::vector<TNewsEntry> entries_;
};

// The process-wide store; made by the module's start-up (or on first use), freed by its tear-down.
TNewsStorage& NewsStorage();

// One item of the list: "title" with every "&#8230;" as "...", "text", "time" (Unix seconds, as
// local time) and "id"; a missing text gives "", a missing number 0.
TNewsEntry ReadNewsEntry(const TLayeredJSONObject& item);

// 1: the first item of a run; 0: reading the list failed (Text holds "E: " and the reason).
using TNewsEvent = std::function<void(std::int32_t kind, const std::string& title, const std::string& text,
                                      std::int32_t id, TDateTime time)>;

class TCheckForNewsThread {
public:
    // Takes the proxy mode from the settings now, on the caller's thread.
    TCheckForNewsThread(std::string appName, TNewsEvent onNews);

    // The check, on the calling thread: every item goes to the store, the first is reported.
    // Without any response it ends without a report.
    void Execute(std::stop_token stop);
    // Runs Execute as a background job; false when background jobs are shut down.
    [[nodiscard]] static bool Start(std::unique_ptr<TCheckForNewsThread> thread);

    // Kept, not sent.
    std::string AppName;
    TNewsEvent OnNews;
    TKorvexPravelProxyMode ProxyMode = k3ProxyModeNoProxy;
    // Items read in this run.
    std::int32_t ItemCount = 0;

private:
    void deliver(std::int32_t kind, const TNewsEntry& entry, std::stop_token stop);
};

void KorvexNewsCheckStartup();
void KorvexNewsCheckTeardown();
