/*
 * Implements a drawn, categorised table widget and its title header. The header's Show, Number and
 * Text setters write into the table's runtime settings and then call the table's DataChanged.
 * Outside a BeginUpdate/EndUpdate pair, DataChanged rebuilds the layout and remeasures the height,
 * and it always raises OnDataChanged. Runtime settings, icons and scroll offset reach the bitmap
 * creator (Painter_) only through UpdateCreatorSettings, which runs before measuring and partial
 * painting. Mouse, wheel, tool tip and key events turn widget coordinates into content coordinates
 * by adding the scroll position, ask the painter for a hit, and turn it into action triggers,
 * category toggles, entry hooks or focus moves. Hover and focus changes are also spoken through
 * Describe.
 */
#include "controls/table/Table.h"

#include <QFocusEvent>

#include "controls/DesignUnits.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "foundation/language/CaptionReplacers.h"
#include "foundation/settings/UserSettings.h"
#include "foundation/language/PoCatalogue.h"

#include <QKeyEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

// Looks AOriginal up in the catalogue domain of the table controls; only the spoken prefixes in
// Describe use it.
std::string Translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("korvex.pravelui.controls.table", AOriginal);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Title header

TKorvexPravelTableHeader::~TKorvexPravelTableHeader()
{
    // The connections made in AddAction capture this header, so they are cut here and a later
    // change of an action cannot call Changed on a destroyed header.
    for (const auto& link : ActionLinks_)
        QObject::disconnect(link);
}

bool TKorvexPravelTableHeader::Show() const
{
    // The value is held in the table's Runtime_, not in the header, so UpdateCreatorSettings hands
    // it to the painter together with the rest of the runtime settings.
    return Table_.Runtime_.Header.Show;
}

void TKorvexPravelTableHeader::SetShow(bool AShow)
{
    // An equal value returns early, so no relayout and no OnDataChanged is raised for a call that
    // changes nothing; SetNumber and SetText use the same guard.
    if (AShow == Table_.Runtime_.Header.Show)
        return;
    Table_.Runtime_.Header.Show = AShow;
    Table_.DataChanged(k3tdtHeaderVisibility);
}

const std::string& TKorvexPravelTableHeader::Number() const
{
    return Table_.Runtime_.Header.Number;
}

void TKorvexPravelTableHeader::SetNumber(std::string ANumber)
{
    if (ANumber == Table_.Runtime_.Header.Number)
        return;
    Table_.Runtime_.Header.Number = std::move(ANumber);
    Table_.DataChanged(k3tdtHeaderNumber);
}

const std::string& TKorvexPravelTableHeader::Text() const
{
    return Table_.Runtime_.Header.Text;
}

void TKorvexPravelTableHeader::SetText(std::string AText)
{
    if (AText == Table_.Runtime_.Header.Text)
        return;
    Table_.Runtime_.Header.Text = std::move(AText);
    Table_.DataChanged(k3tdtHeaderText);
}

std::int32_t TKorvexPravelTableHeader::AddAction(QAction* AAction)
{
    if (!AAction)
        return -1;
    // A TDefaultCloseAction is refused with -1 and is not stored unless the design's
    // AllowDefaultCloseAction is set; a null action also gives -1.
    if (!Table_.Design_->AllowDefaultCloseAction && dynamic_cast<TDefaultCloseAction*>(AAction))
        return -1;
    // The table is the connection's context, so Qt cuts the link when the table is destroyed. Any
    // change signalled by the action raises DataChanged(k3tdtAction) through Changed. The link and
    // the action are pushed together, so both lists grow in step.
    ActionLinks_.push_back(QObject::connect(AAction, &QAction::changed, &Table_, [this] { Changed(); }));
    Actions_.emplace_back(AAction);
    // Copies the new action list into the runtime settings and on to the painter before
    // DataChanged relayouts, so the new button is drawn and can be hit.
    Table_.UpdateCreatorSettings();
    Table_.DataChanged(k3tdtAction);
    // The index of the action just pushed: with two actions stored before, the new one gets 2.
    // Adding the same action twice stores it twice.
    return static_cast<std::int32_t>(Actions_.size()) - 1;
}

QAction* TKorvexPravelTableHeader::GetAction(std::int32_t AIndex) const
{
    // Out-of-range indices, including -1, give nullptr instead of reading outside the vector.
    // Actions_ holds QPointers, so an action deleted elsewhere also comes back as nullptr.
    if (AIndex < 0 || AIndex >= ActionCount())
        return nullptr;
    return Actions_[static_cast<std::size_t>(AIndex)];
}

