#pragma once

// The content of the drawn table: categories of rows of cells, and the column headers. Owners
// fill it; the table control owns it and the table painter reads it and writes back the computed
// column positions and row rectangles.

#include "controls/EdgeRect.h"
#include "controls/table/TableCells.h"

#include <QAction>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QImage;
class QWidget;

enum TKorvexPravelTableDataRowStatus : std::int32_t { desNeutral, desPositive, desNegative };

enum TKorvexPravelTableDataType : std::int32_t {
    k3tdtHeaderText,
    k3tdtHeaderNumber,
    k3tdtHeaderVisibility,
    k3tdtCaption,
    k3tdtAction,
    k3tdtCategory,
    k3tdtCategoryHeader,
    k3tdtCategoryData,
    k3tdtEntry
};

enum TKorvexPravelTableHitKind : std::int32_t {
    thkNone,
    thkHeaderAction,
    thkCategoryAction,
    thkCategoryCaption,
    thkEntry,
    thkEntryIcon,
    thkCategoryBody
};

// A position in the table (hit, hover, keyboard focus); -1 means none. A header action keeps
// its index in EntryIndex.
struct TKorvexPravelTableHit {
    std::int32_t Kind = thkNone;
    std::int32_t CategoryIndex = -1;
    std::int32_t EntryIndex = -1;
    std::int32_t ColumnIndex = -1;

    // Nothing focused yet: the position before the first category.
    static constexpr TKorvexPravelTableHit Initial() { return {thkHeaderAction, -1, -1, -1}; }
    bool operator==(const TKorvexPravelTableHit&) const = default;
};

class TKorvexPravelTableData;
class TKorvexPravelTableDataCategory;
class TKorvexPravelTableDataRow;
class TKorvexPravelTableHeaderList;

// One width in characters per column, for the text form of a table.
using TKorvexPravelTableTextWidths = std::vector<std::int32_t>;

class TKorvexPravelTableDataCell {
public:
    const std::string& Text() const { return Text_; }
    // Stores the text exactly as given, then lets its markup set the cell's kind.
    void SetText(std::string AText);
    // Stores the text as given and never reads markup: for texts from outside (file names,
    // titles, addresses) that must be shown as they are.
    void SetPlainText(std::string AText) { StoreText(std::move(AText)); }

    TKorvexPravelCheckState CheckState() const { return CheckState_; }
    void SetCheckState(TKorvexPravelCheckState AState);
    bool IsButton() const { return CellType == stdctButton; }
    void SetIsButton(bool AIsButton);
    QAction* Action() const { return Action_; }
    // A new action with a caption also becomes the cell's text.
    void SetAction(QAction* AAction);

    void Assign(const TKorvexPravelTableDataCell& ASource);

    // The text's width as last measured under AKey (see ITableTextMeasurer::WidthCacheKey), or
    // -1. A new text forgets it, so a long list is measured once, not at every layout.
    std::int32_t MeasuredWidth(std::uint32_t AKey) const { return AKey != 0 && AKey == MeasuredKey_ ? MeasuredWidth_ : -1; }
    void RememberWidth(std::uint32_t AKey, std::int32_t AWidth) const
    {
        MeasuredKey_ = AKey;
        MeasuredWidth_ = AWidth;
    }

    TKorvexPravelTableDataCellType CellType = stdctText;
    bool IsBold = false;
    double Progress = 0;
    std::string ProgressText;

private:
    void StoreText(std::string AText)
    {
        Text_ = std::move(AText);
        MeasuredKey_ = 0;
    }

    std::string Text_;
    mutable std::uint32_t MeasuredKey_ = 0;
    mutable std::int32_t MeasuredWidth_ = 0;
    TKorvexPravelCheckState CheckState_ = cbGrayed;
    QPointer<QAction> Action_;
};

// The cells of a row, kept by value: a cell pointer stays valid until the list grows.
class TKorvexPravelTableDataCellList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(Cells_.size()); }
    TKorvexPravelTableDataCell* GetCell(std::int32_t AIndex);
    const TKorvexPravelTableDataCell* GetCell(std::int32_t AIndex) const;
    // Appends empty cells until AIndex is a valid index.
    TKorvexPravelTableDataCell& EnsureIndex(std::int32_t AIndex);
    TKorvexPravelTableDataCell& Add() { return Cells_.emplace_back(); }
    void Reserve(std::size_t ACount) { Cells_.reserve(ACount); }
    void Clear() { Cells_.clear(); }
    std::string AsCommaText() const;
    void Assign(const TKorvexPravelTableDataCellList& ASource);

    auto begin() const { return Cells_.begin(); }
    auto end() const { return Cells_.end(); }

