#pragma once

// The settings page: one table of rows, each editing one stored value, grouped in fixed
// categories. Rows are not wired into the page: modules register row classes at start-up and
// the page makes one row per class. While the page is shown, changes are pending values in the
// row objects; leaving through Apply writes them, every other way out reloads them.

#include "controls/table/TableContent.h"
#include "controls/table/Table.h"
#include "foundation/settings/UserSettings.h"
#include "shell/pages/FrameFramework.h"

#include <QPoint>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;
class TScheduledTask;

// Category numbers a row class answers; any other number hides the row.
inline constexpr std::int32_t kSettingsCategoryNone = 0;
inline constexpr std::int32_t kSettingsCategoryAutomation = 1;
inline constexpr std::int32_t kSettingsCategoryUserInterface = 2;
inline constexpr std::int32_t kSettingsCategoryNetwork = 3;
inline constexpr std::int32_t kSettingsCategoryPrivacy = 4;
inline constexpr std::int32_t kSettingsCategoryAccessibility = 5;

// The categories in the order they are shown.
inline constexpr std::array<std::int32_t, 5> kSettingsCategoryOrder{
    kSettingsCategoryAutomation, kSettingsCategoryUserInterface, kSettingsCategoryAccessibility,
    kSettingsCategoryNetwork, kSettingsCategoryPrivacy};
// The translated caption of a category; "" for none.
std::string SettingsCategoryCaption(std::int32_t category);

class TCustomKorvexPravelTable;

class TKorvexPravelTableDataRowSettings : public TKorvexPravelTableDataRowDataObject {
public:
    using TKorvexPravelTableDataRowDataObject::TKorvexPravelTableDataRowDataObject;

    virtual std::string GetCaption() const = 0;
    virtual void CellClicked(std::int32_t /*ACellIndex*/, std::int32_t /*AX*/, std::int32_t /*AY*/) {}
    // Copies the stored value into the pending one.
    virtual void LoadPending() {}
    // Writes the pending value to storage.
    virtual void ApplyPending() {}

    bool Deferred = false;
    // The table the row is shown in (set when the row is added); its menus are placed there.
    TCustomKorvexPravelTable* Table = nullptr;
};

// A registered row class: its category and how to make a row object.
struct TSettingsRowClass {
    std::int32_t Category = kSettingsCategoryNone;
    TKorvexPravelRowDataObjectClass RowClass;
};
// Appends the class; answers its index (the count before the call).
std::int32_t RegisterSettingsRowClass(TSettingsRowClass AClass);
template <typename TRow>
std::int32_t RegisterSettingsRowClass(std::string AClassName)
{
    return RegisterSettingsRowClass(
        {TRow::GetCategory(),
         {std::move(AClassName), [](TKorvexPravelTableDataRow* ARow) { return std::make_unique<TRow>(ARow); }}});
}
std::int32_t SettingsRowClassCount();
void ClearSettingsRowClasses();

// ---- check-box rows ---------------------------------------------------------------------------

class TKorvexPravelTableDataRowSettingsWithCheckbox : public TKorvexPravelTableDataRowSettings {
public:
    using TKorvexPravelTableDataRowSettings::TKorvexPravelTableDataRowSettings;

    std::int32_t GetCellCount() const override { return 2; }
    std::string GetCellText(std::int32_t AIndex) const override;
    // Cell 1 toggles the box.
    void CellClicked(std::int32_t ACellIndex, std::int32_t AX, std::int32_t AY) override;

    virtual bool GetChecked() const { return false; }
    // Whether the change was taken.
    virtual bool SetChecked(bool /*AValue*/) { return false; }

    bool Pending = false;
};

class TKorvexPravelTableDataRowSettingsBoolean : public TKorvexPravelTableDataRowSettingsWithCheckbox {
public:
    using TKorvexPravelTableDataRowSettingsWithCheckbox::TKorvexPravelTableDataRowSettingsWithCheckbox;

    virtual TKorvexPravelSettingBooleanValue& GetSetting() const = 0;
    bool GetChecked() const override;
    bool SetChecked(bool AValue) override;
    void LoadPending() override;
    void ApplyPending() override;
};

