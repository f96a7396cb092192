#include "shell/shredder/ShredFileDialog.h"

#include "foundation/NameText.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/AsciiText.h"
#include "shell/QtBytes.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMargins>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

namespace {

std::string Translated(const char* original)
{
    return Korvex3Translator().Translate("shredder.ui.filedialog", original);
}

QString QTranslated(const char* original) { return QString::fromStdString(Translated(original)); }

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Text written for a person from bytes: never a replacement character in place of a byte.
QString Shown(const std::string& bytes) { return FromUtf8(PrintableName(bytes)); }

// How many new entries one turn of the event loop takes in: small enough that adding them to a
// list of 100,000 stays well below a frame's worth of stall.
constexpr std::size_t kEntriesPerTurn = 1024;

// The most names the path line offers to complete.
constexpr int kMostCompletions = 500;

// How long the folder to start in may take to answer before the fallback is shown.
constexpr std::chrono::milliseconds kStartAnswerTime{1500};

// How many listings for completion may be under way at once, in the whole program.
constexpr std::size_t kMostCompletionListings = 2;

// Up to how many rows the model announces details as a change of every row.
constexpr std::size_t kRowsToldOfDetails = 4096;

} // namespace

std::string_view FileExtension(std::string_view name)
{
    const auto dot = name.rfind('.');
    // ".profile" is a hidden file without an extension, "name." one with an empty extension.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

std::string FolderEntryTypeText(const TFolderEntry& entry)
{
    switch (entry.Kind) {
    case TFolderEntryKind::Folder:
        return Translated("Folder");
    case TFolderEntryKind::LinkToFolder:
        return Translated("Link to a folder");
    case TFolderEntryKind::Link:
        return Translated("Symbolic link");
    case TFolderEntryKind::Device:
        return Translated("Device");
    case TFolderEntryKind::Pipe:
        return Translated("Pipe");
    case TFolderEntryKind::Socket:
        return Translated("Socket");
    case TFolderEntryKind::Other:
        return Translated("Unknown");
    case TFolderEntryKind::File:
        break;
    }
    const std::string_view raw = FileExtension(entry.Name);
    if (raw.empty())
        return Translated("File");
    const std::string extension = PrintableName(platform::AsciiUpperCase(std::string(raw)));
    std::string text = Translated("%s file");
    const auto place = text.find("%s");
    return place == std::string::npos ? text : text.replace(place, 2, extension);
}

std::string FolderEntrySizeText(const TFolderEntry& entry, const QLocale& locale)
{
    if (entry.Size < 0)
        return {};
    // Decimal units, as their symbols say: a kB is 1,000 bytes.
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (entry.Size < 1000)
        return locale.toString(static_cast<qlonglong>(entry.Size)).toStdString() + " B";
    double value = static_cast<double>(entry.Size) / 1000.0;
    std::size_t unit = 0;
    // 999,960 bytes would round to "1000.0 kB": that is "1.0 MB".
    while (value >= 999.95 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    return locale.toString(value, 'f', 1).toStdString() + " " + kUnits[unit];
}

QLocale InterfaceLocale()
{
    const std::string language = CurrentLanguage();
    if (language.empty())
        return QLocale::system();
    const QLocale locale(QString::fromStdString(language));
    return locale.language() == QLocale::C ? QLocale::system() : locale;
}


// ---------------------------------------------------------------------------------------------
// The model

// One row as a sort sees it: what the sort column compares, then the name's key.
struct TFolderEntryModel::TSortItem {
    std::int64_t Primary = 0;
    const std::string* Key = nullptr;
    std::uint32_t Entry = 0;
    bool Folder = false;
};

// A sort on its own thread, of its own copy of the rows and their facts. The UI thread reads
// Order after joining it.
struct TFolderEntryModel::TSortRun {
    std::uint64_t Generation = 0;
    std::size_t Rows = 0; // how many rows it sorts: rows_ as they were when it started
    std::shared_ptr<std::deque<std::string>> Keys; // alive while the facts point into it
    std::vector<std::uint32_t> Order;
    std::atomic<bool> Done{false};
    std::thread Thread;
};

namespace {

// Folders stay on top whichever way the list is sorted; names in natural order settle ties.
template <typename Item> void SortInOrder(std::vector<Item>& items, bool ascending)
{
    std::sort(items.begin(), items.end(), [ascending](const Item& a, const Item& b) {
        if (a.Folder != b.Folder)
            return a.Folder;
        int order = a.Primary == b.Primary ? 0 : (a.Primary < b.Primary ? -1 : 1);
        if (order == 0)
            order = a.Key->compare(*b.Key);
        return ascending ? order < 0 : order > 0;
    });
}

template <typename Item> std::vector<std::uint32_t> EntriesOf(const std::vector<Item>& items)
{
    std::vector<std::uint32_t> entries;
    entries.reserve(items.size());
    for (const Item& item : items)
        entries.push_back(item.Entry);
    return entries;
}

// NAME as PrintableName writes it, without its work for the common name of printable ASCII
// without a backslash and without a space at either end, which it writes as it is.
std::string PrintableNameQuickly(const std::string& name)
{
    const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '\\'; }) &&
                       !name.starts_with(' ') && !name.ends_with(' ');
    return plain ? name : PrintableName(name);
}

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Whether TEXT (UTF-8) starts with PREFIX without regard to the case of any letter: "ü" finds
// "Übersicht". Where both are ASCII, as most are, no text is made of them; otherwise Qt's case
// folding decides (it also folds a letter outside ASCII to one inside, the Kelvin sign to "k").
bool StartsWithFoldingCase(std::string_view text, std::string_view prefix)
{
    if (IsAscii(prefix) && IsAscii(text.substr(0, prefix.size())))
        return text.size() >= prefix.size() && platform::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .startsWith(QString::fromUtf8(prefix.data(), static_cast<qsizetype>(prefix.size())), Qt::CaseInsensitive);
}

} // namespace

TFolderEntryModel::TSortFacts TFolderEntryModel::FactsOf(const TFolderEntry& entry, std::uint32_t type,
                                                         const std::string& key)
{
    return {entry.Size, entry.ModifiedSeconds, &key, type, IsFolderKind(entry.Kind)};
}

