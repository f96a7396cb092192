#pragma once

// Fills the folder placeholders on Linux from the XDG base and user directories, the Firefox
// profile lists and the Chrome user-data folders. Placeholders for folders that only Windows has
// stay unfilled, so templates naming them match nothing.

#include "foundation/paths/PathFillers.h"

#include <map>
#include <string>
#include <vector>

// The environment variables the filler reads (HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_CACHE_HOME, TMPDIR); an absent or empty one is missing.
struct TFillerEnvironment {
    std::map<std::string, std::string> Variables;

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

class TLinuxPathTemplatesFiller : public TCustomPathTemplatesFiller {
public:
    explicit TLinuxPathTemplatesFiller(TFillerEnvironment environment);
    void Fill(const TAddPathCallback& addPath) override;

private:
    void fillBaseFolders(const TAddPathCallback& addPath) const;
    void fillUserFolders(const TAddPathCallback& addPath) const;
    void fillFirefoxProfiles(const TAddPathCallback& addPath) const;
    void fillChromeUserData(const TAddPathCallback& addPath) const;

    // An XDG base folder: the variable when it holds an absolute path, else HOME + FALLBACK.
    std::string baseFolder(const char* variable, const char* fallback) const;

    TFillerEnvironment environment_;
    std::string home_;
};

// Start-up: registers the Linux filler, reading the process environment (the filler list frees it).
void GlimmetFilePathsLinuxStartup();
