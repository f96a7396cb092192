#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A small file system (ext4 unless told otherwise) in an image file, loop-mounted, so a test can look at every byte the
// device holds, freed blocks included. Needs root; when the image cannot be made or mounted,
// Mounted() is false and Reason() says why (the test skips). The image is unmounted (which also
// detaches the loop device) and deleted when the object goes, also after a failed assertion.
class LoopImage {
public:
    // The image file and its mount point are made inside FOLDER (a disk-backed folder). MKFS is the
    // command that formats the image, given its path as the last argument.
    LoopImage(const std::filesystem::path& folder, int mebibytes, const std::string& mkfs = "mkfs.ext4 -q -F");
    ~LoopImage();
    LoopImage(const LoopImage&) = delete;
    LoopImage& operator=(const LoopImage&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Reason() const { return reason_; }
    const std::filesystem::path& MountPoint() const { return mountPoint_; }

    // Unmounts, so every write has reached the image, and reads the whole image. Empty (with
    // Reason() set) when unmounting fails.
    std::string UnmountAndRead();
    // Mounts the image again.
    bool Remount();

private:
    bool Run(const std::string& command);

    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace testsupport
