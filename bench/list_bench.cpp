// Lists every file below a folder the way the file kind of cleanup template does (breadth-first,
// mask "*.*", recursive, links never followed) and prints the count and the best wall time.
//
//   list_bench --create DIR [FILES]   makes DIR holding FILES empty files (default 100000) spread
//                                     over 3 levels of folders, 100 files per folder
//   list_bench [--repeats N] DIR      lists DIR N times (default 5)

#include "engine/templates/FileTemplate.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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

int List(const std::string& root, int repeats)
{
    double best = 1e300;
    std::size_t count = 0;
    for (int run = 0; run < repeats; ++run) {
        std::vector<std::string> items;
        const auto start = std::chrono::steady_clock::now();
        ListFolderFiles(root, "*.*", true, items);
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
        count = items.size();
    }
    std::printf("files %zu best %.4f s over %d runs\n", count, best, repeats);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--create")
        return Create(args[1], args.size() >= 3 ? std::atol(args[2].c_str()) : 100000);
    if (args.size() == 3 && args[0] == "--repeats")
        return List(args[2], std::atoi(args[1].c_str()));
    if (args.size() == 1)
        return List(args[0], 5);
    std::fprintf(stderr, "usage: list_bench --create DIR [FILES] | list_bench [--repeats N] DIR\n");
    return 2;
}
