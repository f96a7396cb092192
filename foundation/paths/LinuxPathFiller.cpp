/*
 * Fills Linux path templates for the current user: base and XDG folders, the folders named in
 * user-dirs.dirs, browser profile and cache folders, and system crash folders. TFillerEnvironment
 * captures a few variables, taking HOME from the password database when it is unset, and the
 * filler derives home_ from them. Fill runs each step in turn and passes every candidate, with its
 * source, to the caller's callback. Browser folders go through userFolder, which resolves links
 * owned by the user and records a problem under each affected template name when it refuses one.
 */
#include "foundation/paths/LinuxPathFiller.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include "platform/AsciiText.h"
#include "platform/OwnedLinks.h"

namespace fs = std::filesystem;

namespace {

// Larger files are not the small settings files they claim to be.
constexpr std::uintmax_t kMaxSettingsFileSize = 1024 * 1024;

// FromProcess copies only these variables from the process environment, skipping any that are
// unset or empty.
const char* const kEnvironmentNames[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"};

std::string trim(std::string_view text) { return platform::TrimmedWhitespace(text); }

// An empty text counts as not absolute, so an unset variable and a relative one both fall back to
// the home-based default.
bool isAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool isDirectory(const std::string& path)
{
    std::error_code error;
    // The error_code overload makes an absent or unreadable path read as not a directory instead
    // of throwing.
    return fs::is_directory(path, error);
}

// A small settings file read whole. Absent reads as empty; anything else that gives no text (not a
// regular file, larger than a settings file can be, unreadable) sets PROBLEM to why, in English with
// "%s" for the file's name. Never opens what is not a regular file, so a FIFO cannot hold it up.
std::string readSmallFile(const std::string& path, std::string* problem = nullptr)
{
    const auto fail = [problem](const char* reason) {
        if (problem != nullptr)
            *problem = reason;
        return std::string();
    };
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Checked before the error: for an absent path status also sets the error code, and this order
    // keeps absence silent instead of reporting the file as unreadable.
    if (status.type() == fs::file_type::not_found)
        return {};
    if (error)
        return fail("%s cannot be read");
    if (status.type() != fs::file_type::regular)
        return fail("%s is not a regular file");
    const auto size = fs::file_size(path, error);
    if (error)
        return fail("%s cannot be read");
    if (size > kMaxSettingsFileSize)
        return fail("%s is larger than 1 MiB");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("%s cannot be read");
    // Read no more than the limit even when the file grew meanwhile.
    std::string content(kMaxSettingsFileSize + 1, '\0');
    // Asking for one byte beyond the limit shows a file that grew past the limit after the size
    // check as too large, while a file exactly at the limit still passes.
    in.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (content.size() > kMaxSettingsFileSize)
        return fail("%s is larger than 1 MiB");
    return content;
}

// user-dirs.dirs values are "$HOME/..." or absolute paths, each in double quotes.
std::optional<std::string> userDirValue(const std::string& raw, const std::string& home)
{
    std::string value = trim(raw);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    // Only "$HOME" and "$HOME/..." are expanded, so "$HOME/Music" with home /home/u becomes
    // /home/u/Music, while "$HOMEX" stays as it is and is then refused as relative.
    if (value == "$HOME" || value.rfind("$HOME/", 0) == 0) {
        if (home.empty())
            return std::nullopt;
        value = home + value.substr(5);
    }
    if (!isAbsolute(value))
        return std::nullopt;
    return value;
}

// One place a profile list may live, paired with the folder where the same relative profile keeps
// its cache data; cache is empty when no cache base is known.
struct FirefoxRoot {
    std::string profiles;
    std::string cache;
};

// Whether a profile list's relative PATH climbs out of its root by name ("..").
bool climbsOut(std::string_view path)
{
    // Compares whole components, so "a/../b" climbs out even though it ends below the root, while
    // "a..b" does not.
    for (const auto& part : fs::path(path)) {
        if (part == "..")
            return true;
    }
    return false;
}

} // namespace

const std::vector<TChromiumBrowserLayout>& ChromiumBrowserLayouts()
{
    // Built once on first call and then shared. Each row gives the stem of its template names, its
    // release-channel folders below the XDG bases, a snap name and a flatpak id (empty when there
    // is none), and whether its folders hold profiles, as fillChromiumBrowsers uses them.
    static const std::vector<TChromiumBrowserLayout> layouts = {
        {"CHROME", {"google-chrome", "google-chrome-beta", "google-chrome-unstable"}, "", "com.google.Chrome", true,
         {"chrome"}},
        {"CHROMIUM", {"chromium"}, "chromium", "org.chromium.Chromium", true, {"chromium", "chromium-browser", "chrome"}},
        {"BRAVE",
         {"BraveSoftware/Brave-Browser", "BraveSoftware/Brave-Browser-Beta", "BraveSoftware/Brave-Browser-Nightly"},
         "brave", "com.brave.Browser", true, {"brave", "brave-browser"}},
        {"VIVALDI", {"vivaldi", "vivaldi-snapshot"}, "vivaldi", "com.vivaldi.Vivaldi", true, {"vivaldi", "vivaldi-bin"}},
        {"EDGE", {"microsoft-edge", "microsoft-edge-beta", "microsoft-edge-dev"}, "", "com.microsoft.Edge", true,
         {"msedge", "microsoft-edge"}},
        {"OPERA", {"opera", "opera-beta", "opera-developer"}, "opera", "com.opera.Opera", false,
         {"opera", "opera-beta", "opera-developer"}},
        {"YANDEX", {"yandex-browser", "yandex-browser-beta"}, "", "", true, {"yandex_browser", "yandex-browser"}},
    };
    return layouts;
}

bool IsChromiumProfileFolderName(std::string_view name)
{
    constexpr std::string_view kNumbered = "Profile ";
    if (name == "Default")
        return true;
    // Accepts only "Profile " followed by one to nine digits, so "Profile 12" passes while
    // "Profile " and a ten-digit number do not; nine digits keep the number chromiumProfileFolders
    // reads within any long.
    if (!name.starts_with(kNumbered) || name.size() == kNumbered.size() || name.size() > kNumbered.size() + 9)
        return false;
    return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(kNumbered.size()), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

TFillerEnvironment TFillerEnvironment::FromProcess()
{
    TFillerEnvironment environment;
    for (const char* name : kEnvironmentNames) {
        if (const char* value = std::getenv(name); value != nullptr && *value != '\0')
            environment.Variables[name] = value;
    }
    if (environment.Get("HOME").empty()) {
        passwd entry{};
        passwd* found = nullptr;
        // A fixed 16 KiB buffer; when getpwuid_r fails or finds no entry, HOME stays absent and
        // home_ stays empty.
        std::string buffer(16384, '\0');
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
            found->pw_dir != nullptr)
            environment.Variables["HOME"] = found->pw_dir;
    }
    return environment;
}

std::string TFillerEnvironment::Get(const std::string& name) const
{
    const auto found = Variables.find(name);
    // A missing name reads as empty, which isAbsolute rejects, so callers need no separate
    // presence check.
    return found == Variables.end() ? std::string() : found->second;
}

std::vector<TFirefoxProfileEntry> ParseFirefoxProfilesIni(const std::string& text)
{
    std::vector<TFirefoxProfileEntry> entries;
    std::istringstream lines(text);
    std::string line;
    bool inProfile = false;
    TFirefoxProfileEntry current;
    // Keeps the finished section only when it was a profile section with a Path; resetting current
    // keeps one section's keys out of the next.
    const auto finishSection = [&] {
        if (inProfile && !current.Path.empty())
            entries.push_back(current);
        current = {};
    };
    while (std::getline(lines, line)) {
        const std::string trimmed = trim(line);
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            finishSection();
            // Any section whose header starts with "[Profile" counts, such as "[Profile0]"; keys
            // in any other section are ignored.
            inProfile = trimmed.rfind("[Profile", 0) == 0;
            continue;
        }
        const auto equals = trimmed.find('=');
        if (!inProfile || equals == std::string::npos)
            continue;
        const std::string key = trim(std::string_view(trimmed).substr(0, equals));
        const std::string value = trim(std::string_view(trimmed).substr(equals + 1));
        // A repeated key keeps its last value, and IsRelative is true only for exactly "1".
        if (key == "Path")
            current.Path = value;
        else if (key == "IsRelative")
            current.IsRelative = value == "1";
    }
    // Flushes the last section, which no following header closes.
    finishSection();
    return entries;
}

