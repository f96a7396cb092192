/*
 * Records nested method calls per thread as a tree of timed entries while profiling is switched
 * on. ProfilerEnterMethod returns null when it is off. Otherwise it finds the calling thread's
 * profiler in a shared map keyed by thread id, creates a method entry, and hangs it under the
 * innermost open entry or among the roots. It then pushes the entry on that profiler's stack.
 * ProfilerLeaveMethod stamps Finish and fires OnFinish, which pops the entry only when it is on
 * top. Each entry class's WriteToXml adds its attributes after those of its base.
 */
#include "foundation/logging/Profiler.h"

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/core.h>
#include <unistd.h>

namespace {

// Relaxed order is enough because the flag publishes no other data to the threads that read it.
std::atomic<bool> profilerEnabled{false};

std::mutex clockLock;
TLocalClock& profilerClock()
{
    static TLocalClock clock;
    return clock;
}

TDateTime now()
{
    // The clock is copied under the lock and called outside it, so a test replacing the clock
    // never races a call in progress.
    TLocalClock clock;
    {
        std::lock_guard lock(clockLock);
        clock = profilerClock();
    }
    // An empty clock function falls back to the system's local time.
    return EncodeDateTime(clock ? clock() : LocalNow());
}

// Each thread works on its own profiler without a lock; only the map itself is shared.
std::mutex threadsLock;
std::map<std::uint64_t, std::unique_ptr<TGlimmetProfiler>>& profilerThreads()
{
    static std::map<std::uint64_t, std::unique_ptr<TGlimmetProfiler>> threads;
    return threads;
}

// A later value of the same name replaces the earlier one.
void setAttribute(pugi::xml_node element, const char* name, const std::string& value)
{
    pugi::xml_attribute attribute = element.attribute(name);
    if (!attribute)
        attribute = element.append_attribute(name);
    attribute.set_value(value.c_str());
}

std::string formatTime(const TDateTimeParts& parts, bool padHour)
{
    // With padHour false a 1.25 s duration prints "0:00:01.250"; with padHour true a time of day
    // prints "09:05:03.007".
    return fmt::format("{:0{}}:{:02}:{:02}.{:03}", parts.Hour, padHour ? 2 : 1, parts.Minute, parts.Second,
                       parts.Millisecond);
}

} // namespace

TGlimmetProfilerBase::TGlimmetProfilerBase(TProfilerCallSite callSite)
    : Start(now()),
      UnitName(callSite.File),
      Line(static_cast<std::int32_t>(callSite.Line)),
      Name(callSite.Function)
{
}

void TGlimmetProfilerBase::WriteToXml(pugi::xml_node element) const
{
    // Finish stays 0 while the entry is open, so an open entry gets no timing attributes.
    if (Finish > 0) {
        const TDateTime duration = Finish - Start;
        setAttribute(element, "duration", formatTime(DecodeDateTime(duration), false));
        // TDateTime counts days here, so the factor 86,400,000 gives milliseconds: 1.25 s is
        // 1.25/86400 days and rounds to 1250.
        setAttribute(element, "durationMS", std::to_string(std::llround(duration * 24 * 60 * 60 * 1000)));
        setAttribute(element, "start", formatTime(DecodeDateTime(Start), true));
        setAttribute(element, "end", formatTime(DecodeDateTime(Finish), true));
    }
    if (!UnitName.empty())
        setAttribute(element, "unitname", UnitName);
    if (Line > 0)
        setAttribute(element, "line", std::to_string(Line));
    for (const std::string& comment : Comments)
        element.append_child("comment").append_child(pugi::node_pcdata).set_value(comment.c_str());
}

TGlimmetProfilerProc::TGlimmetProfilerProc(TProfilerCallSite callSite) : TGlimmetProfilerBase(callSite)
{
    // Proc entries drop the source file; a method entry later takes its sender's module name
    // instead.
    UnitName.clear();
}

void TGlimmetProfilerProc::WriteToXml(pugi::xml_node element) const
{
    TGlimmetProfilerBase::WriteToXml(element);
    setAttribute(element, "name", Name);
    if (!Parameters.empty())
        setAttribute(element, "parameters", Parameters);
    if (!Result.empty())
        setAttribute(element, "result", Result);
    if (!Comment.empty())
        setAttribute(element, "comment", Comment);
}

TGlimmetProfilerMethod::TGlimmetProfilerMethod(TProfilerCallSite callSite) : TGlimmetProfilerProc(callSite)
{
    Kind = "method";
    Comment.clear();
}