TFolderEntryModel::TFolderEntryModel(QObject* parent)
    : QAbstractTableModel(parent), keys_(std::make_shared<std::deque<std::string>>())
{
    sortPoll_.setInterval(5);
    connect(&sortPoll_, &QTimer::timeout, this, [this] { TakeSorted(); });
}

TFolderEntryModel::~TFolderEntryModel()
{
    if (sortRun_)
        sortRun_->Thread.join();
}

void TFolderEntryModel::Clear()
{
    beginResetModel();
    entries_.clear();
    // A sort under way keeps the old keys alive; its order is dropped when it ends.
    keys_ = std::make_shared<std::deque<std::string>>();
    typeOf_.clear();
    facts_.clear();
    filling_ = true;
    rows_.clear();
    sortedRows_ = 0;
    orderStale_ = false;
    ++generation_;
    typeTexts_.clear();
    typeByKey_.clear();
    orderNeedsDetails_ = false;
    locale_ = InterfaceLocale();
    icons_.clear();
    endResetModel();
}

bool TFolderEntryModel::Shown(const TFolderEntry& entry) const { return showHidden_ || !IsHiddenName(entry.Name); }

bool TFolderEntryModel::Sorting() const { return sortRun_ != nullptr || orderStale_ || sortedRows_ < rows_.size(); }

std::uint32_t TFolderEntryModel::TypeOf(const TFolderEntry& entry)
{
    // The text depends only on the kind and, for a file, the extension: worked out once for each.
    std::string key(1, static_cast<char>('0' + static_cast<int>(entry.Kind)));
    if (entry.Kind == TFolderEntryKind::File)
        key += FileExtension(entry.Name);
    const auto [found, added] = typeByKey_.try_emplace(std::move(key), static_cast<std::uint32_t>(typeTexts_.size()));
    if (added)
        typeTexts_.push_back(FolderEntryTypeText(entry));
    return found->second;
}

TFolderEntryModel::TSortInput TFolderEntryModel::SortInput() const
{
    TSortInput input{rows_, facts_, std::vector<std::int64_t>(typeTexts_.size(), 0), sortColumn_,
                     sortOrder_ == Qt::AscendingOrder};
    // The type column sorts by the rank of its text among the few texts there are.
    if (sortColumn_ == TypeColumn) {
        std::vector<std::uint32_t> types(typeTexts_.size());
        for (std::uint32_t type = 0; type < types.size(); ++type)
            types[type] = type;
        std::sort(types.begin(), types.end(), [this](std::uint32_t a, std::uint32_t b) {
            return CompareNamesNaturally(typeTexts_[a], typeTexts_[b]) < 0;
        });
        for (std::size_t rank = 0; rank < types.size(); ++rank)
            input.TypeRank[types[rank]] = rank > 0 && typeTexts_[types[rank]] == typeTexts_[types[rank - 1]]
                                              ? input.TypeRank[types[rank - 1]]
                                              : static_cast<std::int64_t>(rank);
    }
    return input;
}

std::vector<std::uint32_t> TFolderEntryModel::SortedRows(const TSortInput& input)
{
    std::vector<TSortItem> items;
    items.reserve(input.Rows.size());
    for (const std::uint32_t at : input.Rows) {
        const TSortFacts& facts = input.Facts[at];
        std::int64_t primary = 0;
        if (input.Column == SizeColumn)
            primary = facts.Size;
        else if (input.Column == TypeColumn)
            primary = input.TypeRank[facts.Type];
        else if (input.Column == DateColumn)
            primary = facts.Date;
        items.push_back({primary, facts.Key, at, facts.Folder});
    }
    SortInOrder(items, input.Ascending);
    return EntriesOf(items);
}

void TFolderEntryModel::SortWhatWaits()
{
    if (sortRun_ || (sortedRows_ == rows_.size() && !orderStale_))
        return;
    // While a long list fills, its rows are sorted in when the new ones are half as many as the
    // sorted ones: a few sorts and swaps in all, not one for every portion.
    const std::size_t fresh = rows_.size() - sortedRows_;
    if (filling_ && !orderStale_ && rows_.size() >= backgroundSortFrom_ && fresh * 2 < sortedRows_)
        return;
    orderStale_ = false;
    if (rows_.size() < backgroundSortFrom_) {
        sortedRows_ = rows_.size();
        ShowOrder(SortedRows(SortInput()));
        return;
    }
    auto run = std::make_shared<TSortRun>();
    run->Generation = generation_;
    run->Rows = rows_.size();
    run->Keys = keys_;
    // Joined before the run or the model goes; the UI thread looks for its end (a call posted to
    // it from here would pass through the event queue unseen by the thread checkers).
    run->Thread = std::thread([run = run.get(), input = SortInput()] {
        run->Order = SortedRows(input);
        run->Done.store(true, std::memory_order_release);
    });
    sortRun_ = std::move(run);
    sortPoll_.start();
}

void TFolderEntryModel::TakeSorted()
{
    if (!sortRun_ || !sortRun_->Done.load(std::memory_order_acquire))
        return;
    const std::shared_ptr<TSortRun> run = std::exchange(sortRun_, nullptr);
    sortPoll_.stop();
    run->Thread.join();
    // Rows added meanwhile stay after the sorted ones until the next sort. An order of rows that
    // have since gone or are to be sorted otherwise is dropped, and the rows are sorted again.
    if (run->Generation == generation_) {
        std::vector<std::uint32_t> order = std::move(run->Order);
        order.insert(order.end(), rows_.begin() + static_cast<std::ptrdiff_t>(run->Rows), rows_.end());
        sortedRows_ = run->Rows;
        ShowOrder(std::move(order));
    } else {
        orderStale_ = !rows_.empty();
    }
    SortWhatWaits();
}

void TFolderEntryModel::ShowOrder(std::vector<std::uint32_t> order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::uint32_t> old = std::exchange(rows_, std::move(order));
    MovePersistentRows(old);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFolderEntryModel::MovePersistentRows(const std::vector<std::uint32_t>& oldRows)
{
    const QModelIndexList from = persistentIndexList();
    if (from.isEmpty())
        return;
    std::vector<int> rowOfEntry(entries_.size(), -1);
    for (std::size_t row = 0; row < rows_.size(); ++row)
        rowOfEntry[rows_[row]] = static_cast<int>(row);
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
        const int row = index.row() < static_cast<int>(oldRows.size())
                            ? rowOfEntry[oldRows[static_cast<std::size_t>(index.row())]]
                            : -1;
        to.append(row < 0 ? QModelIndex() : createIndex(row, index.column()));
    }
    changePersistentIndexList(from, to);
}

