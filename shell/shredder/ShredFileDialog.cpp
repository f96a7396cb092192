#include "shell/shredder/ShredFileDialog.h"

#include "foundation/NameText.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/AsciiText.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMargins>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Translated(const char* original)
{
    return Korvex3Translator().Translate("shredder.ui.filedialog", original);
}

QString QTranslated(const char* original) { return QString::fromStdString(Translated(original)); }

QString FromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// Text written for a person from bytes: never a replacement character in place of a byte.
QString Shown(const std::string& bytes) { return FromUtf8(PrintableName(bytes)); }

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

TFolderEntryKind KindOf(int folderFd, const char* name, const struct stat& info)
{
    if (S_ISDIR(info.st_mode))
        return TFolderEntryKind::Folder;
    if (S_ISREG(info.st_mode))
        return TFolderEntryKind::File;
    if (S_ISLNK(info.st_mode)) {
        // Only the target's kind is asked (stat opens nothing), so a link to a folder can be
        // entered like one.
        struct stat target {};
        return ::fstatat(folderFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode) ? TFolderEntryKind::LinkToFolder
                                                                                     : TFolderEntryKind::Link;
    }
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode))
        return TFolderEntryKind::Device;
    if (S_ISFIFO(info.st_mode))
        return TFolderEntryKind::Pipe;
    if (S_ISSOCK(info.st_mode))
        return TFolderEntryKind::Socket;
    return TFolderEntryKind::Other;
}

bool IsFolderKind(TFolderEntryKind kind) { return kind == TFolderEntryKind::Folder || kind == TFolderEntryKind::LinkToFolder; }

// Whether PATH (bytes) is a folder, following links.
bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

