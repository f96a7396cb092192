#include "shell/shredder/ShredFileDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QItemSelectionModel>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// A folder's worth of entries: files and folders, hidden ones, numbers in the names, sizes and
// dates spread so every column has an order to make.
std::vector<TFolderEntry> Entries(std::int64_t count, const std::string& stem)
{
    std::vector<TFolderEntry> entries;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t mixed = (i * 7919) % count;
        std::string name = (i % 50 == 3 ? "." : "") + stem + std::to_string(mixed) + (i % 3 == 0 ? ".txt" : ".DAT");
        const TFolderEntryKind kind = i % 17 == 0 ? TFolderEntryKind::Folder : TFolderEntryKind::File;
        entries.push_back({std::move(name), kind, (i * 104729) % 5000, (i * 31) % 977, true});
    }
    return entries;
}

std::vector<std::string> Names(const TFolderEntryModel& model)
{
    std::vector<std::string> names;
    for (int row = 0; row < model.RowCount(); ++row)
        names.push_back(model.EntryAt(row).Name);
    return names;
}

bool WaitUntilSorted(const TFolderEntryModel& model)
{
    QElapsedTimer clock;
    clock.start();
    while (model.Sorting() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return !model.Sorting();
}

// Folders on top, then the column's order, names in natural order breaking ties.
void ExpectInOrder(const TFolderEntryModel& model, int column, Qt::SortOrder order)
{
    for (int row = 1; row < model.RowCount(); ++row) {
        const TFolderEntry& a = model.EntryAt(row - 1);
        const TFolderEntry& b = model.EntryAt(row);
        if (IsFolderKind(a.Kind) != IsFolderKind(b.Kind)) {
            ASSERT_TRUE(IsFolderKind(a.Kind)) << row;
            continue;
        }
        int compared = 0;
        if (column == TFolderEntryModel::SizeColumn)
            compared = a.Size == b.Size ? 0 : (a.Size < b.Size ? -1 : 1);
        else if (column == TFolderEntryModel::DateColumn)
            compared = a.ModifiedSeconds == b.ModifiedSeconds ? 0 : (a.ModifiedSeconds < b.ModifiedSeconds ? -1 : 1);
        else if (column == TFolderEntryModel::TypeColumn)
            compared = CompareNamesNaturally(FolderEntryTypeText(a), FolderEntryTypeText(b));
        if (compared == 0)
            compared = CompareNamesNaturally(a.Name, b.Name);
        ASSERT_TRUE(order == Qt::AscendingOrder ? compared < 0 : compared > 0) << a.Name << " before " << b.Name;
    }
}

// A long list is sorted on its own thread and swapped in: entries added while a listing fills it
// or a sort runs, a new sort column and hidden files shown or left out all end in the order a list
// sorted in place has, with the current row on its entry throughout.
TEST(FolderEntryModelThreadedTest, ABackgroundSortEndsInTheOrderOfOneInPlace)
{
    TFolderEntryModel inPlace;
    TFolderEntryModel background;
    background.SetBackgroundSortFrom(0);
    background.Clear(); // as a listing starts: the rows it adds are sorted in now and then
    QItemSelectionModel selection(&background);
    const std::vector<TFolderEntry> entries = Entries(6000, "file");
    for (std::size_t first = 0; first < entries.size(); first += 1000) {
        const std::vector<TFolderEntry> portion(entries.begin() + static_cast<std::ptrdiff_t>(first),
                                                entries.begin() + static_cast<std::ptrdiff_t>(first + 1000));
        inPlace.Append(portion);
        background.Append(portion);
        if (first == 0) {
            // Rows come at the end first; once sorted, pick one to follow.
            ASSERT_TRUE(WaitUntilSorted(background));
            selection.setCurrentIndex(background.index(100, 0), QItemSelectionModel::ClearAndSelect);
        }
    }
    const std::string followed = background.EntryAt(selection.currentIndex().row()).Name;
    background.FinishListing();
    ASSERT_TRUE(WaitUntilSorted(background));
    ExpectInOrder(background, TFolderEntryModel::NameColumn, Qt::AscendingOrder);
    EXPECT_EQ(Names(background), Names(inPlace));
    EXPECT_EQ(background.EntryAt(selection.currentIndex().row()).Name, followed);

    struct Step {
        int column;
        Qt::SortOrder order;
        int hidden; // -1 leaves it, else shows (1) or leaves out (0) hidden files
    };
    for (const Step step : {Step{TFolderEntryModel::SizeColumn, Qt::DescendingOrder, -1},
                            Step{TFolderEntryModel::TypeColumn, Qt::AscendingOrder, 1},
                            Step{TFolderEntryModel::DateColumn, Qt::AscendingOrder, -1},
                            Step{TFolderEntryModel::NameColumn, Qt::DescendingOrder, 0}}) {
        for (TFolderEntryModel* model : {&inPlace, &background}) {
            model->sort(step.column, step.order);
            if (step.hidden >= 0)
                model->SetShowHidden(step.hidden == 1);
        }
        ASSERT_TRUE(WaitUntilSorted(background));
        ExpectInOrder(background, step.column, step.order);
        EXPECT_EQ(Names(background), Names(inPlace)) << step.column;
        EXPECT_EQ(background.EntryAt(selection.currentIndex().row()).Name, followed) << step.column;
    }
}

// While a listing fills a long list, a few new rows wait at its end to be sorted in with more;
// the end of the listing sorts them in.
TEST(FolderEntryModelThreadedTest, TheEndOfAListingSortsInTheLastRows)
{
    TFolderEntryModel model;
    model.SetBackgroundSortFrom(0);
    model.Clear();
    model.Append(Entries(3000, "f"));
    ASSERT_TRUE(WaitUntilSorted(model));
    model.Append({{"a0", TFolderEntryKind::File}});
    QCoreApplication::processEvents();
    ASSERT_EQ(model.EntryAt(model.RowCount() - 1).Name, "a0");
    model.FinishListing();
    ASSERT_TRUE(WaitUntilSorted(model));
    ExpectInOrder(model, TFolderEntryModel::NameColumn, Qt::AscendingOrder);
}

// The order a sort brings back for rows that have since gone is dropped, and a model that goes
// while its sort runs waits for it: nothing reads freed entries or keys.
TEST(FolderEntryModelThreadedTest, AnOrderOfRowsGoneIsDropped)
{
    TFolderEntryModel model;
    model.SetBackgroundSortFrom(0);
    model.Append(Entries(40000, "old"));
    ASSERT_TRUE(model.Sorting());
    model.Clear();
    model.Append({{"b10", TFolderEntryKind::File}, {"b9", TFolderEntryKind::File}, {"a", TFolderEntryKind::File}});
    ASSERT_TRUE(WaitUntilSorted(model));
    EXPECT_EQ(Names(model), (std::vector<std::string>{"a", "b9", "b10"}));

    model.Append(Entries(40000, "more"));
    model.SetShowHidden(true);
    ASSERT_TRUE(WaitUntilSorted(model));
    EXPECT_EQ(model.RowCount(), 40003);
    ExpectInOrder(model, TFolderEntryModel::NameColumn, Qt::AscendingOrder);

    auto leaving = std::make_unique<TFolderEntryModel>();
    leaving->SetBackgroundSortFrom(0);
    leaving->Append(Entries(40000, "gone"));
    ASSERT_TRUE(leaving->Sorting());
    leaving.reset();
    QCoreApplication::processEvents(); // a posted end of that sort finds no model
}

} // namespace
