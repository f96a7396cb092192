#pragma once

// What the shredder page tests share: a UI thread with the Qt dispatcher, a fresh shred queue and
// controller per test, and an event loop run until a condition holds.

#include "engine/shredder/ShredQueue.h"
#include "engine/shredder/ShredderController.h"
#include "foundation/UiDispatcher.h"
#include "shell/QtUiDispatcher.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace shredder_screens_test {

// Runs the event loop until DONE holds; false after ten seconds.
inline bool RunEventLoopUntil(const std::function<bool()>& done,
                              std::chrono::seconds bound = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Each test gets its own queue, dispatcher and controller (with its worker), all gone at its end.
class ShredderEngineFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ReleaseFerroxController();
        SetShredderQueueForTesting(std::make_shared<TShredderQueue>());
        SetUiDispatcher(std::make_shared<TQtUiDispatcher>());
    }
    void TearDown() override
    {
        ReleaseFerroxController();
        SetUiDispatcher(nullptr);
        SetShredderQueueForTesting(nullptr);
    }

    // The status entries, once COUNT items were processed. Only the count is read while waiting:
    // reading every entry at each turn would hold up the worker that writes them, and thousands of
    // items take a while under the sanitizers.
    std::vector<TShredStatusEntry> WaitForResults(std::size_t count)
    {
        const auto processed = [] { return FerroxController().GetQueueStatusEntriesSince(0, 0, 0).total; };
        EXPECT_TRUE(RunEventLoopUntil([&] { return processed() >= count; }, std::chrono::seconds(120)))
            << "only " << processed() << " of " << count << " items were processed";
        return FerroxController().GetQueueStatusEntries();
    }
};

} // namespace shredder_screens_test
