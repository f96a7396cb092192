#pragma once

// The Name warden link page: it asks the maker's breach service about one monitored address and
// shows the breaches that list it.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "shell/siblings/SiblingLinks.h"

inline constexpr std::string_view kNamewardenUninstallKey = "{C8E4F2A9-31B7-4D0E-A6F5-8B2C7D9E1F04}_is1";
inline constexpr std::string_view kNamewardenExecutableName = "Korvex3Namewarden.exe";
inline constexpr std::string_view kNamewardenMonitoredAccount = "test@example.com";

// ITEMS joined by ",", an item quoted ("...", inner quotes doubled) when it holds the delimiter,
// a quote or a line break.
std::string JoinDelimitedText(const std::vector<std::string>& items);

struct TNamewardenCheckResult {
    bool Success = false;
    // The breaches' titles, joined.
    std::string Titles;
    std::int32_t Count = 0;
};
// From a breach query's result code (1 no breach, 2 list read, anything else a failure) and the
// titles of its records.
TNamewardenCheckResult NamewardenCheckResult(std::int32_t queryResult, const std::vector<std::string>& titles);

// Asks the maker's breach service about ACCOUNT (on a background thread); STOP ends the wait and
// the transfer. Never throws: a failure is a result without success.
TNamewardenCheckResult RunNamewardenCheck(const std::string& account, std::stop_token stop);

// What the page shows for a finished check. Every part of the page shows how it ended: a failed
// check empties the wheel's ring (nothing was measured, so nothing is drawn as protected) and says
// so in the first row and on the status button, whose progress it leaves as it was.
struct TNamewardenResultView {
    std::string WheelSubTitle;
    // The wheel's outer progress; none keeps the ring as it is.
    std::optional<double> WheelProgress;
    std::string ResultLabel;
    std::string ResultValue;
    // The status button's progress; none keeps it as it is.
    std::optional<double> StatusProgress;
    std::string StatusSubTitle;
};
TNamewardenResultView NamewardenResultView(const TNamewardenCheckResult& result);

// "Korvex Name warden Preview", translated.
std::string NamewardenPageCaption();

class TFrameCrossAppLinkNamewarden : public TFrameCrossAppLinkBase {
    KORVEX3_FRAME(TFrameCrossAppLinkNamewarden, TFrameCrossAppLinkBase)

public:
    using TFrameCrossAppLinkBase::TFrameCrossAppLinkBase;
    static constexpr std::string (*ClassFrameCaption)() = &NamewardenPageCaption;
    static const TCrossAppLinkInfo& StaticLinkInfo();
    [[nodiscard]] const TCrossAppLinkInfo& LinkInfo() const override { return StaticLinkInfo(); }

    // The address the page asks about.
    std::string MonitoredAccount{kNamewardenMonitoredAccount};

    // Shows a finished check on the wheel, the table and the status button.
    void ShowResult(const TNamewardenCheckResult& result);

protected:
    void InitializeTable(TKorvex3FrameTable& table) override;
    void StartCheck() override;
};