void TKorvexPravelTableHeader::ExecuteAction(std::int32_t AIndex)
{
    QAction* action = GetAction(AIndex);
    // Hidden or disabled actions are skipped, so a click or key on a button drawn as unusable does
    // nothing.
    if (action && action->isVisible() && action->isEnabled())
        action->trigger();
}

void TKorvexPravelTableHeader::ClearActions()
{
    // Only the painter's copy of the actions is refreshed here; neither a relayout nor
    // OnDataChanged is raised.
    for (const auto& link : ActionLinks_)
        QObject::disconnect(link);
    ActionLinks_.clear();
    Actions_.clear();
    Table_.UpdateCreatorSettings();
}

void TKorvexPravelTableHeader::Changed()
{
    Table_.DataChanged(k3tdtAction);
}

void TKorvexPravelTableHeader::Assign(const TKorvexPravelTableHeader& ASource)
{
    // Going through the setters means each differing value raises its own DataChanged. Actions are
    // not copied.
    SetShow(ASource.Show());
    SetText(ASource.Text());
    SetNumber(ASource.Number());
    OnClick = ASource.OnClick;
}

// ---------------------------------------------------------------------------------------------
// The table

TCustomKorvexPravelTable::TCustomKorvexPravelTable(QWidget* AParent)
    : TCustomKorvexBGRAControl(AParent, std::make_unique<TKorvexPravelTableBitmapCreator>(), true),
      Painter_(static_cast<TKorvexPravelTableBitmapCreator&>(BitmapCreator())), Design_(std::make_unique<TKorvexTableDesignSettings>(DefaultStyle().Table)),
      OptionsViewDesign_(std::make_unique<TKorvexOptionsViewDesignSettings>(DefaultStyle().OptionsView)),
      TableData_(std::make_unique<TKorvexPravelTableData>(static_cast<ITableDataOwner*>(this))),
      Header_(std::make_unique<TKorvexPravelTableHeader>(*this))
{
    // Mouse tracking delivers moves without a pressed button, which mouseMoveEvent needs to keep
    // the hover and the spoken description current.
    setMouseTracking(true);

    // Model changes go through DataChanged so the table relayouts. Category and entry changes are
    // only passed on to the owner's handlers when those are set.
    TableData_->OnDataChanged = [this](TKorvexPravelTableDataType AKind) { DataChanged(AKind); };
    TableData_->OnCategoryChanged = [this](std::int32_t AIndex, TKorvexPravelTableDataCategory& ACategory) {
        if (OnCategoryChanged)
            OnCategoryChanged(AIndex, ACategory);
    };
    TableData_->OnEntryChanged = [this](std::int32_t ACategoryIndex, TKorvexPravelTableDataCategory& ACategory,
                                        std::int32_t AEntryIndex, TKorvexPravelTableDataRow& AEntry) {
        if (OnEntryChanged)
            OnEntryChanged(ACategoryIndex, ACategory, AEntryIndex, AEntry);
    };
    // When the model asks for a category's opened state, the value saved in the user settings is
    // applied.
    TableData_->OnGetCategoryOpenedState = [this](TKorvexPravelTableDataCategory& ACategory) {
        RestoreCategoryOpenedState(ACategory);
    };
    Icons = IconCacheTableIcons();
    // The painter keeps raw pointers to the model and the header list owned by this table; the
    // destructor clears them first.
    Painter_.TableData = TableData_.get();
    Painter_.Headers = &Headers_;
    Painter_.Focus = TKorvexPravelTableHit::Initial();

    // Runs after the members are built, so the painter gets its look from TableLookFromDesign
    // before the first paint.
    SetDesignSettings(DefaultStyle().Table);
    SetOptionsViewDesignSettings(DefaultStyle().OptionsView);
}

TCustomKorvexPravelTable::~TCustomKorvexPravelTable()
{
    // Cleared before the members are destroyed, so the painter holds no pointers into the model or
    // the header list while the table is torn down.
    Painter_.TableData = nullptr;
    Painter_.Headers = nullptr;
    Header_->ClearActions();
}

