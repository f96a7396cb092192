#include "engine/shredder/ItemNames.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ItemNamesTest, AnItemIsNamedByWhatItIsOnTheDisk)
{
    struct Case {
        std::string item;
        std::string named;
    };
    const Case cases[] = {
        {"file:///home/u/a.txt", "/home/u/a.txt"},
        {"/home/u/bare.txt", "/home/u/bare.txt"},
        {"sqlite3table://5@moz_places@/home/u/p/places.sqlite", "/home/u/p/places.sqlite (table moz_places)"},
        // A database path may itself hold "@".
        {"sqlite3table://1@t@/home/u/a@b/h.db", "/home/u/a@b/h.db (table t)"},
        // A file whose name looks like a table item stays a file.
        {"file:///home/u/1@t@x", "/home/u/1@t@x"},
        {"/home/u/2@urls@y", "/home/u/2@urls@y"},
        // Neither table nor database: the item as it is.
        {"sqlite3table://no-table", "sqlite3table://no-table"},
        {"regdeletevalue://HKCU/Software/x", "regdeletevalue://HKCU/Software/x"},
        // A name cannot start a line of its own.
        {"file:///home/u/a\nforged", "/home/u/a\\nforged"},
        {"sqlite3table://1@t\nx@/h.db", "/h.db (table t\\nx)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadableItemName(c.item), c.named) << c.item;
}

TEST(ItemNamesTest, TheTableWordsAreTheCallers)
{
    EXPECT_EQ(ReadableItemName("sqlite3table://3@urls@/h/History", "Tabelle %s"), "/h/History (Tabelle urls)");
}

} // namespace
