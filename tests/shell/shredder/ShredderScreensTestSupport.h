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
inline bool RunEventLoopUntil(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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

    // The status entries, once COUNT items were processed.
    std::vector<TShredStatusEntry> WaitForResults(std::size_t count)
    {
        std::vector<TShredStatusEntry> entries;
        EXPECT_TRUE(RunEventLoopUntil([&] {
            entries = FerroxController().GetQueueStatusEntries();
            return entries.size() >= count;
        })) << "only " << entries.size() << " of " << count << " items were processed";
        return entries;
    }
};

} // namespace shredder_screens_test