void TCustomKorvexPravelTable::SetDesignSettings(const TKorvexTableDesignSettings& ADesign)
{
    *Design_ = ADesign;
    // The painter's look is built from both design sets, so changing either one rebuilds it from
    // the pair.
    Painter_.SetDesignSettings(TableLookFromDesign(*Design_, *OptionsViewDesign_));
    Changed();
}

void TCustomKorvexPravelTable::SetOptionsViewDesignSettings(const TKorvexOptionsViewDesignSettings& ADesign)
{
    *OptionsViewDesign_ = ADesign;
    // No Changed follows here, so this call requests no redraw of its own.
    Painter_.SetDesignSettings(TableLookFromDesign(*Design_, *OptionsViewDesign_));
}

void TCustomKorvexPravelTable::SetLook(const TTableLook& ALook)
{
    // This look stays until either design setter runs again and replaces it with one derived from
    // the design sets.
    Painter_.SetDesignSettings(ALook);
    Changed();
}

void TCustomKorvexPravelTable::ApplyStyle(const TKorvex3Style&) {}

void TCustomKorvexPravelTable::EndUpdate()
{
    // The flag is cleared before the relayout, so one layout and one height measure catch up on
    // all the DataChanged calls skipped while updating.
    Updating_ = false;
    InvalidateLayout();
    UpdateHeight();
}

void TCustomKorvexPravelTable::InvalidateLayout()
{
    // The cached bitmap, the painter's layout and the widget are all invalidated; update() only
    // schedules a paint.
    MarkBitmapDirty();
    Painter_.InvalidateLayout();
    update();
}

void TCustomKorvexPravelTable::UpdateHeight()
{
    // Settings are pushed first, so the painter measures with the current runtime values and
    // scroll offset.
    UpdateCreatorSettings();
    // TableHeightSuffix is given in 96-dpi pixels and is scaled to the screen's vertical dpi
    // before it is added below the content.
    const std::int32_t suffix = ScaleByDpi(ScreenDpiY(), TableHeightSuffix);
    const std::int32_t content = Painter_.GetContentHeight() + suffix;
    SetContentHeight(content);
    // A client-aligned table keeps the size its parent gives it. Any other table is resized to
    // exactly the content height.
    if (Align() != alClient && height() != content)
        resize(width(), content);
    Changed();
    UpdateScrollBar();
}

void TCustomKorvexPravelTable::DataChanged(TKorvexPravelTableDataType AKind)
{
    // While updating, layout and height are skipped, but OnDataChanged is still raised for every
    // change.
    if (!Updating_) {
        InvalidateLayout();
        UpdateHeight();
    }
    if (OnDataChanged)
        OnDataChanged(AKind);
}

void TCustomKorvexPravelTable::TableDataLayoutChanged(TKorvexPravelTableDataCategory&)
{
    // A category's layout change only remeasures the height, and only outside an update.
    if (!Updating_)
        UpdateHeight();
}

void TCustomKorvexPravelTable::TableDataControlVisibility(TKorvexPravelTableDataCategory& ACategory)
{
    // A category's hosted control is visible only while the category is opened.
    if (ACategory.Control)
        ACategory.Control->setVisible(ACategory.Opened());
}

void TCustomKorvexPravelTable::SetShowEntryIcons(bool AValue)
{
    if (AValue == Runtime_.ShowEntryIcons)
        return;
    Runtime_.ShowEntryIcons = AValue;
    // Turning entry icons on also turns numbers on. Turning them off leaves ShowNumbers as it is.
    if (AValue)
        Runtime_.ShowNumbers = true;
    Changed();
}

void TCustomKorvexPravelTable::SetColumnSpanning(bool AValue)
{
    if (AValue == Runtime_.ColumnSpanning)
        return;
    Runtime_.ColumnSpanning = AValue;
    Changed();
}

void TCustomKorvexPravelTable::SetRowExpanding(bool AValue)
{
    if (AValue == Runtime_.RowExpanding)
        return;
    Runtime_.RowExpanding = AValue;
    // Row expanding changes row heights, so the layout is invalidated as well as redrawn; the
    // height is not remeasured here.
    Changed();
    InvalidateLayout();
}

void TCustomKorvexPravelTable::SetEntryIcon(std::int32_t AValue)
{
    if (AValue == Runtime_.EntryIcon)
        return;
    Runtime_.EntryIcon = AValue;
    Changed();
}

