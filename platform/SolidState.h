#pragma once

// Does a file live on a solid-state disk? Answered from sysfs: the file's block device, the disk
// behind a partition, the disks behind a device-mapper or md device, and their queue/rotational.
// Anything that cannot be traced to a disk counts as not solid-state.

#include <string>

namespace platform {

inline constexpr const char* kDefaultSysfsRoot = "/sys";

// True when block device MAJOR:MINOR is, or is built on, at least one non-rotational disk.
bool BlockDeviceIsSolidState(unsigned major, unsigned minor, const std::string& sysfsRoot);

// True when the file system holding PATH sits on at least one non-rotational disk. Devices without
// a block device behind them (major 0: tmpfs, overlay, network and FUSE file systems) give false.
bool PathIsOnSolidState(const std::string& path, const std::string& sysfsRoot);

} // namespace platform
