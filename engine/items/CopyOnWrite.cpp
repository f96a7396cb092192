#include "engine/items/CopyOnWrite.h"

#include <algorithm>
#include <array>
#include <linux/magic.h>

namespace {

// Copy-on-write and log-structured file systems write every overwrite to new blocks.
constexpr std::array<unsigned long, 7> kCopyOnWriteFileSystems = {
    BTRFS_SUPER_MAGIC, 0xca451a4e /* bcachefs */, 0x2fc12fc1 /* zfs */, F2FS_SUPER_MAGIC,
    NILFS_SUPER_MAGIC, JFFS2_SUPER_MAGIC,        0x24051905 /* ubifs */};

} // namespace

bool IsCopyOnWriteFileSystem(unsigned long AFileSystemType)
{
    return std::find(kCopyOnWriteFileSystems.begin(), kCopyOnWriteFileSystems.end(), AFileSystemType) !=
           kCopyOnWriteFileSystems.end();
}