TLinuxPathTemplatesFiller::TLinuxPathTemplatesFiller(TFillerEnvironment environment)
    : environment_(std::move(environment))
{
    const std::string home = environment_.Get("HOME");
    if (isAbsolute(home))
        home_ = home.size() > 1 && home.back() == '/' ? home.substr(0, home.size() - 1) : home;
}

std::string TLinuxPathTemplatesFiller::baseFolder(const char* variable, const char* fallback) const
{
    const std::string value = environment_.Get(variable);
    // An absolute variable wins; otherwise the home-based fallback is used, or empty when home_ is
    // unknown, which callers treat as no such base.
    if (isAbsolute(value))
        return value;
    return home_.empty() ? std::string() : home_ + fallback;
}

void TLinuxPathTemplatesFiller::Fill(const TAddPathCallback& addPath)
{
    // Cleared first, so problems_ describes only this run.
    problems_.clear();
    fillBaseFolders(addPath);
    fillUserFolders(addPath);
    fillFirefoxProfiles(addPath);
    fillChromiumBrowsers(addPath);
    fillSystemFolders(addPath);
}

void TLinuxPathTemplatesFiller::fillBaseFolders(const TAddPathCallback& addPath) const
{
    const auto sourceOf = [this](const char* variable) {
        // psEnvironment when the variable itself supplied the folder, psCustom when the folder was
        // derived from home_.
        return isAbsolute(environment_.Get(variable)) ? TPathSource::psEnvironment : TPathSource::psCustom;
    };
    // Base folders are filled even before they exist: the program creates its data folder in them.
    // The Windows known folders (FOLDERID_*) stay unfilled: the templates database names the
    // Linux places of its subjects itself, and a Windows-shaped path must not reach into these.
    const std::string data = baseFolder("XDG_DATA_HOME", "/.local/share");
    // Each base is registered under a Windows-style name and under its XDG name, with the same
    // folder.
    addPath("LOCALAPPDATA", data, sourceOf("XDG_DATA_HOME"));
    addPath("XDG_DATA_HOME", data, sourceOf("XDG_DATA_HOME"));

    const std::string config = baseFolder("XDG_CONFIG_HOME", "/.config");
    addPath("APPDATA", config, sourceOf("XDG_CONFIG_HOME"));
    addPath("XDG_CONFIG_HOME", config, sourceOf("XDG_CONFIG_HOME"));

    const std::string cache = baseFolder("XDG_CACHE_HOME", "/.cache");
    addPath("INTERNETCACHE", cache, sourceOf("XDG_CACHE_HOME"));
    addPath("XDG_CACHE_HOME", cache, sourceOf("XDG_CACHE_HOME"));
    // Registered even when home_ is empty, in which case the callback receives an empty path.
    addPath("PROFILE", home_, TPathSource::psEnvironment);
    addPath("HOME", home_, TPathSource::psEnvironment);

    const std::string tmp = environment_.Get("TMPDIR");
    addPath("TEMP", isAbsolute(tmp) ? tmp : "/tmp", isAbsolute(tmp) ? TPathSource::psEnvironment : TPathSource::psCustom);

    // Unlike the bases, the fonts folder is offered only when it exists.
    if (!data.empty() && isDirectory(data + "/fonts"))
        addPath("FONTS", data + "/fonts", TPathSource::psCustom);
}

