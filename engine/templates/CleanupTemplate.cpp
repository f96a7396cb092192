#include "engine/templates/CleanupTemplate.h"

#include "foundation/paths/PathTemplates.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kWindowsChromeUserData = "<$FOLDERID_LocalAppData>/Google/Chrome/User Data/";
constexpr std::string_view kChromeUserData = "<$CHROMEUSERDATA>/";
constexpr std::string_view kChromeCookiesFile = "Cookies";
constexpr std::string_view kChromeNetworkFolder = "Network";

// Chrome 96 and later keep a profile's cookies in its "Network" folder, where the database still
// names the profile folder itself. Both places are tried; empty when PATH is no Chrome cookie file.
std::string ChromeNetworkCookiesVariant(std::string_view path)
{
    if (!path.starts_with(kChromeUserData))
        return {};
    const auto slash = path.rfind('/');
    if (slash < kChromeUserData.size() || path.substr(slash + 1) != kChromeCookiesFile)
        return {};
    const std::string_view folder = path.substr(0, slash);
    if (folder.substr(folder.rfind('/') + 1) == kChromeNetworkFolder)
        return {};
    return std::string(folder) + "/" + std::string(kChromeNetworkFolder) + "/" + std::string(kChromeCookiesFile);
}

bool PathExists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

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
    const std::string mapped = MapBrowserDataFolders(APath);
    AList = PathTemplates().ResolveToPathList(mapped, true);
    const std::string networkVariant = ChromeNetworkCookiesVariant(mapped);
    if (!networkVariant.empty()) {
        const auto moved = PathTemplates().ResolveToPathList(networkVariant, true);
        AList.insert(AList.end(), moved.begin(), moved.end());
        // Only one of the two places normally holds the file; the other must not be listed.
        std::erase_if(AList, [](const std::string& path) { return !PathExists(path); });
    }
    // A relative result would be resolved against whatever folder the program runs in.
    std::erase_if(AList, [](const std::string& path) { return !path.starts_with('/'); });
}
