#pragma once

// The templates page: every cleanup template of the templates database with its number of work
// items, grouped into user, browser and system files, each marked Shred or Ignore. Apply collects
// the items of the marked templates into the selection the home page then queues.

#include "engine/templates/ItemList.h"
#include "engine/templates/OperatingSystems.h"
#include "shell/pages/FrameFramework.h"

#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class TFerroxTemplates;

// --- what the page shows, apart from any widget ---

// The four listings of a loaded template list (lines of id, "=", value, in template order) and
// every template's work items: everything the page needs, with no tie to the engine's objects, so
// it can be made on a background thread and handed to the page.
struct TTemplateListing {
    std::vector<std::string> Titles;
    std::vector<std::string> Counts;
    std::vector<std::string> Categories;
    std::vector<std::string> NeedsElevation;
    // Lines of id, "=" and why the template cannot be cleaned now (a database a running browser
    // holds), only for such templates.
    std::vector<std::string> InUse;
    // Lines of id, "=" and why part of what the template names could not be read (a damaged
    // database, a FIFO where its log belongs, a profile list too large), only for such templates.
    std::vector<std::string> Unreadable;
    // Lines of id, "=" and where the template's data really is when a link of the user's own
    // leads there from its usual place, only for such templates.
    std::vector<std::string> Relocated;
    // A template's items, held once: the page, its selection and the shred queue share the list.
    struct TItems {
        TItems(std::string AId, TFerroxItemList AItems)
            : Id(std::move(AId)), Items(std::make_shared<const TFerroxItemList>(std::move(AItems)))
        {
        }
        std::string Id;
        std::shared_ptr<const TFerroxItemList> Items;
    };
    std::vector<TItems> ItemsById;

    // The work items of the first template whose id equals AID ignoring ASCII case, shared; null
    // when no template has that id.
    [[nodiscard]] std::shared_ptr<const TFerroxItemList> ItemsOf(const std::string& AId) const;
    // The same items as strings (what the template files page shows); nothing for an unknown id.
    [[nodiscard]] std::vector<std::string> GetTemplateItems(const std::string& AId) const;
};

// Takes the listings and items of templates that have listed their items; the items move out of
// TEMPLATES into the listing.
[[nodiscard]] TTemplateListing TemplateListingOf(TFerroxTemplates& templates);
// Reloads the templates database for SYSTEMS and lets every template list its items (folder walks,
// database row counts, registry values); may take long, so the page runs it off the UI thread.
// Once STOP is requested the walks end early and the answer is an empty listing.
[[nodiscard]] TTemplateListing LoadTemplateListing(TOperatingSystems systems, std::stop_token stop = {});

enum class TTemplateGroup { User, Browser, System };
enum class TTemplateState { Checkbox, ContinueAsAdmin };

struct TTemplateRow {
    std::string Id;
    std::string Title;
    std::string Files; // the item count, or "n/a" when the template has no count line
    TTemplateGroup Group = TTemplateGroup::System;
    TTemplateState State = TTemplateState::Checkbox;
    // Why its data is held by another program right now; empty when it is not. Such a template is
    // never shown with its count: an empty or partly read store would look like nothing to clean.
    std::string InUse = {};
    // Why part of its data could not be read; empty when all of it could. Shown like InUse, which
    // goes first when both apply.
    std::string Unreadable = {};
    // Where its data really is when a followed link leads away from the usual place; else empty.
    std::string Relocated = {};
    bool operator==(const TTemplateRow&) const = default;
};

// One row per title line, in order. "User" and "Browser" choose their groups, anything else is
// system files. A template that needs administrator rights offers to continue as administrator
// instead of a check box, unless ISADMIN. A template with an in-use or unreadable line carries its
// reason.
[[nodiscard]] std::vector<TTemplateRow> TemplateRows(const TTemplateListing& listing, bool isAdmin);

// The name part of an "id=value" line (before the first "=") and its value (after it).
[[nodiscard]] std::string ListingName(const std::string& line);
[[nodiscard]] std::string ListingValue(const std::string& line);

// The work items of marked templates: each template's list as the listing holds it, shared, so
// marking a template with a million files copies none of them.
class TTemplateSelection {
public:
    using TList = std::shared_ptr<const TFerroxItemList>;

    // Appends the items of LIST (nothing for null or an empty list).
    void Add(TList list);
    void clear() { lists_.clear(); }
    [[nodiscard]] bool empty() const { return lists_.empty(); }
    // The number of items.
    [[nodiscard]] std::size_t size() const;
    // The lists in order, each one a marked template's.
    [[nodiscard]] const std::vector<TList>& Lists() const { return lists_; }
    // Every item as a string, in order (made on each call).
    [[nodiscard]] std::vector<std::string> ToVector() const;

private:
    std::vector<TList> lists_;
};

// The work items of the marked templates, in the order given, each template's items appended.
[[nodiscard]] TTemplateSelection CollectTemplateSelection(
    const std::vector<std::string>& markedIds,
    const std::function<std::shared_ptr<const TFerroxItemList>(const std::string&)>& itemsOf);

