#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

// A fresh folder on a disk-backed file system (inside the build tree, never tmpfs),
// removed with everything in it when the object goes out of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Path of NAME inside the folder, as a string.
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Creates NAME inside the folder holding CONTENT and returns its path.
    std::string writeFile(const std::string& name, const std::string& content) const;

private:
    std::filesystem::path path_;
};

std::string readFile(const std::string& path);

} // namespace testsupport
