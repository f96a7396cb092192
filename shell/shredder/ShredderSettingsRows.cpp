#include "shell/shredder/ShredderSettingsRows.h"

#include "foundation/language/PoCatalogue.h"
#include "foundation/tasks/LogonTask.h"
#include "shell/pages/SettingsRows.h"

namespace {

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
    if (auto* task = dynamic_cast<TScheduledShredderUpdateTask*>(&ATask))
        task->DefineTask("");
}

std::string TKorvexPravelTableDataRowSettingsFerroxUpgradeCheck::GetCaption() const
{
    return translated("Check for updates on program start");
}

TKorvexPravelSettingBooleanValue& TKorvexPravelTableDataRowSettingsFerroxUpgradeCheck::GetSetting() const
{
    return KorvexPravelSettings().Ferrox->AutoCheck;
}

void ShredderUISettingsStartup()
{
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

void ShredderUISettingsTeardown() {}