void TFolderEntryModel::Append(std::vector<TFolderEntry> added)
{
    std::vector<std::uint32_t> fresh;
    for (TFolderEntry& entry : added) {
        const auto index = static_cast<std::uint32_t>(entries_.size());
        keys_->push_back(entry.SortKey.empty() ? NaturalSortKey(entry.Name) : std::move(entry.SortKey));
        entry.SortKey.clear();
        typeOf_.push_back(TypeOf(entry));
        facts_.push_back(FactsOf(entry, typeOf_.back(), keys_->back()));
        entries_.push_back(std::move(entry));
        if (Shown(entries_.back()))
            fresh.push_back(index);
    }
    if (fresh.empty())
        return;
    // At the end first: inserting rows there moves none the view already knows.
    beginInsertRows({}, RowCount(), RowCount() + static_cast<int>(fresh.size()) - 1);
    rows_.insert(rows_.end(), fresh.begin(), fresh.end());
    endInsertRows();
    SortWhatWaits();
}

void TFolderEntryModel::Update(std::vector<std::pair<std::size_t, TFolderEntry>> detailed)
{
    if (detailed.empty())
        return;
    for (auto& [index, entry] : detailed) {
        if (index >= entries_.size())
            continue;
        if (IsFolderKind(entries_[index].Kind) != IsFolderKind(entry.Kind))
            orderNeedsDetails_ = true;
        typeOf_[index] = TypeOf(entry);
        facts_[index] = FactsOf(entry, typeOf_[index], (*keys_)[index]);
        entry.SortKey.clear(); // the key made when the entry came stays
        entries_[index] = std::move(entry);
    }
    if (sortColumn_ != NameColumn)
        orderNeedsDetails_ = true;
    // A view answers a change of many rows row by row, each looked up from the ones it shows:
    // a long list is not told, the view that shows it repaints what it shows (rows are read
    // afresh when painted; the view keeps nothing else of them: uniform heights, no children).
    if (!rows_.empty() && rows_.size() <= kRowsToldOfDetails)
        emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount - 1));
}

void TFolderEntryModel::FinishListing()
{
    filling_ = false;
    if (std::exchange(orderNeedsDetails_, false)) {
        orderStale_ = true;
        ++generation_;
    }
    SortWhatWaits();
}

void TFolderEntryModel::SetShowHidden(bool show)
{
    if (show == showHidden_)
        return;
    showHidden_ = show;
    if (show) {
        // The hidden ones come like new entries: at the end, then sorted into place.
        std::vector<std::uint32_t> hidden;
        for (std::size_t index = 0; index < entries_.size(); ++index)
            if (IsHiddenName(entries_[index].Name))
                hidden.push_back(static_cast<std::uint32_t>(index));
        if (hidden.empty())
            return;
        beginInsertRows({}, RowCount(), RowCount() + static_cast<int>(hidden.size()) - 1);
        rows_.insert(rows_.end(), hidden.begin(), hidden.end());
        endInsertRows();
        orderStale_ = true;
        SortWhatWaits();
        return;
    }
    // Leaving rows out keeps the others in their order, and the selection on those of them
    // selected.
    ++generation_;
    std::vector<std::uint32_t> kept;
    kept.reserve(rows_.size());
    std::size_t keptSorted = 0;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (IsHiddenName(entries_[rows_[row]].Name))
            continue;
        kept.push_back(rows_[row]);
        if (row < sortedRows_)
            ++keptSorted;
    }
    sortedRows_ = keptSorted;
    ShowOrder(std::move(kept));
    SortWhatWaits();
}

void TFolderEntryModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount)
        return;
    sortColumn_ = column;
    sortOrder_ = order;
    orderStale_ = true;
    ++generation_;
    SortWhatWaits();
}

const TFolderEntry& TFolderEntryModel::EntryAt(int row) const { return entries_[rows_[static_cast<std::size_t>(row)]]; }

int TFolderEntryModel::RowOfName(const std::string& name) const
{
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (entries_[rows_[row]].Name == name)
            return static_cast<int>(row);
    return -1;
}

QModelIndexList TFolderEntryModel::match(const QModelIndex& start, int role, const QVariant& value, int hits,
                                         Qt::MatchFlags flags) const
{
    if (role != Qt::DisplayRole || start.column() != NameColumn || (flags & Qt::MatchTypeMask) != Qt::MatchStartsWith ||
        flags.testFlag(Qt::MatchCaseSensitive) || start.row() < 0 || start.row() >= RowCount())
        return QAbstractTableModel::match(start, role, value, hits, flags);
    const std::string prefix = Utf8Bytes(value.toString());
    QModelIndexList found;
    const auto count = static_cast<std::size_t>(RowCount());
    const auto from = static_cast<std::size_t>(start.row());
    const std::size_t steps = flags.testFlag(Qt::MatchWrap) ? count : count - from;
    for (std::size_t step = 0; step < steps && (hits < 0 || found.size() < hits); ++step) {
        const std::size_t row = (from + step) % count;
        // The text shown, but only of the rows looked at.
        if (StartsWithFoldingCase(PrintableNameQuickly(entries_[rows_[row]].Name), prefix))
            found.append(index(static_cast<int>(row), NameColumn));
    }
    return found;
}

int TFolderEntryModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int TFolderEntryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TFolderEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= RowCount())
        return {};
    const std::uint32_t at = rows_[static_cast<std::size_t>(index.row())];
    const TFolderEntry& entry = entries_[at];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case NameColumn:
            return ::Shown(entry.Name);
        case SizeColumn:
            return QString::fromStdString(FolderEntrySizeText(entry, locale_));
        case TypeColumn:
            return FromUtf8(typeTexts_[typeOf_[at]]);
        case DateColumn:
            return entry.Detailed
                       ? locale_.toString(QDateTime::fromSecsSinceEpoch(entry.ModifiedSeconds), QLocale::ShortFormat)
                       : QString();
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DecorationRole && index.column() == NameColumn) {
        // From the kind alone: an icon guessed from the content would read the file.
        QStyle::StandardPixmap kind = QStyle::SP_FileIcon;
        if (entry.Kind == TFolderEntryKind::Folder)
            kind = QStyle::SP_DirIcon;
        else if (entry.Kind == TFolderEntryKind::LinkToFolder)
            kind = QStyle::SP_DirLinkIcon;
        else if (entry.Kind == TFolderEntryKind::Link)
            kind = QStyle::SP_FileLinkIcon;
        // Made once: the style makes a new icon, image files read, on every call.
        QIcon& icon = icons_[kind];
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(kind);
        return icon;
    }
    return {};
}

QVariant TFolderEntryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return QTranslated("Name");
    case SizeColumn:
        return QTranslated("Size");
    case TypeColumn:
        return QTranslated("Type");
    case DateColumn:
        return QTranslated("Date Modified");
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------------------------
// The dialog

namespace {

// The window's own colours for every part of the dialog, so a dark window gets a dark dialog
// rather than dark borders round a white list.
QPalette DialogPalette(const QPalette& window)
{
    QPalette palette = window;
    const QColor background = window.color(QPalette::Window);
    const QColor text = window.color(QPalette::WindowText);
    const bool dark = background.lightness() < 128;
    palette.setColor(QPalette::Base, dark ? background.lighter(115) : QColor(Qt::white));
    palette.setColor(QPalette::AlternateBase, dark ? background.lighter(130) : background.darker(104));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, dark ? background.lighter(140) : background.darker(106));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, background);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dark ? text.darker(150) : text.lighter(200));
    return palette;
}

// Completes the last part of the path line from the names the dialog found for the folder the
// line points into.
class TPathCompleter final : public QCompleter {
public:
    TPathCompleter(QAbstractItemModel* model, QObject* parent) : QCompleter(model, parent)
    {
        setCaseSensitivity(Qt::CaseInsensitive);
        setCompletionColumn(TFolderEntryModel::NameColumn);
        setCompletionRole(Qt::DisplayRole);
        setCompletionMode(QCompleter::PopupCompletion);
    }

    QStringList splitPath(const QString& path) const override { return {path.mid(path.lastIndexOf(u'/') + 1)}; }

    QString pathFromIndex(const QModelIndex& index) const override
    {
        const QString typed = widget() != nullptr ? static_cast<QLineEdit*>(widget())->text() : QString();
        const qsizetype slash = typed.lastIndexOf(u'/');
        return typed.left(slash + 1) + index.data(Qt::DisplayRole).toString();
    }
};

QToolButton* NavigationButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& tip, const char* name)
{
    auto* button = new QToolButton(parent);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoRaise(true);
    return button;
}

QIcon PlaceIcon(const QStyle* style, TFilePlace::Kind kind)
{
    switch (kind) {
    case TFilePlace::Kind::Home:
        return style->standardIcon(QStyle::SP_DirHomeIcon);
    case TFilePlace::Kind::Volume:
        return style->standardIcon(QStyle::SP_DriveHDIcon);
    case TFilePlace::Kind::UserFolder:
    case TFilePlace::Kind::Recent:
        break;
    }
    return style->standardIcon(QStyle::SP_DirIcon);
}

} // namespace

TShredFileDialog::TShredFileDialog(QWidget* parent, bool several) : QDialog(parent)
{
    setWindowTitle(QTranslated("Choose files to shred"));
    setSizeGripEnabled(true);
    if (parent != nullptr)
        setPalette(DialogPalette(parent->window()->palette()));

    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    back_ = NavigationButton(this, QStyle::SP_ArrowBack, QTranslated("Back"), "backButton");
    forward_ = NavigationButton(this, QStyle::SP_ArrowForward, QTranslated("Forward"), "forwardButton");
    up_ = NavigationButton(this, QStyle::SP_FileDialogToParent, QTranslated("Up"), "upButton");
    auto* pathLabel = new QLabel(QTranslated("Folder:"), this);
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    pathLabel->setBuddy(pathEdit_);
    for (QWidget* widget : std::initializer_list<QWidget*>{back_, forward_, up_, pathLabel})
        pathRow->addWidget(widget);
    pathRow->addWidget(pathEdit_, 1);
    layout->addLayout(pathRow);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    QSplitter* splitter = splitter_;
    placesList_ = new QListWidget(splitter);
    placesList_->setObjectName(QStringLiteral("placesList"));
    placesList_->setAccessibleName(QTranslated("Places"));
    placesList_->setTextElideMode(Qt::ElideRight);
    // A place too long for the room is cut, whole in its tooltip; never a scroll bar across.
    placesList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    placesList_->setMinimumWidth(style()->pixelMetric(QStyle::PM_SmallIconSize) + fontMetrics().averageCharWidth() * 12);
    placesList_->setMaximumWidth(fontMetrics().averageCharWidth() * 40);
    view_ = new QTreeView(splitter);
    view_->setObjectName(QStringLiteral("listView"));
    view_->setModel(&model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setTextElideMode(Qt::ElideMiddle);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(QHeaderView::Interactive);
    view_->header()->setSortIndicator(TFolderEntryModel::NameColumn, Qt::AscendingOrder);
    view_->setSortingEnabled(true);
    view_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);

    auto* bottomRow = new QHBoxLayout;
    hidden_ = new QCheckBox(QTranslated("Show hidden files"), this);
    hidden_->setObjectName(QStringLiteral("hiddenToggle"));
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(QTranslated("Open"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("openButton"));
    buttons->addButton(QTranslated("Cancel"), QDialogButtonBox::RejectRole);
    bottomRow->addWidget(hidden_);
    bottomRow->addWidget(status_, 1);
    bottomRow->addWidget(buttons);
    layout->addLayout(bottomRow);

    setTabOrder(pathEdit_, placesList_);
    setTabOrder(placesList_, view_);
    setTabOrder(view_, hidden_);
    // The completer gets the names that fit what is typed, found from their bytes: given the
    // whole list it would make a text of every row at each key.
    completions_ = new QStringListModel(this);
    completer_ = new TPathCompleter(completions_, this);
    pathEdit_->setCompleter(completer_);
    connect(pathEdit_, &QLineEdit::textEdited, this, [this](const QString& text) {
        Complete(text);
    });
    // With the completions shown, the completer keeps Return from the dialog (it only closes its
    // list): the line is taken as it reads, which is the completion when one was picked.
    connect(pathEdit_, &QLineEdit::returnPressed, this, [this] {
        if (completer_->popup()->isVisible()) {
            completer_->popup()->hide();
            accept();
        }
    });
    pathEdit_->setFocus();

    const auto addShortcut = [this](QKeySequence keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
    };
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Left), [this] { Back(); });
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Right), [this] { Forward(); });
    addShortcut(QKeySequence(Qt::ALT | Qt::Key_Up), [this] { Up(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_H), [this] { hidden_->toggle(); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), [this] {
        pathEdit_->setFocus();
        pathEdit_->selectAll();
    });
    addShortcut(QKeySequence(Qt::Key_F5), [this] { Navigate(folder_, Move::New); });

    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, [this] { TakeFromJob(); });
    otherPoll_.setInterval(20);
    connect(&otherPoll_, &QTimer::timeout, this, [this] { TakeCompletionNames(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &TShredFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TShredFileDialog::reject);
    connect(back_, &QToolButton::clicked, this, [this] { Back(); });
    connect(forward_, &QToolButton::clicked, this, [this] { Forward(); });
    connect(up_, &QToolButton::clicked, this, [this] { Up(); });
    connect(hidden_, &QCheckBox::toggled, this, [this](bool show) { model_.SetShowHidden(show); });
    connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { Activate(index); });
    const auto goToPlace = [this](QListWidgetItem* item) {
        if (item != nullptr)
            Navigate(item->data(Qt::UserRole).toByteArray().toStdString(), Move::New);
    };
    connect(placesList_, &QListWidget::itemActivated, this, goToPlace);
    connect(placesList_, &QListWidget::itemClicked, this, goToPlace);
    MeasureFixedColumns();
    UpdateButtons();
}

