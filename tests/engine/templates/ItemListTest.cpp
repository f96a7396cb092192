#include "engine/templates/ItemList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include <string>
#include <vector>

namespace {

// One step of filling a list: a prefix started, an item added under it, a whole item, or a whole
// item sharing its folder.
struct Step {
    enum Kind { Prefix, UnderPrefix, Whole, SharingFolder } kind;
    std::string text;
};

void Apply(TFerroxItemList& list, const Step& step)
{
    switch (step.kind) {
    case Step::Prefix: list.StartPrefix(step.text); break;
    case Step::UnderPrefix: list.AppendWithPrefix(step.text); break;
    case Step::Whole: list.push_back(step.text); break;
    case Step::SharingFolder: list.AppendSharingFolder(step.text); break;
    }
}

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
        // A whole item between two items of one prefix leaves the prefix current.
        {"whole item inside a folder",
         {{Step::Prefix, "/a/"}, {Step::UnderPrefix, "x"}, {Step::Whole, "w"}, {Step::UnderPrefix, "y"}},
         {"/a/x", "w", "/a/y"}},
        {"whole item before the folder's first",
         {{Step::Prefix, "/a/"}, {Step::Whole, "w"}, {Step::UnderPrefix, "y"}, {Step::Prefix, "/b/"},
          {Step::UnderPrefix, "z"}},
         {"w", "/a/y", "/b/z"}},
        {"files sharing their folders",
         {{Step::SharingFolder, "file:///d/a"}, {Step::SharingFolder, "file:///d/b"}, {Step::SharingFolder, "plain"},
          {Step::SharingFolder, "file:///d/e/c"}, {Step::SharingFolder, "/"}, {Step::UnderPrefix, "u"}},
         {"file:///d/a", "file:///d/b", "plain", "file:///d/e/c", "/", "/u"}},
    };
    for (const Case& c : cases) {
        TFerroxItemList list;
        for (const Step& step : c.steps)
            Apply(list, step);
        EXPECT_EQ(list.ToVector(), c.expected) << c.name;
        // Every part read on its own, a part running past the end cut there.
        for (std::size_t first = 0; first <= c.expected.size(); ++first) {
            for (std::size_t count = 0; count <= c.expected.size() - first + 1; ++count) {
                std::vector<std::string> part{"stale"};
                list.CopyItems(first, count, part);
                const auto from = c.expected.begin() + static_cast<std::ptrdiff_t>(first);
                const std::size_t taken = std::min(count, c.expected.size() - first);
                EXPECT_EQ(part, std::vector<std::string>(from, from + static_cast<std::ptrdiff_t>(taken)))
                    << c.name << " from " << first << " count " << count;
            }
        }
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

// Every sequence of up to five calls, each checked against plain strings: the prefix started last
// (by StartPrefix or a folder shared) goes before every AppendWithPrefix, whatever came between.
TEST(ItemListTest, EveryMixOfCallsKeepsTheCurrentPrefix)
{
    const std::vector<Step> calls = {
        {Step::Prefix, "/a/"}, {Step::Prefix, "/bb/"}, {Step::Prefix, ""}, {Step::UnderPrefix, "x"},
        {Step::UnderPrefix, ""}, {Step::Whole, "w"}, {Step::SharingFolder, "/a/s"}, {Step::SharingFolder, "t"},
    };
    constexpr std::size_t kLongest = 5;
    std::vector<std::size_t> sequence;
    const auto check = [&] {
        TFerroxItemList list;
        std::vector<std::string> expected;
        std::string prefix;
        std::string name;
        for (const std::size_t call : sequence) {
            const Step& step = calls[call];
            name += std::to_string(call);
            Apply(list, step);
            if (step.kind == Step::Prefix)
                prefix = step.text;
            else if (step.kind == Step::UnderPrefix)
                expected.push_back(prefix + step.text);
            else
                expected.push_back(step.text);
            if (step.kind == Step::SharingFolder && step.text.find('/') != std::string::npos)
                prefix = step.text.substr(0, step.text.rfind('/') + 1);
        }
        ASSERT_EQ(list.ToVector(), expected) << "calls " << name;
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(list[i], expected[i]) << "calls " << name << " item " << i;
    };
    // Counts through every sequence of each length like an odometer.
    for (std::size_t length = 0; length <= kLongest; ++length) {
        sequence.assign(length, 0);
        while (true) {
            check();
            if (HasFailure())
                return;
            std::size_t digit = 0;
            while (digit < length && ++sequence[digit] == calls.size())
                sequence[digit++] = 0;
            if (digit == length)
                break;
        }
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

    // Whole items of one folder in a row share it too.
    TFerroxItemList shared;
    for (const std::string& item : list)
        shared.AppendSharingFolder(item);
    EXPECT_LT(shared.HeldBytes(), text / 4);
    EXPECT_TRUE(shared == list.ToVector());
}

} // namespace
