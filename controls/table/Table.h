#pragma once

// The categorised, drawn table every list screen shows: title header with actions, column
// headers and the data model; mouse and keyboard turn into actions, entry clicks and focus
// moves; its height follows its content and it remembers which categories are open.

#include "controls/ControlBase.h"
#include "controls/table/TablePainter.h"

#include <QAction>
#include <QImage>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QScrollBar;
struct TKorvex3Style;
class TCustomKorvexPravelTable;

// Marks a frame's default close action; the title header refuses it unless the design allows.
class TDefaultCloseAction : public QAction {
public:
    using QAction::QAction;
};

// The title header: Show, Number and Text live in the table's runtime settings.
class TKorvexPravelTableHeader {
public:
    explicit TKorvexPravelTableHeader(TCustomKorvexPravelTable& ATable) : Table_(ATable) {}
    ~TKorvexPravelTableHeader();
    TKorvexPravelTableHeader(const TKorvexPravelTableHeader&) = delete;
    TKorvexPravelTableHeader& operator=(const TKorvexPravelTableHeader&) = delete;

    bool Show() const;
    void SetShow(bool AShow);
    const std::string& Number() const;
    void SetNumber(std::string ANumber);
    const std::string& Text() const;
    void SetText(std::string AText);

    // The action's index, or -1 when a default close action is refused.
    std::int32_t AddAction(QAction* AAction);
    QAction* GetAction(std::int32_t AIndex) const;
    // Runs the action when it is visible and enabled.
    void ExecuteAction(std::int32_t AIndex);
    void ClearActions();
    // An action's caption, check state, enabled state or visibility changed.
    void Changed();
    std::int32_t ActionCount() const { return static_cast<std::int32_t>(Actions_.size()); }

    // Copies Show, Text, Number and OnClick.
    void Assign(const TKorvexPravelTableHeader& ASource);

    std::function<void()> OnClick; // kept and copied; nothing raises it

private:
    friend class TCustomKorvexPravelTable;
    TCustomKorvexPravelTable& Table_;
    std::vector<QPointer<QAction>> Actions_;
    std::vector<QMetaObject::Connection> ActionLinks_;
};

class TCustomKorvexPravelTable : public TCustomKorvexBGRAControl, protected ITableDataOwner {
    Q_OBJECT

public:
    explicit TCustomKorvexPravelTable(QWidget* AParent = nullptr);
    ~TCustomKorvexPravelTable() override;

    TKorvexPravelTableHeader& Header() { return *Header_; }
    TKorvexPravelTableHeaderList& Headers() { return Headers_; }
    TKorvexPravelTableData& TableData() { return *TableData_; }
    const TKorvexTableRuntimeSettings& RuntimeSettings() const { return Runtime_; }

    // The look of the table and of its option cells; a table starts with the default style's.
    void SetDesignSettings(const TKorvexTableDesignSettings& ADesign);
    void SetOptionsViewDesignSettings(const TKorvexOptionsViewDesignSettings& ADesign);
    const TKorvexTableDesignSettings& DesignSettings() const { return *Design_; }
    // A look given directly (pictures and tests in a fixed face).
    void SetLook(const TTableLook& ALook);
    // Takes a style and uses none of it: the style applier sets a table's look through
    // SetDesignSettings.
    virtual void ApplyStyle(const TKorvex3Style& AStyle);

    void BeginUpdate() { Updating_ = true; }
    void EndUpdate();
    bool Updating() const { return Updating_; }
    void InvalidateLayout();
    // Measures the content; the table takes that height unless it fills its parent.
    void UpdateHeight();
    void DataChanged(TKorvexPravelTableDataType AKind);

    // A title, two labels and two values shown exactly as given.
    void FillTwoRowTable(const std::string& ATitle, const std::string& ALabel1, const std::string& ALabel2,
                         const std::string& AValue1, const std::string& AValue2);
    [[nodiscard]] std::string AsText() const;

    void RestoreCategoryOpenedState(TKorvexPravelTableDataCategory& ACategory);
    void SaveCategoryOpenedState(TKorvexPravelTableDataCategory& ACategory);

    void ScrollToPosition(std::int32_t AY);
    void ScrollFocusIntoView();

