#include "shell/shredder/TemplatesPage.h"

#include <QKeyEvent>

#include "controls/style/StyleRecord.h"
#include "engine/templates/TemplateList.h"
#include "platform/SystemDebugOutput.h"
#include "foundation/logging/LogFile.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/language/Placeholder.h"
#include "foundation/program/AdministratorRights.h"
#include "foundation/UiDispatcher.h"
#include "platform/AsciiText.h"
#include "shell/pages/ElevationPage.h"
#include "shell/shredder/ResultsPage.h"
#include "shell/shredder/TemplateFilesPage.h"

#include <QAction>
#include <QMetaObject>

#include <exception>
#include <string_view>

std::shared_ptr<const TFerroxItemList> TTemplateListing::ItemsOf(const std::string& AId) const
{
    for (const TItems& entry : ItemsById) {
        if (platform::EqualsIgnoringAsciiCase(entry.Id, AId))
            return entry.Items;
    }
    return nullptr;
}

std::vector<std::string> TTemplateListing::GetTemplateItems(const std::string& AId) const
{
    const std::shared_ptr<const TFerroxItemList> items = ItemsOf(AId);
    return items ? items->ToVector() : std::vector<std::string>{};
}

TTemplateListing TemplateListingOf(TFerroxTemplates& templates)
{
    TTemplateListing listing;
    for (const auto& item : templates) {
        listing.Titles.push_back(item->Id + "=" + item->Title);
        listing.Counts.push_back(item->Id + "=" + std::to_string(item->GetCount()));
        listing.Categories.push_back(item->Id + "=" + item->Category);
        listing.NeedsElevation.push_back(item->Id + (item->NeedsElevation ? "=1" : "=0"));
        if (!item->InUse.empty())
            listing.InUse.push_back(item->Id + "=" + item->InUse.front().Text);
        if (!item->Unreadable.empty())
            listing.Unreadable.push_back(item->Id + "=" + item->Unreadable.front().Text);
        if (!item->Relocated.empty())
            listing.Relocated.push_back(item->Id + "=" + item->Relocated.front().Text);
        listing.ItemsById.emplace_back(item->Id, std::move(item->Items));
        item->Items.clear();
    }
    return listing;
}

TTemplateListing LoadTemplateListing(TOperatingSystems systems, std::stop_token stop)
{
    // Runs on a background thread: nothing may leave it as an exception.
    try {
        TFerroxTemplates templates;
        templates.PopulateAll(systems, [&stop] { return stop.stop_requested(); });
        // A walk called off left some templates short: none of it may be shown.
        if (stop.stop_requested())
            return {};
        return TemplateListingOf(templates);
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "LoadTemplateListing");
    } catch (...) {
        Korvex3Logger().LogError("LoadTemplateListing: unknown failure");
    }
    return {};
}

std::string ListingName(const std::string& line)
{
    return line.substr(0, line.find('='));
}

