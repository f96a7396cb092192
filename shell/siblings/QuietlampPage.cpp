/*
 * Runs the Quiet-lamp protection check and turns its outcome into what the page shows. On a check
 * thread, RunQuietlampCheck reads the immunizer list text from the sibling library, counts its
 * lines, and SumQuietlampChecks asks the library about each line index and adds up the settings
 * covered and in force. The totals are posted back to the UI thread, where ShowResult fills the
 * wheel, the two-row table and the status button. When the library is absent or incomplete, or a
 * call throws, nothing is posted and ShowUnavailable runs instead. QuietlampResultView and
 * QuietlampUnavailableView compute the texts and the progress without touching any widget.
 */
#include "shell/siblings/QuietlampPage.h"

#include <QString>

#include <algorithm>
#include <exception>

#include "controls/statusbuttons/StatusButtons.h"
#include "controls/wheel/Wheel.h"
#include "controls/IconNames.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/online/WebServicesConfig.h"
#include "shell/siblings/SiblingLinks.h"
#include "shell/siblings/QuietlampLibrary.h"

namespace {

const TraceSender kSender{"Korvex3.CrossAppLinks.Quietlamp.Frame", "TFrameCrossAppLinkQuietlamp"};

} // namespace

// Empty text gives no lines, and an empty line between two breaks is kept: "a\r\nb\n" gives "a"
// and "b", while "a\n\nb" gives "a", "" and "b".
std::vector<std::string> SplitTextLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        // A CR directly followed by LF is one break and both are skipped; any other CR or LF is
        // skipped alone.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

TQuietlampTotals SumQuietlampChecks(std::string_view listText, const TQuietlampCheckCall& check)
{
    TQuietlampTotals totals;
    const std::size_t count = SplitTextLines(listText).size();
    for (std::size_t i = 0; i < count; ++i) {
        std::int32_t total = 0;
        std::int32_t active = 0;
        // What the library writes before answering false is not a measurement.
        if (check(static_cast<std::int32_t>(i), total, active)) {
            totals.TotalSum += total;
            totals.ActiveSum += active;
        }
    }
    return totals;
}

std::optional<TQuietlampTotals> RunQuietlampCheck(TQuietlampLibrary* library)
{
    // Nothing is asked of a library that is not loaded or lacks a required export; the caller then
    // shows the page as unavailable.
    if (library == nullptr || !library->IsLoaded() || !library->AreFunctionsLoaded())
        return std::nullopt;
    try {
        // This call comes before any Check. Besides reading the list, it hands the database to the
        // library once per wrapper, and it throws when the library answers false or the database
        // is missing.
        const std::string listText = library->GetImmunizerListText();
        return SumQuietlampChecks(listText, [library](std::int32_t index, std::int32_t& total, std::int32_t& active) {
            return library->Check(index, total, active);
        });
    } catch (const std::exception& e) {
        // Any failure, from the wrapper or the database source, ends the whole check with nothing
        // rather than partial totals.
        DebugLogger().LogException(e, "TFrameCrossAppLinkQuietlamp.StartCheck", kDebugLevelException, &kSender);
    }
    return std::nullopt;
}

TQuietlampResultView QuietlampResultView(const TQuietlampTotals& totals)
{
    TQuietlampResultView view;
    // The rows show what was measured even when it is nothing, so no row still says "Testing".
    view.ActiveLabel = CrossAppLinkText("Active number of available settings to reduce telemetry");
    view.ActiveValue = FormatIndexed(CrossAppLinkText("%:0d settings"), {totals.ActiveSum});
    view.TotalLabel = CrossAppLinkText("Total number of available settings to reduce telemetry");
    view.TotalValue = FormatIndexed(CrossAppLinkText("%:0d settings"), {totals.TotalSum});
    // With no settings at all there is nothing to divide by, so only the zero rows change while
    // the wheel and status button keep their values.
    if (totals.TotalSum == 0)
        return view;
    view.HasTotals = true;
    // For 30 active of 40 total the progress is 0.75; the clamp keeps it within 0 to 1 should the
    // library report more active than total.
    view.Progress = std::clamp(static_cast<double>(totals.ActiveSum) / static_cast<double>(totals.TotalSum), 0.0, 1.0);
    // The indices pick the arguments: with ActiveSum 30 and TotalSum 40 the untranslated pattern
    // reads "30 of 40 protected".
    view.StatusSubTitle =
        FormatIndexed(CrossAppLinkText("%0:d of %01:d protected"), {totals.ActiveSum, totals.TotalSum});
    return view;
}

