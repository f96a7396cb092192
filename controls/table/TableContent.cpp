/*
 * Holds the drawn table's data: the data object owns categories, each category owns rows, and each
 * row holds a list of cells; column headers live in a separate list. Cells take their type, check
 * state and progress from markup in their text, and a row can refill its cells from a data object
 * that supplies cell texts. Category setters report changes to the data object, which passes them
 * on to its owner and to the OnCategoryChanged and OnDataChanged callbacks. The data also renders
 * its categories as column-padded plain text, using widths from ComputeTextWidths, and moves a
 * keyboard focus over captions, entries and bodies.
 */
#include "controls/table/TableContent.h"

#include "foundation/logging/DebugLog.h"

#include <algorithm>
#include <stdexcept>

// ---------------------------------------------------------------------------------------------
// Cells

void TKorvexPravelTableDataCell::SetText(std::string AText)
{
    // The text is stored before parsing, and the markup is read from the stored copy, so the cell
    // text keeps the markup itself; "{checkbox:true}" makes a checked checkbox cell.
    StoreText(std::move(AText));
    TCellMarkup markup = ParseCellMarkup(Text_);
    if (!markup.Type)
        return; // plain text: a switch stays a switch, a button a button
    // Only the fields that the markup carries change: a progress markup leaves the check state
    // alone, and a checkbox markup leaves Progress.
    CellType = *markup.Type;
    if (markup.CheckState)
        CheckState_ = *markup.CheckState;
    if (markup.Progress) {
        Progress = markup.Progress->Progress;
        ProgressText = std::move(markup.Progress->ProgressText);
    }
}

void TKorvexPravelTableDataCell::SetCheckState(TKorvexPravelCheckState AState)
{
    if (AState == CheckState_)
        return;
    CheckState_ = AState;
    // Checked and unchecked make the cell a checkbox and rewrite its text to the matching markup,
    // so text and state agree. cbGrayed changes only the state and leaves both type and text as
    // they were.
    if (AState == cbUnchecked) {
        CellType = stdctCheckbox;
        StoreText(std::string(kCheckboxFalseMarkup));
    } else if (AState == cbChecked) {
        CellType = stdctCheckbox;
        StoreText(std::string(kCheckboxTrueMarkup));
    }
}

void TKorvexPravelTableDataCell::SetIsButton(bool AIsButton)
{
    if (AIsButton == IsButton())
        return;
    // A change makes the cell either a button or a text cell; the text is not parsed again.
    CellType = AIsButton ? stdctButton : stdctText;
}

void TKorvexPravelTableDataCell::SetAction(QAction* AAction)
{
    if (AAction == Action_)
        return;
    Action_ = AAction;
    // An action with a non-empty text replaces the cell text through SetText, so markup in the
    // action's text changes the cell's type.
    if (AAction && !AAction->text().isEmpty())
        SetText(AAction->text().toStdString());
}

void TKorvexPravelTableDataCell::Assign(const TKorvexPravelTableDataCell& ASource)
{
    // SetText runs first and may set the type and check state from the text. The copies after it
    // overwrite both, so the source's fields win over what its text implies, while Progress and
    // ProgressText come only from reparsing the text.
    SetText(ASource.Text_);
    Action_ = ASource.Action_;
    CheckState_ = ASource.CheckState_;
    IsBold = ASource.IsBold;
    CellType = ASource.CellType;
}

TKorvexPravelTableDataCell* TKorvexPravelTableDataCellList::GetCell(std::int32_t AIndex)
{
    // Out-of-range indexes give null instead of growing the list, unlike EnsureIndex.
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return &Cells_[static_cast<std::size_t>(AIndex)];
}

const TKorvexPravelTableDataCell* TKorvexPravelTableDataCellList::GetCell(std::int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return &Cells_[static_cast<std::size_t>(AIndex)];
}

TKorvexPravelTableDataCell& TKorvexPravelTableDataCellList::EnsureIndex(std::int32_t AIndex)
{
    // A negative index is treated as 0. The list grows with default cells up to AIndex, and the
    // cell at that index is returned; index 3 on a list of one cell adds three cells.
    const auto wanted = static_cast<std::size_t>(std::max(AIndex, 0)) + 1;
    if (Cells_.size() < wanted)
        Cells_.resize(wanted);
    return Cells_[wanted - 1];
}

