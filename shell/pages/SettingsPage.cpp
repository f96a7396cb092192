/*
 * Builds the settings page from a process-wide registry of row classes. Modules register a class
 * with a category, and Populate makes one table category for each shown category that has at least
 * one class, and one row for each class. A row object either writes straight to storage or, when
 * Deferred, holds a pending value: LoadPending copies it in from storage and ApplyPending writes
 * it back. Check-box rows toggle a boolean setting or a scheduled task's registration, and
 * drop-down rows pop up a menu of possible values and pass the chosen one to TakeValue. The frame
 * reloads every pending value on Activate; on Deactivate it reloads them, applies them, or leaves
 * them when ApplyBeforeClose has already written them.
 */
#include "shell/pages/SettingsPage.h"

#include "controls/table/TableCells.h"
#include "controls/style/StyleRecord.h"
#include "foundation/tasks/ScheduledTask.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/logging/DebugLog.h"
#include "platform/SystemDebugOutput.h"
#include "shell/pages/ElevationPage.h"
#include "shell/pages/UserNotices.h"

#include <QAction>
#include <QMenu>
#include <QScrollBar>

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace {

// Translates ORIGINAL in the page's own catalogue context, so every caption and header of this
// page shares one translation context.
std::string framesText(const char* AOriginal)
{
    return Korvex3Translator().Translate("korvex3.ui.frame.settings", AOriginal);
}

// A function-local static exists on first use, so registering from another module's start-up code
// cannot reach an unconstructed mutex, whatever the order of static initialisation.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::vector<TSettingsRowClass>& registry()
{
    static std::vector<TSettingsRowClass> classes;
    return classes;
}

// Copies the registry while holding the lock, so Populate walks a snapshot that a registration on
// another thread cannot invalidate.
std::vector<TSettingsRowClass> registeredClasses()
{
    std::lock_guard lock(registryLock());
    return registry();
}

// Position of CATEGORY in the shown order; -1 for a number that hides its rows.
int shownIndex(std::int32_t ACategory)
{
    // Example: Accessibility (5) is third in kSettingsCategoryOrder, so this answers 2;
    // kSettingsCategoryNone (0) is not listed and answers -1.
    const auto found = std::find(kSettingsCategoryOrder.begin(), kSettingsCategoryOrder.end(), ACategory);
    return found == kSettingsCategoryOrder.end() ? -1 : static_cast<int>(found - kSettingsCategoryOrder.begin());
}

} // namespace

// Gives an empty string for kSettingsCategoryNone and any unknown number; Populate only asks for
// numbers taken from kSettingsCategoryOrder.
std::string SettingsCategoryCaption(std::int32_t category)
{
    switch (category) {
    case kSettingsCategoryAutomation:
        return framesText("Automation");
    case kSettingsCategoryUserInterface:
        return framesText("User Interface");
    case kSettingsCategoryNetwork:
        return framesText("Network");
    case kSettingsCategoryPrivacy:
        return framesText("Privacy");
    case kSettingsCategoryAccessibility:
        return framesText("Accessibility");
    default:
        return {};
    }
}

// The index is read while the lock is still held, so it is the slot this call filled even if
// another thread registers right after. Duplicates are kept, and registering one class twice gives
// two rows.
std::int32_t RegisterSettingsRowClass(TSettingsRowClass AClass)
{
    std::lock_guard lock(registryLock());
    registry().push_back(std::move(AClass));
    return static_cast<std::int32_t>(registry().size()) - 1;
}

std::int32_t SettingsRowClassCount()
{
    std::lock_guard lock(registryLock());
    return static_cast<std::int32_t>(registry().size());
}

// Runs at both start-up and tear-down, so classes registered before start-up are dropped.
void ClearSettingsRowClasses()
{
    std::lock_guard lock(registryLock());
    registry().clear();
}

// ---- check-box rows ---------------------------------------------------------------------------

std::string TKorvexPravelTableDataRowSettingsWithCheckbox::GetCellText(std::int32_t AIndex) const
{
    // Cell 0 is the caption and cell 1 the check-box markup; any other index shows a question
    // mark.
    switch (AIndex) {
    case 0:
        return GetCaption();
    case 1: {
        // While deferred, the box shows the pending value and not what is stored, so a toggle that
        // has not been applied is still visible.
        const bool checked = Deferred ? Pending : GetChecked();
        return std::string(checked ? kCheckboxTrueMarkup : kCheckboxFalseMarkup);
    }
    default:
        return "?";
    }
}

