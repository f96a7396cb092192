#pragma once

// The shredder's home page: the wheel that takes dropped or chosen files, the status buttons and
// a two-row table with this run's counters and the page's actions (details, templates, add files).

#include "shell/pages/FrameFramework.h"
#include "shell/shredder/ResultsPage.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

// --- what the page shows and does, apart from any widget ---

struct TShredderDisplayCounts {
    int Done = 0;
    int Total = 0;
    bool operator==(const TShredderDisplayCounts&) const = default;
};

// The counter of this run. With a total above 0 it is SHREDDED of TOTAL; with a total of 0 the
// processed items (RESULTS) are counted instead: all of them, and the shredded ones as done.
[[nodiscard]] TShredderDisplayCounts ShredderDisplayCounts(int total, int shredded,
                                                           const std::vector<TResultRow>& results);
// "done/total".
[[nodiscard]] std::string ShredderCounterText(TShredderDisplayCounts counts);

// The inner ring: the share of items not failed, 1 while none failed (and when TOTAL is 0).
[[nodiscard]] double ShredderInnerProgress(int total, int failed);

// The text logged when NAMES could not be queued: every name (escaped) followed by a line break.
[[nodiscard]] std::string QueueFailureText(const std::vector<std::string>& names);

// Queues NAMES, unchanged and in order, through QUEUE. When the whole list is refused each name is
// tried on its own, so one that cannot be queued does not keep the others back; every refusal is
// passed to LOGERROR with QueueFailureText. Returns the names that could not be queued.
using TShredderQueueCall = std::function<bool(const std::vector<std::string>&)>;
std::vector<std::string> QueueShredderNames(const std::vector<std::string>& names, const TShredderQueueCall& queue,
                                            const std::function<void(const std::string&)>& logError);

// --- choosing files ---

// How many files a file dialog takes: the wheel's click takes several, "Add file(s)..." one.
enum class TShredderFileChoice { Several, One };
// Asks the user for files to shred: the chosen names (as the file system spells them) in the
// dialog's order, or nothing when the dialog was cancelled. Tests put their own in.
using TShredderFileChooser =
    std::function<std::optional<std::vector<std::string>>(QWidget* parent, TShredderFileChoice choice)>;
// The desktop's file chooser where a portal offers one (names decoded from its file URIs to their
// bytes), else the program's own file dialog: existing entries only, resizable, detail view,
// nothing selected, every name shown and chosen as its bytes. Either opens in the remembered
// folder (the own dialog in ShredderDialogStartFolder of it), and an accepted choice remembers the
// folder of its first file and keeps it among the recent places.
std::optional<std::vector<std::string>> ChooseFilesToShred(QWidget* parent, TShredderFileChoice choice);

// Where a file dialog opens: REMEMBERED when it is an existing folder (ISFOLDER) outside the
// program's folder, else HOME when that is outside it, else "/". The start-up makes the program's
// folder the current one, and a dialog opened there would offer the program's own files for
// shredding. All paths are absolute and resolved (no links, no "..", no trailing "/").
[[nodiscard]] std::string ShredderDialogStartFolder(const std::string& remembered, const std::string& home,
                                                    const std::string& programFolder,
                                                    const std::function<bool(const std::string&)>& isFolder);
// True when PATH is FOLDER or lies below it.
[[nodiscard]] bool IsInsideFolder(const std::string& path, const std::string& folder);

// --- the page ---

class TKorvex3ShredderMainTable : public TKorvex3FrameTable {
public:
    using TKorvex3FrameTable::TKorvex3FrameTable;
};

class TFrameKorvex3Shredder : public TCustomKorvex3WheelWithBottomTableFrame<TKorvex3ShredderMainTable> {
    KORVEX3_FRAME(TFrameKorvex3Shredder, TCustomKorvex3WheelWithBottomTableFrame<TKorvex3ShredderMainTable>)

public:
    // Listens to the process-wide controller (creating it, and with it the worker, when needed).
    explicit TFrameKorvex3Shredder(QWidget* owner = nullptr);
    // Stops listening.
    ~TFrameKorvex3Shredder() override;

    static bool ClassHandlesFiles() { return true; }
    static std::string Caption();
    static constexpr std::string (*ClassFrameCaption)() = &TFrameKorvex3Shredder::Caption;

    // Writes each name to the debug log and queues the names, unchanged and in order, and shows the
    // new counts. A drop of many thousands of names is handed over in slices of a few milliseconds
    // across turns of the event loop, so the window never stalls; each slice's names are logged
    // before they are queued, and a later drop queues behind the names still waiting.
    void ProcessFiles(std::vector<std::string> fileNames) override;
    // The same hand-over without a page: for the files named at start-up, which go to the worker
    // before the window is built (the page made later follows the run from its reports).
    static void HandOverFiles(std::vector<std::string> fileNames);
    // Queues the template selection when the templates page was just closed with Apply.
    void ShownAfterFrame(TKorvex3Frame* previousFrame) override;

    // The controller's reports (on the UI thread). The worker waits for each one, and small files
    // come faster than frames: a report is shown at once when none was shown within the last
    // frame, else it is held and the latest held one is shown when the frame ends.
    void ShredderProgress(int AFilesTotal, int AFilesQueued, int AFilesShredded, int AFilesFailed, double AProgress);
    // Shows a held report first. Also adds the items shredded since the last finished run to the
    // stored total.
    void ShredderFinished(int AFilesTotal, int AFilesShredded, int AFilesFailed, double AFinished);
    // Counters and rings from the controller's own figures.
    void UpdateFromController();
    // Row 0's "done/total" (AQueued and AFailed are not shown).
    void UpdateDisplayTable(int ATotal, int AQueued, int AShredded, int AFailed);

    // The dialogs of the wheel's click and of "Add file(s)..." (tests put their own in).
    void SetFileChooser(TShredderFileChooser chooser) { chooser_ = std::move(chooser); }

    QAction* DetailsAction() const { return aDetails_; }
    QAction* AddMoreAction() const { return aAddMore_; }
    QAction* AddFilesAction() const { return aAddFiles_; }

protected:
    void CreateActions() override;
    void InitializeTable(TKorvex3FrameTable& table) override;
    void InitializeWheel(TKorvexPravelWheel& wheel) override;

private:
    void AddFilesExecute();
    // Row 1: the stored total.
    void ShowShreddedTotal();
    struct TProgressFigures {
        int Total = 0;
        int Queued = 0;
        int Shredded = 0;
        int Failed = 0;
        double Progress = 0;
    };
    // Counter and rings from one report.
    void ShowProgress(const TProgressFigures& figures);
    // Shows the report held meanwhile, if any; false when none was.
    bool ShowHeldProgress();
    // The end of a frame: the held report, if any, is shown and opens the next frame.
    void FrameEnded();
    static constexpr int kFrameMs = 16;
    QTimer frame_;
    // Shows the total again while the worker's figures are on their way to the settings.
    QTimer totalRecheck_;
    TProgressFigures held_;
    bool holding_ = false;

    QAction* aDetails_ = nullptr;
    QAction* aAddMore_ = nullptr;
    QAction* aAddFiles_ = nullptr;
    TShredderFileChooser chooser_ = ChooseFilesToShred;
};

// Start-up step of the page's module: registers the frame class.
void ShredderUIFrameMainStartup();
void ShredderUIFrameMainTeardown();