std::string TKorvexPravelTableDataCellList::AsCommaText() const
{
    std::vector<std::string> texts;
    texts.reserve(Cells_.size());
    for (const auto& cell : Cells_)
        texts.push_back(cell.Text());
    // The raw cell texts are joined, markup included, and quoted as JoinCommaText decides.
    return JoinCommaText(texts);
}

void TKorvexPravelTableDataCellList::Assign(const TKorvexPravelTableDataCellList& ASource)
{
    // The list is resized to the source's size and filled cell by cell through the cell's Assign,
    // so every copied text is parsed again.
    Cells_.clear();
    Cells_.resize(ASource.Cells_.size());
    for (std::size_t i = 0; i < Cells_.size(); ++i)
        Cells_[i].Assign(ASource.Cells_[i]);
}

// ---------------------------------------------------------------------------------------------
// Rows

void TKorvexPravelTableDataRowDataObject::RefreshRow()
{
    // A data object that has no row does nothing here. With a row, the row reads every cell text
    // from the object again.
    if (Row)
        Row->UpdateFromDataObject();
}

TKorvexPravelTableDataRow::~TKorvexPravelTableDataRow()
{
    // The data object is deleted only when OwnsDataObject is set; AddRow sets the flag for objects
    // it creates from a class.
    if (OwnsDataObject)
        delete DataObject_;
}

void TKorvexPravelTableDataRow::SetDataObject(TKorvexPravelTableDataRowDataObject* AObject)
{
    if (AObject == DataObject_)
        return;
    // The old object is deleted only if owned, and the flag itself stays as it is, so it applies
    // to AObject as well; AddRow sets the flag before calling here.
    if (OwnsDataObject)
        delete DataObject_;
    DataObject_ = AObject;
    UpdateFromDataObject();
}

void TKorvexPravelTableDataRow::UpdateFromDataObject()
{
    if (!DataObject_)
        return;
    const std::int32_t count = DataObject_->GetCellCount();
    // The list grows to the object's cell count first, so GetCell below never returns null; cells
    // past that count are kept. Each text goes through SetText, so markup from the object changes
    // cell types.
    if (count > 0)
        Cells.EnsureIndex(count - 1);
    for (std::int32_t i = 0; i < count; ++i)
        Cells.GetCell(i)->SetText(DataObject_->GetCellText(i));
}

QAction* TKorvexPravelTableDataRow::GetCellAction(std::int32_t AIndex)
{
    // This accessor and those below go through EnsureIndex, so even reading a cell past the end
    // adds cells up to it.
    return Cells.EnsureIndex(AIndex).Action();
}

bool TKorvexPravelTableDataRow::GetCellChecked(std::int32_t AIndex)
{
    return Cells.EnsureIndex(AIndex).CheckState() == cbChecked;
}

void TKorvexPravelTableDataRow::SetCellChecked(std::int32_t AIndex, bool AChecked)
{
    // Checking or unchecking also rewrites the cell's text to the checkbox markup.
    Cells.EnsureIndex(AIndex).SetCheckState(AChecked ? cbChecked : cbUnchecked);
}

void TKorvexPravelTableDataRow::SetCellAction(std::int32_t AIndex, QAction* AAction)
{
    Cells.EnsureIndex(AIndex).SetAction(AAction);
}

void TKorvexPravelTableDataRow::SetCellBold(std::int32_t AIndex, bool ABold)
{
    Cells.EnsureIndex(AIndex).IsBold = ABold;
}

void TKorvexPravelTableDataRow::SetCellIsButton(std::int32_t AIndex, bool AIsButton)
{
    Cells.EnsureIndex(AIndex).SetIsButton(AIsButton);
}

bool TKorvexPravelTableDataRow::IsCellCheckbox(std::int32_t AIndex)
{
    return Cells.EnsureIndex(AIndex).CellType == stdctCheckbox;
}

