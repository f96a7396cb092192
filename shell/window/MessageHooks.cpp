/*
 * Keeps one record per hooked form, holding its window handle, the procedure the hook replaced and
 * the hooked message numbers with their modes, and answers window messages from that table.
 * AddMessages creates a record at a form's first message and then adds numbers, RemoveMessages
 * drops a form's whole record, and WindowProc finds the record by window handle. WindowProc then
 * combines the form's handler with the replaced or the default procedure according to the mode.
 * One process-wide table is reached through MessageHooks and emptied at start-up and tear-down.
 */
#include "shell/window/MessageHooks.h"

#include <algorithm>

#include "foundation/logging/DebugLog.h"

bool TMessageHooks::AddMessages(IHookedForm* form, std::uint32_t msg, std::int32_t mode, TWindowProcedure previous)
{
    if (form == nullptr || form->WindowHandle() == 0) {
        DebugLogger().LogError("Form is nil or Handle is Nil", kDebugLevelError);
        return false;
    }
    auto record = std::find_if(records_.begin(), records_.end(), [&](const TMsgRecord& r) { return r.Form == form; });
    if (record == records_.end()) {
        records_.push_back({form, form->WindowHandle(), std::move(previous), {}});
        // The iterator is taken after push_back, since a reallocation would leave an earlier one
        // pointing into freed storage.
        record = std::prev(records_.end());
    }
    const bool known = std::any_of(record->Messages.begin(), record->Messages.end(),
                                   [&](const TMsgEntry& e) { return e.Msg == msg; });
    if (!known)
        record->Messages.push_back({msg, mode});
    return true;
}

bool TMessageHooks::RemoveMessages(IHookedForm* form)
{
    const auto record =
        std::find_if(records_.begin(), records_.end(), [&](const TMsgRecord& r) { return r.Form == form; });
    if (record == records_.end())
        return false;
    records_.erase(record);
    return true;
}

std::intptr_t TMessageHooks::WindowProc(std::uintptr_t window, std::uint32_t msg, std::uintptr_t wParam,
                                        std::intptr_t lParam, const TWindowProcedure& defaultProc)
{
    const auto record =
        std::find_if(records_.begin(), records_.end(), [&](const TMsgRecord& r) { return r.Handle == window; });
    if (record == records_.end()) {
        DebugLogger().LogError("It should never make it here! Fault in AddMessages or RemoveMessages", kDebugLevelError);
        return defaultProc ? defaultProc(window, msg, wParam, lParam) : 0;
    }
    const auto entry = std::find_if(record->Messages.begin(), record->Messages.end(),
                                    [&](const TMsgEntry& e) { return e.Msg == msg; });
    if (entry == record->Messages.end())
        return record->PreviousProc ? record->PreviousProc(window, msg, wParam, lParam) : 0;
    // Copies: the form's handler may change the table.
    const std::int32_t mode = entry->Mode;
    const TWindowProcedure previous = record->PreviousProc;
    // Result starts at 0, so a handler that sets nothing gives 0, which in hmDefaultWhenZero
    // passes the message to the default procedure.
    THookedMessage message{msg, wParam, lParam, 0};
    record->Form->DispatchMessage(message);
    switch (mode) {
    case hmPrevious:
        // Only this mode forwards the parameters as the handler left them; both default modes
        // below call the default procedure with the original ones.
        return previous ? previous(window, message.Msg, message.WParam, message.LParam) : 0;
    case hmDefaultWhenZero:
        return message.Result == 0 && defaultProc ? defaultProc(window, msg, wParam, lParam) : message.Result;
    case hmDefaultWhenNotZero:
        return message.Result != 0 && defaultProc ? defaultProc(window, msg, wParam, lParam) : message.Result;
    default:
        return message.Result;
    }
}

TMessageHooks& MessageHooks()
{
    static TMessageHooks hooks;
    return hooks;
}

void GlimmetWindowsHooksStartup()
{
    MessageHooks().Clear();
}

void GlimmetWindowsHooksTeardown()
{
    MessageHooks().Clear();
}
