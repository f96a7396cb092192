#pragma once

// The program's own dialog that chooses files to shred. It lists a folder from the bytes of its
// entries, so every file shows, a name that is not UTF-8 included (each bad byte written as
// "\xHH"), and choosing one yields exactly its bytes. Listing runs on a thread of its own and fills
// the list as it goes; the UI thread never asks the file system anything, so neither a folder of
// 100,000 files nor a dead mount freezes the window. It learns what an entry is from the folder
// and the entry itself (lstat), never by opening or reading it.

#include "engine/shredder/ChosenPath.h"
#include "platform/BoundedThread.h"
#include "platform/FolderListing.h"
#include "shell/shredder/FilePlaces.h"

#include <QAbstractTableModel>
#include <QIcon>
#include <QDialog>
#include <QLocale>
#include <QRect>
#include <QWidget>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The dialog and everything built on it speak in the listing's terms.
using platform::CompareNamesNaturally;
using platform::IsFolderKind;
using platform::IsHiddenName;
using platform::JoinFolderAndName;
using platform::NaturalSortKey;
using platform::ParentFolder;
using platform::TFolderEntry;
using platform::TFolderEntryKind;
using platform::TFolderListingJob;
using platform::TResolvedPath;

class QCheckBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListWidget;
class QSplitter;
class QStringListModel;
class QToolButton;
class QTreeView;

// The type column in the user's language: "Folder", "PDF file", "File", ...; from the kind and the
// name's extension only.
[[nodiscard]] std::string FolderEntryTypeText(const TFolderEntry& entry);
// The extension of a file named NAME: what follows its last dot; empty for none (".profile" has
// none).
[[nodiscard]] std::string_view FileExtension(std::string_view name);
// The size column: "", "512 B", "1.5 kB", ... in decimal units (1 kB = 1,000 bytes), with
// LOCALE's decimal sign.
[[nodiscard]] std::string FolderEntrySizeText(const TFolderEntry& entry, const QLocale& locale);
// The locale of the program's language (not the system's: the window may be German under a C
// locale).
[[nodiscard]] QLocale InterfaceLocale();

