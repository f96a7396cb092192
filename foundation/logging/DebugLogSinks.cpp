/*
 * Keeps the lists of text and structured sinks and sends lines to them. Each add or remove copies
 * the current list, changes the copy and swaps in the new shared pointer under the recursive write
 * lock. Each dispatch copies the pointer first, so it walks a fixed snapshot even when a sink adds
 * or removes sinks during the call. Ids come from one counter that both kinds share.
 * TDebugLogHandlerRegistration pairs an id with its kind and removes the sink on Reset or
 * destruction.
 */
#include "foundation/logging/DebugLogSinks.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace {

template <typename Handler>
using HandlerList = std::vector<std::pair<TDebugLogHandlerId, Handler>>;

struct TTextSink {
    TDebugLogLineHandler Line;
    TDebugLogLinesHandler Lines; // empty: the sink takes single lines only
};

// The lists are replaced, never changed in place, so a dispatch keeps iterating its own snapshot
// while a sink adds or removes sinks.
struct THandlerData {
    // Both lists start empty but never null, so a dispatch can dereference them without a check.
    std::shared_ptr<const HandlerList<TTextSink>> text = std::make_shared<HandlerList<TTextSink>>();
    std::shared_ptr<const HandlerList<TDebugLogDataHandler>> structured =
        std::make_shared<HandlerList<TDebugLogDataHandler>>();
    // One counter for both kinds, starting at 1, so 0 can mean "no registration" in
    // TDebugLogHandlerRegistration.
    TDebugLogHandlerId nextId = 1;
};

// Guarded by DebugLogWriteLock().
THandlerData& handlerData()
{
    static THandlerData data;
    return data;
}

template <typename Handler>
TDebugLogHandlerId addHandler(std::shared_ptr<const HandlerList<Handler>>& list, Handler handler)
{
    // The lock is recursive, so a sink running inside a dispatch can add a sink on the same
    // thread; the running dispatch keeps its snapshot, and the new sink is first called on the
    // next dispatch.
    std::lock_guard lock(DebugLogWriteLock());
    const TDebugLogHandlerId id = handlerData().nextId++;
    auto changed = std::make_shared<HandlerList<Handler>>(*list);
    changed->emplace_back(id, std::move(handler));
    list = std::move(changed);
    return id;
}

template <typename Handler>
void removeHandler(std::shared_ptr<const HandlerList<Handler>>& list, TDebugLogHandlerId id)
{
    std::lock_guard lock(DebugLogWriteLock());
    // Finds the offset in the old list and erases that offset in the copy: with ids [1,3,5],
    // removing 3 finds offset 1, leaving [1,5]. An unknown id returns before anything is copied.
    const auto found = std::find_if(list->begin(), list->end(), [id](const auto& entry) { return entry.first == id; });
    if (found == list->end())
        return;
    auto changed = std::make_shared<HandlerList<Handler>>(*list);
    changed->erase(changed->begin() + (found - list->begin()));
    list = std::move(changed);
}

} // namespace

std::recursive_mutex& DebugLogWriteLock()
{
    static std::recursive_mutex writeLock;
    return writeLock;
}

TDebugLogHandlerId AddDebugLogTextHandler(TDebugLogLineHandler handler)
{
    return AddDebugLogTextHandler(std::move(handler), {});
}

TDebugLogHandlerId AddDebugLogTextHandler(TDebugLogLineHandler handler, TDebugLogLinesHandler linesHandler)
{
    return addHandler(handlerData().text, TTextSink{std::move(handler), std::move(linesHandler)});
}

TDebugLogHandlerId AddDebugLogStructuredHandler(TDebugLogDataHandler handler)
{
    return addHandler(handlerData().structured, std::move(handler));
}

void RemoveDebugLogTextHandler(TDebugLogHandlerId id) { removeHandler(handlerData().text, id); }

