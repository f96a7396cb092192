#pragma once

// The Quiet-lamp link page: it measures the user's protection level with the sibling's own
// library and shows how many of the available settings are in force.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/siblings/SiblingLinks.h"

class TQuietlampLibrary;

inline constexpr std::string_view kQuietlampUninstallKey = "{5B0A3E1C-7F2D-4C61-9E8A-2D4F6B1C9A37}_is1";
inline constexpr std::string_view kQuietlampExecutableName = "Korvex3Quietlamp64.exe";

struct TQuietlampTotals {
    std::int64_t ActiveSum = 0;
    std::int64_t TotalSum = 0;
    bool operator==(const TQuietlampTotals&) const = default;
};

// The lines of TEXT as a string list reads them: split at CR LF, LF or CR; a final line break
// ends the last line without starting another.
std::vector<std::string> SplitTextLines(std::string_view text);

// Asks CHECK about line i of LIST_TEXT for every line and adds up the answers; an immunizer the
// library cannot measure (CHECK false) adds nothing.
using TQuietlampCheckCall = std::function<bool(std::int32_t index, std::int32_t& total, std::int32_t& active)>;
TQuietlampTotals SumQuietlampChecks(std::string_view listText, const TQuietlampCheckCall& check);

// The whole check against LIBRARY (on a background thread): nothing when there is no library,
// it is incomplete, or a call fails (logged). Never throws.
std::optional<TQuietlampTotals> RunQuietlampCheck(TQuietlampLibrary* library);

// What the page shows for a finished check. Without a total the rows show the zeros while the
// wheel's progress and the status button stay as they are.
struct TQuietlampResultView {
    bool HasTotals = false;
    double Progress = 0;
    std::string ActiveLabel;
    std::string ActiveValue;
    std::string TotalLabel;
    std::string TotalValue;
    std::string StatusSubTitle;
};
TQuietlampResultView QuietlampResultView(const TQuietlampTotals& totals);

// What the page shows when the check cannot run (no library, an incomplete one, a failed call):
// that it is not available, never that it is still testing.
struct TQuietlampUnavailableView {
    std::string WheelSubTitle;
    std::string ResultLabel;
    std::string ResultValue;
    std::string StatusSubTitle;
};
TQuietlampUnavailableView QuietlampUnavailableView();

// "Korvex Quiet-lamp Preview", translated.
std::string QuietlampPageCaption();

class TFrameCrossAppLinkQuietlamp : public TFrameCrossAppLinkBase {
    KORVEX3_FRAME(TFrameCrossAppLinkQuietlamp, TFrameCrossAppLinkBase)

public:
    using TFrameCrossAppLinkBase::TFrameCrossAppLinkBase;
    static constexpr std::string (*ClassFrameCaption)() = &QuietlampPageCaption;
    static const TCrossAppLinkInfo& StaticLinkInfo();
    [[nodiscard]] const TCrossAppLinkInfo& LinkInfo() const override { return StaticLinkInfo(); }

    // Shows a finished check on the wheel, the table and the status button.
    void ShowResult(const TQuietlampTotals& totals);
    // Shows on the wheel, the table and the status button that the check cannot run here.
    void ShowUnavailable();

protected:
    void InitializeTable(TKorvex3FrameTable& table) override;
    void StartCheck() override;
};
