/*
 * Checks that every store and XDG folder variable names an absolute folder inside the build tree,
 * so tests never touch the real stores. StoreRedirectionProblems does the checking through an
 * injected lookup. RequireRedirectedStores runs it on the process environment and aborts the whole
 * program on any problem. SetUp and TearDown call it before and after the tests.
 */
#include "support/StoreRedirection.h"

#include <array>
#include <cstdio>
#include <cstdlib>

namespace testsupport {

namespace {

constexpr std::array<const char*, 11> kStoreVariables {
    "KORVEX_REGISTRY_USER_DIR", "KORVEX_REGISTRY_MACHINE_DIR", "KORVEX_EVENTLOG_DIR",
    "KORVEX_TASKS_DIR",         "KORVEX_AUTOSTART_DIR",        "XDG_CONFIG_HOME",
    "XDG_DATA_HOME",            "XDG_STATE_HOME",              "XDG_CACHE_HOME",
    "KORVEX_MACHINE_TASKS_DIR", "KORVEX_SYSTEM_AUTOSTART_DIR",
};

// True when PATH names BASE or something below it, judged on the normalised text (no ".." escape).
bool isInside(const std::filesystem::path& path, const std::filesystem::path& base)
{
    // Lexical only, without following symlinks: with base /b, /b/x gives x and /b itself gives a
    // dot, both inside, while /b/../c normalises to /c and gives ../c, outside. An empty result
    // means no relative path could be formed.
    const std::filesystem::path relative = path.lexically_normal().lexically_relative(base.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

std::optional<std::string> processVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr)
        return std::nullopt;
    return std::string(value);
}

} // namespace

std::span<const char* const> StoreVariables() { return kStoreVariables; }

std::vector<std::string> StoreRedirectionProblems(const VariableLookup& lookup,
                                                  const std::filesystem::path& buildTree)
{
    std::vector<std::string> problems;
    // Each variable gives at most one problem, the first that applies of unset or empty, not
    // absolute, outside.
    for (const char* name : kStoreVariables) {
        const std::optional<std::string> value = lookup(name);
        if (!value || value->empty())
            problems.push_back(std::string(name) + " is not set");
        else if (!std::filesystem::path(*value).is_absolute())
            problems.push_back(std::string(name) + "=" + *value + " is not an absolute path");
        else if (!isInside(*value, buildTree))
            problems.push_back(std::string(name) + "=" + *value + " is outside the build tree " + buildTree.string());
    }
    return problems;
}

void RequireRedirectedStores(const char* when)
{
    const std::vector<std::string> problems = StoreRedirectionProblems(processVariable, KORVEX_TEST_BUILD_TREE);
    if (problems.empty())
        return;
    std::fprintf(stderr, "Refusing to go on: the stores are not redirected into the build tree %s.\n", when);
    for (const std::string& problem : problems)
        std::fprintf(stderr, "  %s\n", problem.c_str());
    std::fprintf(stderr, "Run the tests through ctest (tests/CMakeLists.txt sets these variables), "
                         "or set them by hand to folders inside the build tree.\n");
    // abort does not flush stdio streams, so the message is flushed first.
    std::fflush(stderr);
    std::abort();
}

void StoreRedirectionEnvironment::SetUp() { RequireRedirectedStores("before the tests"); }

void StoreRedirectionEnvironment::TearDown()
{
    RequireRedirectedStores("after the tests (a test changed a store variable and did not put it back)");
}

} // namespace testsupport