// The entries of one folder, as they arrive, shown in the order chosen: folders first, then by
// the sort column (names in natural order), hidden ones left out unless asked for. New entries go
// to the end of the list at once and are sorted into place after: a list of up to
// BackgroundSortFrom() rows right away, a longer one on a thread of its own whose order is swapped
// in when ready, so no change costs the UI thread a sort of the whole list.
class TFolderEntryModel final : public QAbstractTableModel {
public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };

    explicit TFolderEntryModel(QObject* parent = nullptr);
    // Waits for a sort under way (it never touches a file system).
    ~TFolderEntryModel() override;

    // Empties it for a new listing, which ends with FinishListing.
    void Clear();
    // Adds entries; the selection and current row stay on theirs.
    void Append(std::vector<TFolderEntry> added);
    // Details of entries added earlier, by their index in the order they were added. Only a short
    // list signals them as changed data: a view of a long one repaints the rows it shows.
    void Update(std::vector<std::pair<std::size_t, TFolderEntry>> detailed);
    // The listing is complete: an order that waited for details (sizes, dates, links to
    // folders) is made right.
    void FinishListing();
    void SetShowHidden(bool show);
    [[nodiscard]] bool ShowHidden() const { return showHidden_; }
    // Whether rows still wait to be sorted into place.
    [[nodiscard]] bool Sorting() const;
    [[nodiscard]] std::size_t BackgroundSortFrom() const { return backgroundSortFrom_; }
    void SetBackgroundSortFrom(std::size_t rows) { backgroundSortFrom_ = rows; }

    [[nodiscard]] int RowCount() const { return static_cast<int>(rows_.size()); }
    [[nodiscard]] const TFolderEntry& EntryAt(int row) const;
    // The row of the entry named NAME (bytes); -1 when none is shown.
    [[nodiscard]] int RowOfName(const std::string& name) const;
    // Every type text of the entries so far, each once (to size the type column without measuring
    // rows).
    [[nodiscard]] const std::vector<std::string>& TypeTexts() const { return typeTexts_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;
    // Type-ahead: names are matched from their bytes, without making a text of every row.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

private:
    // What a sort needs of one entry, kept beside the entries so a sort takes a copy at once.
    struct TSortFacts {
        std::int64_t Size = -1;
        std::int64_t Date = 0;
        const std::string* Key = nullptr; // in keys_, which never moves one
        std::uint32_t Type = 0;           // index in typeTexts_
        bool Folder = false;
    };
    struct TSortInput {
        std::vector<std::uint32_t> Rows;
        std::vector<TSortFacts> Facts;
        std::vector<std::int64_t> TypeRank; // per type text, its place in natural order
        int Column = NameColumn;
        bool Ascending = true;
    };
    struct TSortItem;
    struct TSortRun;
    [[nodiscard]] static TSortFacts FactsOf(const TFolderEntry& entry, std::uint32_t type, const std::string& key);
    // The rows in their order; needs nothing of the model, so a thread can run it.
    [[nodiscard]] static std::vector<std::uint32_t> SortedRows(const TSortInput& input);
    [[nodiscard]] bool Shown(const TFolderEntry& entry) const;
    // The index in typeTexts_ of ENTRY's type text, added when new.
    [[nodiscard]] std::uint32_t TypeOf(const TFolderEntry& entry);
    // What a sort of every row needs, copied so a thread can sort it while entries change.
    [[nodiscard]] TSortInput SortInput() const;
    // Sorts what waits to be sorted, here or on the sort thread; nothing while a sort runs (its
    // end starts the next).
    void SortWhatWaits();
    void TakeSorted();
    // Shows the rows in ORDER, the selection and current row kept on their entries.
    void ShowOrder(std::vector<std::uint32_t> order);
    // Moves the persistent indexes from OLD rows to the rows their entries have now.
    void MovePersistentRows(const std::vector<std::uint32_t>& oldRows);

    std::deque<TFolderEntry> entries_;       // in the order they came; never moved once added
    std::shared_ptr<std::deque<std::string>> keys_; // per entry, its sort key; shared with a sort
    std::vector<std::uint32_t> typeOf_;      // per entry: its index in typeTexts_
    std::vector<TSortFacts> facts_;          // per entry
    std::vector<std::uint32_t> rows_;        // row -> entry
    std::size_t sortedRows_ = 0;             // rows_ up to here are in order; the rest came since
    bool orderStale_ = false;                // the sorted rows need sorting again
    bool filling_ = false;                   // a listing fills it (from Clear to FinishListing)
    std::uint64_t generation_ = 0;           // changes when rows_ changes other than at its end
    std::vector<std::string> typeTexts_;
    std::unordered_map<std::string, std::uint32_t> typeByKey_;
    bool showHidden_ = false;
    int sortColumn_ = NameColumn;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool orderNeedsDetails_ = false;
    std::size_t backgroundSortFrom_ = 10000;
    std::shared_ptr<TSortRun> sortRun_; // the sort under way
    QTimer sortPoll_;                   // looks for its end
    QLocale locale_ = InterfaceLocale();
    mutable std::map<int, QIcon> icons_; // by the style's standard pixmap
};

class TShredFileDialog final : public QDialog {
public:
    // SEVERAL lets the user choose more than one file.
    TShredFileDialog(QWidget* parent, bool several);
    ~TShredFileDialog() override;

    // Goes to FOLDER (bytes); it shows once resolved and fills as it is listed. A folder that
    // cannot be listed leaves the one shown and says why; FALLBACK, when given, is tried instead
    // while no folder is shown yet.
    void SetFolder(const std::string& folder, const std::string& fallback = {});
    // Goes to the folder WHERE returns, called off the UI thread (it may ask the file system),
    // else FALLBACK.
    void StartIn(std::function<std::string()> where, const std::string& fallback);
    // The folder shown, as the user went there: links kept, "." and ".." taken by name. What is
    // chosen in it is handed over in that form, so the shredder judges its links itself.
    [[nodiscard]] const std::string& Folder() const { return folder_; }
    // Whether a folder is still being resolved or listed.
    [[nodiscard]] bool Listing() const { return job_ != nullptr; }
    // Lets the event loop run until the folder is listed or MILLISECONDS have passed; false then.
    [[nodiscard]] bool WaitUntilListed(int milliseconds);
    // Selects the entry named NAME (bytes) of the folder shown; false when there is none.
    bool SelectName(const std::string& name);
    // The chosen files' paths (bytes), in the listing's order; filled when the dialog is accepted.
    [[nodiscard]] const std::vector<std::string>& ChosenFiles() const { return chosen_; }

