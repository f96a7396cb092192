#include "engine/shredder/SolidStateProbe.h"
#include "engine/shredder/OverwriteRoutine.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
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

} // namespace