class TKorvexPravelTableDataRowSettingsScheduledTask : public TKorvexPravelTableDataRowSettingsWithCheckbox {
public:
    using TKorvexPravelTableDataRowSettingsWithCheckbox::TKorvexPravelTableDataRowSettingsWithCheckbox;

    // A new task object of the row's task class.
    virtual std::unique_ptr<TScheduledTask> CreateTask() const = 0;
    // Gives TASK the definition it is registered with.
    virtual void DefineTask(TScheduledTask& ATask) const = 0;

    bool GetChecked() const override;
    // Asks the elevation guard first: without the rights the page for them opens instead.
    bool SetChecked(bool AValue) override;
    void LoadPending() override;
    void ApplyPending() override;

    bool RegisteredState() const;
    bool SetRegisteredState(bool AValue) const;

private:
    // Tells the user the task stays as it was, and why when it is kept for every user.
    void SayUnchanged() const;
};

// ---- drop-down rows ---------------------------------------------------------------------------

class TKorvexPravelTableDataRowSettingsDropDown : public TKorvexPravelTableDataRowSettings {
public:
    explicit TKorvexPravelTableDataRowSettingsDropDown(TKorvexPravelTableDataRow* ARow);
    ~TKorvexPravelTableDataRowSettingsDropDown() override;

    std::int32_t GetCellCount() const override { return 2; }
    std::string GetCellText(std::int32_t AIndex) const override;
    // Cell 1 shows the value menu.
    void CellClicked(std::int32_t ACellIndex, std::int32_t AX, std::int32_t AY) override;

    virtual std::string GetDisplayText(const std::string& AValue) const { return AValue; }
    virtual bool IncludeValue(const std::string& /*AValue*/) const { return true; }
    // The handler of every menu item.
    virtual void MenuItemClick(QAction* ASender);

    // The menu, built on first use and then kept.
    QMenu& Menu();
    bool MenuBuilt() const;
    // Builds the menu when needed and pops it up right-aligned at the row's bottom right corner.
    void ShowValueMenu();
    // Where the menu's top right corner goes, in the table's coordinates.
    QPoint ValueMenuAnchor() const;

protected:
    // Every value in order (identifiers or list values).
    virtual std::vector<std::string> PossibleValues() const = 0;
    // The value the cell shows.
    virtual std::string ShownValue() const = 0;
    // A menu item was chosen: its index in PossibleValues and its value.
    virtual void TakeValue(std::int32_t ATag, const std::string& AValue) = 0;
    // Enumeration rows trace where their menu opens.
    virtual bool TracesMenuPosition() const { return false; }

private:
    void BuildMenu();
    std::unique_ptr<QMenu> Menu_;
};

// A row for an enumeration value; Pending is the ordinal.
template <typename E>
class TKorvexPravelTableDataRowSettingsWithDropDown : public TKorvexPravelTableDataRowSettingsDropDown {
public:
    using TKorvexPravelTableDataRowSettingsDropDown::TKorvexPravelTableDataRowSettingsDropDown;

    virtual TKorvexPravelSettingEnumValue<E>& GetSetting() const = 0;
    void LoadPending() override { Pending = static_cast<std::int32_t>(GetSetting().GetValue()); }
    void ApplyPending() override { (void)GetSetting().SetValue(static_cast<E>(Pending)); }

    std::int32_t Pending = 0;

protected:
    std::vector<std::string> PossibleValues() const override
    {
        std::vector<std::string> names;
        TKorvexPravelSettingEnumValue<E>::ListValueNames(names);
        return names;
    }
    std::string ShownValue() const override
    {
        return Deferred ? TKorvexPravelSettingEnumValue<E>::NameOfValue(Pending) : GetSetting().GetValueName();
    }
    void TakeValue(std::int32_t ATag, const std::string& /*AValue*/) override
    {
        if (Deferred)
            Pending = ATag;
        else
            (void)GetSetting().SetValue(static_cast<E>(ATag));
    }
    bool TracesMenuPosition() const override { return true; }
};

