#include "platform/FolderListing.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using platform::TFolderListingJob;
using platform::TListingSystem;
using platform::TListingTarget;
using platform::TResolvedPath;
using platform::UniqueFd;

// A listing whose owner lets go while it is still asking the entries is cancelled and its thread
// joined: nothing of it runs on past its owner (it has let go of what it held), and no further
// entry is asked.
TEST(FolderListingThreadedTest, AListingStillRunningWhenItsOwnerEndsIsCancelledAndJoined)
{
    const testsupport::TempDir dir;
    for (int i = 0; i < 50; ++i)
        dir.writeFile("f" + std::to_string(i), "x");
    const std::string folder = dir.path().string();

    struct Asked {
        std::mutex Mutex;
        std::condition_variable Changed;
        int Entries = 0;
    };
    auto asked = std::make_shared<Asked>();
    // A slow file system: each entry takes a moment to answer.
    const TListingSystem slow{[asked](int fd, const char* name, struct stat* info, int flags) {
        {
            const std::lock_guard lock(asked->Mutex);
            ++asked->Entries;
        }
        asked->Changed.notify_all();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ::fstatat(fd, name, info, flags);
    }};
    auto job = TFolderListingJob::Start(
        [folder] {
            return TListingTarget{{TResolvedPath::Kind::Folder, folder, folder, ""},
                                  UniqueFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))};
        },
        slow);
    {
        std::unique_lock lock(asked->Mutex);
        ASSERT_TRUE(asked->Changed.wait_for(lock, std::chrono::seconds(10), [&] { return asked->Entries > 0; }));
    }

    job.reset();

    // Held here and by SLOW only: the thread and its copy of SLOW are gone.
    EXPECT_EQ(asked.use_count(), 2);
    const std::lock_guard lock(asked->Mutex);
    EXPECT_EQ(asked->Entries, 1);
}

} // namespace
