#pragma once

// The shredder's own settings rows (the logon task and the update check) and the start-up step
// that registers every settings row of the program, in the order they are shown.

#include "shell/pages/SettingsPage.h"

class TKorvexPravelTableDataRowSettingsFerroxScheduledTask : public TKorvexPravelTableDataRowSettingsScheduledTask {
public:
    using TKorvexPravelTableDataRowSettingsScheduledTask::TKorvexPravelTableDataRowSettingsScheduledTask;
    static std::int32_t GetCategory() { return kSettingsCategoryAutomation; }
    std::string GetCaption() const override;
    std::unique_ptr<TScheduledTask> CreateTask() const override;
    void DefineTask(TScheduledTask& ATask) const override;

    // Where the machine's task is in force and this user may not change it, the row says "on for
    // every user" instead of showing a check box, and a click says that only an administrator can
    // change it instead of offering the rights page, which would suggest the user could.
    std::string GetCellText(std::int32_t AIndex) const override;
    bool SetChecked(bool AValue) override;
    void LoadPending() override;
    [[nodiscard]] bool HeldForAllUsers() const { return heldForAllUsers_; }

private:
    bool heldForAllUsers_ = false;
};

class TKorvexPravelTableDataRowSettingsFerroxUpgradeCheck : public TKorvexPravelTableDataRowSettingsBoolean {
public:
    using TKorvexPravelTableDataRowSettingsBoolean::TKorvexPravelTableDataRowSettingsBoolean;
    static std::int32_t GetCategory() { return kSettingsCategoryAutomation; }
    std::string GetCaption() const override;
    TKorvexPravelSettingBooleanValue& GetSetting() const override;
};

// Registers the eleven rows of the program.
void ShredderUISettingsStartup();
void ShredderUISettingsTeardown();
