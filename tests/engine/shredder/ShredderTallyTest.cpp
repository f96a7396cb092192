#include "engine/shredder/ShredderTally.h"
#include "foundation/settings/UserSettings.h"
#include "platform/PosixFile.h"
#include "platform/Registry.h"
#include "platform/RegistryFiles.h"

#include "tests/engine/shredder/OwnFiguresStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <string_view>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct TFiguresWriteBack {
    ~TFiguresWriteBack() { SetFiguresWriteForTesting({}); }
};

// An end that comes while the figures file is being written leaves the figures and names an
// earlier end left, for the next start to tell.
TEST(FiguresLeftTest, AnEndCutShortInTheWriteKeepsTheEarlierFigures)
{
    const OwnFiguresStore figures(10);
    ASSERT_TRUE(figures.stored);
    ASSERT_TRUE(LeaveFiguresForNextStart(3, 1, {"file:///first"}));
    const TFiguresWriteBack back;
    SetFiguresWriteForTesting([](int fd, std::string_view text) {
        (void)platform::WriteAll(fd, text.substr(0, text.size() / 2));
        return false;
    });
    EXPECT_FALSE(LeaveFiguresForNextStart(4, 2, {"file:///second"}));
    SetFiguresWriteForTesting({});

    FoldFiguresLeftByLastEnd();
    EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), 1);
    EXPECT_EQ(OwnFiguresStore::Total().GetValue(), 13);
    EXPECT_EQ(PartlyOverwrittenFilesToSee(), std::vector<std::string>{"file:///first"});
    PartlyOverwrittenFilesSeen();
}

// An end stopped in the middle of its write (the process killed, the machine down) leaves part of
// its figures: in the temporary file when it never got to the rename, which the next start removes
// unread; or, when the machine went down after the rename and before the device had the text, in
// the file itself, cut off before its last line break, which tells nothing.
TEST(FiguresLeftTest, AWriteCutShortIsNeverReadAsFigures)
{
    for (const bool renamed : {false, true}) {
        SCOPED_TRACE(renamed ? "cut short after the rename" : "the temporary file left behind");
        const OwnFiguresStore figures(10);
        ASSERT_TRUE(figures.stored);
        if (renamed) {
            figures.folder.writeFile("figures-at-end", "shredded 4\npartly 2\nnames file:///sec");
        } else {
            ASSERT_TRUE(LeaveFiguresForNextStart(3, 1, {"file:///first"}));
            figures.folder.writeFile("figures-at-end.new", "shredded 4\npartly 2\nnames file:///sec");
            ASSERT_EQ(TemporaryFiguresLeftFile(), figures.folder.file("figures-at-end.new"));
        }

        FoldFiguresLeftByLastEnd();
        EXPECT_EQ(OwnFiguresStore::Total().GetValue(), renamed ? 10 : 13);
        EXPECT_EQ(TakePartlyOverwrittenAtLastStop(), renamed ? 0 : 1);
        EXPECT_EQ(PartlyOverwrittenFilesToSee(),
                  renamed ? std::vector<std::string>{} : std::vector<std::string>{"file:///first"});
        PartlyOverwrittenFilesSeen();
        EXPECT_FALSE(std::filesystem::exists(figures.folder.file("figures-at-end.new")));
        EXPECT_FALSE(std::filesystem::exists(figures.folder.file("figures-at-end"))) << "told once";
    }
}

// The worker hands its count over and goes on while the store waits for the device; the total
// shown meanwhile counts what is on its way, and the worker's stop stores every item.
TEST(ShredderTallyThreadedTest, AStoreWaitingForTheDeviceNeverHoldsTheWorker)
{
    testsupport::TempDir stores;
    platform::SetRegistryForTesting(platform::MakeFileRegistry({stores.file("user"), stores.file("machine")}));
    SetFiguresLeftFileForTesting(stores.file("figures-at-end"));
    struct TStoresBack {
        ~TStoresBack()
        {
            SetFiguresLeftFileForTesting({});
            platform::SetRegistryForTesting(nullptr);
        }
    } storesBack;
    TKorvexPravelSettingIntegerValue& total = OwnFiguresStore::Total();
    ASSERT_TRUE(total.SetValue(5));

    std::promise<void> inSync;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    platform::SetHiveSyncForTesting([&](int fd) {
        if (!held.exchange(true)) {
            inSync.set_value();
            released.wait();
        }
        return ::fsync(fd);
    });
    TShredderTally tally;
    std::atomic<bool> handedOver{false};
    std::thread worker([&] {
        tally.AddShredded(2);
        tally.AddShredded(7);
        handedOver = true;
    });
    struct TLetGo {
        std::promise<void>& release;
        std::thread& worker;
        bool gone = false;
        void Go()
        {
            if (std::exchange(gone, true))
                return;
            release.set_value();
            worker.join();
            platform::SetHiveSyncForTesting({});
        }
        ~TLetGo() { Go(); }
    } letGo{release, worker};
    ASSERT_EQ(inSync.get_future().wait_for(10s), std::future_status::ready);
    for (int i = 0; i < 500 && !handedOver; ++i)
        std::this_thread::sleep_for(10ms);
    if (!handedOver)
        letGo.Go(); // the worker goes on only once the store does
    ASSERT_TRUE(handedOver) << "the worker waited for the store's sync";
    EXPECT_EQ(ShreddedTotalToShow().Total, 5 + 7) << "what is on its way is shown with the stored total";
    EXPECT_TRUE(ShreddedOnTheWay());
    letGo.Go();

    tally.StoreAtStop(9, 0);
    EXPECT_EQ(total.GetValue(), 5 + 9);
    EXPECT_EQ(tally.Added(), 9);
    EXPECT_FALSE(ShreddedOnTheWay());
    EXPECT_EQ(ShreddedTotalToShow().Total, 5 + 9);
}

} // namespace
