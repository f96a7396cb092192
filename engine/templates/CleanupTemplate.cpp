#include "engine/templates/CleanupTemplate.h"

#include "foundation/paths/PathTemplates.h"

#include <algorithm>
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
    return static_cast<std::int64_t>(Items.size());
}

void TFerroxTemplate::ExpandPath(const std::string& APath, std::vector<std::string>& AList)
{
    AList = PathTemplates().ResolveToPathList(ToNativePathSeparators(APath), true);
    // A relative result would be resolved against whatever folder the program runs in.
    std::erase_if(AList, [](const std::string& path) { return !path.starts_with('/'); });
}