void TLinuxPathTemplatesFiller::fillUserFolders(const TAddPathCallback& addPath) const
{
    // XDG_DOCUMENTS_DIR appears twice, so one line of the file fills both PERSONAL and
    // MYDOCUMENTS.
    static constexpr std::pair<std::string_view, std::string_view> kUserDirs[] = {
        {"XDG_DESKTOP_DIR", "DESKTOP"},     {"XDG_DOCUMENTS_DIR", "PERSONAL"},
        {"XDG_DOCUMENTS_DIR", "MYDOCUMENTS"}, {"XDG_MUSIC_DIR", "MYMUSIC"},
        {"XDG_VIDEOS_DIR", "MYVIDEO"},      {"XDG_TEMPLATES_DIR", "TEMPLATES"},
    };
    const std::string config = baseFolder("XDG_CONFIG_HOME", "/.config");
    if (config.empty())
        return;
    // No problem pointer is passed, so an absent, oversized or unreadable user-dirs.dirs simply
    // yields no user folders.
    std::istringstream lines(readSmallFile(config + "/user-dirs.dirs"));
    std::string line;
    while (std::getline(lines, line)) {
        const std::string trimmed = trim(line);
        const auto equals = trimmed.find('=');
        if (trimmed.empty() || trimmed.front() == '#' || equals == std::string::npos)
            continue;
        const std::string key = trim(std::string_view(trimmed).substr(0, equals));
        const auto value = userDirValue(trimmed.substr(equals + 1), home_);
        // A user folder set to the home folder itself is switched off.
        if (!value || *value == home_ || *value == home_ + "/" || !isDirectory(*value))
            continue;
        // A key not in the table is ignored, and a key repeated in the file adds its folder again.
        for (const auto& [variable, placeholder] : kUserDirs) {
            if (variable == key)
                addPath(placeholder, *value, TPathSource::psCustom);
        }
    }
}

