#pragma once

// The addresses a Chromium-family "Bookmarks" file names, read the way the browser reads it (bytes
// that are not UTF-8 replaced, not refused) and bounded in size, depth and time whatever the file
// holds. A file that cannot be read to its end is never taken as "no bookmarks": the answer then
// says why what the bookmarks keep is unknown.

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

// Larger files and deeper nesting are refused: the browser's own files are far smaller and flatter.
inline constexpr std::size_t kMaxBookmarksBytes = 32u << 20;
inline constexpr std::size_t kMaxBookmarksDepth = 512;

struct TBookmarksReading {
    // Every bookmark was seen (also when there are none, or no file at all).
    bool Known = false;
    // Why they could not all be seen, for messages; empty when known.
    std::string Problem;
};

using TBookmarkAddressSink = std::function<void(std::string_view address)>;

// Reads the JSON of a Bookmarks file from ABytes and hands the address of each bookmark to ASink, as
// it comes. Addresses already handed over before a problem was found stay handed over.
[[nodiscard]] TBookmarksReading ReadChromiumBookmarks(std::streambuf& ABytes, const TBookmarkAddressSink& ASink);

// The same from the file APath: a missing file is known to hold none. A link is read through only
// where FollowedBookmarksLink allows; anything that is not a regular file is not opened for good
// (a FIFO never holds the reader).
[[nodiscard]] TBookmarksReading ReadChromiumBookmarksFile(const std::string& APath, const TBookmarkAddressSink& ASink);

// Called with the path right before the file is opened, after it was looked at, so a test can
// change what lies there. Empty: nothing.
void SetBeforeBookmarksOpenForTesting(std::function<void(const std::string&)> AHook);

// Whether the link at APath is one the browser follows and this program may read through: the link,
// what it leads to and the folders on the way belong to the user the program runs as.
[[nodiscard]] bool FollowedBookmarksLink(const std::string& APath);