TFolderListing ListFolder(const std::string& folder)
{
    TFolderListing listing;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        listing.Error = PrintableName(folder) + ": " + std::strerror(errno);
        return listing;
    }
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        listing.Error = PrintableName(folder) + ": " + std::strerror(errno);
        ::close(fd);
        return listing;
    }
    errno = 0;
    while (const dirent* found = ::readdir(dir.get())) {
        const std::string name = found->d_name;
        if (name == "." || name == "..")
            continue;
        TFolderEntry entry{name, TFolderEntryKind::Other, -1, 0};
        struct stat info {};
        // The entry itself, never what it points to nor its content.
        if (::fstatat(fd, found->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
            entry.Kind = KindOf(fd, found->d_name, info);
            if (entry.Kind == TFolderEntryKind::File)
                entry.Size = info.st_size;
            entry.ModifiedSeconds = info.st_mtim.tv_sec;
        }
        listing.Entries.push_back(std::move(entry));
        errno = 0;
    }
    if (errno != 0)
        listing.Error = PrintableName(folder) + ": " + std::strerror(errno);
    std::sort(listing.Entries.begin(), listing.Entries.end(), [](const TFolderEntry& a, const TFolderEntry& b) {
        const bool aFolder = IsFolderKind(a.Kind);
        const bool bFolder = IsFolderKind(b.Kind);
        return aFolder != bFolder ? aFolder : a.Name < b.Name;
    });
    return listing;
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name)
{
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

std::string ParentFolder(const std::string& path)
{
    std::string trimmed = path;
    while (trimmed.size() > 1 && trimmed.ends_with('/'))
        trimmed.pop_back();
    const auto slash = trimmed.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return "/";
    return trimmed.substr(0, slash);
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
    const auto dot = entry.Name.rfind('.');
    // ".profile" is a hidden file without an extension, "name." one with an empty extension.
    if (dot == std::string::npos || dot == 0 || dot + 1 == entry.Name.size())
        return Translated("File");
    const std::string extension = PrintableName(platform::AsciiUpperCase(entry.Name.substr(dot + 1)));
    std::string text = Translated("%s file");
    const auto place = text.find("%s");
    return place == std::string::npos ? text : text.replace(place, 2, extension);
}

std::string FolderEntrySizeText(const TFolderEntry& entry, const QLocale& locale)
{
    if (entry.Size < 0)
        return {};
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB"};
    if (entry.Size < 1024)
        return locale.toString(static_cast<qlonglong>(entry.Size)).toStdString() + " B";
    double value = static_cast<double>(entry.Size) / 1024.0;
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(kUnits)) {
        value /= 1024.0;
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

void TFolderEntryModel::SetEntries(std::vector<TFolderEntry> entries)
{
    beginResetModel();
    entries_ = std::move(entries);
    locale_ = InterfaceLocale();
    endResetModel();
}

int TFolderEntryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int TFolderEntryModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TFolderEntryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TFolderEntry& entry = entries_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
        switch (index.column()) {
        case NameColumn:
            return Shown(entry.Name);
        case SizeColumn:
            return QString::fromStdString(FolderEntrySizeText(entry, locale_));
        case TypeColumn:
            return QString::fromStdString(FolderEntryTypeText(entry));
        case DateColumn:
            return locale_.toString(QDateTime::fromSecsSinceEpoch(entry.ModifiedSeconds), QLocale::ShortFormat);
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() == SizeColumn)
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::DecorationRole && index.column() == NameColumn) {
        // From the kind alone: an icon guessed from the content would read the file.
        QStyle* style = QApplication::style();
        switch (entry.Kind) {
        case TFolderEntryKind::Folder:
            return style->standardIcon(QStyle::SP_DirIcon);
        case TFolderEntryKind::LinkToFolder:
            return style->standardIcon(QStyle::SP_DirLinkIcon);
        case TFolderEntryKind::Link:
            return style->standardIcon(QStyle::SP_FileLinkIcon);
        default:
            return style->standardIcon(QStyle::SP_FileIcon);
        }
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

} // namespace

TShredFileDialog::TShredFileDialog(QWidget* parent, bool several) : QDialog(parent)
{
    setWindowTitle(QTranslated("Choose files to shred"));
    setSizeGripEnabled(true);
    if (parent != nullptr)
        setPalette(DialogPalette(parent->window()->palette()));

    auto* layout = new QVBoxLayout(this);
    auto* pathRow = new QHBoxLayout;
    auto* pathLabel = new QLabel(QTranslated("Folder:"), this);
    pathEdit_ = new QLineEdit(this);
    pathEdit_->setObjectName(QStringLiteral("pathEdit"));
    pathLabel->setBuddy(pathEdit_);
    auto* up = new QPushButton(QTranslated("Up"), this);
    up->setObjectName(QStringLiteral("upButton"));
    up->setAutoDefault(false);
    pathRow->addWidget(pathLabel);
    pathRow->addWidget(pathEdit_, 1);
    pathRow->addWidget(up);
    layout->addLayout(pathRow);

    view_ = new QTreeView(this);
    view_->setObjectName(QStringLiteral("listView"));
    view_->setModel(&model_);
    view_->setRootIsDecorated(false);
    view_->setItemsExpandable(false);
    view_->setUniformRowHeights(true);
    view_->setAllColumnsShowFocus(true);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(several ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(QHeaderView::Interactive);
    view_->viewport()->installEventFilter(this);
    layout->addWidget(view_, 1);

    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    message_->setWordWrap(true);
    message_->hide();
    layout->addWidget(message_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* open = buttons->addButton(QTranslated("Open"), QDialogButtonBox::AcceptRole);
    open->setObjectName(QStringLiteral("openButton"));
    buttons->addButton(QTranslated("Cancel"), QDialogButtonBox::RejectRole);
    layout->addWidget(buttons);

    pathEdit_->setFocus();

    connect(buttons, &QDialogButtonBox::accepted, this, &TShredFileDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TShredFileDialog::reject);
    connect(up, &QPushButton::clicked, this, [this] { (void)SetFolder(ParentFolder(folder_)); });
    connect(view_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) { Activate(index); });
}

bool TShredFileDialog::SetFolder(const std::string& folder)
{
    TFolderListing listing = ListFolder(folder);
    if (!listing.Error.empty() && listing.Entries.empty()) {
        message_->setText(QString::fromStdString(Translated("The folder cannot be listed:") + " ") +
                          FromUtf8(listing.Error));
        message_->show();
        return false;
    }
    folder_ = folder;
    // The escaped form: what is typed back in is decoded to the same bytes. Selected, so a path
    // typed at once replaces it.
    pathEdit_->setText(Shown(folder_));
    pathEdit_->setModified(false);
    pathEdit_->selectAll();
    if (listing.Error.empty()) {
        message_->hide();
    } else {
        message_->setText(FromUtf8(listing.Error));
        message_->show();
    }
    model_.SetEntries(std::move(listing.Entries));
    view_->scrollToTop();
    FitColumns();
    return true;
}

bool TShredFileDialog::SelectName(const std::string& name)
{
    const std::vector<TFolderEntry>& entries = model_.Entries();
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const TFolderEntry& e) { return e.Name == name; });
    if (found == entries.end())
        return false;
    const QModelIndex index = model_.index(static_cast<int>(found - entries.begin()), 0);
    view_->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->setCurrentIndex(index);
    view_->scrollTo(index);
    return true;
}

