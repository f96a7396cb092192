/*
 * Builds the settings rows for the shredder's scheduled task and its update check, and registers
 * the program's settings rows. The scheduled-task row makes its task through CreateTask and sets
 * it up with an empty argument. After the base has loaded the pending state, LoadPending works out
 * whether the task is held for all users. That flag then decides what the second cell shows and
 * what a click does. The update-check row ties a plain boolean row to the AutoCheck setting.
 */
#include "shell/shredder/ShredderSettingsRows.h"

#include "foundation/language/PoCatalogue.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/tasks/LogonTask.h"
#include "shell/pages/SettingsRows.h"
#include "shell/pages/UserNotices.h"

namespace {

// Every caption in this file is looked up under this one translation context.
std::string translated(const char* AOriginal) { return Korvex3Translator().Translate("shredder.ui.settings", AOriginal); }

} // namespace

std::string TKorvexPravelTableDataRowSettingsFerroxScheduledTask::GetCaption() const
{
    return translated("Re-clean selected categories on system start (via Scheduled Task)");
}

std::unique_ptr<TScheduledTask> TKorvexPravelTableDataRowSettingsFerroxScheduledTask::CreateTask() const
{
    return std::make_unique<TScheduledShredderUpdateTask>();
}

void TKorvexPravelTableDataRowSettingsFerroxScheduledTask::DefineTask(TScheduledTask& ATask) const
{
    // Any task of another type is left as it is; the task from this row's own CreateTask always
    // passes the cast.
    if (auto* task = dynamic_cast<TScheduledShredderUpdateTask*>(&ATask))
        task->DefineTask("");
}

void TKorvexPravelTableDataRowSettingsFerroxScheduledTask::LoadPending()
{
    // The base runs first because it loads Pending, which the flag below reads.
    TKorvexPravelTableDataRowSettingsScheduledTask::LoadPending();
    const std::unique_ptr<TScheduledTask> task = CreateTask();
    // A throwaway task is made only to answer two questions. Pending, shared and not changeable
    // gives true; if this user may change the store, the normal check box stays.
    heldForAllUsers_ = Pending && task->SharedWithAllUsers() && !task->StoreChangeable();
    // Plain text keeps a cell's kind: the note would be drawn as the switch it replaces.
    if (heldForAllUsers_ && Row != nullptr)
        Row->Cells.EnsureIndex(1).CellType = stdctText;
}

std::string TKorvexPravelTableDataRowSettingsFerroxScheduledTask::GetCellText(std::int32_t AIndex) const
{
    // In place of the check box, which would suggest it could be switched here.
    if (AIndex != 1 || !heldForAllUsers_)
        return TKorvexPravelTableDataRowSettingsScheduledTask::GetCellText(AIndex);
    return translated("on for every user");
}

bool TKorvexPravelTableDataRowSettingsFerroxScheduledTask::SetChecked(bool AValue)
{
    if (!heldForAllUsers_)
        return TKorvexPravelTableDataRowSettingsScheduledTask::SetChecked(AValue);
    // The base is not called, so nothing is changed here; the user gets a log line and a warning,
    // and the call returns false.
    DebugLogger().LogMessage(GetCaption() + ": the task is kept for every user and cannot be changed by this user",
                             kDebugLevelInfo);
    ShowWarningMessage(Table, ScheduledTaskUnchangedMessage(true));
    return false;
}

std::string TKorvexPravelTableDataRowSettingsFerroxUpgradeCheck::GetCaption() const
{
    return translated("Check for updates on program start");
}

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsFerroxUpgradeCheck::GetSetting() const
{
    // This is the same value the main window reads in GetAutoCheckForUpdates, so a change here
    // takes effect on the next start.
    return KorvexPravelSettings().Ferrox->AutoCheck;
}

void ShredderUISettingsStartup()
{
    // Each class is registered under a string equal to its own class name.
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsProxyMode>("TKorvexPravelTableDataRowSettingsProxyMode");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsAlwaysShowConnections>(
        "TKorvexPravelTableDataRowSettingsAlwaysShowConnections");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsFerroxScheduledTask>(
        "TKorvexPravelTableDataRowSettingsFerroxScheduledTask");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsFerroxUpgradeCheck>(
        "TKorvexPravelTableDataRowSettingsFerroxUpgradeCheck");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsLanguage>("TKorvexPravelTableDataRowSettingsLanguage");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsDarkMode>("TKorvexPravelTableDataRowSettingsDarkMode");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsShowNotifications>(
        "TKorvexPravelTableDataRowSettingsShowNotifications");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsShowDebugLog>(
        "TKorvexPravelTableDataRowSettingsShowDebugLog");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsUseDyslexicFont>(
        "TKorvexPravelTableDataRowSettingsUseDyslexicFont");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsUseSpeechAPI>(
        "TKorvexPravelTableDataRowSettingsUseSpeechAPI");
    RegisterSettingsRowClass<TKorvexPravelTableDataRowSettingsShowMainMenu>(
        "TKorvexPravelTableDataRowSettingsShowMainMenu");
}

// Nothing to undo: the registrations stay in place.
void ShredderUISettingsTeardown() {}
