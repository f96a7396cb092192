#pragma once

// A folder's whole listing at once, as the file dialog shows it once every detail has come.

#include "engine/shredder/ChosenPath.h"
#include "foundation/NameText.h"
#include "platform/FolderListing.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct TFolderListing {
    std::vector<platform::TFolderEntry> Entries; // folders first, then natural order
    std::string Error;
};

// FOLDER listed by the dialog's listing, waiting for its thread to end (a minute at most: a test
// has no dead mounts).
inline TFolderListing ListFolder(const std::string& folder)
{
    using platform::TFolderListingJob;
    using platform::TResolvedPath;
    const std::shared_ptr<TFolderListingJob> job = StartListing("/", folder);
    TFolderListing listing;
    if (!job->WaitUntilEnded(std::chrono::minutes(1))) {
        listing.Error = PrintableName(folder) + ": the listing did not end";
        return listing;
    }
    // Everything has come: one portion holds it all.
    TFolderListingJob::TPortion portion = job->Take(SIZE_MAX);
    if (portion.Resolved && portion.Target.What != TResolvedPath::Kind::Folder)
        listing.Error = portion.Target.What == TResolvedPath::Kind::File ? PrintableName(folder) + ": " + std::strerror(ENOTDIR)
                                                                         : portion.Target.Error;
    std::move(portion.Added.begin(), portion.Added.end(), std::back_inserter(listing.Entries));
    for (auto& [index, entry] : portion.Detailed)
        listing.Entries[index] = std::move(entry);
    if (!portion.Error.empty())
        listing.Error = PrintableName(folder) + ": " + portion.Error;
    std::sort(listing.Entries.begin(), listing.Entries.end(), [](const platform::TFolderEntry& a, const platform::TFolderEntry& b) {
        const bool aFolder = platform::IsFolderKind(a.Kind);
        const bool bFolder = platform::IsFolderKind(b.Kind);
        return aFolder != bFolder ? aFolder : platform::CompareNamesNaturally(a.Name, b.Name) < 0;
    });
    return listing;
}

} // namespace testsupport