void RemoveDebugLogStructuredHandler(TDebugLogHandlerId id) { removeHandler(handlerData().structured, id); }

bool HasDebugLogStructuredHandlers()
{
    std::lock_guard lock(DebugLogWriteLock());
    return !handlerData().structured->empty();
}

void DispatchDebugLogLine(const std::string& line)
{
    std::lock_guard lock(DebugLogWriteLock());
    // The local copy keeps the snapshot alive even if a sink replaces handlerData().text during
    // the loop.
    const auto snapshot = handlerData().text;
    for (const auto& [id, sink] : *snapshot)
        sink.Line(line);
}

void DispatchDebugLogLines(const std::vector<std::string>& lines)
{
    std::lock_guard lock(DebugLogWriteLock());
    const auto snapshot = handlerData().text;
    for (const auto& [id, sink] : *snapshot) {
        // A sink without a runs handler gets each line through Line, so every text sink receives
        // the same lines in the same order.
        if (sink.Lines) {
            sink.Lines(lines);
        } else {
            for (const std::string& line : lines)
                sink.Line(line);
        }
    }
}

void DispatchDebugLogData(TDebugDirection direction, TDebugType type, const TraceSender* sender,
                          const std::string& text, const DebugArgs& args)
{
    std::lock_guard lock(DebugLogWriteLock());
    const auto snapshot = handlerData().structured;
    for (const auto& [id, handler] : *snapshot)
        handler(direction, type, sender, text, args);
}

TDebugLogHandlerRegistration TDebugLogHandlerRegistration::Text(TDebugLogLineHandler handler)
{
    return {Kind::text, AddDebugLogTextHandler(std::move(handler))};
}

TDebugLogHandlerRegistration TDebugLogHandlerRegistration::Text(TDebugLogLineHandler handler,
                                                                TDebugLogLinesHandler linesHandler)
{
    return {Kind::text, AddDebugLogTextHandler(std::move(handler), std::move(linesHandler))};
}

TDebugLogHandlerRegistration TDebugLogHandlerRegistration::Structured(TDebugLogDataHandler handler)
{
    return {Kind::structured, AddDebugLogStructuredHandler(std::move(handler))};
}

TDebugLogHandlerRegistration::~TDebugLogHandlerRegistration() { Reset(); }

// The moved-from object is left with kind none and id 0, so its destructor removes nothing.
TDebugLogHandlerRegistration::TDebugLogHandlerRegistration(TDebugLogHandlerRegistration&& other) noexcept
    : kind_(std::exchange(other.kind_, Kind::none)), id_(std::exchange(other.id_, 0))
{
}

TDebugLogHandlerRegistration& TDebugLogHandlerRegistration::operator=(TDebugLogHandlerRegistration&& other) noexcept
{
    // Without this check, a self-move would remove the sink and leave the object empty.
    if (this != &other) {
        Reset();
        kind_ = std::exchange(other.kind_, Kind::none);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void TDebugLogHandlerRegistration::Reset()
{
    // Kind none, as after default construction or a move, removes nothing, so a second Reset is
    // harmless.
    if (kind_ == Kind::text)
        RemoveDebugLogTextHandler(id_);
    else if (kind_ == Kind::structured)
        RemoveDebugLogStructuredHandler(id_);
    kind_ = Kind::none;
    id_ = 0;
}

void DebugLogConstsStartup()
{
    // The registry exists from here on; sinks registered by earlier start-up steps (the console
    // sink) stay registered.
    std::lock_guard lock(DebugLogWriteLock());
    handlerData();
}

void DebugLogConstsTeardown()
{
    std::lock_guard lock(DebugLogWriteLock());
    // nextId keeps counting, so new ids never repeat old ones; a registration still alive later
    // finds its id gone and changes nothing.
    handlerData().text = std::make_shared<HandlerList<TTextSink>>();
    handlerData().structured = std::make_shared<HandlerList<TDebugLogDataHandler>>();
}
