#include "shell/shredder/ShredFileDialog.h"

#include "foundation/language/LanguageChoice.h"
#include "foundation/language/PoCatalogue.h"
#include "support/ListedFolder.h"
#include "support/TempDir.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QRect>
#include <QListWidget>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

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

    const testsupport::TFolderListing listing = testsupport::ListFolder(folder);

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
    EXPECT_EQ(testsupport::ListFolder(path("missing")).Error, path("missing") + ": No such file or directory");
}

// Listing /proc as root used to read /proc/kmsg to guess its type, which blocks until the kernel
// logs something.
TEST_F(ShredFileDialogTest, PseudoFilesAreListedWithoutBeingRead)
{
    const testsupport::TFolderListing listing = testsupport::ListFolder("/proc");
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
    EXPECT_EQ(FolderEntrySizeText(cases[4].entry, QLocale::c()), "") << "a folder has no size";

    std::string error;
    const auto catalogue = PoCatalogue::LoadFromFile(KORVEX_SOURCE_LOCALE_DIR "Korvex3Shredder.de.po", &error);
    ASSERT_TRUE(catalogue) << error;
    Korvex3Translator().Add(*catalogue);
    SetCurrentLanguage("de", 0);
    for (const Case& c : cases)
        EXPECT_EQ(FolderEntryTypeText(c.entry), c.german) << c.entry.Name;
    EXPECT_EQ(FolderEntrySizeText({"x", TFolderEntryKind::File, 3000, 0}, InterfaceLocale()), "3,0 kB");

    // A German window under a C locale still shows German dates and headers.
    TFolderEntryModel model;
    const std::int64_t noon = QDateTime(QDate(2026, 12, 14), QTime(12, 0)).toSecsSinceEpoch();
    model.Append({{"x.txt", TFolderEntryKind::File, 1, noon, true}});
    EXPECT_EQ(model.data(model.index(0, TFolderEntryModel::DateColumn), Qt::DisplayRole).toString().toStdString(),
              "14.12.26 12:00");
    EXPECT_EQ(model.headerData(TFolderEntryModel::DateColumn, Qt::Horizontal, Qt::DisplayRole).toString().toStdString(),
              "Geändert");
}

