/*
 * Checks the files of an SQLite database without opening any of them. lstat tells whether the
 * database and each side file is a regular file, and faccessat tells whether this process can
 * write them and their folder. LocateDatabase follows a link only where the OwnedLinks rule
 * allows; otherwise it returns an empty path and a reason. Every message is translated in the
 * "shredder.templates.sqlite" context.
 */
#include "engine/sqlite/DatabaseFiles.h"

#include "engine/items/ReasonText.h"
#include "foundation/language/Placeholder.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/OwnedLinks.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string Translated(const char* text)
{
    return Korvex3Translator().Translate("shredder.templates.sqlite", text);
}

// Only reached for modes that are not regular files; the English text it returns is also the key
// Translated looks up.
const char* KindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "a special file";
}

} // namespace

std::optional<std::string> NotARegularFile(const std::string& APath)
{
    struct stat info {};
    if (lstat(APath.c_str(), &info) != 0) {
        const int error = errno;
        // ENOTDIR counts as absent: when a path on the way is no folder, nothing can lie at this
        // path.
        if (error == ENOENT || error == ENOTDIR)
            return std::nullopt;
        return Translated("cannot be looked at") + " (" + SystemErrorText(error) + ")";
    }
    if (S_ISREG(info.st_mode))
        return std::nullopt;
    return Translated(KindOf(info.st_mode));
}

std::optional<std::string> UnusableSQLiteFiles(const std::string& ADatabase)
{
    std::string path = ADatabase;
    const std::size_t nameLength = path.size();
    // i runs one past the suffix count: i = 0 checks the database itself, and i = 1..3 add
    // "-journal", "-wal" and "-shm" to the base name, which resize restores each time.
    for (std::size_t i = 0; i <= kSQLiteSideFileSuffixes.size(); ++i) {
        path.resize(nameLength);
        if (i > 0)
            path += kSQLiteSideFileSuffixes[i - 1];
        if (const auto kind = NotARegularFile(path)) {
            // Short: the templates page shows it beside the template's title.
            return FillPlaceholder("%s, not a regular file", Translated("%s, not a regular file"),
                                   std::filesystem::path(path).filename().string() + ": " + *kind);
        }
    }
    return std::nullopt;
}

std::optional<std::string> UnwritableSQLiteFiles(const std::string& ADatabase)
{
    const std::filesystem::path database(ADatabase);
    std::vector<std::string> paths{ADatabase};
    for (const std::string_view suffix : kSQLiteSideFileSuffixes)
        paths.push_back(ADatabase + std::string(suffix));
    // A bare name such as "db" has no parent, so the current folder "." is checked.
    paths.push_back(database.has_parent_path() ? database.parent_path().string() : std::string("."));
    for (const std::string& path : paths) {
        // AT_EACCESS tests as the effective user; ENOENT skips a side file that is not there.
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT)
            continue;
        const int error = errno;
        return FillPlaceholder("%s cannot be written", Translated("%s cannot be written"), path) + ": " +
               SystemErrorText(error);
    }
    return std::nullopt;
}

bool MayOpenAsSQLiteFile(const char* APath) noexcept
{
    // A null name has no entry to look at, so it is let through.
    if (APath == nullptr)
        return true;
    struct stat info {};
    if (lstat(APath, &info) != 0)
        return errno == ENOENT;
    return S_ISREG(info.st_mode);
}

TDatabaseLocation LocateDatabase(const std::string& ADatabase, uid_t AUser)
{
    struct stat info {};
    // A path that cannot be looked at, or is no link, comes back unchanged.
    if (lstat(ADatabase.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return {ADatabase, {}};
    const platform::TLinkResolution resolution = platform::ResolveOwnedPath(ADatabase, AUser);
    if (resolution.Followed())
        return {resolution.Resolved, {}};
    const char* english = platform::LinkRefusalText(resolution.Refusal);
    const std::string name = std::filesystem::path(ADatabase).filename().string();
    // Refusal texts either put the link's name at %s or get it as a prefix; an empty text leaves
    // only "name: ".
    if (std::string_view(english).find("%s") == std::string_view::npos)
        return {{}, name + ": " + (*english != '\0' ? Translated(english) : std::string())};
    return {{}, FillPlaceholder(english, Translated(english), name)};
}