void TLinuxPathTemplatesFiller::fillFirefoxProfiles(const TAddPathCallback& addPath)
{
    const std::string config = baseFolder("XDG_CONFIG_HOME", "/.config");
    const std::string cache = baseFolder("XDG_CACHE_HOME", "/.cache");
    const std::string cacheRoot = cache.empty() ? std::string() : cache + "/mozilla/firefox";
    std::vector<FirefoxRoot> roots;
    if (!home_.empty()) {
        // The classic, snap and flatpak roots need home_. The classic and XDG config roots share
        // the XDG cache root, while snap and flatpak keep their cache inside their own trees.
        roots.push_back({home_ + "/.mozilla/firefox", cacheRoot});
        roots.push_back({home_ + "/snap/firefox/common/.mozilla/firefox",
                         home_ + "/snap/firefox/common/.cache/mozilla/firefox"});
        roots.push_back({home_ + "/.var/app/org.mozilla.firefox/.mozilla/firefox",
                         home_ + "/.var/app/org.mozilla.firefox/cache/mozilla/firefox"});
    }
    if (!config.empty())
        roots.push_back({config + "/mozilla/firefox", cacheRoot});

    for (const auto& root : roots) {
        const std::string list = root.profiles + "/profiles.ini";
        std::string problem;
        const std::string text = readSmallFile(list, &problem);
        // Every profile it names would be missing without a word: the templates say why.
        if (!problem.empty()) {
            // Both names get the problem because an unreadable list hides profile folders and
            // local folders alike.
            for (const char* name : {"MOZILLAPROFILE", "MOZILLALOCALPROFILE"})
                problems_.push_back({name, list, problem});
        }
        for (const auto& entry : ParseFirefoxProfilesIni(text)) {
            if (!entry.IsRelative) {
                // An absolute profile keeps its local data in the same folder.
                if (!isAbsolute(entry.Path))
                    continue;
                // Resolved through userFolder like every profile, so a refused link is reported
                // and not followed.
                if (const auto folder = userFolder(entry.Path, {"MOZILLAPROFILE", "MOZILLALOCALPROFILE"})) {
                    addPath("MOZILLAPROFILE", *folder, TPathSource::psCustom);
                    addPath("MOZILLALOCALPROFILE", *folder, TPathSource::psCustom);
                }
                continue;
            }
            // profiles.ini is outside input naming folders whose files get destroyed: a relative
            // entry names a folder below its root, reached through no link but the user's own.
            if (climbsOut(entry.Path) || entry.Path.empty() || isAbsolute(entry.Path))
                continue;
            // The profile lives below the list's root and its local data below the matching cache
            // root; each is resolved separately, so a profile may have one without the other.
            if (const auto folder = userFolder(root.profiles + "/" + entry.Path, {"MOZILLAPROFILE"}))
                addPath("MOZILLAPROFILE", *folder, TPathSource::psCustom);
            if (!root.cache.empty()) {
                if (const auto local = userFolder(root.cache + "/" + entry.Path, {"MOZILLALOCALPROFILE"}))
                    addPath("MOZILLALOCALPROFILE", *local, TPathSource::psCustom);
            }
        }
    }
}

std::optional<std::string> TLinuxPathTemplatesFiller::userFolder(const std::string& path,
                                                                 std::initializer_list<const char*> names)
{
    const platform::TLinkResolution resolution = platform::ResolveOwnedPath(path, environment_.User);
    // Missing places are dropped without a problem; only refused links are reported.
    if (resolution.Refusal == platform::TLinkRefusal::Missing)
        return std::nullopt;
    if (!resolution.Followed()) {
        // Never dropped in silence: the templates that name the place say which link and why.
        for (const char* name : names)
            problems_.push_back({name, resolution.Link, platform::LinkRefusalText(resolution.Refusal)});
        return std::nullopt;
    }
    // The resolved target is checked, so a link to a file is dropped without a problem.
    if (!isDirectory(resolution.Resolved))
        return std::nullopt;
    return resolution.Resolved;
}