private:
    std::vector<TKorvexPravelTableDataCell> Cells_;
};

// Base of per-row objects that produce a row's cells.
class TKorvexPravelTableDataRowDataObject {
public:
    explicit TKorvexPravelTableDataRowDataObject(TKorvexPravelTableDataRow* ARow) : Row(ARow) {}
    virtual ~TKorvexPravelTableDataRowDataObject() = default;
    TKorvexPravelTableDataRowDataObject(const TKorvexPravelTableDataRowDataObject&) = delete;
    TKorvexPravelTableDataRowDataObject& operator=(const TKorvexPravelTableDataRowDataObject&) = delete;

    virtual std::int32_t GetCellCount() const { return 0; }
    virtual std::string GetCellText(std::int32_t /*AIndex*/) const { return {}; }
    // Makes the row reload its cells from this object.
    void RefreshRow();

    TKorvexPravelTableDataRow* Row;
};

// How AddRow makes a row's data object: a name for the debug log and a factory.
struct TKorvexPravelRowDataObjectClass {
    std::string ClassName;
    std::function<std::unique_ptr<TKorvexPravelTableDataRowDataObject>(TKorvexPravelTableDataRow*)> Create;
};

class TKorvexPravelTableDataRow {
public:
    TKorvexPravelTableDataRow(TKorvexPravelTableDataCategory* ACategory, std::int32_t AIndex)
        : Category_(ACategory), Index_(AIndex) {}
    ~TKorvexPravelTableDataRow();
    TKorvexPravelTableDataRow(const TKorvexPravelTableDataRow&) = delete;
    TKorvexPravelTableDataRow& operator=(const TKorvexPravelTableDataRow&) = delete;

    TKorvexPravelTableDataCategory* Category() const { return Category_; }
    std::int32_t Index() const { return Index_; }

    TKorvexPravelTableDataRowDataObject* DataObject() const { return DataObject_; }
    // A different object is stored and the cells are filled from it.
    void SetDataObject(TKorvexPravelTableDataRowDataObject* AObject);
    void UpdateFromDataObject();

    QAction* GetCellAction(std::int32_t AIndex);
    bool GetCellChecked(std::int32_t AIndex);
    void SetCellChecked(std::int32_t AIndex, bool AChecked);
    void SetCellAction(std::int32_t AIndex, QAction* AAction);
    void SetCellBold(std::int32_t AIndex, bool ABold);
    void SetCellIsButton(std::int32_t AIndex, bool AIsButton);
    bool IsCellCheckbox(std::int32_t AIndex);

    // One text line: the cells padded to the widths and aligned like their column.
    std::string GetAsText(const TKorvexPravelTableHeaderList& AHeaders,
                          const TKorvexPravelTableTextWidths& AWidths) const;
    // Copies everything but the data object.
    void Assign(const TKorvexPravelTableDataRow& ASource);

    std::int32_t DataIndex = 0;
    bool OwnsDataObject = false;
    std::int32_t Icon = 0; // a TKorvexPravelIcon ordinal
    EdgeRect LayoutRect;
    TKorvexPravelTableDataRowStatus Status = desNeutral;
    std::string SubText;
    std::int32_t Tag = 0;
    std::string TextID;
    TKorvexPravelTableDataCellList Cells;

private:
    TKorvexPravelTableDataCategory* Category_;
    std::int32_t Index_;
    TKorvexPravelTableDataRowDataObject* DataObject_ = nullptr;
};

class TKorvexPravelTableDataRowList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(Rows_.size()); }
    TKorvexPravelTableDataRow* GetRow(std::int32_t AIndex) const;
    TKorvexPravelTableDataRow& operator[](std::int32_t AIndex) const { return *Rows_[static_cast<std::size_t>(AIndex)]; }
    TKorvexPravelTableDataRow& Add(TKorvexPravelTableDataCategory* ACategory);
    void Clear() { Rows_.clear(); }
    void Reserve(std::int32_t ACount) { Rows_.reserve(static_cast<std::size_t>(ACount)); }