std::string ListingValue(const std::string& line)
{
    const auto separator = line.find('=');
    return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

namespace {

// The value of the first line named NAME (ignoring ASCII case); FALLBACK when there is none.
std::string ValueOf(const std::vector<std::string>& lines, std::string_view name, const std::string& fallback)
{
    for (const std::string& line : lines) {
        const auto separator = line.find('=');
        if (separator != std::string::npos &&
            platform::EqualsIgnoringAsciiCase(std::string_view(line).substr(0, separator), name))
            return line.substr(separator + 1);
    }
    return fallback;
}

TTemplateGroup GroupOf(const std::string& category)
{
    if (category == "User")
        return TTemplateGroup::User;
    if (category == "Browser")
        return TTemplateGroup::Browser;
    return TTemplateGroup::System;
}

} // namespace

std::vector<TTemplateRow> TemplateRows(const TTemplateListing& listing, bool isAdmin)
{
    std::vector<TTemplateRow> rows;
    rows.reserve(listing.Titles.size());
    for (const std::string& line : listing.Titles) {
        TTemplateRow row;
        row.Id = ListingName(line);
        row.Title = ListingValue(line);
        row.Files = ValueOf(listing.Counts, row.Id, "n/a");
        row.Group = GroupOf(ValueOf(listing.Categories, row.Id, ""));
        const bool needsNoRights = ValueOf(listing.NeedsElevation, row.Id, "") == "0";
        row.State = needsNoRights || isAdmin ? TTemplateState::Checkbox : TTemplateState::ContinueAsAdmin;
        row.InUse = ValueOf(listing.InUse, row.Id, "");
        row.Unreadable = ValueOf(listing.Unreadable, row.Id, "");
        row.Relocated = ValueOf(listing.Relocated, row.Id, "");
        rows.push_back(std::move(row));
    }
    return rows;
}

void TTemplateSelection::Add(TList list)
{
    if (list && !list->empty())
        lists_.push_back(std::move(list));
}

std::size_t TTemplateSelection::size() const
{
    std::size_t count = 0;
    for (const TList& list : lists_)
        count += list->size();
    return count;
}

std::vector<std::string> TTemplateSelection::ToVector() const
{
    std::vector<std::string> items;
    for (const TList& list : lists_) {
        std::vector<std::string> part = list->ToVector();
        items.insert(items.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return items;
}

TTemplateSelection CollectTemplateSelection(
    const std::vector<std::string>& markedIds,
    const std::function<std::shared_ptr<const TFerroxItemList>(const std::string&)>& itemsOf)
{
    TTemplateSelection selection;
    for (const std::string& id : markedIds)
        selection.Add(itemsOf(id));
    return selection;
}

// ---------------------------------------------------------------------------------------------
// The page

namespace {

std::string Translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("shredder.ui.frame.templates", AOriginal);
}

constexpr std::int32_t kTemplateColumn = 0;
constexpr std::int32_t kFilesColumn = 1;
constexpr std::int32_t kStateColumn = 2;

// The title, and where the data really is when a link the user made leads away from the usual place.
std::string TitleOf(const TTemplateRow& row)
{
    if (row.Relocated.empty())
        return row.Title;
    return row.Title + " " + FillPlaceholder("(in %s)", Translated("(in %s)"), row.Relocated);
}

// A store held by a running program: its count would read as the whole story, so the row says it
// is in use and why, in place of the count.
void ShowInUse(TKorvexPravelTableDataRow& entry, const TTemplateRow& row)
{
    TKorvexPravelTableDataCell& files = *entry.Cells.GetCell(kFilesColumn);
    files.SetPlainText(Translated("in use"));
    files.IsBold = true;
    entry.Cells.GetCell(kTemplateColumn)->SetPlainText(TitleOf(row) + " - " + row.InUse);
}

// Data that is there but could not be read: no count would be true, and the row says why.
void ShowUnreadable(TKorvexPravelTableDataRow& entry, const TTemplateRow& row)
{
    TKorvexPravelTableDataCell& files = *entry.Cells.GetCell(kFilesColumn);
    files.SetPlainText(Translated("error"));
    files.IsBold = true;
    entry.Cells.GetCell(kTemplateColumn)->SetPlainText(TitleOf(row) + " - " + row.Unreadable);
}

} // namespace

TTemplateSelection& SelectedTemplateItems()
{
    static TTemplateSelection items;
    return items;
}

// What the loader thread reaches the table through: gone once the table is.
struct TFerroxTemplatesTable::TLoadState {
    TFerroxTemplatesTable* Table;
};

TFerroxTemplatesTable::TFerroxTemplatesTable(QWidget* owner)
    : TKorvex3FrameTable(owner), state_(std::make_shared<TLoadState>(TLoadState{this}))
{
    BeginUpdate();
    Header().SetText(Translated("templates available"));
    Header().SetShow(true);
    Headers().AddHeader(Translated("Template"), -1, taLeftJustify);
    // "in use" and "error" stand in for the count: they stay whole in every language.
    Headers().AddHeader(Translated("Files"), 64, taRightJustify).KeepWhole = true;
    TKorvexPravelTableColumnHeader& state = Headers().AddHeader(Translated("State"), 0, taRightJustify);
    state.Width = state.MaxWidth = DefaultStyle().Checkbox.ScaledWidth();
    SetCheckboxCheckedText(Translated("Shred"));
    SetCheckboxUncheckedText(Translated("Ignore"));
    // Why a store is in use or unreadable is the whole point of its row: a long reason wraps and
    // the row grows, rather than losing its end to the narrow title column.
    SetRowExpanding(true);
    EndUpdate();
}

TFerroxTemplatesTable::~TFerroxTemplatesTable()
{
    // A listing still on its way finds no table; its walk is called off, so closing the window
    // during a long walk does not wait for it.
    state_.reset();
    if (loader_.joinable()) {
        loader_.request_stop();
        loader_.join();
    }
}

void TFerroxTemplatesTable::SetListingSource(std::function<TTemplateListing()> source)
{
    source_ = [source = std::move(source)](std::stop_token) { return source(); };
}

void TFerroxTemplatesTable::CreateCloseAction()
{
    TKorvex3FrameTable::CreateCloseAction();
    CloseAction()->setText(QString::fromStdString(Translated("Cancel")));
    applyAction_ = new QAction(QString::fromStdString(Translated("Apply")), this);
    connect(applyAction_, &QAction::triggered, this, [this] { ApplyExecute(); });
}

void TFerroxTemplatesTable::InitializeContent()
{
    TKorvex3FrameTable::InitializeContent();
    Header().ClearActions();
    (void)Header().AddAction(CloseAction()); // the built-in styles refuse it: only Apply shows
    (void)Header().AddAction(applyAction_);
}

void TFerroxTemplatesTable::ClearCategories()
{
    TableData().Clear();
    userFiles_ = &TableData().AddCategory(Translated("User Files"), "user");
    browserFiles_ = &TableData().AddCategory(Translated("Browser Files"), "browser");
    systemFiles_ = &TableData().AddCategory(Translated("System Files"), "system");
    for (TKorvexPravelTableDataCategory* category : {userFiles_, browserFiles_, systemFiles_}) {
        category->SetOpened(true);
        category->ShowCount = false;
    }
}

void TFerroxTemplatesTable::ShowLoading()
{
    // No groups until the listing is in: empty groups would read as "no templates here".
    const TTableUpdateBracket bracket(*this);
    TableData().Clear();
    userFiles_ = browserFiles_ = systemFiles_ = nullptr;
    Header().SetNumber("");
    Header().SetText(Translated("counting template files..."));
}

void TFerroxTemplatesTable::UpdateTemplates()
{
    platform::SystemDebugOutput("TFerroxTemplatesTable.UpdateTemplates#begin");
    ++wantedGeneration_;
    wanted_ = true;
    ShowLoading();
    loading_ = true;
    applyAction_->setEnabled(false);
    if (!loader_.joinable())
        StartLoading();
    else
        loader_.request_stop(); // the running listing ends early, is dropped and a new one starts
}

void TFerroxTemplatesTable::StopLoading()
{
    ++wantedGeneration_;
    wanted_ = false;
    if (loader_.joinable())
        loader_.request_stop();
}

void TFerroxTemplatesTable::StartLoading()
{
    const int generation = wantedGeneration_;
    const TOperatingSystems systems = CurrentOperatingSystems();
    std::function<TTemplateListing(std::stop_token)> source = source_;
    if (!source)
        source = [systems](std::stop_token stop) { return LoadTemplateListing(systems, std::move(stop)); };
    std::shared_ptr<IUiDispatcher> dispatcher = UiDispatcher();
    // An inline dispatcher would run the hand-back on the loader thread; the Qt queue takes its
    // place then (the table outlives the loader: its destructor joins it).
    const bool inlineDispatcher = dynamic_cast<TInlineUiDispatcher*>(dispatcher.get()) != nullptr;
    std::weak_ptr<TLoadState> weak = state_;
    loader_ = std::jthread([source = std::move(source), dispatcher = std::move(dispatcher), inlineDispatcher,
                            weak = std::move(weak), generation, table = this](std::stop_token stop) {
        // Nothing leaves this thread as an exception.
        std::shared_ptr<const TTemplateListing> listing;
        try {
            platform::SystemDebugOutput("FerroxController.PopulateShredderTemplates#before");
            listing = std::make_shared<const TTemplateListing>(source(stop));
            platform::SystemDebugOutput("FerroxController.PopulateShredderTemplates#after");
        } catch (const std::exception& e) {
            Korvex3Logger().LogException(e, "TFerroxTemplatesTable.UpdateTemplates");
            listing = std::make_shared<const TTemplateListing>();
        }
        // Read after the walk: a stop requested at any time before makes the listing suspect.
        const bool complete = !stop.stop_requested();
        auto handBack = [weak, generation, listing, complete] {
            if (const std::shared_ptr<TLoadState> state = weak.lock())
                state->Table->ListingArrived(generation, listing, complete);
        };
        if (inlineDispatcher)
            QMetaObject::invokeMethod(table, handBack, Qt::QueuedConnection);
        else
            (void)dispatcher->post(handBack);
    });
}

void TFerroxTemplatesTable::ListingArrived(int generation, std::shared_ptr<const TTemplateListing> listing,
                                           bool complete)
{
    if (loader_.joinable())
        loader_.join(); // it has handed its result over and is ending
    if (generation != wantedGeneration_ || !complete) {
        if (wanted_)
            StartLoading(); // shown again meanwhile: list again
        return;
    }
    loading_ = false;
    ShowListing(*listing);
    applyAction_->setEnabled(true);
    Header().Changed();
    if (OnListingShown)
        OnListingShown();
}

void TFerroxTemplatesTable::ShowListing(const TTemplateListing& listing)
{
    listing_ = listing;
    const bool isAdmin = isAdmin_ ? isAdmin_() : IsUserAdministrator();
    const std::vector<TTemplateRow> rows = TemplateRows(listing_, isAdmin);
    const TTableUpdateBracket bracket(*this);
    ClearCategories();
    Header().SetNumber(std::to_string(rows.size()));
    Header().SetText(Translated("templates available"));
    for (const TTemplateRow& row : rows) {
        TKorvexPravelTableDataCategory* category = row.Group == TTemplateGroup::User      ? userFiles_
                                                   : row.Group == TTemplateGroup::Browser ? browserFiles_
                                                                                          : systemFiles_;
        TKorvexPravelTableDataRow& entry = category->AddRow();
        entry.TextID = row.Id;
        entry.Cells.EnsureIndex(kStateColumn);
        if (!row.InUse.empty()) {
            ShowInUse(entry, row);
        } else if (!row.Unreadable.empty()) {
            ShowUnreadable(entry, row);
        } else {
            entry.Cells.GetCell(kTemplateColumn)->SetPlainText(TitleOf(row));
            entry.Cells.GetCell(kFilesColumn)->SetPlainText(row.Files);
        }
        if (row.State == TTemplateState::Checkbox)
            entry.SetCellChecked(kStateColumn, false);
        else
            entry.Cells.GetCell(kStateColumn)->SetPlainText(Translated("click to continue as admin"));
    }
    platform::SystemDebugOutput("TFerroxTemplatesTable.UpdateTemplates#end");
}

void TFerroxTemplatesTable::CollectSelection(TTemplateSelection& AList)
{
    std::vector<std::string> marked;
    for (std::int32_t c = 0; c < TableData().Count(); ++c) {
        const TKorvexPravelTableDataCategory& category = TableData()[c];
        for (std::int32_t r = 0; r < category.RowCount(); ++r) {
            TKorvexPravelTableDataRow& row = category.Rows[r];
            if (row.IsCellCheckbox(kStateColumn) && row.GetCellChecked(kStateColumn))
                marked.push_back(row.TextID);
        }
    }
    AList = CollectTemplateSelection(marked, [this](const std::string& id) { return listing_.ItemsOf(id); });
}

void TFerroxTemplatesTable::DoCellClick(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex, std::int32_t AX,
                                        std::int32_t AY)
{
    TKorvex3FrameTable::DoCellClick(AEntry, ACellIndex, AX, AY);
    if (ACellIndex >= kStateColumn) {
        if (ACellIndex != kStateColumn)
            return;
        if (AEntry.IsCellCheckbox(kStateColumn)) {
            AEntry.SetCellChecked(kStateColumn, !AEntry.GetCellChecked(kStateColumn));
            CollectSelection(SelectedTemplateItems());
            Changed();
        } else {
            // Opens the elevation page when the rights can be checked and are missing.
            (void)ElevationRequired();
        }
        return;
    }
    if (ACellIndex < 0)
        return;
    TemplateFilesList() = listing_.GetTemplateItems(AEntry.TextID);
    const TKorvexPravelTableDataCell* title = AEntry.Cells.GetCell(kTemplateColumn);
    TemplateFilesTitle() = title != nullptr ? title->Text() : std::string();
    if (OwnerFrame() != nullptr)
        OwnerFrame()->OpenFrame(TFrameKorvex3ShredderTemplateFiles::StaticFrameClass(), true, nullptr);
}

void TFerroxTemplatesTable::DoActivate()
{
    const TKorvexPravelTableHit focus = Painter().Focus;
    if (focus.Kind == thkEntry || focus.Kind == thkEntryIcon) {
        const TKorvexPravelTableDataCategory* category = TableData().GetCategory(focus.CategoryIndex);
        if (TKorvexPravelTableDataRow* row = category != nullptr ? category->Rows.GetRow(focus.EntryIndex) : nullptr)
            DoCellClick(*row, kStateColumn, 0, 0);
        return;
    }
    TKorvex3FrameTable::DoActivate();
}

void TFerroxTemplatesTable::keyPressEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Up) {
        TKorvexPravelTableHit above = Painter().Focus;
        if (TableData().FocusPrevious(above) && above.Kind == thkHeaderAction && above.EntryIndex < 0) {
            for (std::int32_t i = 0; i < Header().ActionCount(); ++i) {
                const QAction* action = Header().GetAction(i);
                if (action != nullptr && action->isVisible() && action->isEnabled()) {
                    Painter().Focus = {thkHeaderAction, -1, i, -1};
                    update();
                    break;
                }
            }
            // No usable action (the listing is being made): the focus stays on the group.
            AEvent->accept();
            ScrollFocusIntoView();
            return;
        }
    }
    TKorvex3FrameTable::keyPressEvent(AEvent);
}

