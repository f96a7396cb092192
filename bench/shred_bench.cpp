// Shreds the files named on the command line the way the worker does (35 passes), with the
// solid-state shortcut switched off so every run makes the full pass count. Prints the wall time
// and this process's device-write accounting; exits 1 when any file failed.
//
//   shred_bench [--passes N] FILE...

#include "engine/shredder/OverwriteRoutine.h"

#include "ProcessIo.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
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
    for (const auto& file : files) {
        const TShredResult result = RunSecureDelete(passes, file, options);
        if (!result.Ok) {
            ++failures;
            std::fprintf(stderr, "failed (reason %d, %s): %s\n", result.ErrorCode, result.FailureText.c_str(),
                         file.c_str());
        }
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("files %zu failed %d passes %d seconds %.3f\n", files.size(), failures, passes, elapsed.count());
    PrintProcessIo();
    return failures == 0 ? 0 : 1;
}
