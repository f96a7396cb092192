// Shreds the files named on the command line through the shred queue and the worker thread, the
// way dropped files travel: one queue call, one batch, every progress report handed to this
// (UI) thread and waited for. Prints the wall time from queueing to the finished report and this
// process's device-write accounting; exits 1 when any item failed.
//
//   queue_bench [--solid-state on|off] [--list LISTFILE] FILE...
//   queue_bench [--solid-state on|off] --template DIR
//
// --solid-state on: the overwrite makes its single solid-state pass; off: all 35 passes.
// --list: more files, one path a line (for more than a command line holds).
// --template: every file below DIR listed as the file kind of template lists it (mask "*.*",
// recursive), its list handed on the way the templates page's Apply hands it to the queue (the
// page keeps its listing meanwhile), then shredded. Prints the path text, the time from listing to
// the finished report, the peak resident memory of the whole process and its ratio to the path
// text (target: at most 1.5x, whatever DIR's length: measure with a short DIR, where the path text
// is least), the items shredded and failed, and how many regular files are left below DIR (exits 1
// unless every file is gone and the peak is within its target). Make the tree with
// `list_bench --create DIR FILES`; compare-list.sh runs it on 1,000,000 files.

#include "engine/shredder/ShredderController.h"
#include "engine/shredder/SolidStateProbe.h"
#include "engine/templates/FileTemplate.h"
#include "foundation/UiDispatcher.h"

#include "ProcessIo.h"
#include "ThrowawayStores.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The most the whole process may hold at its peak, as a multiple of the path text it lists.
constexpr double kPeakOverPathText = 1.5;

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

// The process's peak resident memory (VmHWM), in KiB.
long PeakKib()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + std::strlen("VmHWM:"));
    }
    return -1;
}

long RegularFilesBelow(const std::string& root)
{
    long count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        count += entry.is_regular_file() ? 1 : 0;
    return count;
}

// A template over ROOT from listing to the last file, as the program runs it.
int RunTemplate(const std::string& root, const TShredFileSettings& settings)
{
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    Finished finished;
    const auto start = std::chrono::steady_clock::now();
    TFerroxItemList listed;
    ListFolderFiles(root, "*.*", true, listed);
    const std::size_t textBytes = listed.TextBytes();
    const std::chrono::duration<double> listing = std::chrono::steady_clock::now() - start;
    // The listing the page keeps; its Apply queues this very list.
    const auto items = std::make_shared<const TFerroxItemList>(std::move(listed));
    std::chrono::duration<double> elapsed{};
    {
        TKorvex3ControllerFerrox controller(std::make_shared<TShredderQueue>(), ui, settings);
        controller.AddFinishedListener({&finished, &Finished::OnFinished});
        if (!controller.QueueShredderItems(items))
            return 1;
        while (!finished.seen)
            ui->pumpOne(std::chrono::milliseconds(100));
        elapsed = std::chrono::steady_clock::now() - start;
    }
    const long peak = PeakKib();
    const long left = RegularFilesBelow(root);
    const double overText = static_cast<double>(peak) * 1024.0 / static_cast<double>(textBytes);
    const bool peakMet = overText <= kPeakOverPathText;
    std::printf("template items %zu path text %zu bytes listing %.3f s total %.3f s peak memory %ld KiB "
                "(%.2fx the path text, target <= %.1f: %s) shredded %d failed %d files left %ld\n",
                items->size(), textBytes, listing.count(), elapsed.count(), peak, overText, kPeakOverPathText,
                peakMet ? "met" : "MISSED", finished.shredded, finished.failed, left);
    return peakMet && finished.failed == 0 && left == 0 && finished.total == static_cast<int>(items->size()) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const TThrowawayStores stores;
    bool solidState = false;
    std::vector<std::string> files;
    std::string templateRoot;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--solid-state" && i + 1 < argc) {
            solidState = std::string(argv[++i]) == "on";
        } else if (arg == "--template" && i + 1 < argc) {
            templateRoot = argv[++i];
        } else if (arg == "--list" && i + 1 < argc) {
            std::ifstream list(argv[++i]);
            for (std::string line; std::getline(list, line);)
                if (!line.empty())
                    files.push_back(line);
        } else {
            files.push_back(arg);
        }
    }
    TShredFileSettings settings;
    settings.IsSolidState = [solidState](dev_t) { return solidState; };
    if (!templateRoot.empty())
        return RunTemplate(templateRoot, settings);
    if (files.empty()) {
        std::fprintf(stderr, "usage: queue_bench [--solid-state on|off] [--list LISTFILE] FILE... | "
                             "queue_bench [--solid-state on|off] --template DIR\n");
        return 2;
    }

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
