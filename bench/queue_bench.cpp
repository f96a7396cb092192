// Shreds the files named on the command line through the shred queue and the worker thread, the
// way dropped files travel: one queue call, one batch, every progress report handed to this
// (UI) thread and waited for. Prints the wall time from queueing to the finished report and this
// process's device-write accounting; exits 1 when any item failed.
//
//   queue_bench [--solid-state on|off] [--list LISTFILE] FILE...
//
// --solid-state on: the overwrite makes its single solid-state pass; off: all 35 passes.
// --list: more files, one path a line (for more than a command line holds).

#include "engine/shredder/ShredderController.h"
#include "engine/shredder/SolidStateProbe.h"
#include "foundation/UiDispatcher.h"

#include "ProcessIo.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Finished {
    bool seen = false;
    int total = 0;
    int shredded = 0;
    int failed = 0;
    void OnFinished(int t, int s, int f, double)
    {
        seen = true;
        total = t;
        shredded = s;
        failed = f;
    }
};

} // namespace

int main(int argc, char** argv)
{
    bool solidState = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--solid-state" && i + 1 < argc) {
            solidState = std::string(argv[++i]) == "on";
        } else if (arg == "--list" && i + 1 < argc) {
            std::ifstream list(argv[++i]);
            for (std::string line; std::getline(list, line);)
                if (!line.empty())
                    files.push_back(line);
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: queue_bench [--solid-state on|off] [--list LISTFILE] FILE...\n");
        return 2;
    }
    TShredFileSettings settings;
    settings.IsSolidState = [solidState](dev_t) { return solidState; };

    auto ui = std::make_shared<TPumpedUiDispatcher>();
    Finished finished;
    std::chrono::duration<double> elapsed{};
    std::vector<TShredStatusEntry> statuses;
    {
        TKorvex3ControllerFerrox controller(std::make_shared<TShredderQueue>(), ui, settings);
        controller.AddFinishedListener({&finished, &Finished::OnFinished});
        const auto start = std::chrono::steady_clock::now();
        if (!controller.QueueShredderFile(files))
            return 1;
        while (!finished.seen)
            ui->pumpOne(std::chrono::milliseconds(100));
        elapsed = std::chrono::steady_clock::now() - start;
        statuses = controller.GetQueueStatusEntries();
    }
    for (const auto& entry : statuses) {
        if (entry.status != TShredOutcome::Shredded)
            std::fprintf(stderr, "failed: %s: %s\n", entry.item.c_str(), entry.reason.c_str());
    }
    std::printf("files %d shredded %d failed %d passes %s seconds %.3f\n", finished.total, finished.shredded,
                finished.failed, solidState ? "1 (solid-state)" : "35",
                elapsed.count());
    PrintProcessIo();
    return finished.failed == 0 && finished.total == static_cast<int>(files.size()) ? 0 : 1;
}
