#include "shell/shredder/ShredFileDialog.h"

#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string kLatin1 = "doc-\xE9t\xE9.txt";
const std::string kReplacement = "doc-\xEF\xBF\xBDt\xEF\xBF\xBD.txt";

class ShredFileDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder = fs::canonical(dir.path()).string();
        dir.writeFile(kLatin1, "latin-1");
        dir.writeFile(kReplacement, "look-alike");
    }
    void TearDown() override
    {
        Korvex3Translator().Clear();
        SetCurrentLanguage("", 0);
    }

    std::string path(const std::string& name) const { return folder + "/" + name; }

    testsupport::TempDir dir;
    std::string folder;
};

// Every entry is listed as its bytes, with its kind from lstat alone: a FIFO that were opened
// would block the listing for good.
TEST_F(ShredFileDialogTest, ListingShowsEveryEntryAsItsBytesWithoutOpeningAny)
{
    const std::string longName(255, 'n');
    for (const std::string& name : {std::string("lone-\x80"), std::string("a\nb"), std::string("   "), longName})
        dir.writeFile(name, name);
    fs::create_directory(path("sub"));
    fs::create_symlink(path(kLatin1), path("link"));
    fs::create_directory_symlink(path("sub"), path("into-sub"));
    ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);

    const TFolderListing listing = ListFolder(folder);

    EXPECT_EQ(listing.Error, "");
    std::map<std::string, TFolderEntryKind> kinds;
    for (const TFolderEntry& entry : listing.Entries)
        kinds[entry.Name] = entry.Kind;
    const std::map<std::string, TFolderEntryKind> expected = {
        {kLatin1, TFolderEntryKind::File},         {kReplacement, TFolderEntryKind::File},
        {"lone-\x80", TFolderEntryKind::File},     {"a\nb", TFolderEntryKind::File},
        {"   ", TFolderEntryKind::File},           {longName, TFolderEntryKind::File},
        {"sub", TFolderEntryKind::Folder},         {"link", TFolderEntryKind::Link},
        {"into-sub", TFolderEntryKind::LinkToFolder}, {"pipe", TFolderEntryKind::Pipe},
    };
    EXPECT_EQ(kinds, expected);
    // Folders first.
    ASSERT_EQ(listing.Entries.size(), expected.size());
    EXPECT_EQ(listing.Entries[0].Name, "into-sub");
    EXPECT_EQ(listing.Entries[1].Name, "sub");
    const auto latin1 = std::find_if(listing.Entries.begin(), listing.Entries.end(),
                                     [](const TFolderEntry& e) { return e.Name == kLatin1; });
    EXPECT_EQ(latin1->Size, 7);
    EXPECT_EQ(ListFolder(path("missing")).Error, path("missing") + ": No such file or directory");
}

// Listing /proc as root used to read /proc/kmsg to guess its type, which blocks until the kernel
// logs something.
TEST_F(ShredFileDialogTest, PseudoFilesAreListedWithoutBeingRead)
{
    const TFolderListing listing = ListFolder("/proc");
    ASSERT_EQ(listing.Error, "");
    const auto kmsg = std::find_if(listing.Entries.begin(), listing.Entries.end(),
                                   [](const TFolderEntry& e) { return e.Name == "kmsg"; });
    ASSERT_NE(kmsg, listing.Entries.end());
    EXPECT_EQ(FolderEntryTypeText(*kmsg), "File");
}

