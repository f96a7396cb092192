/*
 * Holds a cleanup template's title, id, category, elevation need and items, and turns its path
 * patterns into places on disk. ExpandPath replaces the caller's list with the absolute paths a
 * pattern resolves to. NoteUnreadablePlaces logs each problem the pattern reports and adds one
 * translated entry per file to Unreadable.
 */
#include "engine/templates/CleanupTemplate.h"

#include "foundation/language/PoCatalogue.h"
#include "foundation/language/Placeholder.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/paths/PathTemplates.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

TFerroxTemplate::TFerroxTemplate(std::string ATitle, std::string AId, std::string ACategory, bool ANeedsElevation)
    : Title(std::move(ATitle)), Category(std::move(ACategory)), Id(std::move(AId)), NeedsElevation(ANeedsElevation)
{
}

std::int64_t TFerroxTemplate::GetCount() const
{
    // The size of Items, as a signed 64-bit count.
    return static_cast<std::int64_t>(Items.size());
}

void TFerroxTemplate::ExpandPath(const std::string& APath, std::vector<std::string>& AList)
{
    // The list is assigned, not appended to, so whatever AList held before is lost.
    AList = PathTemplates().ResolveToPathList(ToNativePathSeparators(APath), true);
    // A relative result would be resolved against whatever folder the program runs in.
    std::erase_if(AList, [](const std::string& path) { return !path.starts_with('/'); });
}

void TFerroxTemplate::NoteUnreadablePlaces(const std::string& APath)
{
    for (const TPathProblem& problem : PathTemplates().ProblemsIn(ToNativePathSeparators(APath))) {
        // Checked against entries pushed earlier in this loop too, so a file reported twice is
        // logged and listed only once.
        if (std::any_of(Unreadable.begin(), Unreadable.end(),
                        [&](const TFerroxTemplateInUse& known) { return known.Path == problem.File; }))
            continue;
        // The log gets the untranslated reason; the list entry below gets the translated one.
        DebugLogger().LogError("Template " + Id + ": " + FillPlaceholder(problem.Reason, problem.Reason, problem.File),
                               kDebugLevelError);
        // The whole path: a bare "Default" would not say which profile of which program is meant.
        Unreadable.push_back({problem.File,
                              FillPlaceholder(problem.Reason, Korvex3Translator().Translate("glimmet.filepaths", problem.Reason),
                                              problem.File)});
    }
}
