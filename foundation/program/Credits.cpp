/*
 * Keeps a locked list of credit records in registration order and ignores titles already present.
 * Start-up credits six linked libraries from the version macros of the headers compiled in.
 * Repeating it adds nothing, and tear-down empties the list for a later start-up to refill.
 */
#include "foundation/program/Credits.h"

#include <algorithm>
#include <mutex>

// pcre2.h needs the code-unit width defined before it is included; only its version macros are
// used here.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <fmt/core.h>
#include <nlohmann/json_fwd.hpp>
#include <pcre2.h>
#include <pugixml.hpp>
#include <sqlite3.h>
#include <zlib.h>

namespace {

std::mutex creditsLock;

std::vector<TCreditRecord>& StoredCredits()
{
    static std::vector<TCreditRecord> credits;
    return credits;
}

} // namespace

void RegisterCredits(std::string_view title, std::string_view notice, std::string_view url, std::int32_t level,
                     std::int32_t extra)
{
    std::lock_guard lock(creditsLock);
    auto& credits = StoredCredits();
    const bool known = std::any_of(credits.begin(), credits.end(),
                                   [&](const TCreditRecord& record) { return record.Title == title; });
    if (known)
        return;
    // Aggregate order follows the struct, where Extra comes before Level, so extra is passed
    // first.
    credits.push_back(TCreditRecord{std::string(title), extra, level, std::string(notice), std::string(url)});
}

std::vector<TCreditRecord> CreditsList()
{
    std::lock_guard lock(creditsLock);
    // Returns a copy made under the lock, so callers can iterate while others register.
    return StoredCredits();
}

void CreditsStartup()
{
    // The libraries this program is linked with, at the versions of the headers it was built with.
    RegisterCredits("SQLite", "SQLite " SQLITE_VERSION ". Public domain.", "https://www.sqlite.org/", 0, 0);
    RegisterCredits("zlib", "zlib " ZLIB_VERSION " by Jean-loup Gailly and Mark Adler. zlib licence.",
                    "https://zlib.net/", 0, 0);
    RegisterCredits("pugixml",
                    fmt::format("pugixml {}.{} by Arseny Kapoulkine. MIT licence.", PUGIXML_VERSION / 1000,
                                PUGIXML_VERSION / 10 % 100),
                    "https://pugixml.org/", 0, 0);
    RegisterCredits("PCRE2",
                    fmt::format("PCRE2 {}.{} by Philip Hazel, University of Cambridge. BSD licence.", PCRE2_MAJOR,
                                PCRE2_MINOR),
                    "https://www.pcre.org/", 0, 0);
    RegisterCredits("{fmt}",
                    fmt::format("{{fmt}} {}.{}.{} by Victor Zverovich and contributors. MIT licence.",
                                FMT_VERSION / 10000, FMT_VERSION / 100 % 100, FMT_VERSION % 100),
                    "https://fmt.dev/", 0, 0);
    RegisterCredits("JSON for Modern C++",
                    fmt::format("JSON for Modern C++ {}.{}.{} by Niels Lohmann. MIT licence.",
                                NLOHMANN_JSON_VERSION_MAJOR, NLOHMANN_JSON_VERSION_MINOR,
                                NLOHMANN_JSON_VERSION_PATCH),
                    "https://github.com/nlohmann/json", 0, 0);
}

void CreditsTeardown()
{
    std::lock_guard lock(creditsLock);
    StoredCredits().clear();
}