namespace {

// AText padded with blanks to AWidth characters, then one blank; right-aligned when asked.
void AppendPadded(std::string& ALine, const std::string& AText, std::int32_t AWidth, bool ARight)
{
    // Width is counted in code points, so multibyte text pads like ASCII. Text longer than AWidth
    // gets no padding and is not cut. For example, "ab" at width 4, right-aligned, gives two
    // blanks, "ab", then the trailing blank.
    const auto length = static_cast<std::int32_t>(TextLength(AText));
    const std::string padding(static_cast<std::size_t>(std::max(AWidth - length, 0)), ' ');
    if (ARight)
        ALine += padding + AText;
    else
        ALine += AText + padding;
    ALine += ' ';
}

void AppendColumnText(std::string& ALine, const TKorvexPravelTableHeaderList& AHeaders,
                      const TKorvexPravelTableTextWidths& AWidths, std::int32_t AIndex, const std::string& AText)
{
    // A column without a width entry gets its text and one blank, with no padding.
    if (AIndex >= static_cast<std::int32_t>(AWidths.size())) {
        ALine += AText + " ";
        return;
    }
    // Only taRightJustify aligns right; other alignments, and columns past the last header, are
    // padded on the right.
    const bool right = AIndex < AHeaders.Count() && AHeaders.GetHeader(AIndex).Align == taRightJustify;
    AppendPadded(ALine, AText, AWidths[static_cast<std::size_t>(AIndex)], right);
}

} // namespace

std::string TKorvexPravelTableDataRow::GetAsText(const TKorvexPravelTableHeaderList& AHeaders,
                                                  const TKorvexPravelTableTextWidths& AWidths) const
{
    std::string line;
    std::int32_t i = 0;
    // Cells are matched to columns by position in the row.
    for (const auto& cell : Cells)
        AppendColumnText(line, AHeaders, AWidths, i++, cell.Text());
    return line;
}

void TKorvexPravelTableDataRow::Assign(const TKorvexPravelTableDataRow& ASource)
{
    // Copies the row's own fields and its cells. The data object, the ownership flag and the
    // category the row was added to are not copied.
    Icon = ASource.Icon;
    SubText = ASource.SubText;
    TextID = ASource.TextID;
    Tag = ASource.Tag;
    Status = ASource.Status;
    DataIndex = ASource.DataIndex;
    Cells.Assign(ASource.Cells);
}

TKorvexPravelTableDataRow* TKorvexPravelTableDataRowList::GetRow(std::int32_t AIndex) const
{
    // Out-of-range indexes give null.
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return Rows_[static_cast<std::size_t>(AIndex)].get();
}

TKorvexPravelTableDataRow& TKorvexPravelTableDataRowList::Add(TKorvexPravelTableDataCategory* ACategory)
{
    // The new row gets ACategory and the count before adding, which is its position in the list.
    return *Rows_.emplace_back(std::make_unique<TKorvexPravelTableDataRow>(ACategory, Count()));
}

// ---------------------------------------------------------------------------------------------
// Categories

TKorvexPravelTableDataRow& TKorvexPravelTableDataCategory::AddRow(const TKorvexPravelRowDataObjectClass* AClass)
{
    // The row is added before its data object is made, so Create receives the row's final address;
    // rows are held by unique_ptr, so that address survives later additions.
    TKorvexPravelTableDataRow& row = Rows.Add(this);
    if (AClass && AClass->Create) {
        // The row owns what Create returns and deletes it in its destructor, or when another
        // object replaces it.
        row.OwnsDataObject = true;
        row.SetDataObject(AClass->Create(&row).release());
        DebugLogger().LogVarString("class of DataObject", AClass->ClassName);
    }
    // Listeners hear of the new entry before its cells exist; AddTextRow and AddPlainRow add their
    // cells only after this notice.
    if (Data_)
        Data_->DoDataChanged(k3tdtEntry);
    return row;
}

TKorvexPravelTableDataRow& TKorvexPravelTableDataCategory::AddTextRow(std::string_view ACommaText)
{
    TKorvexPravelTableDataRow& row = AddRow();
    // Each item becomes a cell through SetText, so markup items make special cells:
    // "a,{checkbox:true}" gives a text cell and a checked checkbox.
    for (auto& item : SplitCommaText(ACommaText))
        row.Cells.Add().SetText(std::move(item));
    return row;
}

TKorvexPravelTableDataRow& TKorvexPravelTableDataCategory::AddPlainRow(std::vector<std::string> ATexts)
{
    TKorvexPravelTableDataRow& row = AddRow();
    row.Cells.Reserve(ATexts.size());
    // These cells take their texts through SetPlainText rather than SetText.
    for (auto& text : ATexts)
        row.Cells.Add().SetPlainText(std::move(text));
    return row;
}