void TCustomKorvexPravelTable::FillTwoRowTable(const std::string& ATitle, const std::string& ALabel1,
                                               const std::string& ALabel2, const std::string& AValue1,
                                               const std::string& AValue2)
{
    Header_->SetText(ATitle);
    Header_->SetShow(true);
    Headers_.Clear();
    // Two columns of width -1 with empty captions: labels are left-justified and values
    // right-justified.
    Headers_.AddHeader("", -1, taLeftJustify);
    Headers_.AddHeader("", -1, taRightJustify);
    // Clearing the model drops any earlier categories; the header's actions stay.
    TableData_->Clear();
    auto& category = TableData_->AddCategory(ATitle, "");
    // One data category with no headers and no caption that cannot collapse and is opened, so both
    // rows always show.
    category.Mode = tcmData;
    category.SetShowHeaders(false);
    category.SetShowCategoryCaption(false);
    category.SetCollapsible(false);
    category.SetOpened(true);
    // Labels and values are shown as given: quotes, commas and markup in them stay text.
    category.AddPlainRow({ALabel1, AValue1});
    category.AddPlainRow({ALabel2, AValue2});
    InvalidateLayout();
    UpdateHeight();
}

std::string TCustomKorvexPravelTable::AsText() const
{
    const auto& header = Runtime_.Header;
    std::vector<std::string> lines;
    // The first line is "Number Text" when a number is set, e.g. "3 Results", and only the text
    // otherwise. An empty line follows before the rows.
    lines.push_back(header.Number.empty() ? header.Text : header.Number + " " + header.Text);
    lines.emplace_back();
    // Per-column text widths are computed from the headers and the model, then passed to
    // AppendAsText, which appends the rows to lines.
    TableData_->AppendAsText(lines, Headers_, TableData_->ComputeTextWidths(Headers_));
    std::string text;
    // Each line ends with a newline, the last one too.
    for (const auto& line : lines)
        text += line + "\n";
    return text;
}

void TCustomKorvexPravelTable::RestoreCategoryOpenedState(TKorvexPravelTableDataCategory& ACategory)
{
    // Without a table ID or a category ID nothing is read, and the category keeps its current
    // state.
    if (TableID.empty() || ACategory.ID.empty())
        return;
    // The value is read from section "TableStates\" plus TableID under the category ID. When
    // nothing has been saved it defaults to true, so the category is opened.
    TKorvexPravelSettingBooleanValue opened("TableStates\\" + TableID, ACategory.ID, true);
    ACategory.SetOpened(opened.GetValue());
}

void TCustomKorvexPravelTable::SaveCategoryOpenedState(TKorvexPravelTableDataCategory& ACategory)
{
    if (TableID.empty() || ACategory.ID.empty())
        return;
    TKorvexPravelSettingBooleanValue opened("TableStates\\" + TableID, ACategory.ID, true);
    (void)opened.SetValue(ACategory.Opened()); // a failure is logged by the settings
}

void TCustomKorvexPravelTable::ScrollToPosition(std::int32_t AY)
{
    // The table's own scroll bar takes AY as its value directly.
    if (ScrollBar())
        ScrollBar()->setValue(AY);
    // When the table sits in a QScrollArea, its parent is the area's viewport. The area's bar only
    // moves when AY lies outside the shown span: with value 100 and viewport height 300, AY 250
    // stays and AY 450 scrolls to 450.
    QWidget* viewport = parentWidget();
    auto* area = viewport ? qobject_cast<QScrollArea*>(viewport->parentWidget()) : nullptr;
    if (!area)
        return;
    QScrollBar* bar = area->verticalScrollBar();
    if (AY < bar->value() || AY > bar->value() + viewport->height())
        bar->setValue(AY);
}