// Sizes are in the decimal units their symbols name: a kB is 1,000 bytes, never 1,024.
TEST_F(ShredFileDialogTest, SizesAreInTheUnitsTheyAreLabelledWith)
{
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1.0 kB"},
        {1536, "1.5 kB"},
        {3000, "3.0 kB"},
        {999'949, "999.9 kB"},
        {999'950, "1.0 MB"}, // not "1000.0 kB"
        {2'500'000, "2.5 MB"},
        {4'700'000'000, "4.7 GB"},
        {1'000'000'000'000, "1.0 TB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(FolderEntrySizeText({"x", TFolderEntryKind::File, size, 0}, QLocale::c()), text) << size;
}

// The bad byte shows as an escape, the replacement character as itself; choosing either row, or
// typing either escaped path, yields that file's own bytes.
TEST_F(ShredFileDialogTest, ChoosingANameYieldsItsBytes)
{
    for (const std::string& name : {kLatin1, kReplacement}) {
        TShredFileDialog dialog(nullptr, false);
        dialog.SetFolder(folder);
        ASSERT_TRUE(dialog.WaitUntilListed(10000));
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
        dialog.SetFolder(folder);
        ASSERT_TRUE(dialog.WaitUntilListed(10000));
        dialog.PathEdit()->setText(QString::fromStdString(typed));
        dialog.PathEdit()->setModified(true); // as typing does
        dialog.accept();
        ASSERT_TRUE(dialog.WaitUntilListed(10000));
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.ChosenFiles(), std::vector<std::string>{typed == path(kReplacement) ? path(kReplacement)
                                                                                            : path(kLatin1)});
    }
}

// Size, type and date keep the width of their widest text, measured without visiting rows; the
// name column takes what is left and elides a long name in its middle, whole in its tooltip.
TEST_F(ShredFileDialogTest, ColumnsShowTheirTextsAndLongNamesAreElided)
{
    const std::string longName = std::string(200, 'n') + ".presentation";
    dir.writeFile(longName, std::string(1536, 's'));
    TShredFileDialog dialog(nullptr, true);
    dialog.SetFolder(folder);
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    dialog.FitToContents();
    dialog.show();
    QTreeView* view = dialog.View();
    for (int column = TFolderEntryModel::SizeColumn; column < TFolderEntryModel::ColumnCount; ++column)
        EXPECT_GE(view->header()->sectionSize(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
            << column;
    int columns = 0;
    for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column)
        columns += view->header()->sectionSize(column);
    EXPECT_LE(columns, view->viewport()->width()) << "the fitted dialog shows every column whole";
    EXPECT_EQ(view->textElideMode(), Qt::ElideMiddle);
    const QModelIndex row = dialog.Model().index(dialog.Model().RowOfName(longName), 0);
    EXPECT_EQ(row.data(Qt::ToolTipRole).toString().toStdString(), longName);

    // A resize only hands the name column the room; the others keep their widths.
    const int typeWidth = view->header()->sectionSize(TFolderEntryModel::TypeColumn);
    dialog.resize(dialog.width() + 200, dialog.height());
    QApplication::processEvents();
    EXPECT_EQ(view->header()->sectionSize(TFolderEntryModel::TypeColumn), typeWidth);
    EXPECT_EQ(columns + 200, [&] {
        int now = 0;
        for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column)
            now += view->header()->sectionSize(column);
        return now;
    }());
}

// The first size fits every text in English and German at 96 and 144 dpi, fitted as the home page
// fits it: before the folder is listed and before the places are found. On a screen too small for
// all, the name gives way, then the type; the date stays in view.
TEST_F(ShredFileDialogTest, TheFirstSizeFitsEveryTextInEveryLanguageAndDpi)
{
    fs::create_directory(path("Scans"));
    fs::create_directory_symlink(path("Scans"), path("to-scans"));
    dir.writeFile("file-with-a-name.txt", std::string(3000, 'x'));
    std::string error;
    const auto catalogue = PoCatalogue::LoadFromFile(KORVEX_SOURCE_LOCALE_DIR "Korvex3Shredder.de.po", &error);
    ASSERT_TRUE(catalogue) << error;
    const std::vector<TFilePlace> places = {{TFilePlace::Kind::Home, "home", folder},
                                            {TFilePlace::Kind::UserFolder, "Documents", path("Documents")},
                                            {TFilePlace::Kind::UserFolder, "Downloads", path("Downloads")},
                                            {TFilePlace::Kind::Recent, "Scans", path("Scans")}};
    for (const std::string language : {"en", "de"}) {
        if (language == "de") {
            Korvex3Translator().Add(*catalogue);
            SetCurrentLanguage("de", 0);
        }
        for (const int dpi : {96, 144}) {
            for (const bool bigScreen : {true, false}) {
                const std::string where = language + " at " + std::to_string(dpi) + " dpi" + (bigScreen ? "" : ", small screen");
                TShredFileDialog dialog(nullptr, true);
                QFont font = dialog.font();
                font.setPixelSize(10 * dpi / 72);
                dialog.setFont(font);
                dialog.SetFolder(folder);
                if (bigScreen)
                    dialog.FitToContents(QRect(0, 0, 1920, 1080));
                else
                    dialog.FitToContents(QRect(0, 0, 800, 600));
                dialog.show();
                ASSERT_TRUE(dialog.WaitUntilListed(10000)) << where;
                dialog.SetPlaces(places);
                QApplication::processEvents();

                QTreeView* view = dialog.View();
                QHeaderView* header = view->header();
                int columns = 0;
                for (int column = 0; column < TFolderEntryModel::ColumnCount; ++column)
                    columns += header->sectionSize(column);
                EXPECT_LE(columns, view->viewport()->width()) << where << ": the date is pushed out of view";
                EXPECT_GE(header->sectionSize(TFolderEntryModel::NameColumn), header->sectionSizeHint(TFolderEntryModel::NameColumn))
                    << where << ": the name's caption is cut";
                if (!bigScreen)
                    continue;
                EXPECT_GE(header->sectionSize(TFolderEntryModel::NameColumn), view->fontMetrics().averageCharWidth() * 30) << where;
                for (int column = TFolderEntryModel::SizeColumn; column < TFolderEntryModel::ColumnCount; ++column)
                    EXPECT_GE(header->sectionSize(column), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(column))
                        << where << ", column " << column;
                QListWidget* placesList = dialog.PlacesList();
                EXPECT_LE(placesList->sizeHintForColumn(0), placesList->viewport()->width()) << where << ": a place is cut";
            }
        }
    }
}

// Entries arriving in portions land in their sorted place, and the selected row stays on its
// entry while others are added before it.
TEST_F(ShredFileDialogTest, PortionsMergeInOrderAndKeepTheSelection)
{
    TFolderEntryModel model;
    QItemSelectionModel selection(&model);
    model.Append({{"file10", TFolderEntryKind::File}, {"file2", TFolderEntryKind::File}});
    selection.setCurrentIndex(model.index(1, 0), QItemSelectionModel::ClearAndSelect);
    ASSERT_EQ(model.EntryAt(1).Name, "file10");
    model.Append({{"file1", TFolderEntryKind::File}, {"docs", TFolderEntryKind::Folder}, {".hidden", TFolderEntryKind::File}});
    std::vector<std::string> names;
    for (int row = 0; row < model.RowCount(); ++row)
        names.push_back(model.EntryAt(row).Name);
    EXPECT_EQ(names, (std::vector<std::string>{"docs", "file1", "file2", "file10"}));
    EXPECT_EQ(model.EntryAt(selection.currentIndex().row()).Name, "file10");

    model.Update({{0, {"file10", TFolderEntryKind::File, 50, 0, true}},
                  {1, {"file2", TFolderEntryKind::File, 900, 0, true}},
                  {2, {"file1", TFolderEntryKind::File, 7, 0, true}}});
    model.sort(TFolderEntryModel::SizeColumn, Qt::DescendingOrder);
    names.clear();
    for (int row = 0; row < model.RowCount(); ++row)
        names.push_back(model.EntryAt(row).Name);
    EXPECT_EQ(names, (std::vector<std::string>{"docs", "file2", "file10", "file1"})) << "folders stay on top";
    EXPECT_EQ(model.EntryAt(selection.currentIndex().row()).Name, "file10");

    model.SetShowHidden(true);
    EXPECT_EQ(model.RowOfName(".hidden"), 4);
}

// Type-ahead matches the names as shown, without regard to the case of ASCII letters, from the
// current row on and round past the end.
TEST_F(ShredFileDialogTest, TypeAheadFindsNamesAsShown)
{
    for (const char* name : {"Beta.txt", "alpha.txt", "beta2.txt", " lead.txt"})
        dir.writeFile(name, name);
    TShredFileDialog dialog(nullptr, false);
    dialog.SetFolder(folder);
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    QTreeView* view = dialog.View();
    const auto search = [&](const QString& typed) {
        view->keyboardSearch(QString()); // a new search, not one added to the last
        view->keyboardSearch(typed);
        return dialog.Model().EntryAt(view->currentIndex().row()).Name;
    };
    view->setCurrentIndex(dialog.Model().index(0, 0));
    EXPECT_EQ(search("B"), "Beta.txt");
    EXPECT_EQ(search("b"), "beta2.txt") << "on from the current row";
    EXPECT_EQ(search("BETA"), "Beta.txt") << "round past the end";
    EXPECT_EQ(search("doc-\\xE9"), kLatin1);
    EXPECT_EQ(search("doc-\xEF\xBF\xBD"), kReplacement);

    const QModelIndexList all = dialog.Model().match(dialog.Model().index(0, 0), Qt::DisplayRole, "DOC", -1,
                                                     Qt::MatchStartsWith);
    EXPECT_EQ(all.size(), 2);
    // A space at the start of a name is shown escaped, and found as shown.
    const QModelIndexList lead = dialog.Model().match(dialog.Model().index(0, 0), Qt::DisplayRole, "\\x20LEAD", -1,
                                                      Qt::MatchStartsWith);
    ASSERT_EQ(lead.size(), 1);
    EXPECT_EQ(dialog.Model().EntryAt(lead.front().row()).Name, " lead.txt");
}

// Type-ahead and completion fold the case of every letter, not of ASCII alone.
TEST_F(ShredFileDialogTest, MatchingFoldsTheCaseOfEveryLetter)
{
    TFolderEntryModel model;
    model.Append({{"\xC3\x9C" "bersicht.txt", TFolderEntryKind::File},  // Übersicht
                  {"\xC3\xBC" "ber.txt", TFolderEntryKind::File},       // über
                  {"\xCE\xA9mega", TFolderEntryKind::File},             // Ωmega
                  {"\xD0\xB4\xD0\xBE\xD0\xBC", TFolderEntryKind::File}, // дом
                  {"Ubuntu", TFolderEntryKind::File},
                  {"kilo", TFolderEntryKind::File}});
    const auto found = [&model](const char* prefix) {
        std::vector<std::string> names;
        for (const QModelIndex& index :
             model.match(model.index(0, 0), Qt::DisplayRole, QString::fromUtf8(prefix), -1, Qt::MatchStartsWith))
            names.push_back(model.EntryAt(index.row()).Name);
        std::sort(names.begin(), names.end());
        return names;
    };
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"\xC3\xBC", {"\xC3\x9C" "bersicht.txt", "\xC3\xBC" "ber.txt"}},     // ü finds Ü and ü
        {"\xC3\x9C" "BER", {"\xC3\x9C" "bersicht.txt", "\xC3\xBC" "ber.txt"}}, // ÜBER
        {"\xCF\x89", {"\xCE\xA9mega"}},                                        // ω finds Ω
        {"\xD0\x94\xD0\x9E", {"\xD0\xB4\xD0\xBE\xD0\xBC"}},                   // ДО finds дом
        {"u", {"Ubuntu"}},                                                        // ü is not u
        {"\xE2\x84\xAA", {"kilo"}},                                             // the Kelvin sign is k
    };
    for (const auto& [prefix, names] : cases)
        EXPECT_EQ(found(prefix), names) << prefix;
}

// A folder reached through a link is shown by the way the user went: the path line keeps the
// link, ".." takes the name before it away, Up goes to the folder holding the link, Back and
// Forward retrace the way, and a file chosen there is handed over with the link in its path.
TEST_F(ShredFileDialogTest, FoldersKeepTheWayTheUserWent)
{
    fs::create_directories(path("real/inner/deeper"));
    dir.writeFile("real/inner/file.txt", "x");
    fs::create_directory_symlink(path("real/inner"), path("shortcut"));
    TShredFileDialog dialog(nullptr, false);
    const auto go = [&](const std::function<void()>& step) {
        step();
        EXPECT_TRUE(dialog.WaitUntilListed(10000));
        return dialog.Folder();
    };
    EXPECT_EQ(go([&] { dialog.SetFolder(folder); }), folder);
    EXPECT_EQ(go([&] {
                  dialog.PathEdit()->setText(QString::fromStdString(path("shortcut/deeper/..")));
                  dialog.PathEdit()->setModified(true);
                  dialog.accept();
              }),
              path("shortcut"));
    EXPECT_EQ(dialog.PathEdit()->text().toStdString(), path("shortcut"));
    EXPECT_GE(dialog.Model().RowOfName("file.txt"), 0) << "the folder lists where the link leads";
    EXPECT_EQ(go([&] { dialog.Up(); }), folder);
    EXPECT_EQ(dialog.View()->currentIndex().data().toString(), "shortcut") << "coming up selects the folder left";
    EXPECT_EQ(go([&] { dialog.Back(); }), path("shortcut"));
    EXPECT_EQ(go([&] { dialog.Back(); }), folder);
    EXPECT_EQ(go([&] { dialog.Forward(); }), path("shortcut"));
    ASSERT_TRUE(dialog.SelectName("file.txt"));
    dialog.View()->setFocus();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.ChosenFiles(), std::vector<std::string>{path("shortcut/file.txt")});
}