    void SetShowHidden(bool show);
    [[nodiscard]] bool ShowHidden() const;
    // The places beside the list; until set, none.
    void SetPlaces(const std::vector<TFilePlace>& places);
    // Sets the places FIND returns, calling it off the UI thread (it may read files and stat).
    void FindPlaces(std::function<std::vector<TFilePlace>()> find);
    [[nodiscard]] const std::vector<TFilePlace>& Places() const { return places_; }

    void Back();
    void Forward();
    void Up();

    [[nodiscard]] QTreeView* View() const { return view_; }
    [[nodiscard]] QLineEdit* PathEdit() const { return pathEdit_; }
    [[nodiscard]] QListWidget* PlacesList() const { return placesList_; }
    [[nodiscard]] const TFolderEntryModel& Model() const { return model_; }
    // The message line (an error, or empty).
    [[nodiscard]] QString Message() const;

    // A first size that shows every column whole beside the places, within the screen.
    void FitToContents();
    // The same within ROOM, the screen's available area.
    void FitToContents(const QRect& room);
    // The width COLUMN is given, from its caption and the widest text it can hold; the name column
    // takes what is left (and elides a long name in its middle).
    [[nodiscard]] int ColumnWidth(int column) const;

    // Enter in the path line goes where it says; otherwise the selected files are chosen (a single
    // selected folder is entered instead).
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Move { New, Back, Forward };
    // Resolves TYPED (relative to the folder shown) off the UI thread: a folder is listed, a file
    // chosen.
    void Navigate(const std::string& typed, Move move, const std::string& fallback = {});
    void Follow(std::shared_ptr<TFolderListingJob> job, Move move, const std::string& fallback);
    void TakeFromJob();
    void ShowResolved(const TResolvedPath& target);
    void Activate(const QModelIndex& index);
    void ShowMessage(const QString& text);
    // Offers the names that complete TYPED: of the folder shown, or of the folder it points into.
    void Complete(const QString& typed);
    // Lists FOLDER (bytes, relative to the folder shown) for completion, unless it is listed.
    void ListForCompletion(const std::string& folder);
    // Starts the listing for completion unless too many are under way; false then.
    bool StartCompletionListing();
    void TakeCompletionNames();
    void MeasureFixedColumns();
    // The name column takes the room the others leave (no row is measured).
    void FitNameColumn();
    [[nodiscard]] int LeastNameWidth() const;
    // The width of the places for a widest label of LABEL pixels.
    [[nodiscard]] int PlacesWidthFor(int label) const;
    void UpdateButtons();

    std::string folder_;
    std::vector<std::string> history_;
    std::size_t historyIndex_ = 0;
    std::vector<std::string> chosen_;
    std::vector<TFilePlace> places_;
    TFolderEntryModel model_;
    std::shared_ptr<TFolderListingJob> job_;
    Move jobMove_ = Move::New;
    std::string jobFallback_;
    std::string selectWhenListed_;
    std::string typedBeforeStart_; // a relative name entered before the first folder was known
    QTimer poll_;
    QTimer placesPoll_;
    platform::TBoundedThread placesThread_; // finds the places; ended with the dialog
    // The listing of another folder that a typed path points into, for completion.
    std::shared_ptr<TFolderListingJob> otherJob_;
    std::string otherFolder_;
    std::string otherBase_;
    std::vector<std::string> otherNames_; // as shown (UTF-8)
    bool otherWaiting_ = false; // to be listed once fewer listings are under way
    QTimer otherPoll_;
    std::vector<int> fixedWidths_;
    QLineEdit* pathEdit_ = nullptr;
    QCompleter* completer_ = nullptr;
    QStringListModel* completions_ = nullptr;
    QTreeView* view_ = nullptr;
    QListWidget* placesList_ = nullptr;
    QSplitter* splitter_ = nullptr;
    int placesWidth_ = 0; // what the places would like
    bool fitted_ = false; // FitToContents gave the first size
    int mostWidth_ = QWIDGETSIZE_MAX; // the widest it may be on its screen
    QCheckBox* hidden_ = nullptr;
    QToolButton* back_ = nullptr;
    QToolButton* forward_ = nullptr;
    QToolButton* up_ = nullptr;
    QLabel* message_ = nullptr;
    QLabel* status_ = nullptr;
};