TEST_F(ShredFileDialogTest, TypesSizesAndDatesSpeakTheWindowsLanguage)
{
    struct Case {
        TFolderEntry entry;
        std::string english;
        std::string german;
    };
    const std::vector<Case> cases = {
        {{"report.pdf", TFolderEntryKind::File, 1536, 0}, "PDF file", "PDF-Datei"},
        {{"README", TFolderEntryKind::File, 0, 0}, "File", "Datei"},
        {{".profile", TFolderEntryKind::File, 0, 0}, "File", "Datei"},
        {{"odd.\xE9", TFolderEntryKind::File, 0, 0}, "\\xE9 file", "\\xE9-Datei"},
        {{"docs", TFolderEntryKind::Folder, -1, 0}, "Folder", "Ordner"},
        {{"kmsg", TFolderEntryKind::Device, -1, 0}, "Device", "Gerät"},
        {{"l", TFolderEntryKind::Link, -1, 0}, "Symbolic link", "Symbolische Verknüpfung"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FolderEntryTypeText(c.entry), c.english) << c.entry.Name;
    EXPECT_EQ(FolderEntrySizeText(cases[0].entry, QLocale::c()), "1.5 KB");
    EXPECT_EQ(FolderEntrySizeText({"x", TFolderEntryKind::File, 512, 0}, QLocale::c()), "512 B");
    EXPECT_EQ(FolderEntrySizeText(cases[4].entry, QLocale::c()), "");

    std::string error;
    const auto catalogue = PoCatalogue::LoadFromFile(KORVEX_SOURCE_LOCALE_DIR "Korvex3Shredder.de.po", &error);
    ASSERT_TRUE(catalogue) << error;
    Korvex3Translator().Add(*catalogue);
    SetCurrentLanguage("de", 0);
    for (const Case& c : cases)
        EXPECT_EQ(FolderEntryTypeText(c.entry), c.german) << c.entry.Name;
    EXPECT_EQ(FolderEntrySizeText(cases[0].entry, InterfaceLocale()), "1,5 KB");

    // A German window under a C locale still shows German dates and headers.
    TFolderEntryModel model;
    const std::int64_t noon = QDateTime(QDate(2026, 12, 14), QTime(12, 0)).toSecsSinceEpoch();
    model.SetEntries({{"x.txt", TFolderEntryKind::File, 1, noon}});
    EXPECT_EQ(model.data(model.index(0, TFolderEntryModel::DateColumn), Qt::DisplayRole).toString().toStdString(),
              "14.12.26 12:00");
    EXPECT_EQ(model.headerData(TFolderEntryModel::DateColumn, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "Geändert");
}

// The bad byte shows as an escape, the replacement character as itself; choosing either row, or
// typing either escaped path, yields that file's own bytes.
TEST_F(ShredFileDialogTest, ChoosingANameYieldsItsBytes)
{
    for (const std::string& name : {kLatin1, kReplacement}) {
        TShredFileDialog dialog(nullptr, false);
        ASSERT_TRUE(dialog.SetFolder(folder));
        ASSERT_TRUE(dialog.SelectName(name));
        const QModelIndex row = dialog.View()->currentIndex();
        EXPECT_EQ(dialog.Model().data(row, Qt::DisplayRole).toString().toStdString(),
                  name == kLatin1 ? "doc-\\xE9t\\xE9.txt" : kReplacement);
        dialog.View()->setFocus();
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.ChosenFiles(), std::vector<std::string>{path(name)});
    }
    for (const std::string& typed : {folder + "/doc-\\xE9t\\xE9.txt", path(kReplacement)}) {
        TShredFileDialog dialog(nullptr, false);
        ASSERT_TRUE(dialog.SetFolder(folder));
        dialog.PathEdit()->setText(QString::fromStdString(typed));
        dialog.PathEdit()->setModified(true); // as typing does
        dialog.accept();
        EXPECT_EQ(dialog.ChosenFiles(), std::vector<std::string>{typed == path(kReplacement) ? path(kReplacement)
                                                                                            : path(kLatin1)});
    }
}

// A narrow dialog never cuts a name or a date: every column keeps the width of its contents and
// the list scrolls sideways instead.
TEST_F(ShredFileDialogTest, ColumnsAreAsWideAsTheirContents)
{
    dir.writeFile("secret-annual-report-of-the-board-final-version.pdf", "s");
    TShredFileDialog dialog(nullptr, true);
    ASSERT_TRUE(dialog.SetFolder(folder));
    dialog.resize(300, 300);
    dialog.show();
    QTreeView* view = dialog.View();
    for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column)
        EXPECT_GE(view->header()->sectionSize(column), dialog.ColumnContentWidth(column)) << column;
    dialog.FitToContents();
    int columns = 0;
    for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column)
        columns += view->header()->sectionSize(column);
    EXPECT_LE(columns, view->viewport()->width()) << "the fitted dialog shows every column whole";
}

} // namespace