// Going into another user's link in a shared folder shows the shredder's refusal and leaves the
// folder shown as it was: the target's files are never listed as if they were there.
TEST_F(ShredFileDialogTest, AnotherUsersLinkShowsTheRefusal)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user can only be made by root";
    fs::create_directories(path("mine/docs"));
    dir.writeFile("mine/docs/victim.txt", "keep me");
    fs::create_directory(path("shared"));
    // The second user's sticky folder: the kernel itself would follow their link in it.
    ASSERT_EQ(::chown(path("shared").c_str(), 4242, 4242), 0);
    ASSERT_EQ(::chmod(path("shared").c_str(), 01777), 0);
    fs::create_directory_symlink(path("mine/docs"), path("shared/theirs"));
    ASSERT_EQ(::lchown(path("shared/theirs").c_str(), 4242, 4242), 0);

    TShredFileDialog dialog(nullptr, false);
    dialog.SetFolder(path("shared"));
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    ASSERT_TRUE(dialog.SelectName("theirs"));
    dialog.View()->setFocus();
    dialog.accept(); // a single folder selected: go into it
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    EXPECT_EQ(dialog.Folder(), path("shared"));
    EXPECT_EQ(dialog.Model().RowOfName("victim.txt"), -1);
    EXPECT_TRUE(dialog.Message().contains(
        QString::fromStdString(path("shared/theirs") + " is a link owned by another user: not followed")))
        << dialog.Message().toStdString();
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    dialog.SetFolder(path("shared"));
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    ASSERT_TRUE(dialog.Message().isEmpty());
    dialog.PathEdit()->setText(QString::fromStdString(path("shared/theirs/victim.txt")));
    dialog.PathEdit()->setModified(true);
    dialog.accept();
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.ChosenFiles().empty());
    EXPECT_TRUE(dialog.Message().contains("is a link owned by another user")) << dialog.Message().toStdString();
}