    bool ShowEntryIcons() const { return Runtime_.ShowEntryIcons; }
    void SetShowEntryIcons(bool AValue);
    bool ColumnSpanning() const { return Runtime_.ColumnSpanning; }
    void SetColumnSpanning(bool AValue);
    bool RowExpanding() const { return Runtime_.RowExpanding; }
    void SetRowExpanding(bool AValue);
    std::int32_t EntryIcon() const { return Runtime_.EntryIcon; }
    void SetEntryIcon(std::int32_t AValue);
    bool ShowNumbers() const { return Runtime_.ShowNumbers; }
    void SetShowNumbers(bool AValue) { Runtime_.ShowNumbers = AValue; }
    void SetCheckboxCheckedText(std::string AText) { Runtime_.CheckboxCheckedText = std::move(AText); }
    void SetCheckboxUncheckedText(std::string AText) { Runtime_.CheckboxUncheckedText = std::move(AText); }
    void SetStatusColumns(std::vector<std::int32_t> AColumns) { Runtime_.StatusColumns = std::move(AColumns); }

    std::string TableID;
    std::int32_t TableHeightSuffix = 0; // 96-dpi pixels below the content
    // Icons of the expanders, entries and actions.
    TTableIcons Icons;

    std::function<void(std::int32_t, TKorvexPravelTableDataCategory&)> OnCategoryChanged;
    std::function<void(TKorvexPravelTableDataType)> OnDataChanged;
    std::function<void(std::int32_t, TKorvexPravelTableDataCategory&, std::int32_t, TKorvexPravelTableDataRow&)>
        OnEntryChanged;
    std::function<void(TKorvexPravelTableDataRow&)> OnEntryClick;
    std::function<void(TKorvexPravelTableDataRow&)> OnEntryIconClick;

    // The painter's state, for owners and tests.
    TKorvexPravelTableBitmapCreator& Painter() { return Painter_; }

    void UpdateCreatorSettings() override;
    // The base's redraw, then the hosted controls follow their categories.
    void Changed() override;

protected:
    // Hooks the frames override.
    virtual void DoEntryClick(TKorvexPravelTableDataRow& AEntry);
    virtual void DoCellClick(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex, std::int32_t AX,
                             std::int32_t AY);
    virtual void DoEntryIconClick(TKorvexPravelTableDataRow& AEntry);

    void paintEvent(QPaintEvent* AEvent) override;
    void mouseReleaseEvent(QMouseEvent* AEvent) override;
    void mouseMoveEvent(QMouseEvent* AEvent) override;
    void leaveEvent(QEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    // Enter or Space: the focused header action, when one has the focus.
    void DoActivate() override;
    // Tab into the table puts the focus on its first element, so the stop shows where it is.
    void focusInEvent(QFocusEvent* AEvent) override;
    // A turn of the wheel moves the rows under a still pointer: the hover follows the row now
    // under it (the table scrolled itself) or is cleared (a scrolling page moves the table).
    void wheelEvent(QWheelEvent* AEvent) override;
    void moveEvent(QMoveEvent* AEvent) override;
    // A cell that shows its text cut shows it whole in a tool tip.
    bool event(QEvent* AEvent) override;

    void TableDataLayoutChanged(TKorvexPravelTableDataCategory& ACategory) override;
    void TableDataControlVisibility(TKorvexPravelTableDataCategory& ACategory) override;

private:
    friend class TKorvexPravelTableHeader;
    std::int32_t ContentY(std::int32_t AY) const;
    std::int32_t ScrollPosition() const;
    std::string Describe(const TKorvexPravelTableHit& AHit);
    // True when the title header's action AINDEX is shown and can be run.
    bool ActionUsable(std::int32_t AIndex) const;
    // Moves a focus on the title header's actions to the usable one drawn left (ATOTHELEFT) or
    // right of it, round the row; false when the focus is elsewhere or no action can take it.
    bool StepHeaderActionFocus(TKorvexPravelTableHit& AFocus, bool AToTheLeft) const;
    void SetHover(const TKorvexPravelTableHit& AHit);

    TKorvexPravelTableBitmapCreator& Painter_;
    std::unique_ptr<TKorvexTableDesignSettings> Design_;
    std::unique_ptr<TKorvexOptionsViewDesignSettings> OptionsViewDesign_;
    TKorvexTableRuntimeSettings Runtime_;
    std::unique_ptr<TKorvexPravelTableData> TableData_;
    TKorvexPravelTableHeaderList Headers_;
    std::unique_ptr<TKorvexPravelTableHeader> Header_;
    bool Updating_ = false;
};

class TKorvexPravelTable : public TCustomKorvexPravelTable {
    Q_OBJECT

public:
    using TCustomKorvexPravelTable::TCustomKorvexPravelTable;
};
