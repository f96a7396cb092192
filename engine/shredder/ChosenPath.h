#pragma once

// A path typed or picked in the program's own file dialog: where it leads, judged by the
// shredder's own link rule and in its words, and the listing of the folder it names.

#include "platform/FolderListing.h"

#include <functional>
#include <memory>
#include <string>

#include <sys/types.h>

// Where a typed path leads (see platform::TResolvedPath). Every link on the way is judged by the
// shredder's link rule and in its words: a link it would not follow is not entered.
// TYPED (bytes) taken relative to BASE when it does not start with "/", for the program's user
// (or USER). May block on a file system: call it off the UI thread.
[[nodiscard]] platform::TResolvedPath ResolvePath(const std::string& base, const std::string& typed);
[[nodiscard]] platform::TResolvedPath ResolvePath(const std::string& base, const std::string& typed, uid_t user);

// ResolvePath with the folder it leads to opened, ready to be listed; a folder that cannot be
// opened is an Error with the reason. May block on a file system.
[[nodiscard]] platform::TListingTarget OpenChosenPath(const std::string& base, const std::string& typed);

// Starts resolving TYPED relative to BASE on a listing's thread and, when it is a folder, listing
// it with every entry's details.
[[nodiscard]] std::shared_ptr<platform::TFolderListingJob>
StartListing(const std::string& base, const std::string& typed,
             const platform::TListingSystem& system = platform::RealListingSystem());
// The same without the details: names and what the folder says of them, as completing a typed
// path needs (it asks no entry itself).
[[nodiscard]] std::shared_ptr<platform::TFolderListingJob> StartNamesListing(const std::string& base,
                                                                             const std::string& typed);
// The same for the path WHERE returns, called on the listing's thread (it may ask the file system
// which folder to start in).
[[nodiscard]] std::shared_ptr<platform::TFolderListingJob> StartListingWhere(std::function<std::string()> where);
