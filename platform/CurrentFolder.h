#pragma once

// The bytes of the current folder's absolute name, also where it is longer than getcwd(2) can
// give (the kernel answers a name longer than 4096 bytes with ENAMETOOLONG).

#include <string>

namespace platform {

struct TCurrentFolder {
    std::string Path;
    // What failed and the system's reason; empty when Path holds the name.
    std::string Error;
};

// The current folder's absolute name: getcwd(2), and where that name is too long for it, the name
// found step by step from the folder itself up through "..", each step's name being the parent's
// entry with the same device and inode. Fails when a folder on the way cannot be read, or when the
// folder is outside the process's root (a folder removed since, a chroot).
[[nodiscard]] TCurrentFolder CurrentFolder();

} // namespace platform
