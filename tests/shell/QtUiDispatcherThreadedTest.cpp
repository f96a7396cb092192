#include "shell/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs the UI thread's event loop until DONE holds; false after ten seconds.
bool RunEventLoopUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace

TEST(QtUiDispatcherThreadedTest, CallsFromAWorkerRunOnTheUiThreadInOrderAndTheBlockingOneWaits)
{
    TQtUiDispatcher ui;
    const auto uiThread = std::this_thread::get_id();
    std::vector<int> order; // touched on the UI thread only
    std::vector<std::thread::id> ranOn;
    std::atomic<bool> returned{false};
    bool blockingResult = false;
    std::thread worker([&] {
        EXPECT_TRUE(ui.post([&] { order.push_back(1); ranOn.push_back(std::this_thread::get_id()); }));
        EXPECT_TRUE(ui.post([&] { order.push_back(2); ranOn.push_back(std::this_thread::get_id()); }));
        blockingResult = ui.invokeBlocking([&] { order.push_back(3); ranOn.push_back(std::this_thread::get_id()); });
        returned = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(returned) << "nothing runs, and the blocking caller waits, until the event loop runs";
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(RunEventLoopUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(blockingResult);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    for (const auto& id : ranOn)
        EXPECT_EQ(id, uiThread);
}

TEST(QtUiDispatcherThreadedTest, ManyWorkersGetEveryCallRunExactlyOnce)
{
    TQtUiDispatcher ui;
    constexpr int kWorkers = 4;
    constexpr int kCalls = 200;
    int ran = 0; // UI thread only
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kCalls; ++i) {
                const bool queued = (i + w) % 2 == 0 ? ui.post([&] { ++ran; }) : ui.invokeBlocking([&] { ++ran; });
                EXPECT_TRUE(queued);
            }
            ++finished;
        });
    }
    ASSERT_TRUE(RunEventLoopUntil([&] { return finished == kWorkers; }));
    for (auto& worker : workers)
        worker.join();
    // The last posts may still sit in the queue once their workers ended.
    ASSERT_TRUE(RunEventLoopUntil([&] { return ran == kWorkers * kCalls; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, kWorkers * kCalls);
}

TEST(QtUiDispatcherThreadedTest, ShutdownDropsPendingCallsReleasesWaitersAndRefusesLaterCalls)
{
    TQtUiDispatcher ui;
    std::atomic<int> runs{0};
    std::promise<bool> waited;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        EXPECT_TRUE(ui.post([&] { ++runs; }));
        posted = true;
        waited.set_value(ui.invokeBlocking([&] { ++runs; }));
    });
    auto outcome = waited.get_future();
    // Both calls are queued (the event loop has not run) before the shutdown.
    while (!posted)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    ui.shutdown();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    worker.join();
    EXPECT_FALSE(outcome.get());
    EXPECT_FALSE(ui.post([&] { ++runs; }));
    EXPECT_FALSE(ui.invokeBlocking([&] { ++runs; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(ui.isShutDown());
}

TEST(QtUiDispatcherThreadedTest, BlockingCallOnTheUiThreadRunsAtOnceAndACancelledOneNever)
{
    TQtUiDispatcher ui;
    int runs = 0;
    EXPECT_TRUE(ui.invokeBlocking([&] { ++runs; }));
    EXPECT_EQ(runs, 1);

    std::stop_source cancel;
    std::atomic<int> cancelledRuns{0};
    std::promise<bool> waited;
    std::thread worker([&] { waited.set_value(ui.invokeBlocking([&] { ++cancelledRuns; }, cancel.get_token())); });
    std::this_thread::sleep_for(20ms);
    cancel.request_stop();
    auto outcome = waited.get_future();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    worker.join();
    EXPECT_FALSE(outcome.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(cancelledRuns, 0);
}

TEST(QtUiDispatcherThreadedTest, CallQueuedFromAUiCallRunsOnALaterTurnOfTheLoop)
{
    TQtUiDispatcher ui;
    std::vector<int> order;
    std::thread worker([&] {
        ui.invokeBlocking([&] {
            EXPECT_TRUE(ui.post([&] { order.push_back(2); }));
            order.push_back(1);
        });
    });
    ASSERT_TRUE(RunEventLoopUntil([&] { return order.size() == 2; }));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}
