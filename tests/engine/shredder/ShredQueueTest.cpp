/*
 * Exercises the shredder queue, which holds two things: a list of pending item strings that
 * producers append with AddStrings and a consumer drains with PopAll, and a log of processed items
 * that SetStatus or SetStatusOf append to. Readers get that log as text lines of the form "item=1"
 * for shredded or "item=2" for failed, or as records that also carry a failure reason, or
 * incrementally through a generation and an offset. Other tests cover parsing one line, escaping
 * odd names, releasing the global queue, and shortening thread names. The threaded tests run a
 * writer or producer beside a reader to check that whole lines arrive in order and that every item
 * arrives exactly once.
 */
#include "engine/shredder/ShredQueue.h"
#include "engine/shredder/ThreadNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

TEST(ShredderQueueTest, PopAllTakesEverythingInArrivalOrderAndReplacesTheTarget)
{
    TShredderQueue queue;
    // The target starts non-empty, which shows that PopAll replaces its contents instead of
    // appending: with nothing pending it returns 0 and leaves the vector empty.
    std::vector<std::string> taken{"left over"};
    EXPECT_EQ(queue.PopAll(taken), 0);
    EXPECT_TRUE(taken.empty());

    queue.AddStrings({"/a", "/b"});
    // An empty batch adds nothing, and the repeated "/a" is kept, so the pending count is 2 + 0 +
    // 2 = 4.
    queue.AddStrings({});
    queue.AddStrings({"/c", "/a"});
    EXPECT_EQ(queue.PendingCount(), 4);
    EXPECT_EQ(queue.PopAll(taken), 4);
    EXPECT_EQ(taken, (std::vector<std::string>{"/a", "/b", "/c", "/a"}));
    // The first PopAll drained the queue, so a second call returns 0 and clears the target again.
    EXPECT_EQ(queue.PopAll(taken), 0);
    EXPECT_TRUE(taken.empty());
}

TEST(ShredderQueueTest, StatusTextHasOneTerminatedLinePerProcessedItem)
{
    TShredderQueue queue;
    EXPECT_EQ(queue.GetStatusText(), "");
    queue.SetStatus("file:///d/x=1", TShredOutcome::Shredded);
    queue.SetStatus("eventlog://System", TShredOutcome::Failed, "no handler for this scheme");
    queue.SetStatus("file:///d/x=1", TShredOutcome::Failed);
    // The reason travels beside the status line, never inside it.
    EXPECT_EQ(queue.GetStatusText(), "file:///d/x=1=1\neventlog://System=2\nfile:///d/x=1=2\n");

    std::vector<TShredStatusEntry> expected{{"file:///d/x=1", TShredOutcome::Shredded, ""},
                                            {"eventlog://System", TShredOutcome::Failed, "no handler for this scheme"},
                                            {"file:///d/x=1", TShredOutcome::Failed, ""}};
    EXPECT_EQ(queue.GetStatusEntries(), expected);
    // Text lines carry no reason, so the record parsed back from the text has an empty reason
    // where the stored record had one.
    expected[1].reason.clear();
    EXPECT_EQ(ParseShredStatusText(queue.GetStatusText()), expected);

    queue.AddStrings({"/pending"});
    // Clear drops the pending items as well as the status lines.
    queue.Clear();
    EXPECT_EQ(queue.GetStatusText(), "");
    EXPECT_EQ(queue.PendingCount(), 0);
}