void TKorvexPravelTableDataRowSettingsWithCheckbox::CellClicked(std::int32_t ACellIndex, std::int32_t, std::int32_t)
{
    // Toggles against GetChecked, which reads Pending in deferred mode, so two clicks return to
    // the loaded value. The answer is ignored, and the table then redraws the row from GetChecked.
    if (ACellIndex == 1)
        (void)SetChecked(!GetChecked());
}

bool TKorvexPravelTableDataRowSettingsBoolean::GetChecked() const { return Deferred ? Pending : GetSetting().GetValue(); }

bool TKorvexPravelTableDataRowSettingsBoolean::SetChecked(bool AValue)
{
    // In deferred mode only Pending changes, and ApplyPending writes it later. Otherwise the
    // setting is written now and its result is dropped, so this always answers true.
    if (Deferred)
        Pending = AValue;
    else
        (void)GetSetting().SetValue(AValue);
    return true;
}

void TKorvexPravelTableDataRowSettingsBoolean::LoadPending() { Pending = GetSetting().GetValue(); }

void TKorvexPravelTableDataRowSettingsBoolean::ApplyPending() { (void)GetSetting().SetValue(Pending); }

bool TKorvexPravelTableDataRowSettingsScheduledTask::RegisteredState() const
{
    // Each query makes a fresh task object. It reads the registration before removing duplicate
    // registrations for the program file, so the answer reflects the state before that cleanup.
    const std::unique_ptr<TScheduledTask> task = CreateTask();
    const bool registered = task->IsRegistered();
    task->RemoveDuplicatesForFile(task->ApplicationFileName);
    return registered;
}

// Enabling gives the task its definition and then creates or updates all of its parts; disabling
// deletes it. Duplicates for the program file are removed afterwards in both cases, and the answer
// is the result of the create or delete call.
bool TKorvexPravelTableDataRowSettingsScheduledTask::SetRegisteredState(bool AValue) const
{
    const std::unique_ptr<TScheduledTask> task = CreateTask();
    bool result = false;
    if (AValue) {
        DefineTask(*task);
        result = task->CreateOrUpdateTask(kTaskPartAll);
    } else {
        result = task->DeleteTask();
    }
    task->RemoveDuplicatesForFile(task->ApplicationFileName);
    return result;
}

bool TKorvexPravelTableDataRowSettingsScheduledTask::GetChecked() const { return Deferred ? Pending : RegisteredState(); }

bool TKorvexPravelTableDataRowSettingsScheduledTask::SetChecked(bool AValue)
{
    // When ElevationRequired answers true nothing changes and false is returned, in deferred mode
    // as well.
    if (ElevationRequired())
        return false;
    // Immediate mode writes the registration now and tells the user at once if it was refused.
    if (!Deferred) {
        const bool changed = SetRegisteredState(AValue);
        if (!changed)
            SayUnchanged();
        return changed;
    }
    Pending = AValue;
    return true;
}

void TKorvexPravelTableDataRowSettingsScheduledTask::LoadPending() { Pending = RegisteredState(); }

void TKorvexPravelTableDataRowSettingsScheduledTask::ApplyPending()
{
    // Only deferred rows have a pending value to write.
    if (!Deferred)
        return;
    // Left as it is: a stored task is brought up to date (the program may have moved) where this
    // user may change it; otherwise there is nothing to do, and nothing to say.
    const bool registered = RegisteredState();
    // Example: Pending true, registered true and a changeable store goes on and re-creates the
    // task. Pending false and registered false returns here.
    if (Pending == registered && !(registered && CreateTask()->StoreChangeable()))
        return;
    // The row never keeps showing a state that was not stored: a refused change is said and the
    // row shows what really is registered.
    if (!SetRegisteredState(Pending))
        SayUnchanged();
    // Reloads Pending from the registration, so the next toggle starts from what is actually
    // stored.
    LoadPending();
}

void TKorvexPravelTableDataRowSettingsScheduledTask::SayUnchanged() const
{
    const std::unique_ptr<TScheduledTask> task = CreateTask();
    // The all-users reason is given only when the task is shared with every user and this user
    // cannot change the store.
    const bool forAllUsers = task->SharedWithAllUsers() && !task->StoreChangeable();
    DebugLogger().LogError(GetCaption() + ": the scheduled task was not changed", kDebugLevelError);
    ShowWarningMessage(Table, ScheduledTaskUnchangedMessage(forAllUsers));
}