std::vector<std::string> TLinuxPathTemplatesFiller::chromiumProfileFolders(const std::string& root,
                                                                           const char* name)
{
    std::vector<std::pair<long, std::string>> found;
    std::error_code error;
    // An unreadable root gives an empty listing, and any other error ends the scan with the
    // entries read so far.
    for (fs::directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (!IsChromiumProfileFolderName(entry))
            continue;
        // Default sorts as -1, before every numbered profile. The offset 8 skips "Profile ", so
        // "Profile 10" reads as 10 and sorts after "Profile 2", unlike in plain name order.
        const long order = entry == "Default" ? -1 : std::strtol(entry.c_str() + 8, nullptr, 10);
        found.emplace_back(order, entry);
    }
    // Pairs sort by number first, and the name breaks ties such as "Profile 1" and "Profile 01".
    std::sort(found.begin(), found.end());
    std::vector<std::string> folders;
    for (const auto& [order, entry] : found) {
        // A profile folder may be a link the user made (a profile kept in memory, or moved).
        if (auto folder = userFolder(root + "/" + entry, {name}))
            folders.push_back(std::move(*folder));
    }
    return folders;
}

// Adds NAME's candidates: every profile folder of every root (or the roots themselves for a
// browser without profiles), each where it really is.
void TLinuxPathTemplatesFiller::addBrowserFolders(const std::vector<std::string>& roots, bool hasProfiles,
                                                  const std::string& name, const TAddPathCallback& addPath)
{
    for (const std::string& root : roots) {
        // The root is resolved before its profiles are listed, so profile folders are named below
        // where the root really is.
        const auto folder = userFolder(root, {name.c_str()});
        if (!folder)
            continue;
        if (!hasProfiles) {
            addPath(name, *folder, TPathSource::psCustom);
            continue;
        }
        for (const std::string& profile : chromiumProfileFolders(*folder, name.c_str()))
            addPath(name, profile, TPathSource::psCustom);
    }
}

void TLinuxPathTemplatesFiller::fillChromiumBrowsers(const TAddPathCallback& addPath)
{
    const std::string config = baseFolder("XDG_CONFIG_HOME", "/.config");
    const std::string cache = baseFolder("XDG_CACHE_HOME", "/.cache");
    for (const TChromiumBrowserLayout& browser : ChromiumBrowserLayouts()) {
        std::vector<std::string> dataRoots;
        std::vector<std::string> cacheRoots;
        // For a stem "X" and a channel folder "x-beta", the candidates are the XDG config and
        // cache folders plus, when home_ is known, the snap and flatpak copies, all reported under
        // "XPROFILE" and "XCACHE".
        for (const std::string_view channel : browser.Folders) {
            const std::string folder(channel);
            if (!config.empty())
                dataRoots.push_back(config + "/" + folder);
            if (!cache.empty())
                cacheRoots.push_back(cache + "/" + folder);
            // Snap and flatpak folders exist only below home_, so without it only the XDG roots
            // remain.
            if (home_.empty())
                continue;
            if (!browser.Snap.empty()) {
                // Some snaps keep their data in the revision-independent folder, others in the
                // current revision's XDG folders ("current" is a link to the revision's folder).
                const std::string snap = home_ + "/snap/" + std::string(browser.Snap);
                dataRoots.push_back(snap + "/common/" + folder);
                dataRoots.push_back(snap + "/current/.config/" + folder);
                cacheRoots.push_back(snap + "/common/.cache/" + folder);
                cacheRoots.push_back(snap + "/current/.cache/" + folder);
            }
            if (!browser.Flatpak.empty()) {
                const std::string app = home_ + "/.var/app/" + std::string(browser.Flatpak);
                dataRoots.push_back(app + "/config/" + folder);
                cacheRoots.push_back(app + "/cache/" + folder);
            }
        }
        const std::string stem(browser.Stem);
        addBrowserFolders(dataRoots, browser.HasProfiles, stem + "PROFILE", addPath);
        addBrowserFolders(cacheRoots, browser.HasProfiles, stem + "CACHE", addPath);
    }
}

void TLinuxPathTemplatesFiller::fillSystemFolders(const TAddPathCallback& addPath) const
{
    // Crash reports and core dumps of every user; only root may remove them.
    const std::string root = environment_.Get(kSystemRootVariable);
    // An empty system root leaves plain absolute paths such as /var/crash, and both are offered
    // whether or not they exist.
    addPath("CRASHREPORTS", root + "/var/crash", TPathSource::psCustom);
    addPath("COREDUMPS", root + "/var/lib/systemd/coredump", TPathSource::psCustom);
}

void GlimmetFilePathsLinuxStartup()
{
    // Registers one filler with the shared list of path template fillers, built from the process
    // environment as it is at this moment.
    PathTemplateFillers().Add(std::make_unique<TLinuxPathTemplatesFiller>(TFillerEnvironment::FromProcess()));
}
