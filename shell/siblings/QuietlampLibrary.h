#pragma once

// The wrapper around the sibling product's shared library, which measures the user's protection
// level with the sibling's own engine. The library is looked for beside the program, then in its
// "x64" folder; every call into it runs under the wrapper's write lock.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/LibraryApi.h"

inline constexpr const char* kQuietlampLibraryFileName = "Korvex3.Quietlamp64.so";
// The text buffer handed to the library's text functions, in bytes.
inline constexpr std::int32_t kQuietlampTextBufferBytes = 819200;

// A failed call into the library; the text is also in the debug log.
class TQuietlampError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TQuietlampExport {
    const char* Name;
    bool Required;
};

// Every export, in binding order.
inline constexpr std::array<TQuietlampExport, 23> kQuietlampExports{{
    {"QuietlampImmunizerCount", true},
    {"QuietlampCheck", false},
    {"QuietlampProtect", true},
    {"QuietlampUnProtect", true},
    {"QuietlampGetTotalCount", true},
    {"QuietlampGetProtectedCount", true},
    {"QuietlampGetUnprotectedCount", true},
    {"QuietlampGetImmunizerListText", true},
    {"QuietlampGetImmunizerListDescriptionText", true},
    {"QuietlampGetImmunizerListLevelText", true},
    {"QuietlampGetImmunizerGroupsText", true},
    {"QuietlampGetGroupFreeText", true},
    {"QuietlampGetGroupNamesText", true},
    {"QuietlampGetGroupSlugsText", true},
    {"QuietlampGetStatusText", true},
    {"QuietlampGetLogText", true},
    {"QuietlampGetDetailsText", false},
    {"QuietlampSetDatabase", false},
    {"QuietlampWriteRollback", false},
    {"QuietlampGetImmunizerIPListText", false},
    {"QuietlampGetImmunizerDomainListText", false},
    {"QuietlampGetIPImmunizerIndex", false},
    {"QuietlampSetHostsImmunizationMode", false},
}};

class TQuietlampLibrary : public TLibraryAPI {
public:
    // The sibling's database; nothing when the program carries none.
    using TDatabaseSource = std::function<std::optional<std::string>()>;

    // The database comes from DATABASE, by default the program's resource "ULMERE" (type 10).
    TQuietlampLibrary(std::string path, std::int32_t flags, TDatabaseSource database = {});

    void LoadFunctions() override;
    // Whether every required export is bound.
    bool AreFunctionsLoaded() const override;

    // The library's counts for immunizer INDEX. False, with an error line in the debug log, when
    // the library lacks the export; otherwise the library's own answer. TOTAL and ACTIVE are only
    // meaningful on true.
    [[nodiscard]] bool Check(std::int32_t index, std::int32_t& total, std::int32_t& active);
    // The immunizer list, one immunizer per line (UTF-8). Hands the database over first (once).
    // Throws TQuietlampError when the library is not loaded, lacks the export or answers false,
    // and the database source's error when the database is missing.
    [[nodiscard]] std::string GetImmunizerListText();
    // Hands the database to the library, once per wrapper: the first attempt counts even when the
    // database is missing (that attempt throws).
    void LoadDatabaseOnce();
    // Hands DATA to the library; false when it lacks the export.
    bool SetDatabase(const std::string& data);

    bool DatabaseLoaded() const { return databaseLoaded_; }
    // The bound address of export INDEX of kQuietlampExports; null when missing.
    void* Export(std::size_t index) const { return functions_.at(index); }

private:
    void LoadDatabaseOnceLocked();
    bool SetDatabaseLocked(const std::string& data);
    std::string CallTextFunction(std::string_view functionName, std::size_t index);
    [[noreturn]] void Fail(const std::string& logText, const std::string& errorText) const;

    TDatabaseSource database_;
    std::array<void*, kQuietlampExports.size()> functions_{};
    bool databaseLoaded_ = false;
};

// Where the library lies for a program in PROGRAM_FOLDER (with its trailing '/'): beside the
// program, else in its "x64" folder; empty when in neither.
std::string LocateQuietlampLibrary(const std::string& programFolder);

// Where the process-wide wrapper takes the sibling's database from when it is created; null
// restores the program's resource.
void SetQuietlampDatabaseSource(TQuietlampLibrary::TDatabaseSource source);

// The process-wide wrapper, created on the first call that finds the library file; null while
// there is none (the next call looks again). Safe to call from any thread.
TQuietlampLibrary* QuietlampLibrary();

void QuietlampAPIStartup();
void QuietlampAPITeardown();
