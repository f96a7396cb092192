/*
 * Keeps the owned list of templates and refills it. PopulateAll clears the list, loads the
 * templates for the given operating systems from the database, then populates each one. A template
 * that throws is logged under its id and left with no items, so the rest still populate. FindById
 * compares ids ignoring ASCII case and returns the first match or null.
 */
#include "engine/Shredder.Templates.h"

#include "engine/Shredder.Templates.Database.h"
#include "foundation/DebugLog.h"

#include <exception>
#include <utility>

namespace {

char LowerAscii(char c)
{
    // Only ASCII letters change, so other bytes compare exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameTextIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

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
    // A null pointer is ignored, so every stored entry can be dereferenced.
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
        if (SameTextIgnoringAsciiCase(item->Id, AId))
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
    TraceMethod trace(nullptr, "TFerroxTemplates.PopulateAll");
    // Clearing destroys the old templates, so pointers from earlier FindById calls must not be
    // used after this.
    Clear();
    LoadFerroxTemplatesFromDatabase(*this, ASystems);
    for (const auto& item : templates_)
        PopulateOne(*item);
}
