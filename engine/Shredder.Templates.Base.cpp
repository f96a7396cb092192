/*
 * Holds the shared parts of a cleaning template (title, id, category, elevation flag and the Items
 * list that subclasses fill) and turns a template path into absolute paths. MapBrowserDataFolders
 * swaps one Windows-style browser folder prefix for a placeholder before PathTemplates resolves
 * the path, and ExpandPath then drops every result not starting with '/'.
 */
#include "engine/Shredder.Templates.Base.h"

#include "foundation/Glimmet.FilePaths.h"

#include <algorithm>
#include <utility>

namespace {

// Matched as an exact, case-sensitive prefix after separators are made native.
constexpr std::string_view kWindowsChromeUserData = "<$FOLDERID_LocalAppData>/Google/Chrome/User Data/";
constexpr std::string_view kChromeUserData = "<$CHROMEUSERDATA>/";

} // namespace

TFerroxTemplate::TFerroxTemplate(std::string ATitle, std::string AId, std::string ACategory, bool ANeedsElevation)
    : Title(std::move(ATitle)), Category(std::move(ACategory)), Id(std::move(AId)), NeedsElevation(ANeedsElevation)
{
}

std::int64_t TFerroxTemplate::GetCount() const
{
    return static_cast<std::int64_t>(Items.size());
}

std::string MapBrowserDataFolders(std::string_view APath)
{
    std::string path = ToNativePathSeparators(APath);
    if (path.starts_with(kWindowsChromeUserData))
        path.replace(0, kWindowsChromeUserData.size(), kChromeUserData);
    return path;
}

void TFerroxTemplate::ExpandPath(const std::string& APath, std::vector<std::string>& AList)
{
    // AList is replaced, not appended to, so callers may reuse one vector per call.
    AList = PathTemplates().ResolveToPathList(MapBrowserDataFolders(APath), true);
    // A relative result would be resolved against whatever folder the program runs in.
    std::erase_if(AList, [](const std::string& path) { return !path.starts_with('/'); });
}
