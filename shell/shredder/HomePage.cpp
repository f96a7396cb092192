#include "shell/shredder/HomePage.h"

#include "controls/wheel/Wheel.h"
#include "engine/shredder/ShredderController.h"
#include "engine/shredder/ShredderTally.h"
#include "foundation/NameText.h"
#include "foundation/logging/LogFile.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "foundation/settings/UserSettings.h"
#include "platform/AppPaths.h"
#include "shell/QtBytes.h"
#include "shell/desktop/PortalFileChooser.h"
#include "shell/desktop/SessionBusConnection.h"
#include "shell/shredder/ShredFileDialog.h"
#include "shell/shredder/TemplatesPage.h"

#include <QAction>
#include <QCoreApplication>
#include <QPointer>
#include <QDBusConnection>
#include <QString>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>
#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Translated(const char* AOriginal)
{
    return Korvex3Translator().Translate("shredder.ui.frame.main", AOriginal);
}

QString QTranslated(const char* AOriginal) { return QString::fromStdString(Translated(AOriginal)); }

// Puts TEXT in the value column of ROW of the table's only category, redrawing only on a change.
void setValueText(TKorvex3FrameTable* table, std::int32_t row, const std::string& text)
{
    if (table == nullptr || table->TableData().Count() == 0 || table->TableData()[0].RowCount() <= row)
        return;
    TKorvexPravelTableDataCell& cell = table->TableData()[0].Rows[row].Cells.EnsureIndex(1);
    if (cell.Text() == text)
        return;
    cell.SetPlainText(text);
    table->InvalidateLayout();
    table->Changed();
}

} // namespace

TShredderDisplayCounts ShredderDisplayCounts(int total, int shredded, const std::vector<TResultRow>& results)
{
    if (total != 0)
        return {shredded, total};
    const auto done = std::count_if(results.begin(), results.end(),
                                    [](const TResultRow& row) { return row.Category == TResultCategory::Shredded; });
    return {static_cast<int>(done), static_cast<int>(results.size())};
}

std::string ShredderCounterText(TShredderDisplayCounts counts)
{
    return std::to_string(counts.Done) + "/" + std::to_string(counts.Total);
}

double ShredderInnerProgress(int total, int failed)
{
    if (failed <= 0 || total <= 0)
        return 1.0;
    return static_cast<double>(total - failed) / static_cast<double>(total);
}

std::string QueueFailureText(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += PrintableName(name) + "\n";
    return "Unable to add file \"" + list + "\" to the file scanner.";
}

std::vector<std::string> QueueShredderNames(const std::vector<std::string>& names, const TShredderQueueCall& queue,
                                            const std::function<void(const std::string&)>& logError)
{
    if (names.empty() || queue(names))
        return {};
    logError(QueueFailureText(names));
    std::vector<std::string> refused;
    if (names.size() == 1)
        return names;
    for (const std::string& name : names) {
        if (!queue({name})) {
            logError(QueueFailureText({name}));
            refused.push_back(name);
        }
    }
    return refused;
}