// A row for a text value chosen from its allowed values; Pending is the text.
class TKorvexPravelTableDataRowSettingsWithDropDownFromList : public TKorvexPravelTableDataRowSettingsDropDown {
public:
    using TKorvexPravelTableDataRowSettingsDropDown::TKorvexPravelTableDataRowSettingsDropDown;

    virtual TKorvexPravelSettingStringListValue& GetSetting() const = 0;
    void LoadPending() override { Pending = GetSetting().GetValue(); }
    void ApplyPending() override { (void)GetSetting().SetValue(Pending); }

    std::string Pending;

protected:
    std::vector<std::string> PossibleValues() const override;
    std::string ShownValue() const override { return Deferred ? Pending : GetSetting().GetValue(); }
    void TakeValue(std::int32_t ATag, const std::string& AValue) override;
};

// ---- the table --------------------------------------------------------------------------------

// The table's part of the page: one category per shown category number, rows in registration
// order, every row deferred.
class TKorvex3SettingsRows {
public:
    explicit TKorvex3SettingsRows(TCustomKorvexPravelTable& ATable) : Table_(ATable) {}

    // Rebuilds the categories and rows from the registered classes.
    void Populate();
    // Reloads every pending value from storage and shows it.
    void LoadAll();
    // Writes every pending value.
    void ApplyAll();
    // After the table's own handling of a click on a cell.
    void CellClicked(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex, std::int32_t AX, std::int32_t AY);

    bool Deferred = true;
    // The category of each shown number, in kSettingsCategoryOrder; null until made.
    std::array<TKorvexPravelTableDataCategory*, 5> Categories{};

private:
    void ForEachRow(const std::function<void(TKorvexPravelTableDataRow&, TKorvexPravelTableDataRowSettings&)>& AVisit);
    TCustomKorvexPravelTable& Table_;
};

// The page's table: title "Settings", the columns "Setting" and "State", check boxes reading
// "on" and "off", the rows of every registered class. Only the Close action is offered in the
// title header (which the built-in styles refuse): the page is left through the button bar.
class TKorvex3SettingsTable : public TKorvex3FrameTable {
public:
    using TKorvex3FrameTable::TKorvex3FrameTable;

    TKorvex3SettingsRows& Rows() { return Rows_; }
    void Populate() { Rows_.Populate(); }
    void LoadAll() { Rows_.LoadAll(); }
    void ApplyAll() { Rows_.ApplyAll(); }

protected:
    void CreateCloseAction() override;
    void InitializeContent() override;
    void DoCellClick(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex, std::int32_t AX,
                     std::int32_t AY) override;

private:
    TKorvex3SettingsRows Rows_{*this};
};

// The settings page: every pending value is reloaded when it is shown; Apply writes them, any
// other way out reloads them.
class TFrameKorvex3Setting : public TCustomKorvex3FullTableFrame<TKorvex3SettingsTable> {
    KORVEX3_FRAME(TFrameKorvex3Setting, TCustomKorvex3FullTableFrame<TKorvex3SettingsTable>)
public:
    using TCustomKorvex3FullTableFrame::TCustomKorvex3FullTableFrame;

    static std::string SettingsCaption();
    static constexpr std::string (*ClassFrameCaption)() = &SettingsCaption;
    static bool ClassShowsApplyButton() { return true; }
    // The number of registered row classes: the window offers its Settings entry only above 0.
    static std::int32_t RowClassCount() { return SettingsRowClassCount(); }

    TKorvex3SettingsTable* SettingsTable() const;
    void Activate() override;
    void Deactivate() override;
    // Writes every row; when a setting could not be saved, says so (with the settings file and
    // why) and stays open with the user's choices as they are.
    [[nodiscard]] bool ApplyBeforeClose() override;

private:
    bool appliedBeforeClose_ = false;
};

// What Apply tells the user when settings could not be saved: PROBLEM names the file and why, when
// it is known.
[[nodiscard]] std::string SettingsNotSavedMessage(const std::string& problem);

// Start-up: an empty row registry and the page registered with the frame framework; the
// tear-down empties the registry.
void Korvex3UIFrameSettingsStartup();
void Korvex3UIFrameSettingsTeardown();
