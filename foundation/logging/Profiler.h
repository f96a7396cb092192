#pragma once

// Times nested routine calls per thread as a tree of entries that can be written out as XML.
// Profiling is off unless switched on; opening an entry then costs one flag test and returns null.
//
// Pattern of a profiled routine:
//     TGlimmetProfilerMethod* entry = ProfilerEnterMethod(&sender, {args...});
//     ... (in the routine's cleanup) if (ProfilerEnabled() && entry) ProfilerLeaveMethod(entry);

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "foundation/DateTime.h"
#include "foundation/logging/DebugLog.h"

// Where a profiled routine was entered. The compiler fills it in at the caller when it is left to
// its default (std::source_location is not usable with every compiler the project builds with).
struct TProfilerCallSite {
    const char* File = "";
    std::uint32_t Line = 0;
    const char* Function = "";

    static constexpr TProfilerCallSite Current(const char* file = __builtin_FILE(),
                                               std::uint32_t line = __builtin_LINE(),
                                               const char* function = __builtin_FUNCTION())
    {
        return {file, line, function};
    }
};

// One timed entry. Name, UnitName and Line come from the call site that opened it.
class TGlimmetProfilerBase {
public:
    explicit TGlimmetProfilerBase(TProfilerCallSite callSite = TProfilerCallSite::Current());
    virtual ~TGlimmetProfilerBase() = default;
    TGlimmetProfilerBase(const TGlimmetProfilerBase&) = delete;
    TGlimmetProfilerBase& operator=(const TGlimmetProfilerBase&) = delete;

    // Writes the entry's values as attributes of ELEMENT (comments as child elements).
    virtual void WriteToXml(pugi::xml_node element) const;

    // Entries opened on the same thread while this one was the innermost open entry.
    std::vector<std::unique_ptr<TGlimmetProfilerBase>> Children;
    std::vector<std::string> Comments;
    // Fired when the entry is closed.
    std::function<void(TGlimmetProfilerBase& entry)> OnFinish;
    TDateTime Start = 0;
    // 0 while the entry is open.
    TDateTime Finish = 0;
    // "method" for method entries.
    std::string Kind;
    std::string UnitName;
    std::int32_t Line = 0;
    std::string Name;
};

// An entry of a plain routine.
class TGlimmetProfilerProc : public TGlimmetProfilerBase {
public:
    explicit TGlimmetProfilerProc(TProfilerCallSite callSite = TProfilerCallSite::Current());
    void WriteToXml(pugi::xml_node element) const override;

    std::string Parameters;
    std::string Result;
    std::string Comment;
};

// An entry of a method: the sender names the object's module and class.
class TGlimmetProfilerMethod : public TGlimmetProfilerProc {
public:
    explicit TGlimmetProfilerMethod(TProfilerCallSite callSite = TProfilerCallSite::Current());
    void WriteToXml(pugi::xml_node element) const override;

    // Not owned; null for a routine without an object.
    const TraceSender* Sender = nullptr;
    // The sender's class name; empty when there is no sender.
    std::string SenderClass;
};

// The profiler of one thread. Owns the outermost entries; the others belong to their parents.
class TGlimmetProfiler {
public:
    TGlimmetProfiler() = default;
    virtual ~TGlimmetProfiler() = default;
    TGlimmetProfiler(const TGlimmetProfiler&) = delete;
    TGlimmetProfiler& operator=(const TGlimmetProfiler&) = delete;

    TGlimmetProfilerMethod* EnterMethod(const TraceSender* sender, const DebugArgs& args,
                                        TProfilerCallSite callSite = TProfilerCallSite::Current());
    // Removes ENTRY from the top of the stack. An entry closed out of order is left where it is, so
    // the stack never loses an entry that is still open.
    virtual void PopEntry(TGlimmetProfilerBase& entry);

    // Open entries, innermost last (not owning).
    const std::vector<TGlimmetProfilerBase*>& Stack() const { return stack_; }
    // The entries opened while no other entry was open, oldest first.
    const std::vector<std::unique_ptr<TGlimmetProfilerBase>>& Roots() const { return roots_; }

private:
    std::vector<TGlimmetProfilerBase*> stack_;
    std::vector<std::unique_ptr<TGlimmetProfilerBase>> roots_;
};

// Null without doing anything else while profiling is off.
TGlimmetProfilerMethod* ProfilerEnterMethod(const TraceSender* sender, const DebugArgs& args = {},
                                            TProfilerCallSite callSite = TProfilerCallSite::Current());
// Closes ENTRY: writes the leave line, sets Finish and fires OnFinish. A null entry is ignored.
void ProfilerLeaveMethod(TGlimmetProfilerMethod* entry);
// The calling thread's profiler, created when the thread has none.
TGlimmetProfiler& ProfilerForThread();
bool ProfilerEnabled();

// "5, True, 'abc'": integers in decimal, Booleans as True/False, texts in single quotes, else "?".
std::string FormatProfilerArgs(const DebugArgs& args);

// Nothing in the program switches profiling on; tests do.
void SetProfilerEnabledForTesting(bool enabled);
// The clock of Start and Finish; an empty function restores the system clock.
void SetProfilerClockForTesting(TLocalClock clock);

// Start-up: profiling off, no profilers. Tear-down: frees every thread's profiler and its entries.
void GlimmetProfilerStartup();
void GlimmetProfilerTeardown();
