#pragma once

// File systems on which overwriting a file or a database page destroys nothing: both the file
// handler and the database handler refuse to call such an item done.

// True for a file system type (statfs f_type) that writes every overwrite to new blocks
// (copy-on-write, log-structured): old data stays on the device whatever is written over it.
[[nodiscard]] bool IsCopyOnWriteFileSystem(unsigned long AFileSystemType);