TQuietlampUnavailableView QuietlampUnavailableView()
{
    return {CrossAppLinkText("Not available"),
            CrossAppLinkText("The protection level cannot be tested here: Quiet-lamp's library is not available."),
            CrossAppLinkText("Not available"), CrossAppLinkText("Check not available")};
}

std::string QuietlampPageCaption() { return CrossAppLinkText("Korvex Quiet-lamp Preview"); }

const TCrossAppLinkInfo& TFrameCrossAppLinkQuietlamp::StaticLinkInfo()
{
    // Built once, on first use, and returned by reference; the base page's action handlers keep
    // that reference.
    static const TCrossAppLinkInfo info{
        kQuietlampUninstallKey,
        kQuietlampExecutableName,
        [] { return WebServicesConfig().WebAddress(kQuietLampProductPage); },
        [] { return WebServicesConfig().WebAddress(kQuietLampAllocatorPage); },
        siButtonBarQuietlamp,
        [] { return CrossAppLinkText("Quiet-lamp"); },
    };
    return info;
}

void TFrameCrossAppLinkQuietlamp::InitializeTable(TKorvex3FrameTable& table)
{
    inherited::InitializeTable(table);
    ShowRows(QuietlampPageCaption(), CrossAppLinkText("Testing your protection level..."), "...", "", "...");
}

void TFrameCrossAppLinkQuietlamp::StartCheck()
{
    inherited::StartCheck();
    // The job ignores the stop token. Once a stop is requested, the report drops whatever it is
    // given, so a stopped page shows nothing from this run.
    StartCheckThread([](std::stop_token, const TCheckReport& report) {
        // Without the library, or when a call fails, the check cannot run: the page says so rather
        // than testing for ever.
        const std::optional<TQuietlampTotals> totals = RunQuietlampCheck(QuietlampLibrary());
        report([totals](TFrameCrossAppLinkBase& page) {
            // The report only reaches the page whose channel started this thread, which is this
            // page, so the downcast holds.
            auto& quietlamp = static_cast<TFrameCrossAppLinkQuietlamp&>(page);
            if (totals)
                quietlamp.ShowResult(*totals);
            else
                quietlamp.ShowUnavailable();
        });
    });
}

void TFrameCrossAppLinkQuietlamp::ShowResult(const TQuietlampTotals& totals)
{
    TKorvexPravelWheel* wheel = ShowCheckFinished();
    if (wheel == nullptr)
        return;
    wheel->SetSubTitle(CrossAppLinkText("Protection Level"));
    const TQuietlampResultView view = QuietlampResultView(totals);
    // The title row keeps the last title shown, here the caption set by InitializeTable.
    ShowRows(Rows().Title, view.ActiveLabel, view.ActiveValue, view.TotalLabel, view.TotalValue);
    if (!view.HasTotals)
        return;
    wheel->SetOuterProgress(view.Progress);
    if (StatusButton) {
        // The button takes its progress back from the wheel rather than from the view, so both
        // show the value the wheel kept.
        StatusButton->SetProgress(wheel->OuterProgress());
        StatusButton->SetSubTitle(QString::fromStdString(view.StatusSubTitle));
    }
}

void TFrameCrossAppLinkQuietlamp::ShowUnavailable()
{
    DebugLogger().LogMessage("TFrameCrossAppLinkQuietlamp: Quiet-lamp check not available", kDebugLevelInfo);
    TKorvexPravelWheel* wheel = ShowCheckFinished();
    if (wheel == nullptr)
        return;
    const TQuietlampUnavailableView view = QuietlampUnavailableView();
    wheel->SetSubTitle(view.WheelSubTitle);
    wheel->SetOuterProgress(0);
    ShowRows(Rows().Title, view.ResultLabel, view.ResultValue, "", "");
    if (StatusButton) {
        StatusButton->SetProgress(0);
        StatusButton->SetSubTitle(QString::fromStdString(view.StatusSubTitle));
    }
}
