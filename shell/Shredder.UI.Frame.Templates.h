#pragma once

// The templates page: every cleanup template of the templates database with its number of work
// items, grouped into user, browser and system files, each marked Shred or Ignore. Apply collects
// the items of the marked templates into the selection the home page then queues.

#include "engine/Tavrin.Windows.h"

#include <functional>
#include <string>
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
    struct TItems {
        std::string Id;
        std::vector<std::string> Items;
    };
    std::vector<TItems> ItemsById;

    // The work items of the first template whose id equals AID ignoring ASCII case; nothing when
    // no template has that id.
    [[nodiscard]] std::vector<std::string> GetTemplateItems(const std::string& AId) const;
};

// Takes the listings and items of templates that have listed their items.
[[nodiscard]] TTemplateListing TemplateListingOf(const TFerroxTemplates& templates);
// Reloads the templates database for SYSTEMS and lets every template list its items (folder walks,
// database row counts, registry values); may take long, so the page runs it off the UI thread.
[[nodiscard]] TTemplateListing LoadTemplateListing(TOperatingSystems systems);

enum class TTemplateGroup { User, Browser, System };
enum class TTemplateState { Checkbox, ContinueAsAdmin };

struct TTemplateRow {
    std::string Id;
    std::string Title;
    std::string Files; // the item count, or "n/a" when the template has no count line
    TTemplateGroup Group = TTemplateGroup::System;
    TTemplateState State = TTemplateState::Checkbox;
    bool operator==(const TTemplateRow&) const = default;
};

// One row per title line, in order. "User" and "Browser" choose their groups, anything else is
// system files. A template that needs administrator rights offers to continue as administrator
// instead of a check box, unless ISADMIN.
[[nodiscard]] std::vector<TTemplateRow> TemplateRows(const TTemplateListing& listing, bool isAdmin);

// The name part of an "id=value" line (before the first "=") and its value (after it).
[[nodiscard]] std::string ListingName(const std::string& line);
[[nodiscard]] std::string ListingValue(const std::string& line);

// The work items of the marked templates, in the order given, each template's items appended.
[[nodiscard]] std::vector<std::string> CollectTemplateSelection(
    const std::vector<std::string>& markedIds, const std::function<std::vector<std::string>(const std::string&)>& itemsOf);
