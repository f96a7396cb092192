/*
 * These tests check the answer to whether a block device, found by its major:minor number, or the
 * device holding a file, is solid state. The device facts come from a fake sysfs tree built in a
 * temporary folder. FakeSysfs writes block folders with a queue/rotational flag, partition folders
 * marked by a partition file, slaves links for mapped devices, and dev/block/major:minor links
 * pointing at a folder. Each ProbeCase's build function shapes one tree, and the parameterised
 * test then asks about device major:1 under that root. The path tests stat a real file and
 * register its device number in a fake tree.
 */
#include "platform/SolidState.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A fake sysfs tree: block folders under devices/, links under dev/block/ and slaves/.
class FakeSysfs {
public:
    // Every folder and link is built under this root, which the tests pass to the probe as the
    // sysfs location.
    explicit FakeSysfs(const fs::path& root) : root_(root) {}
    const fs::path& root() const { return root_; }

    // A null rotational leaves out the flag file, while "0" and "1" are written as the flag's
    // contents. The folder is returned so that Partition, Mapped and Register can chain onto it.
    fs::path Disk(const std::string& name, const char* rotational)
    {
        const fs::path folder = root_ / "devices" / "pci0000:00" / "block" / name;
        fs::create_directories(folder / "queue");
        if (rotational != nullptr)
            std::ofstream(folder / "queue" / "rotational") << rotational << "\n";
        return folder;
    }
    // The partition lives inside its disk's folder and has no queue of its own. A partition case
    // can therefore only answer true from its parent disk's flag.
    fs::path Partition(const fs::path& disk, const std::string& name)
    {
        const fs::path folder = disk / name;
        fs::create_directories(folder);
        std::ofstream(folder / "partition") << "1\n";
        return folder;
    }
    // A mapped device with its own (misleading) non-rotational queue and the given slaves.
    fs::path Mapped(const std::string& name, const std::vector<fs::path>& slaves)
    {
        // Every mapped device writes its own queue flag as "0". The cases over spinning slaves
        // expect false, so the answer must come from the slaves, not from this flag.
        const fs::path folder = root_ / "devices" / "virtual" / "block" / name;
        fs::create_directories(folder / "queue");
        std::ofstream(folder / "queue" / "rotational") << "0\n";
        fs::create_directories(folder / "slaves");
        for (const auto& slave : slaves)
            fs::create_directory_symlink(slave, folder / "slaves" / slave.filename());
        return folder;
    }
    void AddSlave(const fs::path& device, const fs::path& slave)
    {
        // The device must already have a slaves folder, as made by Mapped. Adding a link after
        // both devices exist is how the cycle case is built.
        fs::create_directory_symlink(slave, device / "slaves" / slave.filename());
    }
    void Register(unsigned major, unsigned minor, const fs::path& folder)
    {
        // create_directories does nothing if the folder exists, so a tree may register more than
        // one device.
        fs::create_directories(root_ / "dev" / "block");
        fs::create_directory_symlink(folder,
                                     root_ / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)));
    }

private:
    fs::path root_;
};

struct ProbeCase {
    const char* name;
    std::function<void(FakeSysfs&)> build; // registers device 8:1 (or not)
    unsigned major;
    bool expected;
};