TEST_F(ShredFileDialogTest, AMissingFolderIsSaidAndTheShownOneStays)
{
    TShredFileDialog dialog(nullptr, false);
    const auto go = [&](const std::function<void()>& step) {
        step();
        EXPECT_TRUE(dialog.WaitUntilListed(10000));
        return dialog.Folder();
    };
    EXPECT_EQ(go([&] { dialog.SetFolder(folder); }), folder);
    EXPECT_EQ(go([&] {
                  dialog.PathEdit()->setText(QStringLiteral("missing"));
                  dialog.PathEdit()->setModified(true);
                  dialog.accept();
              }),
              folder);
    EXPECT_TRUE(dialog.Message().contains("No such file or directory")) << dialog.Message().toStdString();
    EXPECT_EQ(dialog.result(), 0);
}

TEST_F(ShredFileDialogTest, HiddenFilesShowOnlyWhenAskedAndPlacesLeadThere)
{
    dir.writeFile(".secret", "s");
    fs::create_directory(path("Documents"));
    TShredFileDialog dialog(nullptr, true);
    dialog.SetFolder(path("Documents"));
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    dialog.SetPlaces({{TFilePlace::Kind::Home, "home", folder}, {TFilePlace::Kind::UserFolder, "Documents", path("Documents")}});
    ASSERT_EQ(dialog.PlacesList()->count(), 2);
    emit dialog.PlacesList()->itemActivated(dialog.PlacesList()->item(0));
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    EXPECT_EQ(dialog.Folder(), folder);
    EXPECT_EQ(dialog.Model().RowOfName(".secret"), -1);
    EXPECT_GE(dialog.Model().RowOfName(kLatin1), 0);
    dialog.SetShowHidden(true);
    EXPECT_GE(dialog.Model().RowOfName(".secret"), 0);
}

