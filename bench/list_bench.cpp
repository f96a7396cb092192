// Lists every file below a folder the way the file kind of cleanup template does (breadth-first,
// mask "*.*", recursive, links never followed) and prints the count, the best wall time, the
// process's peak resident memory, how much it grew during the walk and the bytes of the item text
// ("file://" + path) listed. --keep keeps the items as a template does (ListFolderFiles, what the
// program runs); without it the paths stream past and are only counted (ForEachFolderFile).
//
//   list_bench --create DIR [FILES]          makes DIR holding FILES empty files (default 100000)
//                                            spread over 3 levels of folders, 100 files per folder
//   list_bench [--repeats N] [--keep] DIR    lists DIR N times (default 5)

#include "engine/templates/FileTemplate.h"
#include "ThrowawayStores.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

int Create(const std::string& root, long files)
{
    constexpr long kPerFolder = 100;
    for (long i = 0; i < files; ++i) {
        const long folder = i / kPerFolder;
        const std::filesystem::path dir = std::filesystem::path(root) / ("d" + std::to_string(folder / 100)) /
                                          ("e" + std::to_string(folder % 100));
        if (i % kPerFolder == 0)
            std::filesystem::create_directories(dir);
        std::ofstream(dir / ("f" + std::to_string(i) + (i % 3 == 0 ? "" : ".dat")));
    }
    std::printf("created %ld files in %s\n", files, root.c_str());
    return 0;
}

// The process's resident memory now (VmRSS) or at its peak (VmHWM), in KiB.
long StatusKib(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(field))
            return std::atol(line.c_str() + std::strlen(field));
    }
    return -1;
}

int List(const std::string& root, int repeats, bool keep)
{
    double best = 1e300;
    std::size_t count = 0;
    std::size_t textBytes = 0;
    std::size_t heldBytes = 0;
    const long startKib = StatusKib("VmRSS:");
    for (int run = 0; run < repeats; ++run) {
        TFerroxItemList items;
        std::size_t streamed = 0;
        std::size_t streamedBytes = 0;
        const auto start = std::chrono::steady_clock::now();
        if (keep) {
            ListFolderFiles(root, "*.*", true, items);
        } else {
            ForEachFolderFile(root, "*.*", true, [&](std::string_view path) {
                ++streamed;
                streamedBytes += path.size() + std::string_view("file://").size();
            });
        }
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        count = keep ? items.size() : streamed;
        heldBytes = items.HeldBytes();
        // The text the kept items stand for, as the queue will get them.
        textBytes = keep ? items.TextBytes() : streamedBytes;
    }
    const long peakKib = StatusKib("VmHWM:");
    std::printf("files %zu best %.4f s over %d runs, %s, peak memory %ld KiB, grew %ld KiB, path text %zu bytes, "
                "held %zu bytes\n",
                count, best, repeats, keep ? "kept" : "streamed", peakKib, peakKib - startKib, textBytes, heldBytes);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const TThrowawayStores stores;
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--create")
        return Create(args[1], args.size() >= 3 ? std::atol(args[2].c_str()) : 100000);
    int repeats = 5;
    bool keep = false;
    while (args.size() > 1) {
        if (args[0] == "--keep") {
            keep = true;
            args.erase(args.begin());
        } else if (args[0] == "--repeats" && args.size() > 2) {
            repeats = std::atoi(args[1].c_str());
            args.erase(args.begin(), args.begin() + 2);
        } else {
            break;
        }
    }
    if (args.size() == 1)
        return List(args[0], repeats, keep);
    std::fprintf(stderr, "usage: list_bench --create DIR [FILES] | list_bench [--repeats N] [--keep] DIR\n");
    return 2;
}
