/*
 * Keeps a table of placeholder names, each with an ordered list of candidate folders de-duplicated
 * ignoring case, and expands templates against it. Filling sets the date and time lists, runs
 * every registered filler through AddPath, collects what each could not read, and derives the
 * quick-launch folders last. Resolve uses first candidates only, while ResolveToList multiplies
 * out every candidate. One process-wide table is built on first use and published through an
 * atomic pointer, and Refill fills a separate table and swaps its contents in. Public methods take
 * lock_, and the Locked helpers and findOrAddList expect it held.
 */
#include "foundation/paths/PathTemplates.h"

#include "foundation/paths/PathFillers.h"
#include "platform/AsciiText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>

namespace {

struct WellKnownName {
    std::string_view name;
    std::string_view code;
    int shellFolder; // -1 where there is none
};

// WellKnownPathCode scans every record without stopping, so where a name is listed more than once
// the code of the later record is returned.
constexpr std::array<WellKnownName, 52> kWellKnownNames{{
    {"FIXEDDRIVES", "AA", -1},        {"SYSDRIVE", "AB", -1},         {"WINDIR", "AC", 36},
    {"WINDIR2", "AD", -1},            {"SYSDIR", "AE", 37},           {"SYSDIR2", "AF", -1},
    {"FONTS", "AG", 20},              {"CONTROLS", "AH", 3},          {"SYSCPLDIR", "AI", -1},
    {"PATH", "AJ", -1},               {"PROGRAMFILES", "AK", 38},     {"COMMONPROGRAMFILES", "AL", 43},
    {"PROFILES", "AM", 62},           {"PROFILE", "AN", 40},          {"APPDATA", "AO", 26},
    {"QUICKLAUNCH", "AP", -1},        {"ADESKTOP", "AQ", 0},          {"DESKTOP", "AR", 16},
    {"FAVORITES", "AS", 6},           {"LOCALSETTINGS", "AT", -1},    {"LOCALAPPDATA", "AU", 28},
    {"PERSONAL", "AV", 5},            {"MYDOCUMENTS", "AW", 12},      {"MYMUSIC", "AX", 13},
    {"MYVIDEO", "AY", 14},            {"NETHOOD", "AZ", 19},          {"PRINTHOOD", "BA", 27},
    {"RECENT", "BB", 8},              {"SENDTO", "BC", 9},            {"STARTMENU", "BD", 11},
    {"PROGRAMS", "BE", 2},            {"ALTSTARTUP", "BF", 29},       {"STARTUP", "BG", 7},
    {"TEMPLATES", "BH", 21},          {"COMMONAPPDATA", "BI", 35},    {"COMMONQUICKLAUNCH", "BJ", -1},
    {"COMMONDESKTOP", "BK", 25},      {"COMMONDOCUMENTS", "BL", 46},  {"COMMONDOCUMENTS", "BM", 46},
    {"COMMONMUSIC", "BN", 53},        {"COMMONVIDEO", "BO", 55},      {"COMMONFAVORITES", "BP", 31},
    {"COMMONSTARTMENU", "BQ", 22},    {"COMMONPROGRAMS", "BR", 23},   {"COMMONALTSTARTUP", "BS", 30},
    {"COMMONSTARTUP", "BT", 24},      {"COMMONTEMPLATES", "BU", 45},  {"TEMP", "BV", -1},
    {"INTERNETCACHE", "IC", 32},      {"COOKIES", "IO", 33},          {"HISTORY", "IH", 34},
    {"MOZILLAPROFILE", "BW", -1},
}};

constexpr std::string_view kQuickLaunchSuffix = "\\Microsoft\\Internet Explorer\\Quick Launch";

std::string upperCase(std::string_view text) { return platform::AsciiUpperCase(text); }

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Every occurrence of PATTERN in TEXT replaced by REPLACEMENT, scanning left to right.
std::string replaceAll(std::string_view text, std::string_view pattern, std::string_view replacement,
                       bool ignoreCase)
{
    // An empty pattern would match at every position, so the text is returned unchanged.
    if (pattern.empty())
        return std::string(text);
    // Matching runs on upper-cased copies but copies text from the original at the same offsets,
    // so upper-casing must keep the length. With ignoreCase, text "a<$X>b<$x>", pattern "<$X>" and
    // replacement "C" match at 1 and 6, giving "aCbC".
    const std::string haystack = ignoreCase ? upperCase(text) : std::string(text);
    const std::string needle = ignoreCase ? upperCase(pattern) : std::string(pattern);
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, from)) {
        result.append(text.substr(from, at - from));
        result.append(replacement);
        // Searching resumes after the whole match, so inserted replacement text is never scanned
        // again.
        from = at + needle.size();
    }
    result.append(text.substr(from));
    return result;
}

