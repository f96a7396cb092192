#pragma once

// Path templates: paths holding placeholders "<$NAME>", each name standing for a list of candidate
// folders. A template expands to one path (first candidates) or to every combination.

#include "foundation/DateTime.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TPathSource : std::uint8_t { psCLSID, psWinAPI, psEnvironment, psCopy, psCustom };

// A set of TPathSource.
class TPathSources {
public:
    TPathSources() = default;
    TPathSources(std::initializer_list<TPathSource> sources);

    bool Contains(TPathSource source) const { return (bits_ & bit(source)) != 0; }
    void Include(TPathSource source) { bits_ |= bit(source); }
    bool operator==(const TPathSources&) const = default;

private:
    static std::uint8_t bit(TPathSource source) { return static_cast<std::uint8_t>(1u << static_cast<int>(source)); }
    std::uint8_t bits_ = 0;
};

// A file a filler reads to find candidates (a browser's list of profiles) that was there but could
// not be used, so the candidates it would have named are missing.
struct TPathProblem {
    std::string Name;   // the placeholder left short
    std::string File;   // the full path of that file
    std::string Reason; // in English with "%s" for the file's name; translate it in the context
                        // "glimmet.filepaths" before showing it
};

struct TPathItem {
    std::string Path; // without a trailing separator
    TPathSources Sources;
};

class TPathList {
public:
    explicit TPathList(std::string name);

    const std::string& Name() const { return name_; }
    // Two-letter code of the well-known name, empty for other names.
    const std::string& Code() const { return code_; }
    const std::vector<TPathItem>& Items() const { return items_; }
    std::size_t Count() const { return items_.size(); }

    // Drops one trailing separator; ignores empty paths and paths that themselves hold a
    // placeholder (a folder named "<$X>" must not be expanded again). A path equal to an existing
    // candidate ignoring case adds SOURCE to that candidate.
    void AddCandidate(std::string_view path, TPathSource source);
    // PATH becomes the first candidate, with SOURCE as its only source.
    void SetSingle(std::string_view path, TPathSource source);
    // "<$" + Name + ">"
    std::string PlaceholderText() const;

private:
    std::string name_;
    std::string code_;
    std::vector<TPathItem> items_;
};

// Code of the well-known placeholder NAME (compared ignoring case), "" when it is none of them.
std::string WellKnownPathCode(std::string_view name);

// True when TEXT holds no placeholder any more, so it may be used as a path.
bool IsFullyResolved(std::string_view text);
// Template paths use '\' between names; file paths on this system use '/'.
std::string ToNativePathSeparators(std::string_view text);

class TPathTemplates {
public:
    explicit TPathTemplates(TLocalClock clock = LocalNow);
    virtual ~TPathTemplates() = default;
    TPathTemplates(const TPathTemplates&) = delete;
    TPathTemplates& operator=(const TPathTemplates&) = delete;

    // Date and time placeholders, then every registered filler, then the derived folders.
    void Fill();
    // Fills the table again from nothing and swaps the result in whole: folders that appeared,
    // moved or became a followable link since are found, and those gone are gone. Readers see the
    // old table or the new one, never a mix.
    void Refill();
    void RefreshDateTimes();
    // The fillers' callback: adds PATH as a candidate of NAME.
    virtual void AddPath(std::string_view name, std::string_view path, TPathSource source);
    // Each APPDATA candidate gives a QUICKLAUNCH candidate, each COMMONAPPDATA one a COMMONQUICKLAUNCH one.
    void AddDerivedPaths();

    // Every placeholder with candidates replaced by its first candidate; others stay in the text.
    std::string Resolve(std::string_view templateText, bool ignoreCase);
    // Appends every expansion of the template to LIST (expanding what LIST already holds, too).
    void ResolveToList(std::string_view templateText, std::vector<std::string>& list, bool ignoreCase,
                       bool clearFirst);

    // Resolve, or nothing when a placeholder is left in the result.
    std::optional<std::string> ResolveFully(std::string_view templateText, bool ignoreCase);
    // Only the expansions without a placeholder left in them.
    std::vector<std::string> ResolveToPathList(std::string_view templateText, bool ignoreCase);

    // A copy of the candidate paths of NAME (compared ignoring case), empty when there are none.
    std::vector<std::string> Candidates(std::string_view name) const;
    // What the fillers could not read for the placeholders TEMPLATETEXT names (compared ignoring
    // case), in the order found; empty when nothing is missing.
    std::vector<TPathProblem> ProblemsIn(std::string_view templateText) const;

private:
    TPathList& findOrAddList(std::string_view name);
    void addPathLocked(std::string_view name, std::string_view path, TPathSource source);
    void refreshDateTimesLocked();
    void addDerivedPathsLocked(std::string_view from, std::string_view to);

    mutable std::mutex lock_;
    TLocalClock clock_;
    std::map<std::string, TPathList> lists_; // keyed by the upper-case name, in byte order
    std::vector<TPathProblem> problems_;
};

// The process-wide table, created and filled on first use. A filler that asks for it while it is
// being filled gets the table as filled so far.
TPathTemplates& PathTemplates();

// Before a listing: the process-wide table looks at the disk again (Refill), or is created.
void RefreshPathTemplates();

// Module start-up: no table yet. Tear-down: frees the table.
void GlimmetFilePathsStartup();
void GlimmetFilePathsTeardown();