void TKorvexPravelTableDataCategory::AppendAsText(std::vector<std::string>& ALines,
                                                  const TKorvexPravelTableHeaderList& AHeaders,
                                                  const TKorvexPravelTableTextWidths& AWidths) const
{
    // The caption and the header line are written only when shown, then one line per row. A final
    // empty line always separates this category from the next.
    if (ShowCategoryCaption_)
        ALines.push_back(Caption_);
    if (ShowHeaders_)
        ALines.push_back(AHeaders.GetAsText(AWidths));
    for (std::int32_t r = 0; r < Rows.Count(); ++r)
        ALines.push_back(Rows[r].GetAsText(AHeaders, AWidths));
    ALines.emplace_back();
}

void TKorvexPravelTableDataCategory::Assign(const TKorvexPravelTableDataCategory& ASource)
{
    // The picture is taken only when both categories already have one. Rows are not copied here;
    // the data's Assign copies them.
    if (Picture && ASource.Picture)
        Picture = ASource.Picture;
    Caption_ = ASource.Caption_;
    Mode = ASource.Mode;
    Control = ASource.Control;
    Opened_ = ASource.Opened_;
    Collapsible_ = ASource.Collapsible_;
    ShowHeaders_ = ASource.ShowHeaders_;
    ShowCategoryCaption_ = ASource.ShowCategoryCaption_;
    ShowCount = ASource.ShowCount;
    ID = ASource.ID;
}

void TKorvexPravelTableDataCategory::SetCaption(std::string ACaption)
{
    // An unchanged caption raises no notice. A change calls OnCategoryChanged first and
    // OnDataChanged second.
    if (ACaption == Caption_)
        return;
    Caption_ = std::move(ACaption);
    if (Data_) {
        Data_->DoCategoryChanged(*this);
        Data_->DoDataChanged(k3tdtCategory);
    }
}

void TKorvexPravelTableDataCategory::SetOpened(bool AValue)
{
    if (AValue == Opened_)
        return;
    Opened_ = AValue;
    // A change to the control's visibility is reported only when the category has a control;
    // layout is reported on every change.
    if (Data_ && Control)
        Data_->NotifyOwnerControlVisibility(*this);
    NotifyLayout();
}

void TKorvexPravelTableDataCategory::NotifyLayout()
{
    if (Data_)
        Data_->NotifyOwnerLayout(*this);
}

void TKorvexPravelTableDataCategory::SetLayoutFlag(bool& AField, bool AValue)
{
    // Shared by the flag setters below: the field is written, and layout reported, only when the
    // value changes.
    if (AValue == AField)
        return;
    AField = AValue;
    NotifyLayout();
}

void TKorvexPravelTableDataCategory::SetCollapsible(bool AValue)
{
    SetLayoutFlag(Collapsible_, AValue);
}

void TKorvexPravelTableDataCategory::SetShowActionAsCount(bool AValue)
{
    SetLayoutFlag(ShowActionAsCount_, AValue);
}

void TKorvexPravelTableDataCategory::SetShowCategoryCaption(bool AValue)
{
    SetLayoutFlag(ShowCategoryCaption_, AValue);
}

void TKorvexPravelTableDataCategory::SetShowHeaders(bool AValue)
{
    SetLayoutFlag(ShowHeaders_, AValue);
}

// ---------------------------------------------------------------------------------------------
// Column headers

TKorvexPravelTableColumnHeader& TKorvexPravelTableHeaderList::AddHeader(std::string ACaption, std::int32_t AWidth,
                                                                        TKorvexPravelAlignment AAlign)
{
    TKorvexPravelTableColumnHeader header;
    header.Caption = std::move(ACaption);
    header.Width = AWidth;
    header.Align = AAlign;
    return Headers_.emplace_back(std::move(header));
}