std::string twoDigits(int value)
{
    char buffer[8];
    // Only the last two digits are kept: 123 gives "23", 7 gives "07".
    std::snprintf(buffer, sizeof buffer, "%02d", value % 100);
    return buffer;
}

} // namespace

TPathSources::TPathSources(std::initializer_list<TPathSource> sources)
{
    for (const auto source : sources)
        Include(source);
}

TPathList::TPathList(std::string name) : name_(std::move(name)), code_(WellKnownPathCode(name_)) {}

void TPathList::AddCandidate(std::string_view path, TPathSource source)
{
    // Only one trailing separator is dropped: "C:\Foo\" becomes "C:\Foo", and a lone "\" becomes
    // empty and is ignored below.
    if (!path.empty() && isSeparator(path.back()))
        path.remove_suffix(1);
    if (path.empty() || path.find("<$") != std::string_view::npos)
        return;
    // A linear scan ignoring ASCII case keeps "C:\Data" and "c:\DATA" as one candidate: the first
    // spelling stays and it gains the new source.
    for (auto& item : items_) {
        if (platform::EqualsIgnoringAsciiCase(item.Path, path)) {
            item.Sources.Include(source);
            return;
        }
    }
    items_.push_back({std::string(path), TPathSources{source}});
}

void TPathList::SetSingle(std::string_view path, TPathSource source)
{
    // Only the first candidate is replaced; an empty list gets one, and any later candidates are
    // kept.
    if (items_.empty())
        items_.push_back({});
    items_.front().Path = std::string(path);
    items_.front().Sources = TPathSources{source};
}

std::string TPathList::PlaceholderText() const { return "<$" + name_ + ">"; }

std::string WellKnownPathCode(std::string_view name)
{
    std::string_view code;
    for (const auto& record : kWellKnownNames) {
        if (platform::EqualsIgnoringAsciiCase(record.name, name))
            code = record.code;
    }
    return std::string(code);
}

bool IsFullyResolved(std::string_view text) { return text.find("<$") == std::string_view::npos; }

