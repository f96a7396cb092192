/*
 * Builds a file-system image of the requested size in a folder, formats it with a shell command
 * and loop-mounts it, running every step through std::system with single-quoted paths. Each
 * failing step stores a message in reason_ and returns early, leaving mounted_ false.
 * UnmountAndRead and Remount switch mounted_, so the destructor unmounts only when needed before
 * deleting the image.
 */
#include "support/LoopImage.h"

#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <system_error>
#include <unistd.h>

namespace testsupport {

namespace {

// The paths are our own (inside the build tree), but are quoted for the shell all the same.
std::string Quoted(const std::filesystem::path& path)
{
    // Each embedded quote closes the quoted run, adds an escaped quote and reopens it, so a'b
    // becomes 'a'\''b'.
    std::string quoted = "'";
    for (const char c : path.string()) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace

LoopImage::LoopImage(const std::filesystem::path& folder, int mebibytes, const std::string& mkfs)
    : image_(folder / "device.img"), mountPoint_(folder / "mnt")
{
    if (geteuid() != 0) {
        reason_ = "needs root to mount a loop image";
        return;
    }
    std::error_code error;
    std::filesystem::create_directories(mountPoint_, error);
    {
        std::ofstream image(image_, std::ios::binary | std::ios::trunc);
        // Seeking to size minus one and writing one byte sets the file's full length without
        // writing the rest. For 16 MiB the byte goes at offset 16777215.
        image.seekp(static_cast<std::streamoff>(mebibytes) * 1024 * 1024 - 1);
        image.put('\0');
        if (!image) {
            reason_ = "cannot write " + image_.string();
            return;
        }
    }
    if (!Run(mkfs + " " + Quoted(image_))) {
        reason_ = mkfs + " failed on " + image_.string();
        return;
    }
    Remount();
}

LoopImage::~LoopImage()
{
    if (mounted_)
        Run("umount " + Quoted(mountPoint_));
    std::error_code ignored;
    std::filesystem::remove(image_, ignored);
}

bool LoopImage::Run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

bool LoopImage::Remount()
{
    mounted_ = Run("mount -o loop " + Quoted(image_) + " " + Quoted(mountPoint_));
    if (!mounted_)
        reason_ = "mount -o loop failed for " + image_.string();
    return mounted_;
}

std::string LoopImage::UnmountAndRead()
{
    // When already unmounted, this skips umount and just reads the image.
    if (mounted_ && !Run("umount " + Quoted(mountPoint_))) {
        reason_ = "umount failed for " + mountPoint_.string();
        return {};
    }
    mounted_ = false;
    return readFile(image_.string());
}

} // namespace testsupport
