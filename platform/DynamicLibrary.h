#pragma once

// A shared library loaded at run time by its absolute path, unloaded when the object goes.

#include <memory>
#include <string>

namespace platform {

class DynamicLibrary {
public:
    // Loads PATH with every symbol bound at once and kept local; null with the loader's reason in
    // ERROR when that failed.
    static std::unique_ptr<DynamicLibrary> Open(const std::string& path, std::string& error);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of the export NAME (case-sensitive); null when there is none.
    void* Symbol(const char* name) const;

private:
    explicit DynamicLibrary(void* handle) : handle_(handle) {}
    void* handle_;
};

} // namespace platform
