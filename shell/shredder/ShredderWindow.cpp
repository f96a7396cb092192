/*
 * Sets up the runtime names and style file at start and clears them at tear-down, and defines the
 * main window. The window answers the product questions and sends files to the home frame.
 * Command-line files are held in filesBeforeFirstShow_ until the first show, then handed over like
 * a drop. Building the status buttons folds in notes left by the last stop and may add a notice
 * about files left partly overwritten. A settings-store problem is only shown after the first
 * frame is drawn.
 */
#include "shell/shredder/ShredderWindow.h"

#include <exception>
#include <string>

#include "controls/style/StyleFile.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/logging/LogFile.h"
#include "foundation/program/Branding.h"
#include "foundation/program/ProcessArguments.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/program/RuntimeNames.h"
#include "foundation/NameText.h"
#include "foundation/online/WebServicesConfig.h"
#include "shell/siblings/SiblingLinks.h"
#include "shell/siblings/NamewardenPage.h"
#include "shell/siblings/QuietlampPage.h"
#include "shell/shredder/HomePage.h"
#include "shell/pages/UserNotices.h"
#include "controls/statusbuttons/StatusButtons.h"
#include "engine/shredder/ShredderTally.h"
#include "engine/shredder/StopRecord.h"

#include <QPointer>

void BrandingNamesAndStyleFileStartup()
{
    // The lambdas ask the branding record at each call, so they pick up names set later.
    SetRuntimeVendorNameQuery([] { return Korvex3Branding().CompanyName; });
    SetRuntimeApplicationNameQuery([] { return Korvex3Branding().DisplayName; });
    // A style file that throws is logged and startup carries on.
    try {
        LoadStyleFileAtStartup(HasSwitch("save-style"));
    } catch (const std::exception& e) {
        // The built-in styles stay; the window must open whatever the file holds.
        DebugLogger().LogException(e, "BrandingNamesAndStyleFileStartup", kDebugLevelException);
    }
}

void BrandingNamesAndStyleFileTeardown()
{
    // Empty functions remove the name queries before the record is reset.
    SetRuntimeVendorNameQuery({});
    SetRuntimeApplicationNameQuery({});
    ResetKorvex3Branding();
}

// --- the main window ---

TFormKorvex3Shredder::TFormKorvex3Shredder(QWidget* parent) : TKorvex3FramesForm(parent) {}

std::string TFormKorvex3Shredder::GetAppId() const { return kAppId; }

const TKorvex3FrameClass& TFormKorvex3Shredder::GetHomeFrameClass() const
{
    return TFrameKorvex3Shredder::StaticFrameClass();
}

bool TFormKorvex3Shredder::GetSupportForumURL(std::string& url) const
{
    url = WebServicesConfig().WebAddress("/forums/korvex-ferrox/");
    // An empty address reports no forum.
    return !url.empty();
}

bool TFormKorvex3Shredder::GetAutoCheckForUpdates() const { return KorvexPravelSettings().Ferrox->AutoCheck.GetValue(); }

std::string TFormKorvex3Shredder::GetProductDisplayName() const { return "Korvex Ferrox"; }

void TFormKorvex3Shredder::RegisterCrossAppLinks()
{
    TKorvex3FramesForm::RegisterCrossAppLinks();
    RegisterCrossAppLink<TFrameCrossAppLinkQuietlamp>();
    RegisterCrossAppLink<TFrameCrossAppLinkNamewarden>();
}

void TFormKorvex3Shredder::FormDropFiles(std::vector<std::string> fileNames)
{
    // With no home frame the names are dropped.
    if (TKorvex3Frame* home = HomeFrame())
        home->ProcessFiles(std::move(fileNames));
}

void TFormKorvex3Shredder::QueueFiles(std::vector<std::string> fileNames)
{
    // Each call before the first show appends, so several calls keep their order. For example, 2
    // names and then 3 become one drop of 5.
    if (FirstShowPending()) {
        filesBeforeFirstShow_.insert(filesBeforeFirstShow_.end(), std::make_move_iterator(fileNames.begin()),
                                     std::make_move_iterator(fileNames.end()));
        return;
    }
    FormDropFiles(std::move(fileNames));
}

void TFormKorvex3Shredder::FirstShow()
{
    TKorvex3FramesForm::FirstShow();
    std::vector<std::string> waiting;
    // The swap empties the member before the drop, so later calls cannot see the old names.
    waiting.swap(filesBeforeFirstShow_);
    if (!waiting.empty())
        FormDropFiles(std::move(waiting));
}

void TFormKorvex3Shredder::CreateStatusButtons()
{
    TKorvex3FramesForm::CreateStatusButtons();
    // An end whose stores stopped answering left its words in the runtime folder only: they join
    // the figures left for this start, so the notice and the results page tell of those files too.
    FoldStopNotesLeftInRuntimeFolder();
    // A notice appears only when PartlyOverwrittenNotice returns one.
    if (const auto notice = PartlyOverwrittenNotice(TakePartlyOverwrittenAtLastStop(), Korvex3Logger().LogFile())) {
        TKorvexPravelStatusButton* button =
            AddPartlyOverwrittenButton(*StatusButtons(), *notice, Korvex3Logger().LogFile());
        // The log's folder, where the user finds the file that names what to shred again.
        button->OnClick = [this, folder = LogFolderOf(Korvex3Logger().LogFile())] { (void)OpenFolderOrSay(this, folder); };
        DebugLogger().LogMessage("Status notice shown: " + notice->Title, kDebugLevelInfo);
    }
    // If the window is destroyed before the deferred call runs, the QPointer turns null and
    // nothing is shown.
    QPointer<TFormKorvex3Shredder> self(this);
    AfterFirstFrame([self] {
        // The problem is read when the call runs, not when it was queued; an empty string means
        // there is nothing to tell.
        const std::string problem = SettingsStoreProblem();
        if (self.isNull() || problem.empty())
            return;
        DebugLogger().LogMessage("Settings store problem shown: " + problem, kDebugLevelError);
        ShowWarningMessage(self, SettingsUnreadableMessage(problem));
    });
}