TShredFileDialog::~TShredFileDialog()
{
    if (job_)
        job_->Cancel();
    if (otherJob_)
        otherJob_->Cancel();
}

void TShredFileDialog::SetFolder(const std::string& folder, const std::string& fallback)
{
    Navigate(folder, Move::New, fallback);
}

void TShredFileDialog::StartIn(std::function<std::string()> where, const std::string& fallback)
{
    // A start folder on a file system that stopped answering (the last folder on a dead mount)
    // is waited for a moment, then the fallback is shown. While that question is still stuck, a
    // later dialog does not ask again but opens at the fallback: one thread waits at most.
    static std::shared_ptr<TFolderListingJob> stuck; // the UI thread's
    if (stuck && !stuck->Ended()) {
        if (!fallback.empty())
            SetFolder(fallback);
        return;
    }
    stuck.reset();
    std::shared_ptr<TFolderListingJob> job = StartListingWhere(std::move(where));
    Follow(job, Move::New, fallback);
    QTimer::singleShot(kStartAnswerTime, this, [this, job = std::weak_ptr<TFolderListingJob>(job), fallback] {
        const std::shared_ptr<TFolderListingJob> waited = job.lock();
        if (!waited || waited != job_ || !folder_.empty() || waited->Ended())
            return;
        stuck = waited;
        waited->Cancel();
        job_.reset();
        if (!fallback.empty())
            SetFolder(fallback);
    });
}

void TShredFileDialog::Navigate(const std::string& typed, Move move, const std::string& fallback)
{
    Follow(StartListing(folder_.empty() ? "/" : folder_, typed), move, fallback);
}

void TShredFileDialog::Follow(std::shared_ptr<TFolderListingJob> job, Move move, const std::string& fallback)
{
    if (job_)
        job_->Cancel();
    completions_->setStringList({});
    job_ = std::move(job);
    jobMove_ = move;
    jobFallback_ = fallback;
    status_->setText(QTranslated("Listing..."));
    poll_.start();
}

void TShredFileDialog::TakeFromJob()
{
    if (!job_) {
        poll_.stop();
        return;
    }
    TFolderListingJob::TPortion portion = job_->Take(kEntriesPerTurn);
    if (portion.Resolved) {
        const TFolderListingJob* taken = job_.get();
        ShowResolved(portion.Target);
        // Chosen, or gone on elsewhere (a fallback, a name typed early): the rest is not wanted.
        if (job_.get() != taken)
            return;
    }
    if (!portion.Added.empty()) {
        model_.Append(std::move(portion.Added));
        MeasureFixedColumns();
        if (!selectWhenListed_.empty() && SelectName(selectWhenListed_))
            selectWhenListed_.clear();
    }
    if (!portion.Detailed.empty()) {
        model_.Update(std::move(portion.Detailed));
        view_->viewport()->update();
    }
    if (portion.Finished) {
        job_.reset();
        poll_.stop();
        model_.FinishListing();
        MeasureFixedColumns();
        status_->clear();
        if (!portion.Error.empty())
            ShowMessage(QTranslated("The folder cannot be listed:") + " " + Shown(folder_) + ": " + FromUtf8(portion.Error));
        // The keyboard starts on the first row, but nothing is offered pre-selected: Enter alone
        // must not choose a file for shredding.
        if (view_->currentIndex().row() < 0 && model_.RowCount() > 0)
            view_->selectionModel()->setCurrentIndex(model_.index(0, 0), QItemSelectionModel::NoUpdate);
    }
}