std::string ToNativePathSeparators(std::string_view text)
{
    std::string result(text);
    // Every backslash becomes a slash; slashes already there are left alone.
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

TPathTemplates::TPathTemplates(TLocalClock clock) : clock_(std::move(clock)) {}

void TPathTemplates::Fill()
{
    RefreshDateTimes();
    {
        std::lock_guard lock(lock_);
        // Problems from an earlier fill are dropped, so the list reflects only this run.
        problems_.clear();
    }
    // The lock is not held while fillers run: they add through AddPath, which takes it.
    for (auto* filler : PathTemplateFillers().Items()) {
        try {
            filler->Fill([this](std::string_view name, std::string_view path, TPathSource source) {
                AddPath(name, path, source);
            });
            // Problems are read right after this filler's Fill, before the next filler runs, and
            // appended in filler order.
            std::vector<TPathProblem> problems = filler->Problems();
            std::lock_guard lock(lock_);
            problems_.insert(problems_.end(), std::make_move_iterator(problems.begin()),
                             std::make_move_iterator(problems.end()));
        } catch (const std::exception&) {
            // A filler that fails leaves its placeholders unfilled, and templates using them match
            // nothing. Reporting it here could create the logger, which itself resolves a template
            // from this very table while it is being filled.
        }
    }
    // Derived last, so every APPDATA and COMMONAPPDATA candidate from every filler gets its
    // quick-launch folder.
    AddDerivedPaths();
}

void TPathTemplates::Refill()
{
    // One refill at a time: the fillers keep what they could not read between Fill and Problems.
    static std::mutex refilling;
    std::lock_guard serial(refilling);
    // The fresh table uses the same clock and is never published, so a filler asking for
    // PathTemplates() during this fill gets the published table, not this half-filled one.
    TPathTemplates fresh(clock_);
    fresh.Fill();
    // scoped_lock takes both mutexes without deadlock, lists and problems are exchanged together,
    // and the old contents are freed with fresh.
    std::scoped_lock both(lock_, fresh.lock_);
    lists_.swap(fresh.lists_);
    problems_.swap(fresh.problems_);
}

void TPathTemplates::RefreshDateTimes()
{
    std::lock_guard lock(lock_);
    refreshDateTimesLocked();
}

void TPathTemplates::refreshDateTimesLocked()
{
    const TDateTimeParts now = clock_();
    // Each part has two digits: hour 9, minute 5 and second 30 give "09-05-30"; DATETIME joins
    // date and time with "_".
    const std::string date = twoDigits(now.Year) + "-" + twoDigits(now.Month) + "-" + twoDigits(now.Day);
    const std::string time = twoDigits(now.Hour) + "-" + twoDigits(now.Minute) + "-" + twoDigits(now.Second);
    // SetSingle replaces the first candidate, so each call moves these lists to the current moment
    // instead of adding to them.
    findOrAddList("DATE").SetSingle(date, TPathSource::psCustom);
    findOrAddList("TIME").SetSingle(time, TPathSource::psCustom);
    findOrAddList("DATETIME").SetSingle(date + "_" + time, TPathSource::psCustom);
}

void TPathTemplates::AddPath(std::string_view name, std::string_view path, TPathSource source)
{
    std::lock_guard lock(lock_);
    addPathLocked(name, path, source);
}

void TPathTemplates::addPathLocked(std::string_view name, std::string_view path, TPathSource source)
{
    findOrAddList(name).AddCandidate(path, source);
}

void TPathTemplates::AddDerivedPaths()
{
    std::lock_guard lock(lock_);
    addDerivedPathsLocked("APPDATA", "QUICKLAUNCH");
    addDerivedPathsLocked("COMMONAPPDATA", "COMMONQUICKLAUNCH");
}

void TPathTemplates::addDerivedPathsLocked(std::string_view from, std::string_view to)
{
    // The paths are copied out before anything is added; findOrAddList here also creates an empty
    // FROM list when there was none.
    std::vector<std::string> sources;
    for (const auto& item : findOrAddList(from).Items())
        sources.push_back(item.Path);
    // Each candidate gets the suffix with source psCopy: APPDATA "/home/u/.local/share" gives
    // QUICKLAUNCH "/home/u/.local/share\Microsoft\Internet Explorer\Quick Launch".
    for (const auto& path : sources)
        addPathLocked(to, path + std::string(kQuickLaunchSuffix), TPathSource::psCopy);
}

TPathList& TPathTemplates::findOrAddList(std::string_view name)
{
    // Keys are upper-cased so lookups ignore case; the list keeps the spelling first used, which
    // PlaceholderText puts into the placeholder.
    auto key = upperCase(name);
    auto found = lists_.find(key);
    if (found == lists_.end())
        found = lists_.emplace(std::move(key), TPathList(std::string(name))).first;
    return found->second;
}

std::string TPathTemplates::Resolve(std::string_view templateText, bool ignoreCase)
{
    std::lock_guard lock(lock_);
    // The date and time lists are refreshed on every call, so <$TIME> shows the moment of the
    // call.
    refreshDateTimesLocked();
    std::string result(templateText);
    // Lists are applied in key byte order, and one without candidates is skipped, so its
    // placeholder stays in the text. With TEMP holding "/tmp" then "/var/tmp", "<$TEMP>\x" gives
    // "/tmp\x".
    for (const auto& [key, list] : lists_) {
        if (list.Count() > 0)
            result = replaceAll(result, list.PlaceholderText(), list.Items().front().Path, ignoreCase);
    }
    return result;
}

void TPathTemplates::ResolveToList(std::string_view templateText, std::vector<std::string>& list,
                                   bool ignoreCase, bool clearFirst)
{
    std::lock_guard lock(lock_);
    refreshDateTimesLocked();
    if (clearFirst)
        list.clear();
    list.emplace_back(templateText);
    for (const auto& [key, paths] : lists_) {
        if (paths.Count() == 0)
            continue;
        const std::string placeholder = paths.PlaceholderText();
        // Walks down from the end: entries pushed for this placeholder lie past i and are not
        // visited again, and erasing at i leaves lower indexes in place. Entries already in LIST
        // are expanded too, and those without the placeholder stay as they are.
        for (std::size_t i = list.size(); i-- > 0;) {
            if (list[i].find(placeholder) == std::string::npos)
                continue;
            const std::string expanding = std::move(list[i]);
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            // Each candidate gives one copy. With A = {a1, a2} and B = {b1, b2, b3}, "<$A>\<$B>"
            // gives six entries in the order a2\b1, a2\b2, a2\b3, a1\b1, a1\b2, a1\b3.
            for (const auto& item : paths.Items())
                list.push_back(replaceAll(expanding, placeholder, item.Path, ignoreCase));
        }
    }
}

std::optional<std::string> TPathTemplates::ResolveFully(std::string_view templateText, bool ignoreCase)
{
    std::string result = Resolve(templateText, ignoreCase);
    // A placeholder whose list is empty or absent leaves "<$" in the text, so the whole result is
    // refused.
    if (!IsFullyResolved(result))
        return std::nullopt;
    return result;
}

std::vector<std::string> TPathTemplates::ResolveToPathList(std::string_view templateText, bool ignoreCase)
{
    std::vector<std::string> expansions;
    ResolveToList(templateText, expansions, ignoreCase, true);
    // A template naming a placeholder without candidates yields an empty vector.
    std::erase_if(expansions, [](const std::string& path) { return !IsFullyResolved(path); });
    return expansions;
}

std::vector<std::string> TPathTemplates::Candidates(std::string_view name) const
{
    std::lock_guard lock(lock_);
    std::vector<std::string> paths;
    // Looked up directly rather than through findOrAddList, so asking for an unknown name creates
    // no list.
    if (const auto found = lists_.find(upperCase(name)); found != lists_.end()) {
        for (const auto& item : found->second.Items())
            paths.push_back(item.Path);
    }
    return paths;
}

std::vector<TPathProblem> TPathTemplates::ProblemsIn(std::string_view templateText) const
{
    const std::string text = upperCase(templateText);
    std::lock_guard lock(lock_);
    std::vector<TPathProblem> found;
    for (const TPathProblem& problem : problems_) {
        // Both sides are upper-cased, so "<$appdata>" in a template matches a problem named
        // "APPDATA"; each problem is listed once however often its placeholder appears.
        if (text.find("<$" + upperCase(problem.Name) + ">") != std::string::npos)
            found.push_back(problem);
    }
    return found;
}

namespace {

std::mutex creationLock;
std::unique_ptr<TPathTemplates> table;
// Readers take the fast path through this pointer; table owns the object, and creationLock guards
// both whenever they are set or cleared.
std::atomic<TPathTemplates*> published{nullptr};
// Set only while this thread fills a new table, so a filler calling PathTemplates() gets that
// table instead of starting another fill.
thread_local TPathTemplates* tableBeingFilled = nullptr;

} // namespace

TPathTemplates& PathTemplates()
{
    if (auto* ready = published.load(std::memory_order_acquire))
        return *ready;
    if (tableBeingFilled != nullptr)
        return *tableBeingFilled;

    // Filled without a lock held: a filler may write a debug line, and a thread holding the debug
    // log's lock may be waiting here (its sink makes the logger, which resolves the data folder).
    // Should two threads race, one table is kept.
    auto created = std::make_unique<TPathTemplates>();
    {
        // The destructor clears the mark when the block is left, even when Fill throws, so later
        // calls on this thread never get this table through the mark.
        struct FillingMark {
            explicit FillingMark(TPathTemplates* filling) { tableBeingFilled = filling; }
            ~FillingMark() { tableBeingFilled = nullptr; }
        } mark(created.get());
        created->Fill();
    }
    std::lock_guard lock(creationLock);
    // Checked again under the lock: when another thread published first, its table is returned and
    // the one filled here is destroyed with created.
    if (auto* ready = published.load(std::memory_order_acquire))
        return *ready;
    table = std::move(created);
    published.store(table.get(), std::memory_order_release);
    return *table;
}

void RefreshPathTemplates()
{
    // With no table yet, creating it already reads the disk, so no refill follows.
    if (auto* ready = published.load(std::memory_order_acquire))
        ready->Refill();
    else
        (void)PathTemplates();
}

// Clears any table left from before, so the next PathTemplates() call builds a new one.
void GlimmetFilePathsStartup() { GlimmetFilePathsTeardown(); }

void GlimmetFilePathsTeardown()
{
    std::lock_guard lock(creationLock);
    // The pointer is cleared before the table is freed, so the fast path stops handing it out
    // first.
    published.store(nullptr, std::memory_order_release);
    table.reset();
}