// The path line completes names of the folder shown, and only while it points into that folder.
TEST_F(ShredFileDialogTest, ThePathLineCompletesNamesOfTheFolderShown)
{
    dir.writeFile("other.txt", "o");
    TShredFileDialog dialog(nullptr, false);
    dialog.SetFolder(folder);
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    QLineEdit* line = dialog.PathEdit();
    const auto type = [line](const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(line, &press);
        }
    };
    struct Case {
        QString start;
        QString typed;
        int completions;
    };
    const std::vector<Case> cases = {
        {QString::fromStdString(folder) + "/", "DO", 2},  // both doc- files, without regard to case
        {QString::fromStdString(folder) + "/", "oth", 1},
        {QString::fromStdString(folder) + "/", "x", 0},
        {"", "doc", 2},                                    // a name alone is in the folder shown
        {QString::fromStdString(path("empty")) + "/", "doc", 0}, // another folder: nothing of this one
    };
    fs::create_directory(path("empty"));
    for (const Case& c : cases) {
        line->setText(c.start);
        type(c.typed);
        ASSERT_NE(line->completer(), nullptr);
        EXPECT_EQ(line->completer()->completionCount(), c.completions) << (c.start + c.typed).toStdString();
    }
    line->setText(QString::fromStdString(folder) + "/");
    type("oth");
    EXPECT_EQ(line->completer()->currentCompletion().toStdString(), path("other.txt"));
}

