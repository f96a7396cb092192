/*
 * Tests the UI dispatchers across threads. TPumpedUiDispatcher queues calls from other threads
 * until the test thread that created it pumps them. It runs a blocking call at once when that call
 * is made on the same thread. On shutdown or cancellation it releases a waiting caller with false
 * and never runs that caller's call. TInlineUiDispatcher runs calls on whichever thread makes
 * them, until it is shut down. The process-wide dispatcher can be replaced, and setting it to null
 * brings back a default that still runs calls.
 */
#include "foundation/UiDispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits until COUNT calls are queued; false after ten seconds.
bool WaitForPending(const TPumpedUiDispatcher& ui, int count)
{
    // Polls every millisecond against a steady-clock deadline, so a change to the wall clock does
    // not shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    // Waits for an exact count, so queuing more calls than expected also ends in a timeout.
    while (ui.pendingCount() != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(UiDispatcherThreadedTest, BlockingCallFromAnotherThreadRunsOnTheUiThreadAndWaits)
{
    TPumpedUiDispatcher ui;
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    bool result = false;
    // result is a plain bool; worker.join() below orders its write before the read.
    std::thread worker([&] {
        result = ui.invokeBlocking([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    // Once the call is queued, the worker must still be blocked. pumpOne then runs the call on
    // this thread and releases the worker.
    ASSERT_TRUE(WaitForPending(ui, 1));
    EXPECT_FALSE(returned) << "the caller must wait until the UI thread has run the call";
    ASSERT_TRUE(ui.pumpOne(10s));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(UiDispatcherThreadedTest, BlockingCallOnTheUiThreadRunsAtOnce)
{
    TPumpedUiDispatcher ui;
    int runs = 0;
    EXPECT_TRUE(ui.invokeBlocking([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ui.pump(), 0);
}

TEST(UiDispatcherThreadedTest, ShutdownReleasesWaitingCallerAndRefusesLaterCalls)
{
    TPumpedUiDispatcher ui;
    std::atomic<int> runs{0};
    std::promise<bool> waited;
    std::thread worker([&] { waited.set_value(ui.invokeBlocking([&] { ++runs; })); });
    ASSERT_TRUE(WaitForPending(ui, 1));
    // Shutting down while the call is still queued frees the caller with false, and runs stays 0
    // because the call is dropped.
    ui.shutdown();
    auto outcome = waited.get_future();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    worker.join();
    EXPECT_FALSE(outcome.get());
    EXPECT_FALSE(ui.post([&] { ++runs; }));
    EXPECT_FALSE(ui.invokeBlocking([&] { ++runs; }));
    EXPECT_EQ(ui.pump(), 0);
    EXPECT_EQ(runs, 0);
}

TEST(UiDispatcherThreadedTest, CancelledCallerIsReleasedAndItsCallNeverRuns)
{
    TPumpedUiDispatcher ui;
    std::stop_source cancel;
    std::atomic<int> runs{0};
    // std::async waits on its own thread, so this thread is free to cancel while the caller is
    // blocked.
    auto outcome = std::async(std::launch::async, [&] { return ui.invokeBlocking([&] { ++runs; }, cancel.get_token()); });
    ASSERT_TRUE(WaitForPending(ui, 1));
    cancel.request_stop();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(outcome.get());
    // Cancelling removed the queued call, so the pump finds nothing, and cancellation does not
    // shut the dispatcher down.
    EXPECT_EQ(ui.pump(), 0);
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(ui.isShutDown());
}

// Each pump runs only the calls queued before it started, and counts a call that throws. A call
// queued by a running call waits for the next pump.
TEST(UiDispatcherThreadedTest, PumpRunsPendingCallsInOrderButNotCallsTheyQueue)
{
    TPumpedUiDispatcher ui;
    std::vector<std::string> order;
    ASSERT_TRUE(ui.post([&] {
        order.push_back("first");
        ui.post([&] { order.push_back("queued by first"); });
    }));
    // The exception does not leave pump and does not stop the third call.
    ASSERT_TRUE(ui.post([] { throw std::runtime_error("a failing call"); }));
    ASSERT_TRUE(ui.post([&] { order.push_back("third"); }));
    EXPECT_EQ(ui.pump(), 3);
    EXPECT_EQ(order, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(ui.pump(), 1);
    EXPECT_EQ(order.back(), "queued by first");
}

TEST(UiDispatcherThreadedTest, InlineDispatcherRunsOnTheCallerUntilShutDown)
{
    TInlineUiDispatcher ui;
    std::thread::id ranOn;
    std::thread worker([&] { EXPECT_TRUE(ui.invokeBlocking([&] { ranOn = std::this_thread::get_id(); })); });
    const auto workerId = worker.get_id();
    worker.join();
    EXPECT_EQ(ranOn, workerId);
    std::stop_source cancel;
    cancel.request_stop();
    int runs = 0;
    // A token that is already stopped makes the inline dispatcher refuse the call without running
    // it.
    EXPECT_FALSE(ui.invokeBlocking([&] { ++runs; }, cancel.get_token()));
    ui.shutdown();
    EXPECT_FALSE(ui.invokeBlocking([&] { ++runs; }));
    EXPECT_FALSE(ui.post([&] { ++runs; }));
    EXPECT_EQ(runs, 0);
}

TEST(UiDispatcherThreadedTest, ProcessWideDispatcherCanBeReplacedAndRestored)
{
    const auto standard = UiDispatcher();
    ASSERT_NE(standard, nullptr);
    EXPECT_EQ(UiDispatcher(), standard);
    auto pumped = std::make_shared<TPumpedUiDispatcher>();
    SetUiDispatcher(pumped);
    EXPECT_EQ(UiDispatcher(), pumped);
    // Null does not leave the dispatcher empty: a default comes back that is not the replaced one
    // and still runs calls.
    SetUiDispatcher(nullptr);
    const auto restored = UiDispatcher();
    ASSERT_NE(restored, nullptr);
    EXPECT_NE(restored, pumped);
    int runs = 0;
    EXPECT_TRUE(restored->invokeBlocking([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
}