// ---- drop-down rows ---------------------------------------------------------------------------

TKorvexPravelTableDataRowSettingsDropDown::TKorvexPravelTableDataRowSettingsDropDown(TKorvexPravelTableDataRow* ARow)
    : TKorvexPravelTableDataRowSettings(ARow), Menu_(std::make_unique<QMenu>())
{
}

// Defined out of line because the header only forward-declares QMenu, and the unique_ptr needs the
// complete type to delete the menu.
TKorvexPravelTableDataRowSettingsDropDown::~TKorvexPravelTableDataRowSettingsDropDown() = default;

std::string TKorvexPravelTableDataRowSettingsDropDown::GetCellText(std::int32_t AIndex) const
{
    switch (AIndex) {
    case 0:
        return GetCaption();
    case 1:
        // The trailing down arrow marks the cell as one that opens a menu.
        return GetDisplayText(ShownValue()) + " \u2193";
    default:
        return "?";
    }
}

void TKorvexPravelTableDataRowSettingsDropDown::CellClicked(std::int32_t ACellIndex, std::int32_t, std::int32_t)
{
    if (ACellIndex == 1)
        ShowValueMenu();
}

QMenu& TKorvexPravelTableDataRowSettingsDropDown::Menu() { return *Menu_; }

// The menu counts as built once it has any action. If IncludeValue rejects every value, the menu
// stays empty and is rebuilt on every click.
bool TKorvexPravelTableDataRowSettingsDropDown::MenuBuilt() const { return !Menu_->actions().isEmpty(); }

void TKorvexPravelTableDataRowSettingsDropDown::BuildMenu()
{
    const std::vector<std::string> values = PossibleValues();
    // The data tag is the index into the full PossibleValues list, not into the shown items, so
    // skipped values leave gaps. With values a, b, c and b excluded, the items carry tags 0 and 2.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!IncludeValue(values[i]))
            continue;
        QAction* item = Menu_->addAction(QString::fromStdString(GetDisplayText(values[i])));
        item->setData(static_cast<int>(i));
        item->setToolTip(QString::fromStdString(values[i])); // the item's value, as its hint
        // The menu is the context object, so the connection goes away with the menu, which this
        // row owns.
        QObject::connect(item, &QAction::triggered, Menu_.get(), [this, item] { MenuItemClick(item); });
    }
}

void TKorvexPravelTableDataRowSettingsDropDown::MenuItemClick(QAction* ASender)
{
    if (!ASender)
        return;
    // The tag and tooltip give back the index and raw value that BuildMenu stored on the item.
    TakeValue(ASender->data().toInt(), ASender->toolTip().toStdString());
    // The row's cells are refreshed before the table is told of the change, so the repaint shows
    // the new value.
    RefreshRow();
    if (Table)
        Table->DataChanged(k3tdtEntry);
}

QPoint TKorvexPravelTableDataRowSettingsDropDown::ValueMenuAnchor() const
{
    // The row's layout rectangle is in content coordinates, and subtracting a visible scroll bar's
    // value gives table coordinates. Example: a row bottom at 400 with the bar at 120 anchors at y
    // = 280.
    std::int32_t scroll = 0;
    if (Table && Table->ScrollBar())
        scroll = Table->ScrollBar()->isVisible() ? Table->ScrollBar()->value() : 0;
    else
        platform::SystemDebugOutput("Unable to get scrollbar position to get relative popup menu position");
    // Without a row, the anchor is taken from a default EdgeRect.
    const EdgeRect rect = Row ? Row->LayoutRect : EdgeRect{};
    const QPoint anchor(rect.Right, rect.Bottom - scroll);
    if (TracesMenuPosition())
        platform::SystemDebugOutput(fmt::format("Menu at x = {}, y = {} - {}", anchor.x(), anchor.y(), scroll));
    return anchor;
}

void TKorvexPravelTableDataRowSettingsDropDown::ShowValueMenu()
{
    if (!MenuBuilt())
        BuildMenu();
    const QPoint anchor = ValueMenuAnchor();
    // Without a table, the anchor is used as a global position unchanged.
    const QPoint global = Table ? Table->mapToGlobal(anchor) : anchor;
    // Right-aligned: the menu's right edge meets the row's right edge.
    Menu_->popup(QPoint(global.x() - Menu_->sizeHint().width(), global.y()));
}

