#include "platform/BoundedThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// A thread that does not return (stuck in a dead mount) does not hold its owner's end: the end
// leaves it, and it still returns on its own later, with what it was given.
TEST(BoundedThreadThreadedTest, AThreadThatDoesNotReturnIsLeftAndReturnsOnItsOwn)
{
    struct Gate {
        std::mutex Mutex;
        std::condition_variable Changed;
        bool Open = false;
        bool Returned = false;
    };
    auto gate = std::make_shared<Gate>();
    platform::TBoundedThread thread([gate] {
        std::unique_lock lock(gate->Mutex);
        // Opened by the test; after a while on its own, so a wrong join shows as a failure, not a hang.
        gate->Changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->Open; });
        gate->Returned = true;
        gate->Changed.notify_all();
    });
    EXPECT_FALSE(thread.Ended());

    thread.End();

    std::unique_lock lock(gate->Mutex);
    EXPECT_FALSE(gate->Returned) << "the end waited for the thread";
    EXPECT_TRUE(thread.Ended()); // the owner holds no thread any more
    gate->Open = true;
    gate->Changed.notify_all();
    EXPECT_TRUE(gate->Changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->Returned; }));
}

} // namespace