// A reader that saw some lines gets only the later ones, each with its own reason; after the lines
// start over, or for a reader of another queue, it gets them all again.
TEST(ShredderQueueTest, AReaderGetsOnlyTheLinesItHasNotSeen)
{
    TShredderQueue queue;
    queue.SetStatus("/a", TShredOutcome::Failed, "open: Permission denied");
    queue.SetStatus("/b", TShredOutcome::Shredded);
    // Generation 0 with offset 0 means a reader that has seen nothing, so both lines come back
    // along with a nonzero generation to pass in next time.
    const TShredStatusUpdate first = queue.GetStatusEntriesSince(0, 0);
    ASSERT_EQ(first.entries.size(), 2u);
    EXPECT_NE(first.generation, 0u);
    queue.SetStatus("/c", TShredOutcome::Failed, "rename: File exists");
    queue.SetStatus("/d", TShredOutcome::Shredded);

    // The same generation with offset 2 starts the update at index 2, so it holds only the two
    // lines written after the first read.
    const TShredStatusUpdate later = queue.GetStatusEntriesSince(first.generation, 2);
    EXPECT_EQ(later.first, 2u);
    EXPECT_EQ(later.entries, (std::vector<TShredStatusEntry>{{"/c", TShredOutcome::Failed, "rename: File exists"},
                                                             {"/d", TShredOutcome::Shredded, ""}}));
    // An offset equal to the line count, 4, returns no entries.
    EXPECT_TRUE(queue.GetStatusEntriesSince(first.generation, 4).entries.empty());
    // The third argument caps the count: starting at index 1 it takes 2 entries, "/b" and "/c",
    // while total still reports all 4 lines.
    const TShredStatusUpdate part = queue.GetStatusEntriesSince(first.generation, 1, 2);
    EXPECT_EQ(part.total, 4u);
    EXPECT_EQ(part.entries, (std::vector<TShredStatusEntry>{{"/b", TShredOutcome::Shredded, ""},
                                                            {"/c", TShredOutcome::Failed, "rename: File exists"}}));

    TShredderQueue other;
    other.SetStatus("/x", TShredOutcome::Shredded);
    // The generation belongs to the other queue, so this reader is treated as new and gets
    // everything from index 0 even though it asked for index 1.
    const TShredStatusUpdate fromOther = other.GetStatusEntriesSince(first.generation, 1);
    EXPECT_NE(fromOther.generation, first.generation) << "each queue's lines are its own";
    EXPECT_EQ(fromOther.first, 0u);
    EXPECT_EQ(fromOther.entries.size(), 1u);

    // After Clear the queue has a new generation, so the old one with offset 1 no longer matches
    // and both new lines come back from index 0.
    queue.Clear();
    queue.SetStatus("/e", TShredOutcome::Shredded);
    queue.SetStatus("/f", TShredOutcome::Failed, "in use");
    const TShredStatusUpdate anew = queue.GetStatusEntriesSince(first.generation, 1);
    EXPECT_NE(anew.generation, first.generation);
    EXPECT_EQ(anew.first, 0u);
    EXPECT_EQ(anew.entries, (std::vector<TShredStatusEntry>{{"/e", TShredOutcome::Shredded, ""},
                                                            {"/f", TShredOutcome::Failed, "in use"}}));
}

// Lines read from queued blocks, in processing order whatever block or written line came before:
// a bare path gets "file://", an item taken out of order or from another block starts a new run.
TEST(ShredderQueueTest, StatusLinesReadFromQueuedBlocksKeepProcessingOrder)
{
    TShredderQueue queue;
    // The blocks are shared and immutable, and SetStatusOf names an index into a block instead of
    // passing the item string.
    const auto listed = std::make_shared<const TFerroxItemList>(
        TFerroxItemList{"file:///d/a", "file:///d/b", "file:///e/c", "regdeletevalue://HKCU\\K\\v"});
    const auto dropped = std::make_shared<const TFerroxItemList>(TFerroxItemList{"/x/one", "/x/two"});
    queue.SetStatusOf(listed, 0, false, TShredOutcome::Shredded);
    queue.SetStatusOf(listed, 1, false, TShredOutcome::Failed, "in use");
    queue.SetStatusOf(dropped, 1, true, TShredOutcome::Shredded);
    queue.SetStatus("sqlite3table://db", TShredOutcome::Shredded);
    // Index 3 follows index 1 of the same block, so it is taken out of order and starts a new run.
    queue.SetStatusOf(listed, 3, false, TShredOutcome::Failed);
    queue.SetStatusOf(listed, 2, false, TShredOutcome::Shredded);
    queue.SetStatusOf(dropped, 0, true, TShredOutcome::Failed);
    queue.SetStatusOf(listed, 2, false, TShredOutcome::Shredded);

    const std::vector<TShredStatusEntry> expected{
        {"file:///d/a", TShredOutcome::Shredded, ""},         {"file:///d/b", TShredOutcome::Failed, "in use"},
        {"file:///x/two", TShredOutcome::Shredded, ""},       {"sqlite3table://db", TShredOutcome::Shredded, ""},
        {"regdeletevalue://HKCU\\K\\v", TShredOutcome::Failed, ""}, {"file:///e/c", TShredOutcome::Shredded, ""},
        {"file:///x/one", TShredOutcome::Failed, ""},         {"file:///e/c", TShredOutcome::Shredded, ""}};
    EXPECT_EQ(queue.GetStatusEntries(), expected);
    EXPECT_EQ(queue.StatusCount(), expected.size());
    EXPECT_EQ(queue.GetStatusText(), "file:///d/a=1\nfile:///d/b=2\nfile:///x/two=1\nsqlite3table://db=1\n"
                                     "regdeletevalue://HKCU\\K\\v=2\nfile:///e/c=1\nfile:///x/one=2\nfile:///e/c=1\n");
    // A part read from the middle starts and ends inside runs.
    const TShredStatusUpdate part = queue.GetStatusEntriesSince(queue.GetStatusEntriesSince(0, 0).generation, 1, 5);
    EXPECT_EQ(part.entries, std::vector<TShredStatusEntry>(expected.begin() + 1, expected.begin() + 6));
}