void TShredFileDialog::ShowResolved(const TResolvedPath& target)
{
    switch (target.What) {
    case TResolvedPath::Kind::Folder: {
        const std::string previous = folder_;
        folder_ = target.Path;
        if (jobMove_ == Move::Back && historyIndex_ > 0) {
            history_[--historyIndex_] = folder_;
        } else if (jobMove_ == Move::Forward && historyIndex_ + 1 < history_.size()) {
            history_[++historyIndex_] = folder_;
        } else if (history_.empty() || history_[historyIndex_] != folder_) {
            if (!history_.empty())
                history_.resize(historyIndex_ + 1);
            history_.push_back(folder_);
            historyIndex_ = history_.size() - 1;
        }
        // Coming up out of a folder selects it.
        selectWhenListed_.clear();
        if (!previous.empty() && ParentFolder(previous) == folder_ && previous != folder_)
            selectWhenListed_ = previous.substr(previous.rfind('/') + 1);
        // The escaped form: what is typed back in is decoded to the same bytes. Selected, so a
        // path typed at once replaces it; what the user typed meanwhile is left as it is.
        if (!pathEdit_->isModified()) {
            pathEdit_->setText(Shown(folder_));
            pathEdit_->selectAll();
        }
        message_->hide();
        model_.Clear();
        view_->scrollToTop();
        UpdateButtons();
        if (!typedBeforeStart_.empty())
            Navigate(std::exchange(typedBeforeStart_, {}), Move::New);
        return;
    }
    case TResolvedPath::Kind::File:
        job_.reset();
        poll_.stop();
        status_->clear();
        chosen_ = {target.Path};
        QDialog::accept();
        return;
    case TResolvedPath::Kind::Error:
        break;
    }
    job_.reset();
    poll_.stop();
    status_->clear();
    if (folder_.empty() && !jobFallback_.empty()) {
        Navigate(jobFallback_, Move::New);
        return;
    }
    typedBeforeStart_.clear();
    ShowMessage(QTranslated("Cannot open:") + " " + FromUtf8(target.Error));
}

void TShredFileDialog::Complete(const QString& typed)
{
    const qsizetype slash = typed.lastIndexOf(u'/');
    const QString folder = slash < 0 ? Shown(folder_) : (slash == 0 ? QStringLiteral("/") : typed.left(slash));
    QStringList names;
    if (folder == Shown(folder_)) {
        if (model_.RowCount() > 0) {
            const QModelIndexList found = model_.match(model_.index(0, TFolderEntryModel::NameColumn), Qt::DisplayRole,
                                                       typed.mid(slash + 1), kMostCompletions, Qt::MatchStartsWith);
            for (const QModelIndex& index : found)
                names.append(index.data(Qt::DisplayRole).toString());
        }
    } else {
        // Another folder: its names are listed off the UI thread, once for all that is typed in
        // it, and offered as they come.
        std::string other = Utf8Bytes(folder);
        if (other == "~" || other.starts_with("~/"))
            other = HomeFolderBytes() + other.substr(1);
        if (const std::optional<std::string> bytes = NameFromPrintable(other); bytes && !bytes->empty())
            ListForCompletion(*bytes);
        const QString prefix = typed.mid(slash + 1);
        const std::string prefixBytes = Utf8Bytes(prefix);
        for (const std::string& name : otherNames_) {
            if (names.size() >= kMostCompletions)
                break;
            if (StartsWithFoldingCase(name, prefixBytes))
                names.append(FromUtf8(name));
        }
    }
    completions_->setStringList(names);
    completer_->setCompletionPrefix(typed);
    // The line edit asked for completions before they were found.
    if (!names.isEmpty() && pathEdit_->hasFocus())
        completer_->complete();
}

void TShredFileDialog::ListForCompletion(const std::string& folder)
{
    const std::string base = folder_.empty() ? "/" : folder_;
    if (otherFolder_ == folder && otherBase_ == base && (otherJob_ || otherWaiting_))
        return;
    if (otherJob_)
        otherJob_->Cancel();
    otherJob_.reset();
    otherNames_.clear();
    otherFolder_ = folder;
    otherBase_ = base;
    otherWaiting_ = true;
    StartCompletionListing();
    otherPoll_.start();
}

bool TShredFileDialog::StartCompletionListing()
{
    // Listings for completion that have not come back (a dead mount, or just typed past) are
    // few at most: past that number the next waits until one of them returns.
    static std::vector<std::shared_ptr<TFolderListingJob>> unfinished; // the UI thread's
    std::erase_if(unfinished, [](const std::shared_ptr<TFolderListingJob>& job) { return job->Ended(); });
    if (unfinished.size() >= kMostCompletionListings)
        return false;
    otherWaiting_ = false;
    otherJob_ = StartNamesListing(otherBase_, otherFolder_);
    unfinished.push_back(otherJob_);
    return true;
}

void TShredFileDialog::TakeCompletionNames()
{
    if (!otherJob_ && !(otherWaiting_ && StartCompletionListing())) {
        if (!otherWaiting_)
            otherPoll_.stop();
        return;
    }
    TFolderListingJob::TPortion portion = otherJob_->Take(kEntriesPerTurn * 8);
    if (portion.Resolved && portion.Target.What != TResolvedPath::Kind::Folder)
        portion.Finished = true;
    for (const TFolderEntry& entry : portion.Added)
        if (ShowHidden() || !IsHiddenName(entry.Name))
            otherNames_.push_back(PrintableNameQuickly(entry.Name));
    if (portion.Finished)
        otherPoll_.stop();
    if (!portion.Added.empty() && pathEdit_->isModified())
        Complete(pathEdit_->text());
}

void TShredFileDialog::ShowMessage(const QString& text)
{
    // Kept in the debug log too: why a choice went nowhere (a link refused, a folder gone) is
    // asked about later, when the dialog is long closed.
    DebugLogger().LogMessage("File dialog: " + text.toStdString(), kDebugLevelInfo);
    message_->setText(text);
    message_->show();
}

QString TShredFileDialog::Message() const { return message_->isHidden() ? QString() : message_->text(); }

bool TShredFileDialog::WaitUntilListed(int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (Listing() && clock.elapsed() < milliseconds)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !Listing();
}

bool TShredFileDialog::SelectName(const std::string& name)
{
    const int row = model_.RowOfName(name);
    if (row < 0)
        return false;
    const QModelIndex index = model_.index(row, 0);
    view_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->setCurrentIndex(index);
    view_->scrollTo(index);
    return true;
}

void TShredFileDialog::SetShowHidden(bool show) { hidden_->setChecked(show); }

bool TShredFileDialog::ShowHidden() const { return hidden_->isChecked(); }