void TCustomKorvexPravelTable::ScrollFocusIntoView()
{
    // GetFocusTop gives the top of the focused element in content coordinates.
    ScrollToPosition(Painter_.GetFocusTop());
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TCustomKorvexPravelTable::UpdateCreatorSettings()
{
    // Header actions live in the header, so they are copied into the runtime settings here. The
    // whole runtime block, the icons and the scroll offset then go to the painter.
    Runtime_.HeaderActions = Header_->Actions_;
    Painter_.Runtime = Runtime_;
    Painter_.Icons = Icons;
    Painter_.ScrollOffset = ScrollPosition();
}

std::int32_t TCustomKorvexPravelTable::ScrollPosition() const
{
    // A hidden or absent scroll bar counts as offset 0, so content coordinates equal widget
    // coordinates.
    return ScrollBar() && ScrollBar()->isVisible() ? ScrollBar()->value() : 0;
}

void TCustomKorvexPravelTable::Changed()
{
    TCustomKorvexBGRAControl::Changed();
    // Hosted category controls are placed with the current scroll offset, so they move with their
    // rows.
    Painter_.PlaceContainerControls(ScrollPosition());
}

void TCustomKorvexPravelTable::paintEvent(QPaintEvent* AEvent)
{
    // The part of the widget that its parents let show, clipped to its own rectangle.
    const QRect visible = visibleRegion().boundingRect().intersected(rect());
    // BitmapWidth 0 means the painter has not rendered yet.
    const bool first = Painter_.BitmapWidth == 0;
    // When the widget is fully visible or fully hidden, the base class draws it whole.
    if (visible == rect() || visible.isEmpty()) {
        TCustomKorvexBGRAControl::paintEvent(AEvent);
    } else {
        // A table taller than what its scrolling parent shows: only the visible part gets layers,
        // so a long list never needs pictures of its whole height.
        UpdateCreatorSettings();
        Painter_.AttachControlPart(this, width(), visible.height());
        // visible.top() is added, so rendering starts at the first visible content row: scroll 0
        // and visible top 400 render from content y 400.
        Painter_.ScrollOffset = ScrollPosition() + visible.top();
        Painter_.Focused = FocusShown();
        Painter_.Hovered = Hovered();
        Painter_.Render(true);
        QPainter painter(this);
        // The layers are drawn at the visible part's top-left, in widget coordinates.
        Painter_.DrawLayers(painter, visible.topLeft());
    }
    // A height measured before the first paint could not wrap texts.
    if (first && Painter_.BitmapWidth > 0 && Runtime_.RowExpanding)
        QMetaObject::invokeMethod(this, [this] { UpdateHeight(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// Mouse and keyboard

std::int32_t TCustomKorvexPravelTable::ContentY(std::int32_t AY) const
{
    // Turns widget y into content y: y 20 with scroll 150 gives 170.
    return AY + ScrollPosition();
}

void TCustomKorvexPravelTable::mouseReleaseEvent(QMouseEvent* AEvent)
{
    // The hit is taken at the release point, so a press that is dragged elsewhere counts where it
    // ends.
    QWidget::mouseReleaseEvent(AEvent);
    const QPoint at = AEvent->position().toPoint();
    const std::int32_t y = ContentY(at.y());
    const TKorvexPravelTableHit hit = Painter_.HitTest(at.x(), y);
    TKorvexPravelTableDataCategory* category = TableData_->GetCategory(hit.CategoryIndex);
    // Handlers may refill the table: the row is looked up again before each step.
    const auto entry = [&]() -> TKorvexPravelTableDataRow* {
        TKorvexPravelTableDataCategory* current = TableData_->GetCategory(hit.CategoryIndex);
        return current ? current->Rows.GetRow(hit.EntryIndex) : nullptr;
    };
    switch (hit.Kind) {
    case thkHeaderAction:
        // For header actions the hit's EntryIndex carries the action's index.
        Header_->ExecuteAction(hit.EntryIndex);
        break;
    case thkCategoryAction:
        if (category && category->Action())
            category->Action()->trigger();
        break;
    case thkCategoryCaption:
        if (category && category->Collapsible()) {
            // The toggled state is saved to the settings at once. A category that is not
            // collapsible ignores caption clicks.
            category->SetOpened(!category->Opened());
            SaveCategoryOpenedState(*category);
            UpdateScrollBar();
        }
        break;
    case thkEntry:
        if (TKorvexPravelTableDataRow* row = entry()) {
            DoEntryClick(*row);
            // With a negative column index only the entry hook runs. Otherwise the cell hook runs
            // and then the cell's action, each on a row looked up again.
            if (hit.ColumnIndex >= 0) {
                if ((row = entry()))
                    DoCellClick(*row, hit.ColumnIndex, at.x(), y);
                if ((row = entry()))
                    if (QAction* action = row->GetCellAction(hit.ColumnIndex))
                        action->trigger();
            }
        }
        break;
    case thkEntryIcon:
        if (TKorvexPravelTableDataRow* row = entry())
            DoEntryIconClick(*row);
        break;
    default:
        break;
    }
}

void TCustomKorvexPravelTable::mouseMoveEvent(QMouseEvent* AEvent)
{
    QWidget::mouseMoveEvent(AEvent);
    const QPoint at = AEvent->position().toPoint();
    const TKorvexPravelTableHit hit = Painter_.HitTest(at.x(), ContentY(at.y()));
    const TKorvexPravelTableHit& hover = Painter_.Hover;
    // Only kind, category and entry are compared, so moving between columns of the same row
    // neither repaints nor speaks again.
    if (hit.Kind == hover.Kind && hit.CategoryIndex == hover.CategoryIndex && hit.EntryIndex == hover.EntryIndex)
        return;
    Painter_.Hover = hit;
    Speak(Describe(hit));
    update();
}

void TCustomKorvexPravelTable::SetHover(const TKorvexPravelTableHit& AHit)
{
    if (Painter_.Hover == AHit)
        return;
    Painter_.Hover = AHit;
    update();
}

void TCustomKorvexPravelTable::wheelEvent(QWheelEvent* AEvent)
{
    TCustomKorvexBGRAControl::wheelEvent(AEvent);
    if (AEvent->isAccepted()) {
        const QPoint at = AEvent->position().toPoint();
        SetHover(Painter_.HitTest(at.x(), ContentY(at.y())));
    } else {
        SetHover({}); // the page around scrolls: the next move shows what lies under the pointer
    }
}

void TCustomKorvexPravelTable::moveEvent(QMoveEvent* AEvent)
{
    TCustomKorvexBGRAControl::moveEvent(AEvent);
    // The table moved under a still pointer, so the old hover no longer matches what lies beneath
    // it.
    SetHover({});
}

bool TCustomKorvexPravelTable::event(QEvent* AEvent)
{
    if (AEvent->type() != QEvent::ToolTip)
        return TCustomKorvexBGRAControl::event(AEvent);
    const auto* help = static_cast<QHelpEvent*>(AEvent);
    // CutTextAt gives a text only for a point over a cut text; otherwise any open tip is hidden.
    // Every tool tip event is answered true, so the base's own tool tip handling never runs.
    const std::optional<std::string> whole = Painter_.CutTextAt(help->pos().x(), ContentY(help->pos().y()));
    if (whole)
        QToolTip::showText(help->globalPos(), QString::fromStdString(*whole), this);
    else
        QToolTip::hideText();
    return true;
}

// Nothing stays drawn as hovered once the pointer is gone, also when the page was hidden under it
// (Qt sends the leave then too) or the pointer left the window from an action.
void TCustomKorvexPravelTable::leaveEvent(QEvent* AEvent)
{
    TCustomKorvexBGRAControl::leaveEvent(AEvent);
    // Already clear: no repaint is needed.
    if (Painter_.Hover == TKorvexPravelTableHit{})
        return;
    Painter_.Hover = {};
    update();
}

bool TCustomKorvexPravelTable::ActionUsable(std::int32_t AIndex) const
{
    const QAction* action = Header_->GetAction(AIndex);
    return action != nullptr && action->isVisible() && action->isEnabled();
}

bool TCustomKorvexPravelTable::StepHeaderActionFocus(TKorvexPravelTableHit& AFocus, bool AToTheLeft) const
{
    const std::int32_t count = Header_->ActionCount();
    // Only a focus already on the header actions is stepped; otherwise the caller falls back to
    // the model's focus moves.
    if (AFocus.Kind != thkHeaderAction || count == 0)
        return false;
    // The actions are drawn from the right end, the first one rightmost: Left goes to the next
    // index, Right to the previous one, round the row; from none, either arrow takes the first.
    const std::int32_t direction = AToTheLeft ? 1 : -1;
    std::int32_t index = AFocus.EntryIndex;
    // With count 3, Left (direction 1) from index 0 tries 1, 2 and then 0. From no valid index,
    // index becomes -1 and the first try gives (-1+1+3)%3 = 0. Right gives index 1 and then
    // (1-1+3)%3 = 0, so both arrows start at the first action.
    if (index < 0 || index >= count)
        index = -direction;
    // At most count tries, so a row with no usable action ends with false instead of looping.
    for (std::int32_t tried = 0; tried < count; ++tried) {
        index = (index + direction + count) % count;
        if (ActionUsable(index)) {
            AFocus.EntryIndex = index;
            return true;
        }
    }
    return false;
}

void TCustomKorvexPravelTable::keyPressEvent(QKeyEvent* AEvent)
{
    TKorvexPravelTableHit focus = Painter_.Focus;
    bool moved = false;
    bool consumed = false;
    switch (AEvent->key()) {
    case Qt::Key_Left:
        // The title header's actions are a row of buttons: the arrows walk along it, so every
        // action is reached by keyboard and not just the first.
        moved = StepHeaderActionFocus(focus, true) || TableData_->FocusLeft(focus);
        // Left and Right are always consumed, even when nothing moved. Up and Down are only
        // consumed when the focus moved, so otherwise the base class gets them.
        consumed = true;
        break;
    case Qt::Key_Up:
        moved = TableData_->FocusPrevious(focus);
        consumed = moved;
        break;
    case Qt::Key_Right:
        moved = StepHeaderActionFocus(focus, false) || TableData_->FocusRight(focus);
        consumed = true;
        break;
    case Qt::Key_Down:
        moved = TableData_->FocusNext(focus);
        consumed = moved;
        break;
    default:
        break;
    }
    if (moved) {
        Painter_.Focus = focus;
        Speak(Describe(focus));
        update();
    }
    AEvent->setAccepted(consumed);
    if (!consumed)
        QWidget::keyPressEvent(AEvent);
    // Runs after every key, handled or not.
    ScrollFocusIntoView();
}

void TCustomKorvexPravelTable::DoActivate()
{
    // Only a focused header action is activated here; other focused elements do nothing on Enter
    // or Space.
    if (Painter_.Focus.Kind == thkHeaderAction && Painter_.Focus.EntryIndex >= 0)
        Header_->ExecuteAction(Painter_.Focus.EntryIndex);
}

void TCustomKorvexPravelTable::focusInEvent(QFocusEvent* AEvent)
{
    // Only a focus still in its initial state, reached by Tab or Backtab, is moved to a first
    // element. Other focus reasons keep the focus as it is.
    if (Painter_.Focus == TKorvexPravelTableHit::Initial() &&
        (AEvent->reason() == Qt::TabFocusReason || AEvent->reason() == Qt::BacktabFocusReason)) {
        // The first shown header action, else the first category.
        TKorvexPravelTableHit first = TKorvexPravelTableHit::Initial();
        for (std::int32_t i = 0; i < Header_->ActionCount(); ++i) {
            if (ActionUsable(i)) {
                first.EntryIndex = i;
                break;
            }
        }
        // When no header action is usable, the model moves the focus to its first element; if it
        // cannot, the initial focus stays.
        if (first.EntryIndex < 0)
            (void)TableData_->FocusNext(first);
        Painter_.Focus = first;
    }
    TCustomKorvexBGRAControl::focusInEvent(AEvent);
}

// ---------------------------------------------------------------------------------------------
// Hooks and speech

void TCustomKorvexPravelTable::DoEntryClick(TKorvexPravelTableDataRow& AEntry)
{
    if (OnEntryClick)
        OnEntryClick(AEntry);
}

// Does nothing by default.
void TCustomKorvexPravelTable::DoCellClick(TKorvexPravelTableDataRow&, std::int32_t, std::int32_t, std::int32_t) {}

void TCustomKorvexPravelTable::DoEntryIconClick(TKorvexPravelTableDataRow& AEntry)
{
    if (OnEntryIconClick)
        OnEntryIconClick(AEntry);
}

// Builds the spoken text for a hovered or focused element and passes it through ApplyReplacers.
// Entries read as "Table entry" plus their cells joined by commas. An action without a caption, a
// missing category or row, or any other kind gives an empty string.
std::string TCustomKorvexPravelTable::Describe(const TKorvexPravelTableHit& AHit)
{
    const TKorvexPravelTableDataCategory* category = TableData_->GetCategory(AHit.CategoryIndex);
    switch (AHit.Kind) {
    case thkHeaderAction:
        if (const QAction* action = Header_->GetAction(AHit.EntryIndex); action && !action->text().isEmpty())
            return ApplyReplacers(Translated("Button") + " " + action->text().toStdString());
        return {};
    case thkCategoryCaption:
        return category ? ApplyReplacers(Translated("Category") + " " + category->Caption()) : std::string();
    case thkEntry:
        if (const TKorvexPravelTableDataRow* row = category ? category->Rows.GetRow(AHit.EntryIndex) : nullptr)
            return ApplyReplacers(Translated("Table entry") + " " + row->Cells.AsCommaText());
        return {};
    default:
        return {};
    }
}
