/*
 * Creates a uniquely named scratch folder under a test root, taken from KORVEX_TEST_TMPDIR in the
 * environment or else the build-time default, and deletes the whole tree on destruction. writeFile
 * and readFile move whole file contents as raw bytes.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace testsupport {

namespace {

std::filesystem::path testRoot()
{
    // A set but empty variable counts as unset and falls back to the compiled-in root.
    if (const char* env = std::getenv("KORVEX_TEST_TMPDIR"); env != nullptr && *env != '\0')
        return env;
    return KORVEX_TEST_TMPDIR;
}

} // namespace

TempDir::TempDir()
{
    const auto root = testRoot();
    std::filesystem::create_directories(root);
    // mkdtemp overwrites the six X's in place, so the pattern must be a writable buffer that then
    // holds the created path.
    std::string pattern = (root / "t-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed in " + root.string());
    path_ = pattern;
}

TempDir::~TempDir()
{
    // Errors are swallowed so the destructor never throws.
    std::error_code ignored;
    // Make read-only entries removable again before deleting the tree.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Symlinks are skipped so targets outside the tree keep their permissions.
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::writeFile(const std::string& name, const std::string& content) const
{
    const auto target = path_ / name;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << content;
    // Closing first makes a failed flush show up in the check below.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + target.string());
    return target.string();
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace testsupport