// A path typed into another folder completes from that folder's names, listed off the UI thread;
// relative to the folder shown and from home too.
TEST_F(ShredFileDialogTest, ThePathLineCompletesNamesOfAnyFolderTypedInto)
{
    fs::create_directories(path("shown"));
    fs::create_directories(path("other/Documents"));
    for (const char* name : {"other/docs.txt", "other/Downloads.txt", "other/\xC3\x9C" "bersicht", "other/.dotted"})
        std::ofstream(path(name)) << name;
    TShredFileDialog dialog(nullptr, false);
    dialog.SetFolder(path("shown"));
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    QLineEdit* line = dialog.PathEdit();
    const auto type = [line](const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(line, &press);
        }
    };
    const std::string other = path("other");
    struct Case {
        std::string typed;
        std::vector<std::string> names;
    };
    // What a completion puts in the line: the path as typed, its last name completed.
    const std::vector<Case> cases = {
        {other + "/Doc", {other + "/Documents", other + "/docs.txt"}},
        {other + "/do", {other + "/Documents", other + "/Downloads.txt", other + "/docs.txt"}},
        {"../other/DOW", {"../other/Downloads.txt"}},
        {other + "/\xC3\xBC", {other + "/\xC3\x9C" "bersicht"}}, // ü
    };
    for (const Case& c : cases) {
        line->clear();
        type(QString::fromStdString(c.typed));
        QCompleter* completer = line->completer();
        QElapsedTimer clock;
        clock.start();
        while (completer->completionCount() != static_cast<int>(c.names.size()) && clock.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
        std::vector<std::string> names;
        for (int row = 0; row < completer->completionCount(); ++row) {
            completer->setCurrentRow(row);
            names.push_back(completer->currentCompletion().toStdString());
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.names) << c.typed;
    }
}

// Enter takes the line as typed, a name alone or a whole printed path, also while the completions
// are shown (the completer keeps the key from the dialog) and before the first folder is known.
TEST_F(ShredFileDialogTest, EnterChoosesTheTypedNameExactly)
{
    dir.writeFile("other.txt", "o");
    const auto type = [](QLineEdit* line, const QString& text) {
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(line, &press);
        }
    };
    for (const QString& typed : {QStringLiteral("oth"), QStringLiteral("other.txt"),
                                 QString::fromStdString(folder) + "/doc-\\xE9t\\xE9.txt"}) {
        TShredFileDialog dialog(nullptr, false);
        dialog.SetFolder(folder);
        dialog.show();
        ASSERT_TRUE(dialog.WaitUntilListed(10000));
        dialog.PathEdit()->setFocus();
        dialog.PathEdit()->clear();
        type(dialog.PathEdit(), typed);
        QAbstractItemView* completions = dialog.PathEdit()->completer()->popup();
        ASSERT_TRUE(completions->isVisible()) << typed.toStdString();
        // While shown, the completions get the keys.
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(completions, &enter);
        ASSERT_TRUE(dialog.WaitUntilListed(10000));
        if (typed == "oth") { // no file of that name: the dialog stays and says so
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_FALSE(dialog.Message().isEmpty());
            continue;
        }
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << typed.toStdString();
        EXPECT_EQ(dialog.ChosenFiles(), std::vector<std::string>{path(typed == "other.txt" ? "other.txt" : kLatin1)});
    }

    // The folder to open in takes its time; the name typed meanwhile is one of that folder.
    std::atomic<bool> known = false;
    TShredFileDialog dialog(nullptr, false);
    dialog.StartIn(
        [&known, start = folder] {
            while (!known)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return start;
        },
        "/");
    dialog.PathEdit()->setText("other.txt");
    dialog.PathEdit()->setModified(true); // as typing does
    dialog.accept();
    known = true;
    ASSERT_TRUE(dialog.WaitUntilListed(10000));
    EXPECT_EQ(dialog.result(), QDialog::Accepted) << dialog.Message().toStdString();
    EXPECT_EQ(dialog.ChosenFiles(), std::vector<std::string>{path("other.txt")});
}

} // namespace
