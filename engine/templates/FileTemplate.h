#pragma once

// The file kind of cleanup template: every file matching a name mask in a folder (and, when
// recursive, in all folders below it).

#include "engine/templates/CleanupTemplate.h"
#include "engine/templates/ItemList.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct TFerroxFileTemplateSetting {
    std::string Path; // may hold placeholders
    std::string Mask; // "*.*", "thumbcache_*.db", ...
    bool Recursive = false;
};

class TFerroxDatabaseFileTemplate : public TFerroxTemplate {
public:
    using TFerroxTemplate::TFerroxTemplate;

    void AddEntry(std::string APath, std::string AMask, bool ARecursive);
    const std::vector<TFerroxFileTemplateSetting>& Entries() const { return entries_; }
    void Populate() override;

private:
    std::vector<TFerroxFileTemplateSetting> entries_;
};

// Whether the file name AName matches the Windows-style mask AMask, ignoring ASCII case: "*" runs
// over any characters, "?" stands for one, "*" and "*.*" match every name, and a mask ending in ".*"
// also matches the name without any extension ("foo.*" matches "foo").
[[nodiscard]] bool MatchesFileMask(std::string_view AName, std::string_view AMask);

// Appends "file://" + path for every regular file matching AMask in AFolder and, when ARecursive,
// in every folder below it, breadth-first: a folder's files before those of its subfolders.
// Paths start with AFolder's link-free form, so the worker reaches each file without following a
// link. Symbolic links are never followed or listed (AFolder itself may not be one); a folder
// reached twice is walked once; folders of other mounted file systems (bind mounts included) are
// not entered. A folder that is missing or unreadable yields nothing. ASTOPREQUESTED (when given)
// is asked before every entry; once it answers true the walk ends, leaving AItems incomplete.
// The files of one folder share that folder's text in AItems, so a large tree costs little more
// than its names.
void ListFolderFiles(const std::string& AFolder, std::string_view AMask, bool ARecursive,
                     TFerroxItemList& AItems, const std::function<bool()>& AStopRequested = {});

// ListFolderFiles without keeping anything: hands each path (without "file://") to AOnFile as it
// is found, in the same order. Memory grows with the folders still to visit, never with the
// number of files.
void ForEachFolderFile(const std::string& AFolder, std::string_view AMask, bool ARecursive,
                       const std::function<void(std::string_view)>& AOnFile,
                       const std::function<bool()>& AStopRequested = {});
