#pragma once

// Routes chosen window messages of a window straight to its form's own handlers. There is no
// window procedure to replace here, so this is the routing table alone: what a hooked window
// procedure would answer for a message, given the form's handler, the procedure the hook replaced
// and the default procedure.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct THookedMessage {
    std::uint32_t Msg = 0;
    std::uintptr_t WParam = 0;
    std::intptr_t LParam = 0;
    std::intptr_t Result = 0;
};

using TWindowProcedure = std::function<std::intptr_t(std::uintptr_t window, std::uint32_t msg, std::uintptr_t wParam,
                                                     std::intptr_t lParam)>;

// A form as the table sees it: its window and its message dispatch.
class IHookedForm {
public:
    virtual ~IHookedForm() = default;
    [[nodiscard]] virtual std::uintptr_t WindowHandle() const = 0;
    // Hands MESSAGE to the form's handler for its number (or the default handling); the handler
    // may set Result and change the parameters.
    virtual void DispatchMessage(THookedMessage& message) = 0;
};

// What the hook does after the form handled a message:
// 0 returns the form's result; 1 calls the replaced procedure with the parameters as the form left
// them; 2 calls the default procedure when the form's result is 0; 3 when it is not 0.
enum THookMode : std::int32_t { hmFormResult = 0, hmPrevious = 1, hmDefaultWhenZero = 2, hmDefaultWhenNotZero = 3 };

struct TMsgEntry {
    std::uint32_t Msg = 0;
    std::int32_t Mode = 0;
};

struct TMsgRecord {
    IHookedForm* Form = nullptr;
    std::uintptr_t Handle = 0;
    TWindowProcedure PreviousProc;
    std::vector<TMsgEntry> Messages;
};

class TMessageHooks {
public:
    // Hooks MSG of FORM's window in MODE; PREVIOUS is the procedure the hook replaces at the
    // form's first message. A message already hooked keeps its first mode. False, with the error
    // logged, for a missing form or window.
    bool AddMessages(IHookedForm* form, std::uint32_t msg, std::int32_t mode, TWindowProcedure previous);
    // Unhooks every message of FORM; false when it was not in the table.
    bool RemoveMessages(IHookedForm* form);
    // The hooked window procedure. A window missing from the table is a fault of Add/Remove: it
    // is logged and the default procedure answers.
    std::intptr_t WindowProc(std::uintptr_t window, std::uint32_t msg, std::uintptr_t wParam, std::intptr_t lParam,
                             const TWindowProcedure& defaultProc);

    [[nodiscard]] const std::vector<TMsgRecord>& Records() const { return records_; }
    void Clear() { records_.clear(); }

private:
    std::vector<TMsgRecord> records_;
};

// The process-wide table, emptied by the module's start-up and tear-down steps.
TMessageHooks& MessageHooks();
void GlimmetWindowsHooksStartup();
void GlimmetWindowsHooksTeardown();