void TFerroxTemplatesTable::ApplyExecute()
{
    if (loading_)
        return; // nothing to apply until the listing is shown
    CollectSelection(SelectedTemplateItems());
    if (TKorvex3Frame* frame = OwnerFrame()) {
        frame->ClosedWithoutApply = false;
        if (frame->OnClose)
            frame->OnClose(frame);
    }
}

std::string TFrameKorvex3ShredderTemplates::Caption() { return Translated("Korvex Ferrox - Templates"); }

void TFrameKorvex3ShredderTemplates::Activate()
{
    inherited::Activate();
    if (TFerroxTemplatesTable* table = TemplatesTable()) {
        // Back from a template's files page the user is still choosing: the list and its marks
        // stay. Only a listing that was shown in full is kept.
        if (ShownAgain && !table->Loading() && table->UserFilesCategory() != nullptr)
            return;
        table->UpdateTemplates();
        table->UpdateHeight();
    }
}

void TFrameKorvex3ShredderTemplates::Deactivate()
{
    inherited::Deactivate();
    if (TFerroxTemplatesTable* table = TemplatesTable())
        table->StopLoading();
}

void ShredderUIFrameTemplatesStartup() { SelectedTemplateItems().clear(); }

void ShredderUIFrameTemplatesTeardown()
{
    SelectedTemplateItems().clear();
}
