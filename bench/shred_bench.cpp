// Shreds the files named on the command line the way the worker does (35 passes, small files
// side by side in groups), with the solid-state shortcut switched off so every run makes the full
// pass count. Prints the wall time
// and this process's device-write accounting; exits 1 when any file failed.
//
//   shred_bench [--passes N] FILE...

#include "engine/shredder/FileGroups.h"
#include "engine/shredder/OverwriteRoutine.h"

#include "ProcessIo.h"
#include "ThrowawayStores.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const TThrowawayStores stores;
    int passes = 35;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--passes" && i + 1 < argc)
            passes = std::atoi(argv[++i]);
        else
            files.push_back(arg);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: shred_bench [--passes N] FILE...\n");
        return 2;
    }
    TShredOptions options;
    options.IsSolidState = [](dev_t) { return false; };

    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    std::vector<bool> small;
    for (const auto& file : files)
        small.push_back(IsSmallFileOnDisk(file));
    std::vector<TShredResult> results(files.size());
    std::size_t first = 0;
    TFilesTogether together;
    for (const std::size_t length : PlanFileGroups(small)) {
        together.Run(length, [&](std::size_t i) {
            results[first + i] = RunSecureDelete(passes, files[first + i], options);
        });
        first += length;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!results[i].Ok) {
            ++failures;
            std::fprintf(stderr, "failed (reason %d, %s): %s\n", results[i].ErrorCode, results[i].FailureText.c_str(),
                         files[i].c_str());
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("files %zu failed %d passes %d seconds %.3f\n", files.size(), failures, passes, elapsed.count());
    PrintProcessIo();
    return failures == 0 ? 0 : 1;
}
