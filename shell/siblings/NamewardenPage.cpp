/*
 * Runs the Name warden page's breach check. StartCheck runs RunNamewardenCheck on a background
 * thread to query the breach service for one account. NamewardenCheckResult reduces the query's
 * code and record titles to a result. NamewardenResultView turns that result into the texts and
 * progress values that ShowResult puts on the wheel, the table's first row and the status button.
 * Until the result is reported back to the page, the table shows the placeholder row that
 * InitializeTable set up.
 */
#include "shell/siblings/NamewardenPage.h"

#include <QString>

#include <exception>

#include "controls/statusbuttons/StatusButtons.h"
#include "controls/wheel/Wheel.h"
#include "controls/IconNames.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/online/BreachedAccounts.h"
#include "foundation/online/WebServicesConfig.h"
#include "shell/siblings/SiblingLinks.h"

namespace {

const TraceSender kSender{"Korvex3.CrossAppLinks.Namewarden.Frame", "TFrameCrossAppLinkNamewarden"};

bool NeedsQuotes(const std::string& item) { return item.find_first_of(",\"\r\n") != std::string::npos; }

} // namespace

std::string JoinDelimitedText(const std::vector<std::string>& items)
{
    std::string text;
    // Example: {"a", "b,c", "say \"hi\""} gives a,"b,c","say ""hi""". An empty list gives an empty
    // string, and an empty item leaves nothing between its commas.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += ',';
        if (!NeedsQuotes(items[i])) {
            text += items[i];
            continue;
        }
        text += '"';
        for (const char c : items[i]) {
            // Each quote inside a quoted item is written twice, so a reader can tell it from the
            // closing quote.
            if (c == '"')
                text += '"';
            text += c;
        }
        text += '"';
    }
    return text;
}

TNamewardenCheckResult NamewardenCheckResult(std::int32_t queryResult, const std::vector<std::string>& titles)
{
    TNamewardenCheckResult result;
    // Codes 1 and 2 both count as success. Any other code leaves Titles empty and Count zero, even
    // when titles were passed in.
    result.Success = queryResult == 1 || queryResult == 2;
    if (result.Success) {
        result.Titles = JoinDelimitedText(titles);
        result.Count = static_cast<std::int32_t>(titles.size());
    }
    return result;
}

TNamewardenCheckResult RunNamewardenCheck(const std::string& account, std::stop_token stop)
{
    try {
        THaveIBeenPawnedBreachedAccounts query;
        query.Host = WebServicesConfig().BreachServiceHost;
        query.Mode = TCustomHaveIBeenPawnedQuery::kModeMaker;
        // Moving STOP into the query is what lets a stop request on the check thread reach the
        // network wait and transfer.
        query.Cancel = std::move(stop);
        const std::int32_t code = query.Query(account);
        // Titles are gathered whatever the code; NamewardenCheckResult drops them when the code is
        // a failure.
        std::vector<std::string> titles;
        for (std::int32_t i = 0; i < query.Count(); ++i)
            titles.push_back(query.GetItem(i).Title);
        return NamewardenCheckResult(code, titles);
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "TFrameCrossAppLinkNamewarden.StartCheck", kDebugLevelException, &kSender);
    }
    return {};
}

TNamewardenResultView NamewardenResultView(const TNamewardenCheckResult& result)
{
    TNamewardenResultView view;
    // A failed check sets the wheel ring to zero but leaves StatusProgress unset, so the status
    // button keeps its earlier progress.
    if (!result.Success) {
        view.WheelSubTitle = CrossAppLinkText("Failed");
        view.WheelProgress = 0;
        view.ResultLabel = CrossAppLinkText("The check for breaches failed. Use Name warden to check this account.");
        view.StatusSubTitle = CrossAppLinkText("Check failed");
        return view;
    }
    // The wheel subtitle and first row go by whether any title text came back. A successful check
    // leaves WheelProgress unset, so the ring keeps its value.
    const bool breached = !result.Titles.empty();
    view.WheelSubTitle = CrossAppLinkText(breached ? "Breaches found!" : "Logon clean");
    view.ResultLabel = CrossAppLinkText(breached ? "Breaches found! Use Name warden for details."
                                                 : "No breaches found. Use Name warden to regularly check this and "
                                                   "more accounts.");
    view.ResultValue = result.Titles;
    // The status button goes by Count: with no breaches it is filled (progress 1), with any it is
    // emptied (progress 0) and shows the count, e.g. Count 3 gives "3 breaches found".
    if (result.Count < 1) {
        view.StatusProgress = 1;
        view.StatusSubTitle = CrossAppLinkText("No breaches found");
    } else {
        view.StatusProgress = 0;
        view.StatusSubTitle = FormatIndexed(CrossAppLinkText("%0:d breaches found"), {std::int64_t{result.Count}});
    }
    return view;
}

std::string NamewardenPageCaption() { return CrossAppLinkText("Korvex Name warden Preview"); }

const TCrossAppLinkInfo& TFrameCrossAppLinkNamewarden::StaticLinkInfo()
{
    // Built on the first call and returned by reference, so every page shares one info. Both
    // address callbacks resolve the same product page each time they are called.
    static const TCrossAppLinkInfo info{
        kNamewardenUninstallKey,
        kNamewardenExecutableName,
        [] { return WebServicesConfig().WebAddress(kNameWardenProductPage); },
        [] { return WebServicesConfig().WebAddress(kNameWardenProductPage); },
        siButtonBarEmailScan,
        [] { return CrossAppLinkText("Name warden"); },
    };
    return info;
}

void TFrameCrossAppLinkNamewarden::InitializeTable(TKorvex3FrameTable& table)
{
    inherited::InitializeTable(table);
    // The result row shows "..." until ShowResult replaces it; the second row shows the monitored
    // address.
    ShowRows(NamewardenPageCaption(), CrossAppLinkText("Testing for breaches..."), "...",
             CrossAppLinkText("Monitored user (in Name warden, you can set up more)"), MonitoredAccount);
}

void TFrameCrossAppLinkNamewarden::StartCheck()
{
    inherited::StartCheck();
    // The account is copied into the lambda so the background thread never reads the page's
    // member. The result goes back through REPORT, whose callback receives the page as its base
    // type, hence the cast.
    StartCheckThread([account = MonitoredAccount](std::stop_token stop, const TCheckReport& report) {
        const TNamewardenCheckResult result = RunNamewardenCheck(account, stop);
        report([result](TFrameCrossAppLinkBase& page) {
            static_cast<TFrameCrossAppLinkNamewarden&>(page).ShowResult(result);
        });
    });
}

void TFrameCrossAppLinkNamewarden::ShowResult(const TNamewardenCheckResult& result)
{
    // A null wheel from ShowCheckFinished leaves nothing to show on, so the result is dropped.
    TKorvexPravelWheel* wheel = ShowCheckFinished();
    if (wheel == nullptr)
        return;
    const TNamewardenResultView view = NamewardenResultView(result);
    wheel->SetSubTitle(view.WheelSubTitle);
    if (view.WheelProgress)
        wheel->SetOuterProgress(*view.WheelProgress);
    const TRows& rows = Rows();
    // The title and second row stay as they were; only the first row's label and value change.
    ShowRows(rows.Title, view.ResultLabel, view.ResultValue, rows.Label2, rows.Value2);
    // Without a status button, only the wheel and table are updated.
    if (StatusButton) {
        if (view.StatusProgress)
            StatusButton->SetProgress(*view.StatusProgress);
        StatusButton->SetSubTitle(QString::fromStdString(view.StatusSubTitle));
    }
}
