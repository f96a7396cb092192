// Lists every built-in template the way the templates page does (database loaded, every template
// populated) over a HOME made for it, and prints the counts and the wall times.
//
//   templates_bench --create HOME     makes HOME: Chrome, Chromium (snap), Brave (flatpak), Vivaldi
//                                     and Edge with two profiles each (History of 500 pages,
//                                     200 cookies, 200 cache files per profile) and a thumbnail
//                                     cache of 20,000 files
//   templates_bench [--repeats N] HOME  lists N times (default 10)

#include "engine/templates/TemplateList.h"
#include "foundation/paths/LinuxPathFiller.h"
#include "foundation/paths/PathFillers.h"
#include "foundation/paths/PathTemplates.h"

#include "bench/Median.h"
#include "ThrowawayStores.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Each pair is a browser's data folder and its cache folder, both relative to HOME. Create puts
// two profiles under each, so 5 browsers give 10 profile folders.
const char* const kBrowsers[][2] = {
    {".config/google-chrome", ".cache/google-chrome"},
    {"snap/chromium/common/chromium", "snap/chromium/common/.cache/chromium"},
    {".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser",
     ".var/app/com.brave.Browser/cache/BraveSoftware/Brave-Browser"},
    {".config/vivaldi", ".cache/vivaldi"},
    {".var/app/com.microsoft.Edge/config/microsoft-edge", ".var/app/com.microsoft.Edge/cache/microsoft-edge"},
};

// Opens or creates the database at path and runs sql as one script of several statements. On
// failure it prints SQLite's message for that handle, and the handle is closed on both paths.
bool Sql(const std::string& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    const bool ok = sqlite3_open(path.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok)
        std::fprintf(stderr, "%s: %s\n", path.c_str(), sqlite3_errmsg(db));
    sqlite3_close(db);
    return ok;
}

void Touch(const fs::path& path)
{
    // Writes one byte, so every made file is non-empty.
    std::ofstream(path) << "x";
}

int Create(const std::string& home)
{
    // For each of the 10 profiles this makes a History of 500 urls rows, a Cookies of 200 rows and
    // 200 cache files. The first database that fails stops Create with exit code 1.
    for (const auto& [data, cache] : kBrowsers) {
        for (const char* profile : {"Default", "Profile 1"}) {
            const fs::path folder = fs::path(home) / data / profile;
            fs::create_directories(folder);
            // Only the columns the templates read; a real History holds more tables.
            if (!Sql(folder / "History",
                     "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT,url LONGVARCHAR,title LONGVARCHAR);"
                     "CREATE TABLE downloads(id INTEGER PRIMARY KEY,target_path LONGVARCHAR,tab_url VARCHAR);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 500) "
                     "INSERT INTO urls (url, title) SELECT 'https://example.org/' || i, 'page' FROM n;") ||
                !Sql(folder / "Cookies",
                     "CREATE TABLE cookies(host_key TEXT NOT NULL,name TEXT NOT NULL,value TEXT NOT NULL,path TEXT);"
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                     "INSERT INTO cookies SELECT 'host' || i, 'n', 'v', '/' FROM n;"))
                return 1;
            // The cache files go under the cache folder, then the profile, then Cache/Cache_Data,
            // not beside the History.
            const fs::path entries = fs::path(home) / cache / profile / "Cache/Cache_Data";
            fs::create_directories(entries);
            for (int i = 0; i < 200; ++i)
                Touch(entries / ("f_" + std::to_string(i)));
        }
    }
    // Even numbers go to normal and odd ones to large, so each folder gets 10,000 files. Its
    // directories are made at i 0 and 1, the first use of each folder.
    for (int i = 0; i < 20000; ++i) {
        const fs::path folder = fs::path(home) / ".cache/thumbnails" / (i % 2 == 0 ? "normal" : "large");
        if (i < 2)
            fs::create_directories(folder);
        Touch(folder / (std::to_string(i) + ".png"));
    }
    std::printf("created %s\n", home.c_str());
    return 0;
}

int List(const std::string& home, int repeats)
{
    // The base fillers start before the Linux filler is added. That filler resolves HOME to the
    // given folder, so the templates read the made tree rather than the caller's home.
    GlimmetFilePathsFillersBaseStartup();
    PathTemplateFillers().Add(
        std::make_unique<TLinuxPathTemplatesFiller>(TFillerEnvironment{{{"HOME", home}}}));
    std::vector<double> times;
    std::int64_t total = 0;
    std::size_t templates = 0;
    for (int run = 0; run < repeats; ++run) {
        // A fresh placeholder table each time: the page's first listing fills it too.
        GlimmetFilePathsTeardown();
        TFerroxTemplates list;
        // Only PopulateAll is timed; counting the items afterwards is outside the measured span.
        const auto start = std::chrono::steady_clock::now();
        list.PopulateAll(OperatingSystemBit(TOperatingSystem::osLinux));
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        times.push_back(elapsed.count());
        // total and templates are reset on each run, so the printed counts come from the last run
        // only.
        total = 0;
        for (const auto& item : list)
            total += item->GetCount();
        templates = list.Count();
    }
    // Prints the median and the fastest of the timed runs, in seconds.
    std::printf("templates %zu counted %lld median %.4f s best %.4f s over %d runs\n", templates,
                static_cast<long long>(total), Median(times), *std::min_element(times.begin(), times.end()),
                repeats);
    // Tears down in the reverse order of List's start-up.
    GlimmetFilePathsTeardown();
    GlimmetFilePathsFillersBaseTeardown();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const TThrowawayStores stores;
    const std::vector<std::string> args(argv + 1, argv + argc);
    // With --repeats, a value below 1 or one that is not a number (atoi gives 0) becomes a single
    // run. Any other form of the arguments prints the usage and exits with 2.
    if (args.size() == 2 && args[0] == "--create")
        return Create(args[1]);
    if (args.size() == 3 && args[0] == "--repeats")
        return List(args[2], std::max(1, std::atoi(args[1].c_str())));
    if (args.size() == 1)
        return List(args[0], 10);
    std::fprintf(stderr, "usage: templates_bench --create HOME | templates_bench [--repeats N] HOME\n");
    return 2;
}
