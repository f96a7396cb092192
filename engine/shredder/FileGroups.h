#pragma once

// Small files shredded side by side. A small file's time goes almost entirely into waiting for the
// device to flush its cache after each pass; every pass of every file still ends with its own
// fdatasync, but flushes asked for at the same time are served by one, so files that run together
// share that wait. Large files run alone: their passes are bound by the device's write speed, and
// interleaving them would only make a disk seek.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// How many files at most run together.
inline constexpr std::size_t kFilesRunTogether = 8;
// Files up to this size run together; larger ones run alone.
inline constexpr std::int64_t kSmallFileLimit = 1 << 20;

// Splits a run of items into consecutive groups: an item that may run alongside others
// (mayRunTogether[i]) joins the group before it while that group is of such items and not full;
// any other item is a group of its own. Returns the length of each group, in order.
[[nodiscard]] std::vector<std::size_t> PlanFileGroups(const std::vector<bool>& mayRunTogether,
                                                      std::size_t maxGroup = kFilesRunTogether);

// Whether PATH names a regular file (not through a link at its end) of at most kSmallFileLimit
// bytes. Only a scheduling hint: the overwrite makes its own checks on the file it opens.
[[nodiscard]] bool IsSmallFileOnDisk(const std::string& path);

// Calls work(i) for every i in [0, count), each on a thread of its own when count > 1, and returns
// when all are done. WORK must not throw.
void RunTogether(std::size_t count, const std::function<void(std::size_t)>& work);