// Lets gtest print a failing parameter by its name instead of by the raw bytes of the struct,
// which holds a std::function.
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class SolidStateProbeTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(SolidStateProbeTest, AnswersFromTheDisksBehindTheDevice)
{
    testsupport::TempDir dir;
    FakeSysfs sysfs(dir.path());
    GetParam().build(sysfs);
    // The minor number is always 1, so each build function must register its device as major:1 for
    // the probe to find it.
    EXPECT_EQ(platform::BlockDeviceIsSolidState(GetParam().major, 1, sysfs.root().string()), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Trees, SolidStateProbeTest,
    ::testing::Values(
        ProbeCase{"PartitionOnSolidDisk",
                  [](FakeSysfs& s) { s.Register(8, 1, s.Partition(s.Disk("nvme0n1", "0"), "nvme0n1p1")); }, 8, true},
        ProbeCase{"PartitionOnSpinningDisk",
                  [](FakeSysfs& s) { s.Register(8, 1, s.Partition(s.Disk("sda", "1"), "sda1")); }, 8, false},
        ProbeCase{"WholeSolidDisk", [](FakeSysfs& s) { s.Register(8, 1, s.Disk("sdb", "0")); }, 8, true},
        ProbeCase{"MappedOverOneSolidOneSpinning",
                  [](FakeSysfs& s) {
                      // One solid partition among the slaves is enough for the expected true, even
                      // next to a spinning one.
                      const auto spinning = s.Partition(s.Disk("sda", "1"), "sda1");
                      const auto solid = s.Partition(s.Disk("nvme0n1", "0"), "nvme0n1p2");
                      s.Register(8, 1, s.Mapped("dm-0", {spinning, solid}));
                  },
                  8, true},
        ProbeCase{"MappedOverSpinningOnlyIgnoresItsOwnQueue",
                  [](FakeSysfs& s) {
                      s.Register(8, 1,
                                 s.Mapped("dm-0", {s.Partition(s.Disk("sda", "1"), "sda1"),
                                                   s.Partition(s.Disk("sdb", "1"), "sdb1")}));
                  },
                  8, false},
        ProbeCase{"NestedMappedOverSolid",
                  [](FakeSysfs& s) {
                      // The solid disk is two mapped levels down: dm-1 over md0 over the
                      // partition.
                      const auto inner = s.Mapped("md0", {s.Partition(s.Disk("nvme0n1", "0"), "nvme0n1p1")});
                      s.Register(8, 1, s.Mapped("dm-1", {inner}));
                  },
                  8, true},
        ProbeCase{"MappedCycleEnds",
                  [](FakeSysfs& s) {
                      // dm-0 and dm-1 end up as slaves of each other. The probe is expected to
                      // stop and answer false rather than follow the links forever.
                      const auto first = s.Mapped("dm-0", {});
                      const auto second = s.Mapped("dm-1", {first});
                      s.AddSlave(first, second);
                      s.Register(8, 1, first);
                  },
                  8, false},
        ProbeCase{"UnknownDevice", [](FakeSysfs& s) { s.Disk("sda", "0"); }, 8, false},
        ProbeCase{"DiskWithoutRotationalFlag", [](FakeSysfs& s) { s.Register(8, 1, s.Disk("vdb", nullptr)); }, 8,
                  false},
        ProbeCase{"MajorZeroIsNeverADisk", [](FakeSysfs& s) { s.Register(0, 1, s.Disk("fake", "0")); }, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The temp file's real device number is registered in the fake tree as a solid disk. A missing
// file and an empty path must both answer false.
TEST(SolidStatePathTest, FollowsTheFilesDeviceNumber)
{
    testsupport::TempDir files;
    testsupport::TempDir tree;
    const std::string file = files.writeFile("data.bin", "x");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // With major 0 the probe is expected to answer false whatever the tree says, as the
    // MajorZeroIsNeverADisk case shows, so the test could prove nothing here.
    if (major(info.st_dev) == 0)
        GTEST_SKIP() << "the test folder has no block device behind it";

    FakeSysfs sysfs(tree.path());
    sysfs.Register(major(info.st_dev), minor(info.st_dev), sysfs.Disk("nvme0n1", "0"));
    EXPECT_TRUE(platform::PathIsOnSolidState(file, tree.path().string()));
    EXPECT_FALSE(platform::PathIsOnSolidState(files.file("missing"), tree.path().string()));
    EXPECT_FALSE(platform::PathIsOnSolidState("", tree.path().string()));
}

TEST(SolidStatePathTest, PseudoFileSystemIsNotSolidState)
{
    testsupport::TempDir tree;
    struct stat info {};
    ASSERT_EQ(::stat("/proc/version", &info), 0);
    // The test relies on this file living on a device with major 0. Even with 0:minor registered
    // as a solid disk, the answer must be false.
    ASSERT_EQ(major(info.st_dev), 0u);
    FakeSysfs sysfs(tree.path());
    sysfs.Register(0, minor(info.st_dev), sysfs.Disk("fake", "0"));
    EXPECT_FALSE(platform::PathIsOnSolidState("/proc/version", tree.path().string()));
}

} // namespace