private:
    std::vector<std::unique_ptr<TKorvexPravelTableDataRow>> Rows_;
};

class TKorvexPravelTableDataCategory {
public:
    TKorvexPravelTableDataCategory(TKorvexPravelTableData* AData, std::int32_t AIndex)
        : Data_(AData), Index_(AIndex) {}
    TKorvexPravelTableDataCategory(const TKorvexPravelTableDataCategory&) = delete;
    TKorvexPravelTableDataCategory& operator=(const TKorvexPravelTableDataCategory&) = delete;

    TKorvexPravelTableData* Data() const { return Data_; }
    std::int32_t Index() const { return Index_; }

    TKorvexPravelTableDataRow& AddRow(const TKorvexPravelRowDataObjectClass* AClass = nullptr);
    // One cell per comma-text item; the items' markup applies.
    TKorvexPravelTableDataRow& AddTextRow(std::string_view ACommaText);
    // One cell per text, each shown exactly as given (no markup).
    TKorvexPravelTableDataRow& AddPlainRow(std::vector<std::string> ATexts);
    std::int32_t RowCount() const { return Rows.Count(); }

    void AppendAsText(std::vector<std::string>& ALines, const TKorvexPravelTableHeaderList& AHeaders,
                      const TKorvexPravelTableTextWidths& AWidths) const;
    // Copies the look and state, not the rows, the action or ShowActionAsCount.
    void Assign(const TKorvexPravelTableDataCategory& ASource);

    const std::string& Caption() const { return Caption_; }
    void SetCaption(std::string ACaption);
    bool Collapsible() const { return Collapsible_; }
    void SetCollapsible(bool AValue);
    bool Opened() const { return Opened_; }
    void SetOpened(bool AValue);
    bool ShowActionAsCount() const { return ShowActionAsCount_; }
    void SetShowActionAsCount(bool AValue);
    bool ShowCategoryCaption() const { return ShowCategoryCaption_; }
    void SetShowCategoryCaption(bool AValue);
    bool ShowHeaders() const { return ShowHeaders_; }
    void SetShowHeaders(bool AValue);
    QAction* Action() const { return Action_; }
    void SetAction(QAction* AAction) { Action_ = AAction; }

    const QImage* Picture = nullptr;
    TKorvexPravelTableDataRowList Rows;
    QWidget* Control = nullptr;
    std::string ID;
    TKorvexTableCategoryMode Mode = tcmData;
    bool ShowCount = true;

private:
    void NotifyLayout();
    void SetLayoutFlag(bool& AField, bool AValue);

    TKorvexPravelTableData* Data_;
    std::int32_t Index_;
    std::string Caption_;
    bool Collapsible_ = true;
    bool Opened_ = false;
    bool ShowActionAsCount_ = false;
    bool ShowCategoryCaption_ = true;
    bool ShowHeaders_ = true;
    QPointer<QAction> Action_;
};

// Horizontal alignment of a column: left 0, right 1, centre 2.
enum TKorvexPravelAlignment : std::int32_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// Where a text cell too long for its column is cut.
enum TKorvexPravelTableElide : std::int32_t { teElideRight, teElideMiddle };

struct TKorvexPravelTableColumnHeader {
    TKorvexPravelAlignment Align = taLeftJustify;
    std::string Caption;
    std::int32_t MaxWidth = -1; // negative: no maximum
    std::int32_t Width = 0;     // > 0 pixels, -1 fit to content, -2 take what is left
    std::int32_t ComputedLeft = 0;
    std::int32_t ComputedWidth = 0;
    // The column keeps room for its widest text (at least Width when that is positive) before
    // the columns left of it are fitted: they give way, never this one. For texts that must stay
    // whole (a failure's reason, a setting's value).
    bool KeepWhole = false;
    TKorvexPravelTableElide Elide = teElideRight;
};