void TGlimmetProfilerMethod::WriteToXml(pugi::xml_node element) const
{
    TGlimmetProfilerProc::WriteToXml(element);
    // setAttribute replaces the "name" the Proc version wrote: Name "Run" with SenderClass "TForm"
    // gives "TForm.Run".
    setAttribute(element, "name", SenderClass.empty() ? Name : SenderClass + "." + Name);
}

TGlimmetProfilerMethod* TGlimmetProfiler::EnterMethod(const TraceSender* sender, const DebugArgs& args,
                                                      TProfilerCallSite callSite)
{
    // The raw pointer on the stack stays valid after the unique_ptr moves into roots_ or Children,
    // because the pointed-to entry itself never moves.
    auto owned = std::make_unique<TGlimmetProfilerMethod>(callSite);
    TGlimmetProfilerMethod* entry = owned.get();
    entry->Parameters = FormatProfilerArgs(args);
    entry->Sender = sender;
    if (sender != nullptr) {
        entry->SenderClass = sender->className;
        if (entry->UnitName.empty())
            entry->UnitName = sender->moduleName;
    }
    // Captures this, so the profiler must outlive its open entries; teardown frees both together.
    entry->OnFinish = [this](TGlimmetProfilerBase& finished) { PopEntry(finished); };
    if (stack_.empty())
        roots_.push_back(std::move(owned));
    else
        stack_.back()->Children.push_back(std::move(owned));
    stack_.push_back(entry);
    DebugLogger().EnterMethodWithArgs(sender, entry->Name, args, kDebugLevelInfo);
    return entry;
}

void TGlimmetProfiler::PopEntry(TGlimmetProfilerBase& entry)
{
    // Closing an entry that is not on top leaves the stack unchanged.
    if (!stack_.empty() && stack_.back() == &entry)
        stack_.pop_back();
}

TGlimmetProfilerMethod* ProfilerEnterMethod(const TraceSender* sender, const DebugArgs& args,
                                            TProfilerCallSite callSite)
{
    if (!ProfilerEnabled())
        return nullptr;
    return ProfilerForThread().EnterMethod(sender, args, callSite);
}

void ProfilerLeaveMethod(TGlimmetProfilerMethod* entry)
{
    if (entry == nullptr)
        return;
    // The leave line always carries an empty result.
    DebugLogger().LeaveMethodWithResult(entry->Sender, entry->Name, {}, kDebugLevelInfo);
    entry->Finish = now();
    if (entry->OnFinish)
        entry->OnFinish(*entry);
}

TGlimmetProfiler& ProfilerForThread()
{
    // gettid gives the kernel thread id, which keys the shared map.
    const auto threadId = static_cast<std::uint64_t>(gettid());
    std::lock_guard lock(threadsLock);
    // operator[] inserts an empty slot for a new thread, filled just below.
    auto& profiler = profilerThreads()[threadId];
    if (!profiler)
        profiler = std::make_unique<TGlimmetProfiler>();
    // Map nodes never move, so the reference stays usable after the lock is released until Startup
    // or Teardown clears the map.
    return *profiler;
}

bool ProfilerEnabled() { return profilerEnabled.load(std::memory_order_relaxed); }

std::string FormatProfilerArgs(const DebugArgs& args)
{
    std::string text;
    for (const DebugArg& arg : args) {
        if (!text.empty())
            text += ", ";
        std::visit(
            [&text](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                // Arguments {5, true, "abc"} become "5, True, 'abc'".
                if constexpr (std::is_same_v<T, bool>)
                    text += value ? "True" : "False";
                else if constexpr (std::is_same_v<T, std::int64_t>)
                    text += std::to_string(value);
                else if constexpr (std::is_same_v<T, std::string>)
                    text += "'" + value + "'";
                else
                    text += "?";
            },
            arg);
    }
    return text;
}

void SetProfilerEnabledForTesting(bool enabled) { profilerEnabled.store(enabled, std::memory_order_relaxed); }

void SetProfilerClockForTesting(TLocalClock clock)
{
    std::lock_guard lock(clockLock);
    profilerClock() = std::move(clock);
}

void GlimmetProfilerStartup()
{
    profilerEnabled.store(false, std::memory_order_relaxed);
    std::lock_guard lock(threadsLock);
    profilerThreads().clear();
}

void GlimmetProfilerTeardown()
{
    profilerEnabled.store(false, std::memory_order_relaxed);
    // The profilers are swapped out under the lock and freed when released goes out of scope,
    // after the lock is released.
    std::map<std::uint64_t, std::unique_ptr<TGlimmetProfiler>> released;
    {
        std::lock_guard lock(threadsLock);
        released.swap(profilerThreads());
    }
}