TKorvexPravelTableColumnHeader& TKorvexPravelTableHeaderList::InsertHeader(std::int32_t AIndex, std::string ACaption,
                                                                           std::int32_t AWidth,
                                                                           TKorvexPravelAlignment AAlign)
{
    // An index equal to Count appends. Any other out-of-range index throws std::out_of_range
    // before anything is added.
    if (AIndex < 0 || AIndex > Count())
        throw std::out_of_range("column header index " + std::to_string(AIndex) + " out of bounds");
    AddHeader(std::move(ACaption), AWidth, AAlign);
    // The header is appended, then rotated back to AIndex, which shifts later headers one place
    // right; inserting at 1 into [A, B, C] gives [A, new, B, C].
    std::rotate(Headers_.begin() + AIndex, Headers_.end() - 1, Headers_.end());
    return Headers_[static_cast<std::size_t>(AIndex)];
}

TKorvexPravelTableColumnHeader& TKorvexPravelTableHeaderList::GetHeader(std::int32_t AIndex)
{
    // Unlike the cell, row and category lists, header access throws on a bad index instead of
    // returning null.
    if (AIndex < 0 || AIndex >= Count())
        throw std::out_of_range("column header index " + std::to_string(AIndex) + " out of bounds");
    return Headers_[static_cast<std::size_t>(AIndex)];
}

const TKorvexPravelTableColumnHeader& TKorvexPravelTableHeaderList::GetHeader(std::int32_t AIndex) const
{
    // The const form reuses the checked lookup; only reading follows, so the list is never changed
    // through the cast.
    return const_cast<TKorvexPravelTableHeaderList*>(this)->GetHeader(AIndex);
}

std::string TKorvexPravelTableHeaderList::GetAsText(const TKorvexPravelTableTextWidths& AWidths) const
{
    std::string line;
    for (std::int32_t i = 0; i < Count(); ++i)
        AppendColumnText(line, *this, AWidths, i, Headers_[static_cast<std::size_t>(i)].Caption);
    return line;
}

void TKorvexPravelTableHeaderList::Assign(const TKorvexPravelTableHeaderList& ASource)
{
    Headers_ = ASource.Headers_;
}

// ---------------------------------------------------------------------------------------------
// The data

TKorvexPravelTableDataCategory& TKorvexPravelTableData::AddCategory(std::string ACaption, std::string AID)
{
    // The category gets this data as its owner and its position as its index.
    auto& category =
        *Categories_.emplace_back(std::make_unique<TKorvexPravelTableDataCategory>(this, Count()));
    category.SetCaption(std::move(ACaption));
    category.ID = std::move(AID);
    // The callback can set the opened state once caption and ID are known.
    if (OnGetCategoryOpenedState)
        OnGetCategoryOpenedState(category);
    return category;
}

TKorvexPravelTableDataCategory* TKorvexPravelTableData::GetCategory(std::int32_t AIndex) const
{
    if (AIndex < 0 || AIndex >= Count())
        return nullptr;
    return Categories_[static_cast<std::size_t>(AIndex)].get();
}

void TKorvexPravelTableData::Assign(const TKorvexPravelTableData& ASource)
{
    // Self-assignment returns early, since clearing the categories would otherwise destroy the
    // source.
    if (&ASource == this)
        return;
    Categories_.clear();
    for (const auto& source : ASource.Categories_) {
        // Each category is rebuilt with this data as its owner, and its rows are then added and
        // copied one by one; the rows' data objects are not copied.
        auto& category =
            *Categories_.emplace_back(std::make_unique<TKorvexPravelTableDataCategory>(this, Count()));
        category.Assign(*source);
        category.Rows.Reserve(source->RowCount());
        for (std::int32_t r = 0; r < source->RowCount(); ++r)
            category.Rows.Add(&category).Assign(source->Rows[r]);
    }
}

TKorvexPravelTableTextWidths TKorvexPravelTableData::ComputeTextWidths(const TKorvexPravelTableHeaderList& AHeaders) const
{
    // Each column starts at its caption's length and grows to the longest cell text under it in
    // any category, counted in code points with markup included. Cells past the last header are
    // ignored; a header "Name" over cells "Bo" and "Charlotte" gives 9.
    TKorvexPravelTableTextWidths widths(static_cast<std::size_t>(AHeaders.Count()), 0);
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = static_cast<std::int32_t>(TextLength(AHeaders.GetHeader(static_cast<std::int32_t>(i)).Caption));
    for (const auto& category : Categories_)
        for (std::int32_t r = 0; r < category->RowCount(); ++r) {
            std::size_t i = 0;
            for (const auto& cell : category->Rows[r].Cells) {
                if (i >= widths.size())
                    break;
                widths[i] = std::max(widths[i], static_cast<std::int32_t>(TextLength(cell.Text())));
                ++i;
            }
        }
    return widths;
}