std::vector<std::string> TKorvexPravelTableDataRowSettingsWithDropDownFromList::PossibleValues() const
{
    std::vector<std::string> values;
    // The list setting fills the vector in the order the menu shows.
    GetSetting().AssignValuesTo(values);
    return values;
}

void TKorvexPravelTableDataRowSettingsWithDropDownFromList::TakeValue(std::int32_t, const std::string& AValue)
{
    if (Deferred)
        Pending = AValue;
    else
        (void)GetSetting().SetValue(AValue);
}

// ---- the table --------------------------------------------------------------------------------

void TKorvex3SettingsRows::Populate()
{
    // The first pass counts shown classes per category so that only non-empty categories are
    // created. Classes whose category is not in kSettingsCategoryOrder are skipped in both passes.
    const std::vector<TSettingsRowClass> classes = registeredClasses();
    // Indexed by position in kSettingsCategoryOrder, not by category number.
    std::array<int, 5> counts{};
    for (const TSettingsRowClass& rowClass : classes)
        if (const int index = shownIndex(rowClass.Category); index >= 0)
            ++counts[static_cast<std::size_t>(index)];

    // Reset so that ForEachRow skips categories not made in this pass.
    Categories.fill(nullptr);
    for (std::size_t i = 0; i < kSettingsCategoryOrder.size(); ++i) {
        if (counts[i] == 0)
            continue;
        TKorvexPravelTableDataCategory& category =
            Table_.TableData().AddCategory(SettingsCategoryCaption(kSettingsCategoryOrder[i]), "");
        category.SetOpened(true);
        category.SetShowHeaders(false);
        category.ShowCount = false;
        Categories[i] = &category;
    }
    for (const TSettingsRowClass& rowClass : classes) {
        const int index = shownIndex(rowClass.Category);
        if (index < 0)
            continue;
        // The index is non-negative here, and its category exists because its count was at least
        // one.
        TKorvexPravelTableDataRow& row = Categories[static_cast<std::size_t>(index)]->AddRow(&rowClass.RowClass);
        // Only settings row objects get the table and the deferred flag. A deferred row loads its
        // pending value at once, and the row then copies it into its cells.
        if (auto* settings = dynamic_cast<TKorvexPravelTableDataRowSettings*>(row.DataObject())) {
            settings->Table = &Table_;
            settings->Deferred = Deferred;
            if (settings->Deferred) {
                settings->LoadPending();
                row.UpdateFromDataObject();
            }
        }
    }
}

void TKorvex3SettingsRows::ForEachRow(
    const std::function<void(TKorvexPravelTableDataRow&, TKorvexPravelTableDataRowSettings&)>& AVisit)
{
    // Categories that Populate left null have no rows.
    for (TKorvexPravelTableDataCategory* category : Categories) {
        if (!category)
            continue;
        for (std::int32_t i = 0; i < category->RowCount(); ++i) {
            TKorvexPravelTableDataRow& row = category->Rows[i];
            if (auto* settings = dynamic_cast<TKorvexPravelTableDataRowSettings*>(row.DataObject()))
                AVisit(row, *settings);
        }
    }
}

void TKorvex3SettingsRows::LoadAll()
{
    ForEachRow([this](TKorvexPravelTableDataRow& row, TKorvexPravelTableDataRowSettings& settings) {
        // In immediate mode rows read storage directly, so only their cells are refreshed.
        if (Deferred)
            settings.LoadPending();
        row.UpdateFromDataObject();
    });
    Table_.DataChanged(k3tdtEntry);
}

void TKorvex3SettingsRows::ApplyAll()
{
    // Immediate rows have already written each change, so nothing is done for them.
    ForEachRow([this](TKorvexPravelTableDataRow&, TKorvexPravelTableDataRowSettings& settings) {
        if (Deferred)
            settings.ApplyPending();
    });
}

void TKorvex3SettingsRows::CellClicked(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex, std::int32_t AX,
                                       std::int32_t AY)
{
    // Rows whose data object is not a settings row ignore clicks.
    auto* settings = dynamic_cast<TKorvexPravelTableDataRowSettings*>(AEntry.DataObject());
    if (!settings)
        return;
    settings->CellClicked(ACellIndex, AX, AY);
    // The cells are refreshed after the row's own handling, so a toggled box or a changed value
    // shows at once.
    AEntry.UpdateFromDataObject();
    Table_.DataChanged(k3tdtEntry);
}

