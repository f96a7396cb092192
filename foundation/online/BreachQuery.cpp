/*
 * Spaces breach-service queries at least kBreachQuerySpacing apart across the process, computes
 * SHA-1 digests through the online library, and builds and sends account lookups.
 * WaitForBreachQuerySlot claims a slot by recording its start time, so a caller takes one before
 * each request. PrepareRequest must run before Send, because it sets accountSegment_ and, in the
 * default mode, APIKey, and Send uses both.
 */
#include "foundation/online/BreachQuery.h"

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <stdexcept>


#include "foundation/online/OnlineLibrary.h"
#include "foundation/online/WebServicesConfig.h"
#include "platform/AsciiText.h"

namespace {

class SteadyBreachQueryClock final : public IBreachQueryClock {
public:
    std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }

    bool SleepFor(std::chrono::milliseconds duration, std::stop_token stop) override
    {
        std::mutex lock;
        std::condition_variable_any woken;
        std::unique_lock held(lock);
        // The predicate is always false, so only the timeout or a stop request ends the wait.
        woken.wait_for(held, stop, duration, [] { return false; });
        return !stop.stop_requested();
    }
};

std::mutex spacingLock;
std::optional<std::chrono::steady_clock::time_point> lastQueryStart;

} // namespace

IBreachQueryClock& SystemBreachQueryClock()
{
    static SteadyBreachQueryClock clock;
    return clock;
}

bool WaitForBreachQuerySlot(IBreachQueryClock& clock, std::stop_token stop)
{
    while (true) {
        {
            std::lock_guard held(spacingLock);
            const auto now = clock.Now();
            // A clock that reads earlier than the last start also grants the slot at once.
            if (!lastQueryStart || now < *lastQueryStart || now - *lastQueryStart >= kBreachQuerySpacing) {
                lastQueryStart = now;
                return true;
            }
        }
        // Polls every 25 ms; a stop request ends the wait with false and no slot claimed.
        if (!clock.SleepFor(std::chrono::milliseconds(25), stop))
            return false;
    }
}

void ResetBreachQuerySpacing()
{
    std::lock_guard held(spacingLock);
    lastQueryStart.reset();
}

std::string Sha1Hex(std::string_view text)
{
    const TOnlineLibraryLoad& online = OnlineLibrary();
    // A library that failed to load reports its load error as the exception text.
    if (online.Library == nullptr)
        throw std::runtime_error(online.Error);
    std::optional<std::string> hex = online.Library->Sha1Hex(text);
    if (!hex)
        throw std::runtime_error("SHA-1 digest failed");
    return std::move(*hex);
}

TCustomHaveIBeenPawnedQuery::TCustomHaveIBeenPawnedQuery() : Host(WebServicesConfig().PublicBreachServiceHost) {}

std::string TCustomHaveIBeenPawnedQuery::PrepareRequest(std::string_view account)
{
    std::string path;
    switch (Mode) {
    case kModePublicV2:
        path = "/api/v2/breachedaccount/";
        break;
    case kModePublicV3:
        path = "/api/v3/breachedaccount/";
        break;
    default: {
        path = "/api/v1s/email/";
        const std::string salt = WebServicesConfig().BreachSalt;
        if (salt.empty())
            throw std::runtime_error("no salt is configured for the maker's breach service");
        // Lowercasing first makes "A@x" and "a@x" hash to the same key; an empty salt throws
        // before any hashing.
        APIKey = Sha1Hex(platform::AsciiLowerCase(account) + salt);
        break;
    }
    }
    accountSegment_ = PercentEncoded(account, "@");
    return "https://" + Host + path + accountSegment_;
}

bool TCustomHaveIBeenPawnedQuery::Send(const std::string& address)
{
    // Cleared first, so a failed send leaves no values from an earlier one.
    StatusCode = 0;
    LastError.clear();
    Response.clear();
    const std::unique_ptr<TLayeredTransport> transport = CreateTransport();
    transport->UserAgent = "Korvex-Name-warden/4.1";
    Proxy.AssignTo(transport->Proxy);
    transport->Cancel = Cancel;
    // The address is personal data: no log shows it.
    transport->LogMasks.push_back({accountSegment_, std::string(kAccountMark)});
    // The v2 mode sends no key header.
    if (Mode == kModePublicV3)
        transport->Headers.push_back("hibp-api-key=" + APIKey);
    else if (Mode == kModeMaker)
        transport->Headers.push_back("pellmarsh-breaches-api-key=" + APIKey);
    std::ostringstream body;
    // A false return leaves StatusCode 0 and Response empty, with only LastError set.
    if (!transport->Get(address, body)) {
        LastError = transport->LastError;
        return false;
    }
    StatusCode = transport->StatusCode;
    Response = body.str();
    return true;
}