void TShredFileDialog::SetPlaces(const std::vector<TFilePlace>& places)
{
    places_ = places;
    placesList_->clear();
    const std::string home = HomeFolderBytes();
    int widest = 0;
    for (const TFilePlace& place : places_) {
        const QString label = place.What == TFilePlace::Kind::Home ? QTranslated("Home folder") : Shown(place.Label);
        auto* item = new QListWidgetItem(PlaceIcon(style(), place.What), label, placesList_);
        item->setData(Qt::UserRole, QByteArray::fromStdString(place.Path));
        item->setToolTip(Shown(place.Path));
        widest = std::max(widest, placesList_->fontMetrics().horizontalAdvance(label));
    }
    placesWidth_ = PlacesWidthFor(widest);
    int room = placesWidth_;
    const QList<int> sizes = splitter_->sizes();
    const int more = placesWidth_ - sizes.value(0);
    if (fitted_ && more > 0) {
        // Places wider than the room kept for them widen a fitted dialog, as far as the screen
        // allows, and then take from the list only what it can spare: a list that needs its
        // room keeps it, and the places elide.
        const int grown = std::max(0, std::min(width() + more, mostWidth_) - width());
        if (grown > 0)
            resize(width() + grown, height());
        int needed = 2 * view_->frameWidth() + view_->verticalScrollBar()->sizeHint().width() + LeastNameWidth();
        for (int column = TFolderEntryModel::SizeColumn; column < TFolderEntryModel::ColumnCount; ++column)
            needed += ColumnWidth(column);
        const int spare = std::max(0, sizes.value(1) - needed);
        room = sizes.value(0) + grown + std::min(more - grown, spare);
    }
    splitter_->setSizes({room, std::max(0, splitter_->width() - room)});
}

void TShredFileDialog::FindPlaces(std::function<std::vector<TFilePlace>()> find)
{
    struct Found {
        std::mutex Mutex;
        std::optional<std::vector<TFilePlace>> Places;
    };
    auto found = std::make_shared<Found>();
    // Bounded like a listing's: a home on a dead mount must not hold the dialog's end.
    placesThread_ = platform::TBoundedThread([found, find = std::move(find)] {
        std::vector<TFilePlace> places = find();
        const std::lock_guard lock(found->Mutex);
        found->Places = std::move(places);
    });
    placesPoll_.disconnect();
    connect(&placesPoll_, &QTimer::timeout, this, [this, found] {
        const std::lock_guard lock(found->Mutex);
        if (!found->Places)
            return;
        placesPoll_.stop();
        SetPlaces(*found->Places);
    });
    placesPoll_.start(20);
}

void TShredFileDialog::Back()
{
    if (historyIndex_ > 0 && historyIndex_ < history_.size())
        Navigate(history_[historyIndex_ - 1], Move::Back);
}

void TShredFileDialog::Forward()
{
    if (historyIndex_ + 1 < history_.size())
        Navigate(history_[historyIndex_ + 1], Move::Forward);
}

void TShredFileDialog::Up()
{
    // The folder holding the one shown as the user reached it: out of a link's folder, back to
    // the folder holding the link.
    if (!folder_.empty() && folder_ != "/")
        Navigate("..", Move::New);
}

void TShredFileDialog::UpdateButtons()
{
    back_->setEnabled(historyIndex_ > 0);
    forward_->setEnabled(historyIndex_ + 1 < history_.size());
    up_->setEnabled(!folder_.empty() && folder_ != "/");
}

void TShredFileDialog::Activate(const QModelIndex& index)
{
    if (!index.isValid() || index.row() >= model_.RowCount())
        return;
    const TFolderEntry& entry = model_.EntryAt(index.row());
    if (IsFolderKind(entry.Kind))
        Navigate(entry.Name, Move::New);
    else
        accept();
}

void TShredFileDialog::accept()
{
    // A path typed (or a key pressed in the path line) wins over the list's selection.
    if (pathEdit_->hasFocus() || pathEdit_->isModified()) {
        std::string typed = Utf8Bytes(pathEdit_->text());
        if (typed == "~" || typed.starts_with("~/"))
            typed = HomeFolderBytes() + typed.substr(1);
        const TParsedName path = ParsedPrintableName(typed);
        if (!path.Error.empty() || path.Name.empty()) {
            // Say why the text names no file (a NUL, an escape never written) rather than
            // choosing a file whose name merely looks like it.
            QString message = QTranslated("Cannot open:") + " " + pathEdit_->text();
            if (!path.Error.empty())
                message += " (" + QTranslated(path.Error.c_str()) + ")";
            ShowMessage(message);
            return;
        }
        pathEdit_->setModified(false);
        // A name alone belongs to the folder the dialog opens in, which may still be on its way.
        if (folder_.empty() && Listing() && !path.Name.starts_with('/')) {
            typedBeforeStart_ = path.Name;
            return;
        }
        Navigate(path.Name, Move::New);
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    // One folder chosen: the user wants to go into it.
    if (rows.size() == 1 && IsFolderKind(model_.EntryAt(rows.front()).Kind)) {
        Navigate(model_.EntryAt(rows.front()).Name, Move::New);
        return;
    }
    std::vector<std::string> chosen;
    for (const int row : rows)
        if (!IsFolderKind(model_.EntryAt(row).Kind))
            chosen.push_back(JoinFolderAndName(folder_, model_.EntryAt(row).Name));
    if (chosen.empty())
        return;
    if (job_)
        job_->Cancel();
    chosen_ = std::move(chosen);
    QDialog::accept();
}

bool TShredFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize)
        FitNameColumn();
    if (watched == view_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace) {
            Up();
            return true;
        }
        // Enter acts on the current row once (the view would also pass it on to the Open button).
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (view_->selectionModel()->selectedRows().size() > 1)
                accept();
            else
                Activate(view_->currentIndex());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

int TShredFileDialog::ColumnWidth(int column) const
{
    return column > TFolderEntryModel::NameColumn && column < TFolderEntryModel::ColumnCount
               ? fixedWidths_[static_cast<std::size_t>(column)]
               : view_->header()->sectionSize(column);
}

