#pragma once

// Keeps a benchmark away from the user's and the machine's stores: every folder the program may
// write to (home, XDG folders, registry, event log, task and autostart folders) points into a
// temporary folder made for the run, before anything reads the environment, and the folder goes
// when the run ends. A bench that drives the engine or the window makes one first thing in main.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// Points every store variable at a folder of its own inside ROOT (made as needed).
inline void RedirectStores(const std::filesystem::path& ARoot)
{
    const char* const variables[][2] = {
        {"HOME", "home"},
        {"XDG_CONFIG_HOME", "config"},
        {"XDG_DATA_HOME", "data"},
        {"XDG_STATE_HOME", "state"},
        {"XDG_CACHE_HOME", "cache"},
        {"XDG_RUNTIME_DIR", "runtime"},
        {"KORVEX_REGISTRY_USER_DIR", "registry-user"},
        {"KORVEX_REGISTRY_MACHINE_DIR", "registry-machine"},
        {"KORVEX_EVENTLOG_DIR", "eventlog"},
        {"KORVEX_TASKS_DIR", "tasks"},
        {"KORVEX_AUTOSTART_DIR", "autostart"},
        {"KORVEX_MACHINE_TASKS_DIR", "machine-tasks"},
        {"KORVEX_SYSTEM_AUTOSTART_DIR", "system-autostart"},
    };
    for (const auto& [variable, folder] : variables) {
        const std::filesystem::path path = ARoot / folder;
        std::filesystem::create_directories(path);
        setenv(variable, path.c_str(), 1);
    }
    std::filesystem::permissions(ARoot / "runtime", std::filesystem::perms::owner_all);
}

// A temporary folder under $TMPDIR (or /tmp) holding the redirected stores for the object's life.
// Exits the process when it cannot be made: a bench never falls back to the real stores.
class TThrowawayStores {
public:
    TThrowawayStores()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/bench-stores-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("cannot make the bench's throw-away stores");
            std::exit(2);
        }
        root_ = pattern;
        RedirectStores(root_);
    }
    ~TThrowawayStores()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TThrowawayStores(const TThrowawayStores&) = delete;
    TThrowawayStores& operator=(const TThrowawayStores&) = delete;

    const std::filesystem::path& Root() const { return root_; }

private:
    std::filesystem::path root_;
};
