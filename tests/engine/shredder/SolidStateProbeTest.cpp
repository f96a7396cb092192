#include "engine/shredder/SolidStateProbe.h"
#include "engine/shredder/FileGroups.h"
#include "engine/shredder/OverwriteRoutine.h"
#include "engine/shredder/ShredderController.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <chrono>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <sys/sysmacros.h>

namespace {

namespace fs = std::filesystem;

// A fake sysfs whose only disk holds the test folder's device and rotates as told.
class SolidStateDriveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        file_ = files_.writeFile("victim.dat", std::string(5000, 'v'));
        struct stat info {};
        ASSERT_EQ(::stat(file_.c_str(), &info), 0);
        if (major(info.st_dev) == 0)
            GTEST_SKIP() << "the test folder has no block device behind it";
        const fs::path disk = sysfs_.path() / "devices" / "block" / "disk0";
        fs::create_directories(disk / "queue");
        rotational_ = disk / "queue" / "rotational";
        fs::create_directories(sysfs_.path() / "dev" / "block");
        fs::create_directory_symlink(disk, sysfs_.path() / "dev" / "block" /
                                               (std::to_string(major(info.st_dev)) + ":" +
                                                std::to_string(minor(info.st_dev))));
        SetSolidStateSysfsRootForTesting(sysfs_.path().string());
    }
    void TearDown() override { TavrinFilesListWin32Teardown(); }

    void DiskRotates(bool rotates) { std::ofstream(rotational_) << (rotates ? "1\n" : "0\n"); }

    testsupport::TempDir files_;
    testsupport::TempDir sysfs_;
    std::string file_;
    fs::path rotational_;
};

TEST_F(SolidStateDriveTest, NonRotationalDiskMakesOnePass)
{
    DiskRotates(false);
    EXPECT_TRUE(IsSolidStateDrive(file_));
    EXPECT_FALSE(IsSolidStateDrive(""));

    int passes = 0;
    TShredOptions options;
    options.OnPassDone = [&](const TShredPassReport&) { ++passes; };
    std::string renamed;
    int reason = -1;
    EXPECT_TRUE(SecureDeleteFile(35, file_, renamed, reason, options));
    EXPECT_EQ(passes, 1);
}

TEST_F(SolidStateDriveTest, RotationalDiskIsNotSolidState)
{
    DiskRotates(true);
    EXPECT_FALSE(IsSolidStateDrive(file_));
}

TEST_F(SolidStateDriveTest, DeviceQuestionFollowsTheSameDisk)
{
    struct stat info {};
    ASSERT_EQ(::stat(file_.c_str(), &info), 0);
    DiskRotates(false);
    EXPECT_TRUE(IsSolidStateDevice(info.st_dev));
    DiskRotates(true);
    EXPECT_FALSE(IsSolidStateDevice(info.st_dev));
}

// Each asking walks the device's folders in sysfs, so the worker asks once per device and batch:
// a disk that changes its answer within a batch (here: right after each asking) leaves the batch's
// files with the first answer, and the next batch asks again. Files above the small-file limit
// run one after another, so each overwrite sees what the one before it left.
TEST_F(SolidStateDriveTest, TheWorkerAsksTheSystemOncePerDeviceAndBatch)
{
    const std::string big(static_cast<std::size_t>(kSmallFileLimit) + 1, 'b');
    std::mutex lock;
    std::vector<bool> answers;
    TShredFileSettings settings; // no IsSolidState: the system's answer
    settings.Overwrite = [&](int, const std::string& path, const TShredOptions& options) {
        struct stat info {};
        TShredResult result;
        if (::stat(path.c_str(), &info) != 0 || ::unlink(path.c_str()) != 0)
            return result;
        const bool solid = options.IsSolidState(info.st_dev);
        std::lock_guard held(lock);
        answers.push_back(solid);
        DiskRotates(solid);
        result.Ok = result.PassesDone = result.Removed = true;
        return result;
    };
    auto ui = std::make_shared<TPumpedUiDispatcher>();
    TKorvex3ControllerFerrox controller(std::make_shared<TShredderQueue>(), ui, settings);
    const auto runBatch = [&](const std::vector<std::string>& files) {
        const int before = controller.GetProcessedCount();
        ASSERT_TRUE(controller.QueueShredderFile(files));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (controller.GetProcessedCount() < before + static_cast<int>(files.size()) &&
               std::chrono::steady_clock::now() < deadline)
            ui->pumpOne(std::chrono::milliseconds(10));
        ASSERT_EQ(controller.GetProcessedCount(), before + static_cast<int>(files.size()));
    };
    DiskRotates(false);
    runBatch({files_.writeFile("one.dat", big), files_.writeFile("two.dat", big)});
    runBatch({files_.writeFile("three.dat", big)});
    std::lock_guard held(lock);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false}));
}

} // namespace
