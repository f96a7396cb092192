#pragma once

// The base of the breached-account queries: the service to ask (by mode), the proxy, the reply
// of the last request, and the spacing of at least seven seconds between two queries of the
// process. The clock and the wait are injectable, and the wait ends at once on a stop request.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/online/HttpTransport.h"

// What the spacing between queries measures time with and waits on.
class IBreachQueryClock {
public:
    virtual ~IBreachQueryClock() = default;
    virtual std::chrono::steady_clock::time_point Now() = 0;
    // Waits for DURATION; false when STOP was requested before or during the wait.
    [[nodiscard]] virtual bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) = 0;
};

// The steady clock with a wait that a stop request ends.
IBreachQueryClock& SystemBreachQueryClock();

inline constexpr std::chrono::seconds kBreachQuerySpacing{7};
// What logs show in place of the account a query asks about.
inline constexpr std::string_view kAccountMark = "<account>";

// Waits, in steps of 25 ms, until kBreachQuerySpacing has passed since the last query of the
// process began (no wait when the clock now reads earlier than that), then records now as the
// last query's start. False, without recording, when STOP ends the wait.
[[nodiscard]] bool WaitForBreachQuerySlot(IBreachQueryClock& clock, std::stop_token stop);
// Forgets the last query (start-up, tests).
void ResetBreachQuerySpacing();

// The lower-case hexadecimal SHA-1 digest of TEXT, taken by the online module; raises
// std::runtime_error with the reason when the module cannot be loaded.
std::string Sha1Hex(std::string_view text);

class TCustomHaveIBeenPawnedQuery {
public:
    enum : std::uint8_t { kModePublicV2 = 0, kModePublicV3 = 1, kModeMaker = 2 };

    TCustomHaveIBeenPawnedQuery();
    virtual ~TCustomHaveIBeenPawnedQuery() = default;
    TCustomHaveIBeenPawnedQuery(const TCustomHaveIBeenPawnedQuery&) = delete;
    TCustomHaveIBeenPawnedQuery& operator=(const TCustomHaveIBeenPawnedQuery&) = delete;

    // Copied into each request's transport.
    TLayeredTransportProxy Proxy;
    // The message of the last failure caught by a query; cleared when a request starts.
    std::string LastError;
    // The body of the last reply.
    std::string Response;
    std::int32_t StatusCode = 0;
    // host[:port]; the public service's host by default.
    std::string Host;
    // Mode 1: the caller's key for the public service; mode 2: set to the salted digest of the
    // address before each request. Never written to any log.
    std::string APIKey;
    std::uint8_t Mode = kModeMaker;
    IBreachQueryClock* Clock = &SystemBreachQueryClock();
    // Ends the spacing wait and the transfer in progress.
    std::stop_token Cancel;

protected:
    // The address for ACCOUNT by mode (the account percent-encoded as one path segment) and, in
    // mode 2, APIKey from the configured salt. Throws when mode 2 has no salt.
    std::string PrepareRequest(std::string_view account);
    // The request itself: false when no response came (the reason in LastError). Logs show the
    // account of the last PrepareRequest as kAccountMark.
    [[nodiscard]] bool Send(const std::string& address);

private:
    // The account as the address holds it.
    std::string accountSegment_;
};