void TKorvexPravelTableData::AppendAsText(std::vector<std::string>& ALines, const TKorvexPravelTableHeaderList& AHeaders,
                                          const TKorvexPravelTableTextWidths& AWidths) const
{
    for (const auto& category : Categories_)
        category->AppendAsText(ALines, AHeaders, AWidths);
}

void TKorvexPravelTableData::NotifyOwnerLayout(TKorvexPravelTableDataCategory& ACategory)
{
    // Without an owner, layout and visibility changes go unreported.
    if (Owner_)
        Owner_->TableDataLayoutChanged(ACategory);
}

void TKorvexPravelTableData::NotifyOwnerControlVisibility(TKorvexPravelTableDataCategory& ACategory)
{
    if (Owner_)
        Owner_->TableDataControlVisibility(ACategory);
}

void TKorvexPravelTableData::DoCategoryChanged(TKorvexPravelTableDataCategory& ACategory)
{
    if (OnCategoryChanged)
        OnCategoryChanged(ACategory.Index(), ACategory);
}

void TKorvexPravelTableData::DoDataChanged(TKorvexPravelTableDataType AKind)
{
    if (OnDataChanged)
        OnDataChanged(AKind);
}

// ---------------------------------------------------------------------------------------------
// Keyboard focus

namespace {

// Sets the kind, category and entry, resets the last field to -1, and reports a move, so a caller
// can return the result directly.
bool Goes(TKorvexPravelTableHit& AFocus, std::int32_t AKind, std::int32_t ACategory, std::int32_t AEntry)
{
    AFocus = {AKind, ACategory, AEntry, -1};
    return true;
}

// Returns the focus to its initial position and reports no move.
bool Reset(TKorvexPravelTableHit& AFocus)
{
    AFocus = TKorvexPravelTableHit::Initial();
    return false;
}

} // namespace

// The order is the header action, then each category's caption, followed by its entries or body
// when it is open and has rows, then the next caption. At the end this returns false and leaves
// the focus unchanged; unknown kinds reset.
bool TKorvexPravelTableData::StepNext(TKorvexPravelTableHit& AFocus) const
{
    const std::int32_t c = AFocus.CategoryIndex;
    const auto nextCaption = [&] { return c + 1 < Count() && Goes(AFocus, thkCategoryCaption, c + 1, -1); };
    switch (AFocus.Kind) {
    case thkHeaderAction:
        // From the header action, the first caption follows if there is any category.
        return Count() > 0 && Goes(AFocus, thkCategoryCaption, 0, -1);
    case thkCategoryCaption: {
        const TKorvexPravelTableDataCategory* category = GetCategory(c);
        if (!category)
            return false;
        if (category->Opened() && category->RowCount() > 0)
            return Goes(AFocus, category->Mode == tcmData ? thkEntry : thkCategoryBody, c, 0);
        return nextCaption();
    }
    case thkEntry:
    case thkEntryIcon: {
        const TKorvexPravelTableDataCategory* category = GetCategory(c);
        if (!category)
            return false;
        // The kind is kept, so stepping from an entry's icon moves to the next entry's icon.
        if (AFocus.EntryIndex + 1 < category->RowCount())
            return Goes(AFocus, AFocus.Kind, c, AFocus.EntryIndex + 1);
        return nextCaption();
    }
    case thkCategoryBody:
        return nextCaption();
    default:
        return Reset(AFocus);
    }
}

