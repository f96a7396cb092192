/*
 * Checks how templates become table rows and how marked templates give their items. Templates with
 * fixed items go through TemplateListingOf into a listing of "id=value" lines (titles, counts,
 * categories, elevation, in use) plus shared item lists by id. TemplateRows joins those lines on
 * each title's id into a row with count text, group and state, and the state depends on whether
 * the user is an administrator. CollectTemplateSelection looks up marked ids through ItemsOf and
 * keeps the listing's own lists.
 */
#include "shell/shredder/TemplatesPage.h"

#include "engine/templates/TemplateList.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Group = TTemplateGroup;
using State = TTemplateState;

// A template whose items are given.
class TListedTemplate : public TFerroxTemplate {
public:
    TListedTemplate(std::string id, std::string title, std::string category, bool elevated,
                    std::vector<std::string> items)
        : TFerroxTemplate(std::move(title), std::move(id), std::move(category), elevated)
    {
        for (const std::string& item : items)
            Items.push_back(item);
    }
    // Empty, so the items given to the constructor are all the template holds.
    void Populate() override {}
};

// One template per category, with 12, 2, 1 and 0 items; Sys-Logs and Apps need elevation.
TTemplateListing FourTemplates()
{
    TFerroxTemplates templates;
    templates.Add(std::make_unique<TListedTemplate>("Firefox-Cookies", "Firefox Cookies", "Browser", false,
                                                    std::vector<std::string>(12, "sqlite3table://1@moz_cookies@/c")));
    templates.Add(std::make_unique<TListedTemplate>("Recent", "Recent = files", "User", false,
                                                    std::vector<std::string>{"/h/r1", "/h/r2"}));
    templates.Add(std::make_unique<TListedTemplate>("Sys-Logs", "System Logs", "System", true,
                                                    std::vector<std::string>{"/var/log/a.log"}));
    templates.Add(std::make_unique<TListedTemplate>("Apps", "Application traces", "Applications", true,
                                                    std::vector<std::string>{}));
    return TemplateListingOf(templates);
}

TEST(TemplateRowsTest, RowsFromTheFourListingsForAnAdministratorAndForAUser)
{
    const TTemplateListing listing = FourTemplates();
    // The count is the item count as text, the "Applications" category lands in the System group,
    // and without rights the elevated templates offer ContinueAsAdmin.
    const std::vector<TTemplateRow> user = {
        {"Firefox-Cookies", "Firefox Cookies", "12", Group::Browser, State::Checkbox},
        {"Recent", "Recent = files", "2", Group::User, State::Checkbox},
        {"Sys-Logs", "System Logs", "1", Group::System, State::ContinueAsAdmin},
        {"Apps", "Application traces", "0", Group::System, State::ContinueAsAdmin},
    };
    EXPECT_EQ(TemplateRows(listing, false), user);
    std::vector<TTemplateRow> admin = user;
    // An administrator gets a check box on every row, with nothing else changed.
    for (auto& row : admin)
        row.State = State::Checkbox;
    EXPECT_EQ(TemplateRows(listing, true), admin);
}

TEST(TemplateRowsTest, MissingLinesShowNotAvailableAndCountAsNeedingRights)
{
    TTemplateListing listing;
    listing.Titles = {"a=Alpha", "b=Beta", "c=Gamma"};
    listing.Counts = {"B=5"};            // names match ignoring case; a and c have no count
    listing.Categories = {"a=user"};     // categories match exactly: "user" is not "User"
    listing.NeedsElevation = {"a=0", "c=1"};
    // Traced: a has elevation 0 and keeps its check box, but its count is missing and its category
    // fails to match, so it gets "n/a" and System; b has no elevation line, so it needs rights; c
    // has elevation 1 and no count.
    const std::vector<TTemplateRow> expected = {
        {"a", "Alpha", "n/a", Group::System, State::Checkbox},
        {"b", "Beta", "5", Group::System, State::ContinueAsAdmin},
        {"c", "Gamma", "n/a", Group::System, State::ContinueAsAdmin},
    };
    EXPECT_EQ(TemplateRows(listing, false), expected);
    EXPECT_TRUE(TemplateRows(TTemplateListing{}, false).empty());
}

TEST(TemplateRowsTest, ATemplateInUseCarriesItsReasonAndTheOthersNone)
{
    TFerroxTemplates templates;
    auto held = std::make_unique<TListedTemplate>("Firefox-History", "Firefox History", "Browser", false,
                                                  std::vector<std::string>{"sqlite3table://0@moz_places@/p/places.sqlite"});
    // Only the first store in use gives the reason: the row has room for one.
    held->InUse = {{"/p/places.sqlite", "close the browser"}, {"/q/places.sqlite", "another reason"}};
    templates.Add(std::move(held));
    templates.Add(std::make_unique<TListedTemplate>("Recent", "Recent", "User", false, std::vector<std::string>{"/h/r"}));

    const TTemplateListing listing = TemplateListingOf(templates);
    // Only a template with a store in use gets an InUse line, as "id=reason"; Recent gets none.
    EXPECT_EQ(listing.InUse, std::vector<std::string>{"Firefox-History=close the browser"});
    const std::vector<TTemplateRow> expected = {
        {"Firefox-History", "Firefox History", "1", Group::Browser, State::Checkbox, "close the browser"},
        {"Recent", "Recent", "1", Group::User, State::Checkbox, ""},
    };
    EXPECT_EQ(TemplateRows(listing, false), expected);
}

TEST(TemplateSelectionTest, MarkedTemplatesGiveTheirItemsInTableOrder)
{
    const TTemplateListing listing = FourTemplates();
    const auto itemsOf = [&](const std::string& id) { return listing.ItemsOf(id); };
    // Lower-case "recent" still yields Recent's items.
    EXPECT_EQ(CollectTemplateSelection({"recent", "Sys-Logs"}, itemsOf).ToVector(),
              (std::vector<std::string>{"/h/r1", "/h/r2", "/var/log/a.log"}));
    // Marking two and unmarking one leaves exactly the other's items.
    EXPECT_EQ(CollectTemplateSelection({"Sys-Logs"}, itemsOf).ToVector(), std::vector<std::string>{"/var/log/a.log"});
    // An id that no template has adds nothing, and neither does an empty template.
    const TTemplateSelection some = CollectTemplateSelection({"gone", "Apps", "Recent"}, itemsOf);
    EXPECT_EQ(some.ToVector(), (std::vector<std::string>{"/h/r1", "/h/r2"}));
    EXPECT_EQ(some.size(), 2U);
    EXPECT_TRUE(CollectTemplateSelection({}, itemsOf).empty());
    // The selection holds the listing's own list, not a copy of it.
    ASSERT_EQ(some.Lists().size(), 1U);
    // ItemsOf returns a shared pointer, so equality here means the very same list object.
    EXPECT_EQ(some.Lists()[0], listing.ItemsOf("Recent"));
}

} // namespace