class TKorvexPravelTableHeaderList {
public:
    std::int32_t Count() const { return static_cast<std::int32_t>(Headers_.size()); }
    TKorvexPravelTableColumnHeader& AddHeader(std::string ACaption, std::int32_t AWidth,
                                              TKorvexPravelAlignment AAlign);
    TKorvexPravelTableColumnHeader& InsertHeader(std::int32_t AIndex, std::string ACaption,
                                                 std::int32_t AWidth, TKorvexPravelAlignment AAlign);
    // Throws std::out_of_range for an index outside the list.
    TKorvexPravelTableColumnHeader& GetHeader(std::int32_t AIndex);
    const TKorvexPravelTableColumnHeader& GetHeader(std::int32_t AIndex) const;
    void Clear() { Headers_.clear(); }
    std::string GetAsText(const TKorvexPravelTableTextWidths& AWidths) const;
    void Assign(const TKorvexPravelTableHeaderList& ASource);

private:
    std::vector<TKorvexPravelTableColumnHeader> Headers_;
};

// What the owner of the data (the table) is told by the categories.
class ITableDataOwner {
public:
    virtual ~ITableDataOwner() = default;
    // A category setter changed something that moves the layout.
    virtual void TableDataLayoutChanged(TKorvexPravelTableDataCategory& ACategory) = 0;
    // A category with a hosted control was opened or closed.
    virtual void TableDataControlVisibility(TKorvexPravelTableDataCategory& ACategory) = 0;
};

class TKorvexPravelTableData {
public:
    explicit TKorvexPravelTableData(ITableDataOwner* AOwner = nullptr) : Owner_(AOwner) {}
    TKorvexPravelTableData(const TKorvexPravelTableData&) = delete;
    TKorvexPravelTableData& operator=(const TKorvexPravelTableData&) = delete;

    ITableDataOwner* Owner() const { return Owner_; }

    // Appends a category, sets its caption and ID and asks the owner for its open state.
    TKorvexPravelTableDataCategory& AddCategory(std::string ACaption, std::string AID);
    TKorvexPravelTableDataCategory* GetCategory(std::int32_t AIndex) const;
    TKorvexPravelTableDataCategory& operator[](std::int32_t AIndex) const { return *Categories_[static_cast<std::size_t>(AIndex)]; }
    std::int32_t Count() const { return static_cast<std::int32_t>(Categories_.size()); }
    void Clear() { Categories_.clear(); }
    // Copies the categories (with their rows) of another table's data.
    void Assign(const TKorvexPravelTableData& ASource);

    // For each column the longest of its caption and its cells' texts, in characters.
    TKorvexPravelTableTextWidths ComputeTextWidths(const TKorvexPravelTableHeaderList& AHeaders) const;
    void AppendAsText(std::vector<std::string>& ALines, const TKorvexPravelTableHeaderList& AHeaders,
                      const TKorvexPravelTableTextWidths& AWidths) const;

    // Keyboard moves; each returns true when AFocus changed. Up and Down pass over captions the
    // table does not show; Left closes only a category a click could close.
    bool FocusNext(TKorvexPravelTableHit& AFocus) const;
    bool FocusPrevious(TKorvexPravelTableHit& AFocus) const;
    bool FocusLeft(TKorvexPravelTableHit& AFocus);
    bool FocusRight(TKorvexPravelTableHit& AFocus);

    void NotifyOwnerLayout(TKorvexPravelTableDataCategory& ACategory);
    void NotifyOwnerControlVisibility(TKorvexPravelTableDataCategory& ACategory);
    void DoCategoryChanged(TKorvexPravelTableDataCategory& ACategory);
    void DoDataChanged(TKorvexPravelTableDataType AKind);

    std::function<void(std::int32_t, TKorvexPravelTableDataCategory&)> OnCategoryChanged;
    std::function<void(TKorvexPravelTableDataType)> OnDataChanged;
    std::function<void(std::int32_t, TKorvexPravelTableDataCategory&, std::int32_t, TKorvexPravelTableDataRow&)>
        OnEntryChanged;
    std::function<void(TKorvexPravelTableDataCategory&)> OnGetCategoryOpenedState;

private:
    bool StepNext(TKorvexPravelTableHit& AFocus) const;
    bool StepPrevious(TKorvexPravelTableHit& AFocus) const;
    bool IsHiddenCaption(const TKorvexPravelTableHit& AFocus) const;
    using TStep = bool (TKorvexPravelTableData::*)(TKorvexPravelTableHit&) const;
    bool WalkToShown(TKorvexPravelTableHit& AFocus, TStep AStep) const;

    ITableDataOwner* Owner_;
    std::vector<std::unique_ptr<TKorvexPravelTableDataCategory>> Categories_;
};
