/*
 * Builds the template page's data from the shredder templates. TemplateListingOf flattens each
 * template into "Id=value" lines, with one list per property plus the items by id. TemplateRows
 * walks the titles list in order and looks up each id's count, category and elevation flag in the
 * other lists. CollectTemplateSelection gathers the items of the marked ids through a lookup such
 * as GetTemplateItems.
 */
#include "shell/Shredder.UI.Frame.Templates.h"

#include "engine/Shredder.Templates.h"
#include "foundation/Korvex3.Logging.h"
#include "platform/AsciiText.h"

#include <exception>
#include <string_view>

std::vector<std::string> TTemplateListing::GetTemplateItems(const std::string& AId) const
{
    // The first entry whose id equals AId, ignoring ASCII case, wins; an unknown id gives no
    // items.
    for (const TItems& entry : ItemsById) {
        if (platform::EqualsIgnoringAsciiCase(entry.Id, AId))
            return entry.Items;
    }
    return {};
}

TTemplateListing TemplateListingOf(const TFerroxTemplates& templates)
{
    TTemplateListing listing;
    for (const auto& item : templates) {
        // One line per template in each list; an id "cookies" with count 12, for example, gives
        // "cookies=12" in Counts.
        listing.Titles.push_back(item->Id + "=" + item->Title);
        listing.Counts.push_back(item->Id + "=" + std::to_string(item->GetCount()));
        listing.Categories.push_back(item->Id + "=" + item->Category);
        // The elevation flag is stored as "=1" or "=0", and TemplateRows compares the value with
        // "0".
        listing.NeedsElevation.push_back(item->Id + (item->NeedsElevation ? "=1" : "=0"));
        listing.ItemsById.push_back({item->Id, item->Items});
    }
    return listing;
}

TTemplateListing LoadTemplateListing(TOperatingSystems systems)
{
    // Runs on a background thread: nothing may leave it as an exception.
    try {
        TFerroxTemplates templates;
        templates.PopulateAll(systems);
        return TemplateListingOf(templates);
    } catch (const std::exception& e) {
        Korvex3Logger().LogException(e, "LoadTemplateListing");
    } catch (...) {
        Korvex3Logger().LogError("LoadTemplateListing: unknown failure");
    }
    // After any failure the page gets an empty listing and so shows no rows.
    return {};
}

std::string ListingName(const std::string& line)
{
    // Without '=' the whole line is the name.
    return line.substr(0, line.find('='));
}

std::string ListingValue(const std::string& line)
{
    const auto separator = line.find('=');
    // Without '=' the value is empty.
    return separator == std::string::npos ? std::string() : line.substr(separator + 1);
}

namespace {

// The value of the first line named NAME (ignoring ASCII case); FALLBACK when there is none.
std::string ValueOf(const std::vector<std::string>& lines, std::string_view name, const std::string& fallback)
{
    // Each line is split at its first '=', and a line without one is skipped.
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
    // The names are exact and case-sensitive; any other category, or a missing one, is System.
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
        // "n/a" when the counts have no line for this id.
        row.Files = ValueOf(listing.Counts, row.Id, "n/a");
        row.Group = GroupOf(ValueOf(listing.Categories, row.Id, ""));
        // A missing elevation line counts as needing rights.
        const bool needsNoRights = ValueOf(listing.NeedsElevation, row.Id, "") == "0";
        // For example, a template flagged "=1" shows a checkbox to an administrator and
        // ContinueAsAdmin to anyone else.
        row.State = needsNoRights || isAdmin ? TTemplateState::Checkbox : TTemplateState::ContinueAsAdmin;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::string> CollectTemplateSelection(
    const std::vector<std::string>& markedIds, const std::function<std::vector<std::string>(const std::string&)>& itemsOf)
{
    std::vector<std::string> selection;
    // Items are added in the order of markedIds. An id marked twice, or an item shared by two
    // templates, appears more than once.
    for (const std::string& id : markedIds) {
        std::vector<std::string> items = itemsOf(id);
        selection.insert(selection.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
    }
    return selection;
}