void TShredFileDialog::MeasureFixedColumns()
{
    // Measured from the texts a column can hold, never from its rows: a folder of 100,000 files
    // costs no more than one of ten.
    const QFontMetrics metrics = view_->fontMetrics();
    const int padding = 2 * metrics.averageCharWidth() + 2 * view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin);
    const QLocale locale = InterfaceLocale();
    const auto width = [&](const QString& text) { return metrics.horizontalAdvance(text) + padding; };
    QHeaderView* header = view_->header();
    fixedWidths_.assign(TFolderEntryModel::ColumnCount, 0);
    int size = 0;
    size = width(locale.toString(999) + " B");
    for (const char* unit : {"kB", "MB", "GB", "TB", "PB"})
        size = std::max(size, width(locale.toString(999.9, 'f', 1) + " " + unit));
    fixedWidths_[TFolderEntryModel::SizeColumn] = std::max(size, header->sectionSizeHint(TFolderEntryModel::SizeColumn));
    // Every kind's text is known before an entry comes, so the column is as wide at once as a
    // folder can need: a link to a folder found later pushes nothing out of view. A file's
    // extension widens it up to a limit; a longer one is elided, whole in its tooltip.
    int type = header->sectionSizeHint(TFolderEntryModel::TypeColumn);
    for (const TFolderEntryKind kind : {TFolderEntryKind::Folder, TFolderEntryKind::LinkToFolder, TFolderEntryKind::Link,
                                        TFolderEntryKind::Device, TFolderEntryKind::Pipe, TFolderEntryKind::Socket,
                                        TFolderEntryKind::Other, TFolderEntryKind::File})
        type = std::max(type, width(FromUtf8(FolderEntryTypeText({"", kind}))));
    type = std::max(type, width(FromUtf8(FolderEntryTypeText({"x.JPEG", TFolderEntryKind::File}))));
    const int widestType = std::max(type, metrics.averageCharWidth() * 28);
    for (const std::string& text : model_.TypeTexts())
        type = std::max(type, std::min(widestType, width(FromUtf8(text))));
    fixedWidths_[TFolderEntryModel::TypeColumn] = type;
    int date = header->sectionSizeHint(TFolderEntryModel::DateColumn);
    for (const QDateTime& sample : {QDateTime(QDate(2026, 12, 28), QTime(20, 58)), QDateTime(QDate(2000, 9, 30), QTime(8, 8))})
        date = std::max(date, width(locale.toString(sample, QLocale::ShortFormat)));
    fixedWidths_[TFolderEntryModel::DateColumn] = date;
    for (int column = TFolderEntryModel::SizeColumn; column < TFolderEntryModel::ColumnCount; ++column)
        header->resizeSection(column, fixedWidths_[static_cast<std::size_t>(column)]);
    FitNameColumn();
}

int TShredFileDialog::LeastNameWidth() const
{
    // Its caption whole, with the sort mark, and a few letters of every name.
    return std::max(view_->fontMetrics().averageCharWidth() * 12,
                    view_->header()->sectionSizeHint(TFolderEntryModel::NameColumn));
}

void TShredFileDialog::FitNameColumn()
{
    QHeaderView* header = view_->header();
    int others = 0;
    for (int column = TFolderEntryModel::SizeColumn; column < TFolderEntryModel::ColumnCount; ++column)
        others += header->sectionSize(column);
    // On a narrow dialog the name gives way first (it is elided, whole in its tooltip), then the
    // type, whose text is elided too: the date is never pushed out of view. With room again the
    // type gets back what it gave.
    const int least = LeastNameWidth();
    const int room = view_->viewport()->width() - others;
    const int type = header->sectionSize(TFolderEntryModel::TypeColumn);
    const int fullType = ColumnWidth(TFolderEntryModel::TypeColumn);
    const int leastType = view_->fontMetrics().averageCharWidth() * 8;
    int change = 0;
    if (room < least)
        change = -std::min(least - room, std::max(0, type - leastType));
    else if (type < fullType)
        change = std::min(fullType - type, room - least);
    if (change != 0)
        header->resizeSection(TFolderEntryModel::TypeColumn, type + change);
    // Below its least the name still gives way (a screen too small for all): the date stays.
    header->resizeSection(TFolderEntryModel::NameColumn, std::max(view_->fontMetrics().averageCharWidth() * 4, room - change));
}

int TShredFileDialog::PlacesWidthFor(int label) const
{
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize);
    const int average = placesList_->fontMetrics().averageCharWidth();
    // The icon and the label with the margins round both, the frame, and the scroll bar a long
    // list of places shows.
    return std::min(label, average * 24) + icon + 4 * average + 2 * placesList_->frameWidth() +
           placesList_->verticalScrollBar()->sizeHint().width();
}

void TShredFileDialog::FitToContents()
{
    const QScreen* screen = this->screen();
    FitToContents(screen != nullptr ? screen->availableGeometry() : QRect());
}

void TShredFileDialog::FitToContents(const QRect& room)
{
    // In the font the dialog has now, which may not be the one it was made with.
    MeasureFixedColumns();
    int columns = view_->fontMetrics().averageCharWidth() * 40; // the name column
    for (int column = TFolderEntryModel::SizeColumn; column < TFolderEntryModel::ColumnCount; ++column)
        columns += ColumnWidth(column);
    // Measured from the parts, not the current sizes: before the first show nothing is laid out.
    const QMargins margins = layout()->contentsMargins();
    const int chrome = margins.left() + margins.right() + 2 * view_->frameWidth() +
                       view_->verticalScrollBar()->sizeHint().width() + 2 * placesList_->frameWidth() +
                       splitter_->handleWidth() + 4;
    // The places are usually found after this: room for them is kept, so that when they come
    // they take none of the list's.
    const int average = placesList_->fontMetrics().averageCharWidth();
    const int wanted = std::max(placesWidth_, PlacesWidthFor(std::max(average * 16, placesList_->fontMetrics().horizontalAdvance(
                                                                                        QTranslated("Home folder")))));
    mostWidth_ = room.isEmpty() ? QWIDGETSIZE_MAX : room.width() * 9 / 10;
    const int mostHeight = room.isEmpty() ? fontMetrics().height() * 28 : room.height() * 9 / 10;
    const int width = std::min(columns + chrome + wanted, mostWidth_);
    resize(width, std::min(std::max(height(), fontMetrics().height() * 28), mostHeight));
    // On a small screen the places give way before the list does.
    const int fewest = std::max(placesList_->minimumWidth(), width / 5);
    const int places = std::clamp(width - columns - chrome, std::min(fewest, wanted), std::max(fewest, wanted));
    splitter_->setSizes({places, std::max(0, width - chrome - places)});
    fitted_ = true;
}