bool IsInsideFolder(const std::string& path, const std::string& folder)
{
    if (folder.empty() || path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    // "/" holds everything; otherwise "/opt/app" holds "/opt/app/x" but not "/opt/apple".
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

std::string ShredderDialogStartFolder(const std::string& remembered, const std::string& home,
                                      const std::string& programFolder,
                                      const std::function<bool(const std::string&)>& isFolder)
{
    for (const std::string* candidate : {&remembered, &home})
        if (!candidate->empty() && isFolder(*candidate) && !IsInsideFolder(*candidate, programFolder))
            return *candidate;
    return "/";
}

namespace {

// This machine's name, which a chooser may put as the host of its file URIs.
std::string LocalMachineName()
{
    char name[HOST_NAME_MAX + 1] = {};
    return ::gethostname(name, sizeof(name) - 1) == 0 ? std::string(name) : std::string();
}

// PATH (bytes) with links, "." and ".." resolved; empty when it does not exist.
std::string resolvedPath(const std::string& path)
{
    if (path.empty())
        return {};
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool isExistingFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::optional<std::vector<std::string>> ChooseFilesToShred(QWidget* parent, TShredderFileChoice choice)
{
    TKorvexPravelSettingStringValue& remembered = KorvexPravelSettings().Ferrox->LastFileFolder;
    const std::string home = HomeFolderBytes();
    // Which folder to start in is asked of the file system off the UI thread (a remembered folder
    // on a dead mount must not freeze the window); the portal is given the remembered one as it is.
    const std::string rememberedFolder = remembered.GetValue();
    const std::string programFolder = platform::ProgramFolder();
    const auto startFolder = [rememberedFolder, home, programFolder] {
        return ShredderDialogStartFolder(resolvedPath(rememberedFolder), resolvedPath(home), resolvedPath(programFolder),
                                         isExistingFolder);
    };
    const std::string start =
        rememberedFolder.empty() || IsInsideFolder(rememberedFolder, programFolder) ? home : rememberedFolder;
    TKorvexPravelFerroxSettings& settings = *KorvexPravelSettings().Ferrox;
    std::vector<std::string> recent = RecentFoldersFromText(settings.RecentFileFolders.GetValue());
    std::vector<std::string> chosen;
    // The desktop's own chooser where it offers one; names come back as the bytes of their URIs.
    // The probe says yes only where the session names a bus.
    std::optional<QDBusConnection> bus;
    if (SessionPortalFileChooserProbe().Offered())
        bus = NamedSessionBus();
    if (bus) {
        const TPortalChooserModality modality(parent);
        const TPortalChoice answer = ChooseWithPortal(
            *bus,
            {Translated("Choose files to shred"), choice == TShredderFileChoice::Several, start, PortalParentWindow(parent),
             LocalMachineName()});
        switch (answer.What) {
        case TPortalChoice::Outcome::Chosen:
            chosen = answer.Paths;
            break;
        case TPortalChoice::Outcome::ProgramClosing:
            // The program is closing: nothing to tell, and no dialog of its own to open.
            return std::nullopt;
        case TPortalChoice::Outcome::Cancelled:
            if (!answer.Error.empty())
                Korvex3Logger().AddLine("File choice closed: " + answer.Error);
            return std::nullopt;
        case TPortalChoice::Outcome::Refused:
            Korvex3Logger().LogError("File choice refused: " + answer.Error);
            return std::nullopt;
        case TPortalChoice::Outcome::Unavailable:
            Korvex3Logger().LogError("The desktop's file chooser failed, the program's own is used: " + answer.Error);
            break;
        }
    }
    if (chosen.empty()) {
        // The program's own dialog: it lists names as the bytes they are, and never reads a file
        // to guess its type.
        TShredFileDialog dialog(parent, choice == TShredderFileChoice::Several);
        dialog.SetShowHidden(settings.ShowHiddenFiles.GetValue());
        dialog.FindPlaces([home, recent] { return CollectPlaces(SessionPlaceSources(home, recent)); });
        dialog.StartIn(startFolder, "/");
        dialog.FitToContents();
        const bool accepted = dialog.exec() == QDialog::Accepted && !dialog.ChosenFiles().empty();
        if (dialog.ShowHidden() != settings.ShowHiddenFiles.GetValue())
            (void)settings.ShowHiddenFiles.SetValue(dialog.ShowHidden());
        if (!accepted)
            return std::nullopt;
        chosen = dialog.ChosenFiles();
    }
    // A folder that cannot be remembered only costs the user a walk next time (it is logged). The
    // store is written (and synced) only when the folder changed: while a run keeps the disk busy
    // a sync can take seconds, and the window would wait for it.
    const std::string folder = ParentFolder(chosen.front());
    if (folder != remembered.GetValue())
        (void)remembered.SetValue(folder);
    if (recent.empty() || recent.front() != folder)
        (void)settings.RecentFileFolders.SetValue(RecentFoldersText(WithRecentFolder(recent, folder)));
    return chosen;
}

// ---------------------------------------------------------------------------------------------
// The page

namespace {

// Names dropped on a home page and not handed over yet (each logged, then queued), handed over in
// slices between turns of the event loop. They belong to the program, not to the page that took
// them: a page closed in the middle of a large drop leaves the rest to go on in slices (a drop on
// the next page queues behind them), and only the program's end hands over what is left at once,
// when the window is gone.
class TPendingDrops final : public QObject {
public:
    explicit TPendingDrops(QObject* parent) : QObject(parent)
    {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        connect(&timer_, &QTimer::timeout, this, [this] { Slice(); });
    }
    // The queue's stop names every item it drops, so what is left still reaches the log and the queue.
    ~TPendingDrops() override { All(); }
    TPendingDrops(const TPendingDrops&) = delete;
    TPendingDrops& operator=(const TPendingDrops&) = delete;

    using TLogNames = void (*)(const std::vector<std::string>& names);

    // NAMES go behind those still waiting; LOGNAMES writes each one's line.
    void Add(std::vector<std::string> names, TLogNames logNames)
    {
        logNames_ = logNames;
        if (Pending() == 0)
            names_ = std::move(names);
        else
            names_.insert(names_.end(), std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
        Slice();
    }
    // Every name still waiting, now.
    void All()
    {
        timer_.stop();
        while (Pending() > 0)
            (void)HandOver(Pending());
    }
    // PAGE is told after each slice (ONSLICE), in place of the page told so far; an empty
    // ONSLICE stops telling PAGE.
    void Watch(const QObject* page, std::function<void()> onSlice)
    {
        if (!onSlice && page != watcher_)
            return;
        watcher_ = onSlice ? page : nullptr;
        onSlice_ = std::move(onSlice);
    }

private:
    // One slice; the next waits for the event loop's next turn.
    void Slice()
    {
        const auto deadline = std::chrono::steady_clock::now() + kSliceTime;
        std::size_t handed = 0;
        while (Pending() > 0 && handed < kSliceNames && (handed == 0 || std::chrono::steady_clock::now() < deadline))
            handed += HandOver(kChunk);
        if (onSlice_)
            onSlice_();
        if (Pending() > 0)
            timer_.start();
    }
    std::size_t Pending() const { return names_.size() - handedOver_; }
    // Logs and queues the next names, at most MOST; returns how many.
    std::size_t HandOver(std::size_t most)
    {
        const auto first = names_.begin() + static_cast<std::ptrdiff_t>(handedOver_);
        const auto last = first + static_cast<std::ptrdiff_t>(std::min(most, Pending()));
        const std::vector<std::string> names(std::make_move_iterator(first), std::make_move_iterator(last));
        handedOver_ += names.size();
        if (handedOver_ == names_.size()) {
            names_ = {};
            handedOver_ = 0;
        }
        // Each name's line is written before the worker can take the name and write of it.
        if (logNames_ != nullptr)
            logNames_(names);
        Queue(names);
        return names.size();
    }
    static void Queue(const std::vector<std::string>& names)
    {
        // After the engine's tear-down there is nowhere to queue: the names are logged as refused.
        TKorvex3ControllerFerrox* const controller = ExistingFerroxController();
        if (controller == nullptr) {
            Korvex3Logger().LogError(QueueFailureText(names));
            return;
        }
        (void)QueueShredderNames(
            names, [controller](const std::vector<std::string>& list) { return controller->QueueShredderFile(list); },
            [](const std::string& text) { Korvex3Logger().LogError(text); });
    }

    static constexpr std::size_t kChunk = 128;
    static constexpr std::size_t kSliceNames = 4096;
    static constexpr std::chrono::milliseconds kSliceTime{2};
    // The names not handed over yet are those from HANDEDOVER_ on (the others are moved out).
    std::vector<std::string> names_;
    std::size_t handedOver_ = 0;
    QTimer timer_;
    TLogNames logNames_ = nullptr;
    const QObject* watcher_ = nullptr;
    std::function<void()> onSlice_;
};

TPendingDrops& PendingDrops()
{
    // Goes with the application object, after the window.
    static QPointer<TPendingDrops> drops;
    if (drops.isNull())
        drops = new TPendingDrops(QCoreApplication::instance());
    return *drops;
}

} // namespace

TFrameKorvex3Shredder::TFrameKorvex3Shredder(QWidget* owner) : inherited(owner)
{
    TKorvex3ControllerFerrox& controller = FerroxController();
    controller.AddProgressListener(TOnFerroxProgressEvent(this, &TFrameKorvex3Shredder::ShredderProgress));
    controller.AddFinishedListener(TOnFerroxFinishedEvent(this, &TFrameKorvex3Shredder::ShredderFinished));
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, [this] { FrameEnded(); });
    // Asked now, so the answer is in by the first click on the wheel.
    (void)SessionPortalFileChooserProbe();
    PendingDrops().Watch(this, [this] { UpdateFromController(); });
    totalRecheck_.setSingleShot(true);
    totalRecheck_.setInterval(100);
    connect(&totalRecheck_, &QTimer::timeout, this, [this] { ShowShreddedTotal(); });
}

TFrameKorvex3Shredder::~TFrameKorvex3Shredder()
{
    // Names dropped and not handed over yet go on in slices without the page.
    PendingDrops().Watch(this, {});
    if (TKorvex3ControllerFerrox* controller = ExistingFerroxController()) {
        controller->RemoveProgressListener(TOnFerroxProgressEvent(this, &TFrameKorvex3Shredder::ShredderProgress));
        controller->RemoveFinishedListener(TOnFerroxFinishedEvent(this, &TFrameKorvex3Shredder::ShredderFinished));
    }
}

std::string TFrameKorvex3Shredder::Caption() { return Translated("Korvex Ferrox"); }

void TFrameKorvex3Shredder::CreateActions()
{
    inherited::CreateActions();
    aDetails_ = new QAction(QTranslated("Details"), this);
    aAddMore_ = new QAction(QTranslated("Add more..."), this);
    aAddFiles_ = new QAction(QTranslated("Add file(s)..."), this);
    connect(aDetails_, &QAction::triggered, this,
            [this] { OpenFrame(TFrameKorvex3ShredderResults::StaticFrameClass(), true, nullptr); });
    connect(aAddMore_, &QAction::triggered, this,
            [this] { OpenFrame(TFrameKorvex3ShredderTemplates::StaticFrameClass(), true, nullptr); });
    connect(aAddFiles_, &QAction::triggered, this, [this] { AddFilesExecute(); });
}

void TFrameKorvex3Shredder::InitializeTable(TKorvex3FrameTable& table)
{
    inherited::InitializeTable(table);
    table.FillTwoRowTable(Translated("Shredder"), Translated("Number of files shredded in this session"),
                          Translated("Total count of shredded files"), "0", "0");
    for (QAction* action : {aDetails_, aAddMore_, aAddFiles_})
        (void)table.Header().AddAction(action);
    UpdateDisplayTable(0, 0, 0, 0);
    ShowShreddedTotal();
}

void TFrameKorvex3Shredder::InitializeWheel(TKorvexPravelWheel& wheel)
{
    inherited::InitializeWheel(wheel);
    wheel.SetTickMode(tmStatus);
    wheel.SetTextMode(txmTwoLines);
    wheel.SetTitle(Translated("Shredder"));
    wheel.SetSubTitle(Translated("Drop file (or click)"));
    wheel.SetInnerProgress(0);
    wheel.SetOuterProgress(0);
    // A click on the wheel opens the file dialog; the chosen or dropped names come here.
    wheel.SetHandleFiles(true);
    wheel.SetFileChooser([this](QWidget* parent) { return chooser_(parent, TShredderFileChoice::Several); });
    wheel.OnDropFiles = [this](TCustomKorvexPravelWheel*, const std::vector<std::string>& names) { ProcessFiles(names); };
}

void TFrameKorvex3Shredder::ProcessFiles(std::vector<std::string> fileNames)
{
    if (Wheel() != nullptr)
        Wheel()->SetTickMode(tmProgress);
    HandOverFiles(std::move(fileNames));
}

void TFrameKorvex3Shredder::HandOverFiles(std::vector<std::string> fileNames)
{
    // Before any page the controller (and its worker) may not exist yet: made here, not refused.
    (void)FerroxController();
    // Behind the names still being handed over, so every drop keeps its place.
    PendingDrops().Add(std::move(fileNames), [](const std::vector<std::string>& names) { LogFileNames(names); });
}

void TFrameKorvex3Shredder::AddFilesExecute()
{
    std::optional<std::vector<std::string>> chosen = chooser_(this, TShredderFileChoice::One);
    if (chosen && !chosen->empty())
        ProcessFiles(std::move(*chosen));
}

void TFrameKorvex3Shredder::ShownAfterFrame(TKorvex3Frame* previousFrame)
{
    inherited::ShownAfterFrame(previousFrame);
    auto* templates = dynamic_cast<TFrameKorvex3ShredderTemplates*>(previousFrame);
    if (templates == nullptr || templates->ClosedWithoutApply)
        return;
    // The Apply is used up here, so showing this page again after it queues nothing more.
    templates->ClosedWithoutApply = true;
    // Files dropped before the templates were applied go first. The marked templates' lists go to
    // the queue as the templates page holds them, not copied.
    PendingDrops().All();
    TKorvex3ControllerFerrox& controller = FerroxController();
    for (const auto& items : SelectedTemplateItems().Lists()) {
        if (!controller.QueueShredderItems(items))
            Korvex3Logger().LogError("Unable to add the " + std::to_string(items->size()) +
                                     " items of a template to the file scanner.");
    }
    UpdateFromController();
}

void TFrameKorvex3Shredder::ShredderProgress(int AFilesTotal, int AFilesQueued, int AFilesShredded, int AFilesFailed,
                                             double AProgress)
{
    const TProgressFigures figures{AFilesTotal, AFilesQueued, AFilesShredded, AFilesFailed, AProgress};
    // Only the timer's timeout, run by the event loop, ends a frame: every report until then is held.
    if (frame_.isActive()) {
        held_ = figures;
        holding_ = true;
        return;
    }
    ShowProgress(figures);
    frame_.start();
}

bool TFrameKorvex3Shredder::ShowHeldProgress()
{
    if (!holding_)
        return false;
    holding_ = false;
    ShowProgress(held_);
    return true;
}

void TFrameKorvex3Shredder::FrameEnded()
{
    // What was just shown opens the next frame.
    if (ShowHeldProgress())
        frame_.start();
}

void TFrameKorvex3Shredder::ShowProgress(const TProgressFigures& figures)
{
    if (Wheel() != nullptr)
        Wheel()->SetTickMode(tmProgress);
    UpdateDisplayTable(figures.Total, figures.Queued, figures.Shredded, figures.Failed);
    if (Wheel() != nullptr) {
        Wheel()->SetInnerProgress(ShredderInnerProgress(figures.Total, figures.Failed));
        Wheel()->SetOuterProgress(figures.Progress);
    }
}

void TFrameKorvex3Shredder::ShredderFinished(int, int, int, double)
{
    // The last report is shown before the wheel goes idle.
    (void)ShowHeldProgress();
    frame_.stop();
    if (Wheel() != nullptr)
        Wheel()->SetTickMode(tmStatus);
    // The worker stored the run's shredded items before it said the run finished.
    ShowShreddedTotal();
}

void TFrameKorvex3Shredder::ShowShreddedTotal()
{
    // Items counted and still on their way to the settings are counted all the same; those the
    // settings could not take are said to be unsaved.
    const TShreddedTotalToShow shown = ShreddedTotalToShow();
    const std::string total = std::to_string(shown.Total);
    if (shown.NotStored == 0)
        setValueText(BottomTable(), 1, total);
    else {
        constexpr char kUnsaved[] = "%s (not saved)";
        setValueText(BottomTable(), 1, FillPlaceholder(kUnsaved, Translated(kUnsaved), total));
    }
    // The worker's store runs on after the run: shown again once it is done, or failed.
    if (ShreddedOnTheWay() && !totalRecheck_.isActive())
        totalRecheck_.start();
}

void TFrameKorvex3Shredder::UpdateFromController()
{
    TKorvex3ControllerFerrox& controller = FerroxController();
    UpdateDisplayTable(controller.GetFilesQueued(), controller.GetFilesTotal(), controller.GetFilesShredded(),
                       controller.GetFilesFailed());
    if (Wheel() != nullptr) {
        Wheel()->SetInnerProgress(controller.GetSuccessRate());
        Wheel()->SetOuterProgress(controller.GetProgress());
    }
}

void TFrameKorvex3Shredder::UpdateDisplayTable(int ATotal, int, int AShredded, int)
{
    TKorvex3FrameTable* table = BottomTable();
    if (table == nullptr || table->TableData().Count() == 0 || table->TableData()[0].RowCount() == 0)
        return;
    std::vector<TResultRow> results;
    if (ATotal == 0)
        results = ResultRowsFromEntries(FerroxController().GetQueueStatusEntries());
    setValueText(table, 0, ShredderCounterText(ShredderDisplayCounts(ATotal, AShredded, results)));
}

void ShredderUIFrameMainStartup() { (void)RegisterFrameClass(TFrameKorvex3Shredder::StaticFrameClass()); }

void ShredderUIFrameMainTeardown() {}