bool TKorvexPravelTableData::StepPrevious(TKorvexPravelTableHit& AFocus) const
{
    const std::int32_t c = AFocus.CategoryIndex;
    switch (AFocus.Kind) {
    case thkHeaderAction:
        return false;
    case thkCategoryCaption: {
        // Before the first caption comes the initial position, which counts as a move.
        if (c <= 0) {
            AFocus = TKorvexPravelTableHit::Initial();
            return true;
        }
        const TKorvexPravelTableDataCategory* previous = GetCategory(c - 1);
        if (!previous)
            return false;
        // The stop is the previous category's last shown part: its caption when closed, its body
        // when it is not a data category, its last entry when it has rows, otherwise its caption.
        if (!previous->Opened())
            return Goes(AFocus, thkCategoryCaption, c - 1, -1);
        if (previous->Mode != tcmData)
            return Goes(AFocus, thkCategoryBody, c - 1, 0);
        if (previous->RowCount() > 0)
            return Goes(AFocus, thkEntry, c - 1, previous->RowCount() - 1);
        return Goes(AFocus, thkCategoryCaption, c - 1, -1);
    }
    case thkEntry:
    case thkEntryIcon:
        if (AFocus.EntryIndex > 0)
            return Goes(AFocus, AFocus.Kind, c, AFocus.EntryIndex - 1);
        return Goes(AFocus, thkCategoryCaption, c, -1);
    case thkCategoryBody:
        return Goes(AFocus, thkCategoryCaption, c, -1);
    default:
        return Reset(AFocus);
    }
}

bool TKorvexPravelTableData::IsHiddenCaption(const TKorvexPravelTableHit& AFocus) const
{
    const TKorvexPravelTableDataCategory* category = GetCategory(AFocus.CategoryIndex);
    // True only for a caption of an existing category whose caption is not drawn.
    return AFocus.Kind == thkCategoryCaption && category && !category->ShowCategoryCaption();
}

// A focus on a caption that is not drawn would show nowhere: the walk goes on past it, and where
// nothing shown follows, the focus stays where it was. A stray position still resets.
bool TKorvexPravelTableData::WalkToShown(TKorvexPravelTableHit& AFocus, TStep AStep) const
{
    // The walk runs on a copy, so AFocus changes only at a shown stop or on a reset; a hidden
    // caption between two shown ones is simply stepped over.
    TKorvexPravelTableHit at = AFocus;
    while ((this->*AStep)(at))
        if (!IsHiddenCaption(at)) {
            AFocus = at;
            return true;
        }
    // A step that reset to the initial position returns false, yet the reset is still passed on to
    // the caller.
    if (at == TKorvexPravelTableHit::Initial())
        AFocus = at;
    return false;
}

bool TKorvexPravelTableData::FocusNext(TKorvexPravelTableHit& AFocus) const
{
    return WalkToShown(AFocus, &TKorvexPravelTableData::StepNext);
}

bool TKorvexPravelTableData::FocusPrevious(TKorvexPravelTableHit& AFocus) const
{
    return WalkToShown(AFocus, &TKorvexPravelTableData::StepPrevious);
}

// Left goes from an entry to its icon. From the icon it collapses an open, collapsible category
// and moves to its caption; on a caption it only collapses. This is non-const because collapsing
// calls SetOpened, which reports layout.
bool TKorvexPravelTableData::FocusLeft(TKorvexPravelTableHit& AFocus)
{
    TKorvexPravelTableDataCategory* category = GetCategory(AFocus.CategoryIndex);
    switch (AFocus.Kind) {
    case thkEntry:
        AFocus.Kind = thkEntryIcon;
        return true;
    case thkEntryIcon:
        if (!category || !category->Opened() || !category->Collapsible())
            return false;
        category->SetOpened(false);
        return Goes(AFocus, thkCategoryCaption, AFocus.CategoryIndex, -1);
    case thkCategoryCaption:
        if (!category || !category->Opened() || !category->Collapsible())
            return false;
        category->SetOpened(false);
        return true;
    default:
        return false;
    }
}

// Right goes from an icon back to its entry. On a closed caption it opens the category and enters
// it, but an empty data category stays closed, since it has no entry to take the focus.
bool TKorvexPravelTableData::FocusRight(TKorvexPravelTableHit& AFocus)
{
    TKorvexPravelTableDataCategory* category = GetCategory(AFocus.CategoryIndex);
    switch (AFocus.Kind) {
    case thkEntryIcon:
        AFocus.Kind = thkEntry;
        return true;
    case thkCategoryCaption:
        if (!category || category->Opened() || (category->Mode == tcmData && category->RowCount() == 0))
            return false;
        category->SetOpened(true);
        // A picture or container category has no entries: its body takes the focus.
        return Goes(AFocus, category->Mode == tcmData ? thkEntry : thkCategoryBody, AFocus.CategoryIndex, 0);
    default:
        return false;
    }
}
