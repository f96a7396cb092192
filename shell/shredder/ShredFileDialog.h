#pragma once

// The dialog that chooses files to shred. It lists a folder from the bytes of its entries, so every
// file shows, a name that is not UTF-8 included (each bad byte written as "\xHH"), and choosing one
// yields exactly its bytes. It learns what an entry is from the entry itself (lstat) and its name,
// never by opening or reading it, so a device or a pseudo file (/proc/kmsg) cannot block it.

#include <QAbstractTableModel>
#include <QDialog>
#include <QLocale>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QTreeView;

// --- the listing, apart from any widget ---

enum class TFolderEntryKind { Folder, LinkToFolder, File, Link, Device, Pipe, Socket, Other };

struct TFolderEntry {
    std::string Name; // the entry's bytes
    TFolderEntryKind Kind = TFolderEntryKind::Other;
    std::int64_t Size = -1;          // regular files only
    std::int64_t ModifiedSeconds = 0; // since the epoch
    bool operator==(const TFolderEntry&) const = default;
};

struct TFolderListing {
    std::vector<TFolderEntry> Entries;
    // What could not be listed and the system's reason; empty when all went well.
    std::string Error;
};

// Every entry of FOLDER but "." and "..", hidden ones too: folders (and links to folders) first,
// then the rest, each group in byte order of the names.
[[nodiscard]] TFolderListing ListFolder(const std::string& folder);
// FOLDER + "/" + NAME, without doubling the "/" of the root.
[[nodiscard]] std::string JoinFolderAndName(const std::string& folder, const std::string& name);
// The folder holding PATH ("/" for "/" itself).
[[nodiscard]] std::string ParentFolder(const std::string& path);

// The type column in the user's language: "Folder", "PDF file", "File", ...; from the kind and the
// name's extension only.
[[nodiscard]] std::string FolderEntryTypeText(const TFolderEntry& entry);
// The size column: "", "512 B", "1.5 KB", ... with LOCALE's decimal sign.
[[nodiscard]] std::string FolderEntrySizeText(const TFolderEntry& entry, const QLocale& locale);
// The locale of the program's language (not the system's: the window may be German under a C
// locale).
[[nodiscard]] QLocale InterfaceLocale();

// --- the dialog ---

class TFolderEntryModel final : public QAbstractTableModel {
public:
    enum Column { NameColumn, SizeColumn, TypeColumn, DateColumn, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    void SetEntries(std::vector<TFolderEntry> entries);
    [[nodiscard]] const std::vector<TFolderEntry>& Entries() const { return entries_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<TFolderEntry> entries_;
    QLocale locale_ = InterfaceLocale();
};

class TShredFileDialog final : public QDialog {
public:
    // SEVERAL lets the user choose more than one file.
    TShredFileDialog(QWidget* parent, bool several);

    // Lists FOLDER (bytes); false, with the reason shown, when it cannot be listed.
    bool SetFolder(const std::string& folder);
    [[nodiscard]] const std::string& Folder() const { return folder_; }
    // Selects the entry named NAME (bytes) of the folder shown; false when there is none.
    bool SelectName(const std::string& name);
    // The chosen files' paths (bytes), in the listing's order; filled when the dialog is accepted.
    [[nodiscard]] const std::vector<std::string>& ChosenFiles() const { return chosen_; }

    [[nodiscard]] QTreeView* View() const { return view_; }
    [[nodiscard]] QLineEdit* PathEdit() const { return pathEdit_; }
    [[nodiscard]] const TFolderEntryModel& Model() const { return model_; }

    // A width that shows every column whole, within the screen.
    void FitToContents();
    // The width COLUMN needs for its widest entry and its caption.
    [[nodiscard]] int ColumnContentWidth(int column) const;

    // Enter in the path line goes where it says; otherwise the selected files are chosen (a single
    // selected folder is entered instead).
    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Goes where the path line says: a folder is listed, a file is chosen.
    void GoToTypedPath();
    void Activate(const QModelIndex& index);
    // Every column as wide as its widest entry; the name column takes what is left over.
    void FitColumns();

    std::string folder_;
    std::vector<std::string> chosen_;
    TFolderEntryModel model_;
    QLineEdit* pathEdit_ = nullptr;
    QTreeView* view_ = nullptr;
    QLabel* message_ = nullptr;
};
