#include "engine/templates/ItemList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One step of filling a list: a prefix started, an item added under it, or a whole item.
struct Step {
    enum Kind { Prefix, UnderPrefix, Whole } kind;
    std::string text;
};

TEST(ItemListTest, ItemsReadBackAsAppendedWhateverTheirSharing)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"whole items", {{Step::Whole, "a"}, {Step::Whole, ""}, {Step::Whole, "ccc"}}, {"a", "", "ccc"}},
        {"one folder",
         {{Step::Prefix, "file:///d/"}, {Step::UnderPrefix, "x"}, {Step::UnderPrefix, "yy"}},
         {"file:///d/x", "file:///d/yy"}},
        // Folders with no file between others, and whole items after a folder, keep their places.
        {"empty folders and a mix",
         {{Step::Prefix, "/e1/"},
          {Step::Prefix, "/a/"},
          {Step::UnderPrefix, "1"},
          {Step::Prefix, "/e2/"},
          {Step::Prefix, "/e3/"},
          {Step::Whole, "eventlog://X"},
          {Step::Prefix, "/b/"},
          {Step::UnderPrefix, "2"},
          {Step::UnderPrefix, ""},
          {Step::Prefix, "/e4/"}},
         {"/a/1", "eventlog://X", "/b/2", "/b/"}},
        {"item under no prefix", {{Step::UnderPrefix, "alone"}, {Step::Whole, "next"}}, {"alone", "next"}},
    };
    for (const Case& c : cases) {
        TFerroxItemList list;
        for (const Step& step : c.steps) {
            if (step.kind == Step::Prefix)
                list.StartPrefix(step.text);
            else if (step.kind == Step::UnderPrefix)
                list.AppendWithPrefix(step.text);
            else
                list.push_back(step.text);
        }
        EXPECT_EQ(list.ToVector(), c.expected) << c.name;
        ASSERT_EQ(list.size(), c.expected.size()) << c.name;
        EXPECT_EQ(list.empty(), c.expected.empty()) << c.name;
        std::vector<std::string> iterated(list.begin(), list.end());
        EXPECT_EQ(iterated, c.expected) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(list[i], c.expected[i]) << c.name << " item " << i;
        EXPECT_TRUE(list == c.expected) << c.name;
        std::size_t text = 0;
        for (const std::string& item : c.expected)
            text += item.size();
        EXPECT_EQ(list.TextBytes(), text) << c.name;
    }
}

TEST(ItemListTest, EqualityAndClear)
{
    TFerroxItemList list;
    list.StartPrefix("/d/");
    list.AppendWithPrefix("a");
    EXPECT_FALSE(list == std::vector<std::string>{"/d/b"});
    EXPECT_FALSE(list == (std::vector<std::string>{"/d/a", "/d/a"}));
    list.clear();
    EXPECT_TRUE(list.empty());
    list.AppendWithPrefix("fresh");
    EXPECT_EQ(list.ToVector(), std::vector<std::string>{"fresh"});
}

TEST(ItemListTest, SharedFolderTextIsKeptOnce)
{
    // A folder of many files with a long path: the list holds the path once, not per file.
    const std::string folder = "file:///" + std::string(200, 'f') + "/";
    TFerroxItemList list;
    list.StartPrefix(folder);
    for (int i = 0; i < 1000; ++i)
        list.AppendWithPrefix("n" + std::to_string(i));
    std::size_t text = 0;
    for (const std::string& item : list)
        text += item.size();
    EXPECT_LT(list.HeldBytes(), text / 4);
    EXPECT_EQ(list[999], folder + "n999");
}

} // namespace
