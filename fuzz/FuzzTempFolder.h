#pragma once

// A private folder for targets that must hand their input to a reader as a file: on tmpfs when
// there is one (every input is written, and some are synced and renamed), removed at exit.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

// The folder, made on the first call; NAME becomes part of its name. Never freed: it is removed
// by an exit handler, which may run after the destructors of static objects.
inline const std::string& FuzzTempFolder(const char* name)
{
    static const std::string* folder = nullptr;
    if (folder == nullptr) {
        std::string pattern = (::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm") : std::string("/tmp")) +
                              "/korvex-" + name + "-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder = new std::string(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
    }
    return *folder;
}
