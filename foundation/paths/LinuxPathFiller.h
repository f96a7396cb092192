#pragma once

// Fills the folder placeholders on Linux from the XDG base and user directories, the Firefox
// profile lists, the profile and cache folders of the Chromium-family browsers and the machine's
// crash folders. Placeholders for folders that only Windows has (the FOLDERID_ names among them)
// stay unfilled, so template entries naming them match nothing here.

#include "foundation/paths/PathFillers.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <string_view>
#include <vector>

// The environment variables the filler reads (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME, TMPDIR); an absent or empty one is missing.
inline constexpr const char* kSystemRootVariable = "KORVEX_SYSTEM_ROOT";

struct TFillerEnvironment {
    // Besides those, tests set kSystemRootVariable: a folder prefixed to the machine's own folders
    // (/var/crash, ...). It is never read from the process, so no run of the program can point
    // root's deletions elsewhere.
    std::map<std::string, std::string> Variables;
    // The user the program runs for: the owner a link must have to be followed (tests pass another).
    uid_t User = ::geteuid();

    // Read from the process; HOME falls back to the password database.
    static TFillerEnvironment FromProcess();
    std::string Get(const std::string& name) const;
};

// A profile folder named by a profiles.ini file.
struct TFirefoxProfileEntry {
    std::string Path;
    bool IsRelative = false;
};

// The [Profile*] sections of a profiles.ini text, in file order.
std::vector<TFirefoxProfileEntry> ParseFirefoxProfilesIni(const std::string& text);

// Where a browser of the Chromium family keeps its data, for every way it is packaged.
struct TChromiumBrowserLayout {
    // Stem of its placeholders: STEM + "PROFILE" (every profile folder of its user data) and
    // STEM + "CACHE" (every profile folder of its cache; the cache root itself for a browser
    // without profile folders).
    std::string_view Stem;
    // Below the XDG config and cache homes, one per channel ("google-chrome", "google-chrome-beta").
    std::vector<std::string_view> Folders;
    std::string_view Snap;    // the snap's name, empty when there is none
    std::string_view Flatpak; // the flatpak's application id, empty when there is none
    // False for a browser whose user-data folder is itself its one profile.
    bool HasProfiles = true;
    // The file names of its executables, and the command names its processes go by: how the check
    // for a running browser knows it (matched whole, never as a part of another name).
    std::vector<std::string_view> Executables;
};

// The Chromium-family browsers the templates know; the one list for their folders and for the
// check whether one of them runs.
const std::vector<TChromiumBrowserLayout>& ChromiumBrowserLayouts();

// Whether NAME is a profile folder's name inside a Chromium-family user-data or cache folder:
// "Default" or "Profile " followed by a number.
[[nodiscard]] bool IsChromiumProfileFolderName(std::string_view name);

class TLinuxPathTemplatesFiller : public TCustomPathTemplatesFiller {
public:
    explicit TLinuxPathTemplatesFiller(TFillerEnvironment environment);
    void Fill(const TAddPathCallback& addPath) override;
    // A Firefox profile list that is there but cannot be read (too large, not a regular file).
    std::vector<TPathProblem> Problems() const override { return problems_; }

private:
    void fillBaseFolders(const TAddPathCallback& addPath) const;
    void fillUserFolders(const TAddPathCallback& addPath) const;
    void fillFirefoxProfiles(const TAddPathCallback& addPath);
    void fillChromiumBrowsers(const TAddPathCallback& addPath);
    void fillSystemFolders(const TAddPathCallback& addPath) const;

    // An XDG base folder: the variable when it holds an absolute path, else HOME + FALLBACK.
    std::string baseFolder(const char* variable, const char* fallback) const;
    // The folder PATH really is, when it is one: a link on the way is followed only when it is the
    // user's own (the link rule); a refused one is noted among the problems for the placeholders
    // NAMES, so the templates page says why that place is missing.
    std::optional<std::string> userFolder(const std::string& path, std::initializer_list<const char*> names);
    // The profile folders of a Chromium-family user-data or cache folder ROOT for placeholder NAME.
    std::vector<std::string> chromiumProfileFolders(const std::string& root, const char* name);
    void addBrowserFolders(const std::vector<std::string>& roots, bool hasProfiles, const std::string& name,
                           const TAddPathCallback& addPath);

    TFillerEnvironment environment_;
    std::string home_;
    std::vector<TPathProblem> problems_;
};

// Start-up: registers the Linux filler, reading the process environment (the filler list frees it).
void GlimmetFilePathsLinuxStartup();