// ---- the page ---------------------------------------------------------------------------------

void TKorvex3SettingsTable::CreateCloseAction()
{
    TKorvex3FrameTable::CreateCloseAction();
    // The base creates the action, then the header is emptied so that Close is its only action.
    Header().ClearActions();
    (void)Header().AddAction(CloseAction()); // refused by the built-in styles
}

void TKorvex3SettingsTable::InitializeContent()
{
    // Set before Populate, so every row is made deferred and loads its pending value.
    Rows_.Deferred = true;
    Header().SetText(framesText("Settings"));
    Header().SetShow(true);
    Headers().AddHeader(framesText("Setting"), -1, taLeftJustify);
    // The State column is as wide as the scaled check box.
    const std::int32_t stateWidth = DefaultStyle().Checkbox.ScaledWidth();
    // A value stays whole in every language (at least a switch wide); a long caption wraps.
    Headers().AddHeader(framesText("State"), stateWidth, taRightJustify).KeepWhole = true;
    SetRowExpanding(true);
    SetCheckboxCheckedText(framesText("on"));
    SetCheckboxUncheckedText(framesText("off"));
    // Populate runs last, after the headers and check-box texts are set.
    Populate();
}

void TKorvex3SettingsTable::DoCellClick(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex, std::int32_t AX,
                                        std::int32_t AY)
{
    // The base table's handling runs first, then the row's own.
    TKorvex3FrameTable::DoCellClick(AEntry, ACellIndex, AX, AY);
    Rows_.CellClicked(AEntry, ACellIndex, AX, AY);
}

std::string TFrameKorvex3Setting::SettingsCaption() { return framesText("Settings"); }

TKorvex3SettingsTable* TFrameKorvex3Setting::SettingsTable() const
{
    // Null when the full table is not a settings table, so every caller checks for it.
    return dynamic_cast<TKorvex3SettingsTable*>(FullTable());
}

void TFrameKorvex3Setting::Activate()
{
    // Reloads from storage each time the page is shown, which discards pending values left from an
    // earlier visit.
    TCustomKorvex3FullTableFrame::Activate();
    if (TKorvex3SettingsTable* table = SettingsTable())
        table->LoadAll();
}

void TFrameKorvex3Setting::Deactivate()
{
    TCustomKorvex3FullTableFrame::Deactivate();
    TKorvex3SettingsTable* table = SettingsTable();
    if (!table)
        return;
    // Only the button bar's Apply clears the flag; every other way out throws the changes away.
    if (ClosedWithoutApply)
        table->LoadAll();
    else if (!appliedBeforeClose_)
        table->ApplyAll();
    // Reset so that the next exit decides again.
    appliedBeforeClose_ = false;
}

bool TFrameKorvex3Setting::ApplyBeforeClose()
{
    TKorvex3SettingsTable* table = SettingsTable();
    if (!table)
        return true;
    // A failed save is detected by the failure counter moving during ApplyAll, not by a return
    // value. Example: 3 before and 4 after means at least one write failed.
    const std::uint64_t failuresBefore = SettingsSaveFailureCount();
    table->ApplyAll();
    if (SettingsSaveFailureCount() == failuresBefore) {
        appliedBeforeClose_ = true;
        return true;
    }
    // Prefers the reason nothing is stored anywhere, and falls back to the store's own problem.
    std::string problem = SettingsStoredNowhereReason();
    if (problem.empty())
        problem = SettingsStoreProblem();
    DebugLogger().LogMessage("Settings not saved: " + problem, kDebugLevelError);
    ShowWarningMessage(this, SettingsNotSavedMessage(problem));
    // Answering false keeps the page open. appliedBeforeClose_ stays false, so a later Deactivate
    // without ClosedWithoutApply applies again.
    return false;
}

std::string SettingsNotSavedMessage(const std::string& problem)
{
    if (problem.empty())
        return framesText("The settings could not be saved.");
    // Only the first %s is replaced; a translation without one shows no problem text.
    std::string text = framesText("The settings could not be saved: %s");
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, problem);
    return text;
}

void Korvex3UIFrameSettingsStartup()
{
    // The registry is emptied before the page class is registered.
    ClearSettingsRowClasses();
    RegisterFrameClass(TFrameKorvex3Setting::StaticFrameClass());
}

void Korvex3UIFrameSettingsTeardown() { ClearSettingsRowClasses(); }