// --- the page ---

// The work items of the templates marked at the last toggle or Apply; the home page queues them
// after an Apply (UI thread only).
TTemplateSelection& SelectedTemplateItems();

class TFerroxTemplatesTable : public TKorvex3FrameTable {
public:
    explicit TFerroxTemplatesTable(QWidget* owner = nullptr);
    // Waits for a listing still being made.
    ~TFerroxTemplatesTable() override;

    // Reloads the templates database and lists every template's items on a background thread; the
    // table shows the result when it comes (the window stays responsive meanwhile, its header
    // saying the files are being counted). Apply waits for it: it is disabled until the listing
    // is shown.
    void UpdateTemplates();
    // The page is left: a listing being made is called off (its walk ends at the next entry) and
    // never shown; the next UpdateTemplates starts a fresh one.
    void StopLoading();
    [[nodiscard]] bool Loading() const { return loading_; }
    // Fills the table from LISTING: every check box unmarked.
    void ShowListing(const TTemplateListing& listing);

    // Empties ALIST, then appends the items of every marked template in table order.
    void CollectSelection(TTemplateSelection& AList);
    // Takes the selection, marks the page as closed with Apply and closes it.
    void ApplyExecute();

    QAction* ApplyAction() const { return applyAction_; }
    const TTemplateListing& Listing() const { return listing_; }
    TKorvexPravelTableDataCategory* UserFilesCategory() const { return userFiles_; }
    TKorvexPravelTableDataCategory* BrowserFilesCategory() const { return browserFiles_; }
    TKorvexPravelTableDataCategory* SystemFilesCategory() const { return systemFiles_; }

    // Seams: where the listing comes from (runs on the background thread; the token says when the
    // page no longer wants it), the administrator check, and a call after each listing is shown.
    void SetListingSource(std::function<TTemplateListing(std::stop_token)> source) { source_ = std::move(source); }
    // A source that cannot be called off.
    void SetListingSource(std::function<TTemplateListing()> source);
    void SetAdminCheck(std::function<bool()> isAdmin) { isAdmin_ = std::move(isAdmin); }
    std::function<void()> OnListingShown;

    // A click on a cell, as the mouse gives it.
    void CellClicked(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex) { DoCellClick(AEntry, ACellIndex, 0, 0); }

protected:
    void CreateCloseAction() override;
    void InitializeContent() override;
    void DoCellClick(TKorvexPravelTableDataRow& AEntry, std::int32_t ACellIndex, std::int32_t AX,
                     std::int32_t AY) override;
    // Enter or Space on a template's row acts as a click on its State cell (marks or unmarks it,
    // or asks for the rights); elsewhere the table's own (the focused header action).
    void DoActivate() override;
    // Up from the first group goes to Apply on the title line, where the focus is drawn and
    // Enter applies, not to the title line as a whole, where nothing would show it.
    void keyPressEvent(QKeyEvent* AEvent) override;

private:
    struct TLoadState;
    // The page while a listing is made: no groups, the header says what is going on.
    void ShowLoading();
    void StartLoading();
    // COMPLETE is false for a listing whose walk was called off: it is never shown.
    void ListingArrived(int generation, std::shared_ptr<const TTemplateListing> listing, bool complete);
    void ClearCategories();

    QAction* applyAction_ = nullptr;
    TKorvexPravelTableDataCategory* userFiles_ = nullptr;
    TKorvexPravelTableDataCategory* browserFiles_ = nullptr;
    TKorvexPravelTableDataCategory* systemFiles_ = nullptr;
    TTemplateListing listing_;
    std::function<TTemplateListing(std::stop_token)> source_;
    std::function<bool()> isAdmin_;
    bool loading_ = false;
    // Whether the page wants a listing: from UpdateTemplates until StopLoading.
    bool wanted_ = false;
    int wantedGeneration_ = 0;
    std::shared_ptr<TLoadState> state_;
    std::jthread loader_;
};

class TFrameKorvex3ShredderTemplates : public TCustomKorvex3FullTableFrame<TFerroxTemplatesTable> {
    KORVEX3_FRAME(TFrameKorvex3ShredderTemplates, TCustomKorvex3FullTableFrame<TFerroxTemplatesTable>)

public:
    using inherited::inherited;

    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &TFrameKorvex3ShredderTemplates::Caption;

    // Not closed with Apply until Apply; the templates are listed again, unless the page comes
    // back from a template's files page (ShownAgain) with its listing shown: marks stay then.
    void Activate() override;
    // A listing still being made is called off.
    void Deactivate() override;

    TFerroxTemplatesTable* TemplatesTable() const { return static_cast<TFerroxTemplatesTable*>(FullTable()); }
};

// Start-up: the selection is empty. Tear-down: the selection is dropped.
void ShredderUIFrameTemplatesStartup();
void ShredderUIFrameTemplatesTeardown();
