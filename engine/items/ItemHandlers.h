#pragma once

// What the worker hands an item of another kind than a file to, and how such an item ends. The
// template kinds that make database and registry items install their handlers here; the worker
// looks them up. Neither side needs the other's headers.

#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

// How one work item ended, for the worker, the queue and the controller alike. Only the status
// text turns it into digits: 1 for Shredded, 2 for Failed. An Interrupted item never gets a status.
enum class TShredOutcome { Shredded, Failed, Interrupted };

// How a handler's item ended. A handler may answer a plain bool; a failure can say why (the step
// and the system's reason), which the results then show beside the status line. An item that
// named a file an earlier item of its batch already handled says which item that was.
struct TShredItemResult {
    TShredItemResult(bool done) : Outcome(done ? TShredOutcome::Shredded : TShredOutcome::Failed) {}
    TShredItemResult(TShredOutcome outcome, std::string reason = {}) : Outcome(outcome), Reason(std::move(reason)) {}

    TShredOutcome Outcome;
    std::string Reason;
    // A stop left the file under its own name with part of its bytes overwritten.
    bool PartlyOverwritten = false;
};

// Handler of one item's text (after "://").
using TShredderItemHandler = std::function<TShredItemResult(const std::string& text)>;

// Installs the process-wide handler for "sqlite3table" or "regdeletevalue" (an empty function
// removes it). Any other scheme is refused (false): files are handled by the worker itself and
// every other scheme always fails. Until a handler is installed its items fail without a call.
bool SetShredderItemHandler(std::string_view scheme, TShredderItemHandler handler);

// Runs the handler installed for SCHEME on TEXT; fails without a call when there is none.
[[nodiscard]] TShredItemResult RunShredderItemHandler(std::string_view scheme, const std::string& text);

// Inside a handler: the worker's stop request for the item it is carrying out (one never made
// outside an item). A handler whose work can take long ends it when asked, answering Interrupted
// when it left everything as it was.
[[nodiscard]] std::stop_token CurrentItemStop();

// Makes ASTOP the stop request CurrentItemStop answers on this thread while it lives: the worker
// holds one around each item it carries out.
class TItemStopScope {
public:
    explicit TItemStopScope(std::stop_token AStop);
    ~TItemStopScope();
    TItemStopScope(const TItemStopScope&) = delete;
    TItemStopScope& operator=(const TItemStopScope&) = delete;
};

// The reason of an item whose file or database is gone when the worker reaches it, in the program's
// language: nothing was destroyed, so it fails.
[[nodiscard]] std::string ItemNotFoundText();