void TShredFileDialog::GoToTypedPath()
{
    const QByteArray typed = pathEdit_->text().toUtf8();
    std::string path = NameFromPrintable(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size())))
                           .value_or(typed.toStdString());
    if (!path.starts_with('/'))
        path = JoinFolderAndName(folder_, path);
    if (IsFolder(path)) {
        (void)SetFolder(path);
        return;
    }
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        chosen_ = {path};
        QDialog::accept();
        return;
    }
    message_->setText(QTranslated("No such file or folder:") + " " + Shown(path));
    message_->show();
}

void TShredFileDialog::Activate(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const TFolderEntry& entry = model_.Entries()[static_cast<std::size_t>(index.row())];
    if (IsFolderKind(entry.Kind))
        (void)SetFolder(JoinFolderAndName(folder_, entry.Name));
    else
        accept();
}

void TShredFileDialog::accept()
{
    // A path typed (or a key pressed in the path line) wins over the list's selection.
    if (pathEdit_->hasFocus() || pathEdit_->isModified()) {
        GoToTypedPath();
        return;
    }
    std::vector<int> rows;
    for (const QModelIndex& index : view_->selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    const std::vector<TFolderEntry>& entries = model_.Entries();
    // One folder chosen: the user wants to go into it.
    if (rows.size() == 1 && IsFolderKind(entries[static_cast<std::size_t>(rows.front())].Kind)) {
        (void)SetFolder(JoinFolderAndName(folder_, entries[static_cast<std::size_t>(rows.front())].Name));
        return;
    }
    std::vector<std::string> chosen;
    for (const int row : rows) {
        const TFolderEntry& entry = entries[static_cast<std::size_t>(row)];
        if (!IsFolderKind(entry.Kind))
            chosen.push_back(JoinFolderAndName(folder_, entry.Name));
    }
    if (chosen.empty())
        return;
    chosen_ = std::move(chosen);
    QDialog::accept();
}

bool TShredFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_->viewport() && event->type() == QEvent::Resize)
        FitColumns();
    return QDialog::eventFilter(watched, event);
}

int TShredFileDialog::ColumnContentWidth(int column) const
{
    // The header's own text counts too (a long German caption over short values).
    const QAbstractItemView* view = view_;
    return std::max(view->sizeHintForColumn(column), view_->header()->sectionSizeHint(column));
}

void TShredFileDialog::FitColumns()
{
    QHeaderView* header = view_->header();
    int total = 0;
    std::vector<int> widths(TFolderEntryModel::ColumnCount);
    for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column) {
        widths[static_cast<std::size_t>(column)] = ColumnContentWidth(column);
        total += widths[static_cast<std::size_t>(column)];
    }
    const int spare = view_->viewport()->width() - total;
    if (spare > 0)
        widths[TFolderEntryModel::NameColumn] += spare;
    for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column)
        header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
}

void TShredFileDialog::FitToContents()
{
    FitColumns();
    int columns = 0;
    for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column)
        columns += ColumnContentWidth(column);
    // Measured from the parts, not the current sizes: before the first show nothing is laid out.
    const QMargins margins = layout()->contentsMargins();
    const int chrome = margins.left() + margins.right() + 2 * view_->frameWidth() +
                       view_->verticalScrollBar()->sizeHint().width();
    const QScreen* screen = this->screen();
    const int most = screen != nullptr ? screen->availableGeometry().width() * 9 / 10 : columns + chrome;
    const int least = fontMetrics().averageCharWidth() * 80;
    resize(std::clamp(columns + chrome, std::min(least, most), most), std::max(height(), fontMetrics().height() * 26));
}
