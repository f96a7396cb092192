/*
 * Keeps the owned cleanup templates in load order and fills them. PopulateAll refreshes the path
 * templates and empties the list. It then reloads the list from the templates database for the
 * chosen systems and has each template list its items in turn, storing the stop callback on each
 * one before its Populate runs. A template whose Populate throws is logged and emptied by
 * PopulateOne, and the loop goes on to the next.
 */
#include "engine/templates/TemplateList.h"

#include "engine/templates/TemplatesDatabase.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/paths/PathTemplates.h"
#include "platform/AsciiText.h"

#include <exception>
#include <utility>

namespace {

// Catches everything Populate throws so one template cannot end PopulateAll; clearing Items drops
// whatever it had listed before the failure.
void PopulateOne(TFerroxTemplate& ATemplate)
{
    const std::string context = "TFerroxTemplates.PopulateAll(" + ATemplate.Id + ")";
    try {
        ATemplate.Populate();
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, context, kDebugLevelException);
        ATemplate.Items.clear();
    } catch (...) {
        DebugLogger().LogError(context + ": unknown error", kDebugLevelError);
        ATemplate.Items.clear();
    }
}

} // namespace

void TFerroxTemplates::Add(std::unique_ptr<TFerroxTemplate> ATemplate)
{
    // A null pointer is dropped rather than stored, so FindById and PopulateAll can dereference
    // every element.
    if (ATemplate)
        templates_.push_back(std::move(ATemplate));
}

void TFerroxTemplates::Clear()
{
    templates_.clear();
}

TFerroxTemplate* TFerroxTemplates::FindById(std::string_view AId) const
{
    for (const auto& item : templates_) {
        if (platform::EqualsIgnoringAsciiCase(item->Id, AId))
            return item.get();
    }
    return nullptr;
}

void TFerroxTemplates::PopulateAll()
{
    PopulateAll(CurrentOperatingSystems());
}

void TFerroxTemplates::PopulateAll(TOperatingSystems ASystems)
{
    PopulateAll(ASystems, {});
}

void TFerroxTemplates::PopulateAll(TOperatingSystems ASystems, const std::function<bool()>& AStopRequested)
{
    TraceMethod trace(nullptr, "TFerroxTemplates.PopulateAll");
    // Profiles come and go while the program runs (linked in at login by a sync service, moved
    // and linked back): every listing looks at the disk again.
    RefreshPathTemplates();
    // Without this, a second call would append a second copy of every template.
    Clear();
    LoadFerroxTemplatesFromDatabase(*this, ASystems);
    for (const auto& item : templates_) {
        if (AStopRequested && AStopRequested())
            return;
        item->StopRequested = AStopRequested;
        PopulateOne(*item);
    }
}