// A name with a line break or bytes that are not UTF-8 is one escaped line of the text; the
// records keep its bytes.
TEST(ShredderQueueTest, StatusTextWritesEachItemOnOneEscapedLine)
{
    TShredderQueue queue;
    // The name holds a line break, an "=" and a byte that does not form valid UTF-8.
    const std::string item = "file:///d/a\nb=2\xE9";
    queue.SetStatus(item, TShredOutcome::Shredded);
    // The line break becomes "\n" and the stray byte becomes "\xE9", so the name stays on one
    // line. The "=" stays as it is, and only the last "=" separates the outcome.
    EXPECT_EQ(queue.GetStatusText(), "file:///d/a\\nb=2\\xE9=1\n");
    EXPECT_EQ(queue.GetStatusEntries().at(0).item, item);
    EXPECT_EQ(ParseShredStatusText(queue.GetStatusText()).size(), 1u);
}

TEST(ShredderQueueTest, StatusLineSplitsAtTheLastEqualsSign)
{
    struct Case {
        const char* line;
        std::optional<TShredStatusEntry> entry;
    };
    // Only a single digit, 1 or 2, after the last "=" parses. A trailing carriage return is
    // dropped and an empty item is allowed. Lines with 0, 12, a letter after the digit, or no
    // digit, or with no "=" at all, give nullopt.
    const Case cases[] = {
        {"file:///d/a=b.txt=1", TShredStatusEntry{"file:///d/a=b.txt", TShredOutcome::Shredded, ""}},
        {"file:///d/x=2", TShredStatusEntry{"file:///d/x", TShredOutcome::Failed, ""}},
        {"sqlite3table://3@t@/p=q/db=2", TShredStatusEntry{"sqlite3table://3@t@/p=q/db", TShredOutcome::Failed, ""}},
        {"file:///d/x=1\r", TShredStatusEntry{"file:///d/x", TShredOutcome::Shredded, ""}},
        {"=1", TShredStatusEntry{"", TShredOutcome::Shredded, ""}},
        {"file:///d/x=0", std::nullopt},
        {"file:///d/x=12", std::nullopt},
        {"file:///d/x", std::nullopt},
        {"file:///d/x=", std::nullopt},
        {"file:///d/x=1b", std::nullopt},
        {"file:///d/x=1=b", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseShredStatusLine(c.line), c.entry) << c.line;
}

TEST(ShredderQueueTest, TeardownReleasesTheGlobalQueueButNotItsHolders)
{
    Korvex3ShredderQueueStartup();
    const auto held = ShredderQueue();
    ASSERT_NE(held, nullptr);
    held->AddStrings({"/kept"});
    // Teardown drops the global reference, but this holder still owns the old queue and its one
    // pending item.
    Korvex3ShredderQueueTeardown();
    EXPECT_EQ(held->PendingCount(), 1);
    // With no new startup call, ShredderQueue() hands out a different queue that starts empty.
    const auto fresh = ShredderQueue();
    EXPECT_NE(fresh, held);
    EXPECT_EQ(fresh->PendingCount(), 0);
    // A second teardown releases the fresh queue as well.
    Korvex3ShredderQueueTeardown();
}

TEST(ShredderQueueTest, ThreadNamesFitTheKernelLimitWithoutSplittingCharacters)
{
    struct Case {
        std::string name;
        std::string expected;
    };
    // The kernel limit is 16 bytes including the terminator, so names are cut to 15 bytes. In the
    // last case a two-byte character would occupy bytes 15 and 16, so the whole character is
    // dropped and 14 bytes remain.
    const Case cases[] = {
        {"SecureFileShredderThread", "SecureFileShred"},
        {"short", "short"},
        {"exactly15bytes!", "exactly15bytes!"},
        {"abcdefghijklmn\xC3\xA9xyz", "abcdefghijklmn"}, // a two-byte character across the limit
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortThreadName(c.name), c.expected) << c.name;
}

TEST(ShredderQueueThreadedTest, NamedThreadCarriesTheShortenedName)
{
    std::string seen;
    std::thread named([&] {
        NameThread(pthread_self(), "SecureFileShredderThread");
        // The buffer is larger than the 16-byte limit, so any name the kernel stores fits.
        char buffer[32] = {};
        if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) == 0)
            seen = buffer;
    });
    named.join();
    EXPECT_EQ(seen, "SecureFileShred");
}

// Outcomes alternate by index, so the reader can check each line's outcome from its position
// alone.
static TShredOutcome OutcomeOf(std::size_t i) { return i % 2 == 0 ? TShredOutcome::Shredded : TShredOutcome::Failed; }

TEST(ShredderQueueThreadedTest, ReaderSeesOnlyWholeLinesWhileTheWorkerWrites)
{
    constexpr int kLines = 3000;
    TShredderQueue queue;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Each item itself contains "=", so reading it back depends on the split at the last "=".
        for (std::size_t i = 0; i < kLines; ++i)
            queue.SetStatus("file:///d/item=" + std::to_string(i), OutcomeOf(i));
        done = true;
    });
    std::size_t lastCount = 0;
    bool sawWholeLines = true;
    bool grewInOrder = true;
    while (true) {
        // Reading done before taking the text makes sure the final pass reads after the writer
        // finished, so the last snapshot holds all 3000 lines.
        const bool finished = done;
        const auto text = queue.GetStatusText();
        // A snapshot cut in the middle of a line would not end in a newline.
        if (!text.empty() && text.back() != '\n')
            sawWholeLines = false;
        const auto entries = ParseShredStatusText(text);
        // Each snapshot must hold at least as many lines as the one before it.
        if (entries.size() < lastCount)
            grewInOrder = false;
        // Line i must be item i with its outcome, so a torn or reordered line fails the check.
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TShredStatusEntry expected{"file:///d/item=" + std::to_string(i), OutcomeOf(i), ""};
            if (entries[i] != expected) {
                sawWholeLines = false;
                break;
            }
        }
        lastCount = entries.size();
        if (finished)
            break;
    }
    writer.join();
    EXPECT_TRUE(sawWholeLines);
    EXPECT_TRUE(grewInOrder);
    EXPECT_EQ(lastCount, static_cast<std::size_t>(kLines));
}

TEST(ShredderQueueThreadedTest, ConsumerReceivesEveryItemOnceInOrder)
{
    constexpr int kItems = 5000;
    TShredderQueue queue;
    std::thread producer([&] {
        // Items go in chunks of 7. Since 714 × 7 = 4998, the final chunk holds only 4998 and 4999.
        for (int i = 0; i < kItems; i += 7) {
            std::vector<std::string> chunk;
            for (int j = i; j < std::min(i + 7, kItems); ++j)
                chunk.push_back(std::to_string(j));
            queue.AddStrings(chunk);
        }
    });
    std::vector<std::string> received;
    std::vector<std::string> batch;
    while (static_cast<int>(received.size()) < kItems) {
        // PopAll replaces batch, so each pass appends only the items taken in that call.
        queue.PopAll(batch);
        received.insert(received.end(), batch.begin(), batch.end());
        // The loop yields only when nothing was pending, so it does not spin on an empty queue.
        if (batch.empty())
            std::this_thread::yield();
    }
    producer.join();
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kItems));
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(received[static_cast<std::size_t>(i)], std::to_string(i));
}
