/*
 * Checks that CreateLibraryAPI loads a shared library, calls the subclass's LoadFunctions once
 * after a successful load, and keeps the object in LibraryAPIList while it lives. SiblingApi binds
 * the test library's exports through Bind and records each ReportError, so a test can see which
 * exports were missing. The fixture wraps each test in the base startup and teardown and clears
 * the resource lookup. An object created with kFlagImage only reads bytes, from a file or a named
 * program resource, and never reaches the loader.
 */
#include "foundation/LibraryApi.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

// Binds the test library's exports; the missing one only when asked to.
class SiblingApi : public TLibraryAPI {
public:
    SiblingApi(std::string path, std::int32_t flags, bool wantMissing = false)
        : TLibraryAPI(std::move(path), flags), wantMissing_(wantMissing)
    {
    }

    // Each Bind is the left operand of &&, so every bind runs even after an earlier one failed,
    // and every missing export reaches ReportError.
    void LoadFunctions() override
    {
        ++loadCalls;
        complete_ = Bind("korvex_test_add", add);
        complete_ = Bind("korvex_test_name", name) && complete_;
        if (wantMissing_)
            complete_ = Bind("korvex_test_missing", missing) && complete_;
    }
    bool AreFunctionsLoaded() const override { return complete_; }
    // Keeps only the function name and drops the message, so tests compare export names exactly.
    void ReportError(std::string_view function, std::string_view) override { errors.emplace_back(function); }

    int (*add)(int, int) = nullptr;
    const char* (*name)() = nullptr;
    void (*missing)() = nullptr;
    int loadCalls = 0;
    std::vector<std::string> errors;

private:
    bool wantMissing_;
    bool complete_ = false;
};

// True while api is registered in the process-wide list; this checks both registration and removal
// on destruction.
bool listed(const TLibraryAPI* api)
{
    const std::vector<TLibraryAPI*> list = LibraryAPIList();
    return std::find(list.begin(), list.end(), api) != list.end();
}

class LibraryApiTest : public ::testing::Test {
protected:
    void SetUp() override { GlimmetDynamicLinkLibraryAPIBaseStartup(); }
    // Clears the resource lookup before the base teardown, so a lookup set by one test never
    // serves the next.
    void TearDown() override
    {
        SetProgramResourceLookup({});
        GlimmetDynamicLinkLibraryAPIBaseTeardown();
    }
};

TEST_F(LibraryApiTest, LoadsTheLibraryAndBindsItsExports)
{
    auto api = CreateLibraryAPI<SiblingApi>(KORVEX_TEST_SIBLING_LIBRARY, 0);
    ASSERT_TRUE(api->IsLoaded()) << api->LoadError();
    EXPECT_TRUE(api->AreFunctionsLoaded());
    EXPECT_EQ(api->loadCalls, 1);
    EXPECT_EQ(api->add(2, 40), 42);
    EXPECT_STREQ(api->name(), "sibling test library");
    EXPECT_TRUE(listed(api.get()));
    EXPECT_TRUE(api->errors.empty());
    // Only the address is kept, to search the list after destruction; it is never dereferenced.
    const TLibraryAPI* gone = api.get();
    api.reset();
    EXPECT_FALSE(listed(gone));
}

TEST_F(LibraryApiTest, AMissingRequiredExportIsReported)
{
    auto api = CreateLibraryAPI<SiblingApi>(KORVEX_TEST_SIBLING_LIBRARY, 0, true);
    ASSERT_TRUE(api->IsLoaded());
    EXPECT_FALSE(api->AreFunctionsLoaded());
    EXPECT_EQ(api->errors, std::vector<std::string>{"korvex_test_missing"});
    EXPECT_EQ(api->GetFunction("korvex_test_missing"), nullptr);
    // The upper-case spelling of an export that was bound finds nothing, so names must match
    // exactly.
    EXPECT_EQ(api->GetFunction("KORVEX_TEST_ADD"), nullptr) << "names are case-sensitive";
}

TEST_F(LibraryApiTest, AMissingFileLoadsNothingAndIsNotListed)
{
    // A path that does not exist gives an object that is neither loaded nor listed, and
    // LoadFunctions never runs.
    auto api = CreateLibraryAPI<SiblingApi>("/nonexistent/libnothing.so", 0);
    EXPECT_FALSE(api->IsLoaded());
    EXPECT_EQ(api->loadCalls, 0);
    EXPECT_FALSE(listed(api.get()));
    EXPECT_EQ(api->GetFunction("korvex_test_add"), nullptr);
}

TEST_F(LibraryApiTest, AFileThatIsNoLibraryIsListedButNotLoaded)
{
    testsupport::TempDir folder;
    // Unlike a missing file, a file that exists but is no library is listed and carries a load
    // error, yet LoadFunctions still is not called.
    auto api = CreateLibraryAPI<SiblingApi>(folder.writeFile("fake.so", "not an ELF file"), 0);
    EXPECT_FALSE(api->IsLoaded());
    EXPECT_FALSE(api->LoadError().empty());
    EXPECT_EQ(api->loadCalls, 0);
    EXPECT_TRUE(listed(api.get()));
}

TEST_F(LibraryApiTest, AnImageIsReadButNeverLoaded)
{
    testsupport::TempDir folder;
    // The explicit length of 9 keeps the embedded NUL and the bytes after it; Image must return
    // all nine.
    auto fromFile = CreateLibraryAPI<SiblingApi>(folder.writeFile("image.bin", std::string("\x7f" "ELF\0bytes", 9)),
                                                 TLibraryAPI::kFlagImage);
    EXPECT_EQ(fromFile->Image(), std::string("\x7f" "ELF\0bytes", 9));
    EXPECT_FALSE(fromFile->IsLoaded());
    EXPECT_EQ(fromFile->loadCalls, 0);
    EXPECT_TRUE(listed(fromFile.get()));

    // Serves bytes only for the name SIBLING; any other name gets nullopt, which makes creation
    // with kFlagResource throw.
    SetProgramResourceLookup([](std::string_view name) -> std::optional<std::string> {
        if (name == "SIBLING")
            return std::string("resource bytes");
        return std::nullopt;
    });
    auto fromResource = CreateLibraryAPI<SiblingApi>("SIBLING", TLibraryAPI::kFlagImage | TLibraryAPI::kFlagResource);
    EXPECT_EQ(fromResource->Image(), "resource bytes");
    EXPECT_EQ(fromResource->GetFunction("korvex_test_add"), nullptr);
    EXPECT_THROW(CreateLibraryAPI<SiblingApi>("OTHER", TLibraryAPI::kFlagImage | TLibraryAPI::kFlagResource),
                 std::runtime_error);
    // With kFlagResource but without kFlagImage, the real library path is still not loaded.
    auto resourceNameOnly = CreateLibraryAPI<SiblingApi>(KORVEX_TEST_SIBLING_LIBRARY, TLibraryAPI::kFlagResource);
    EXPECT_FALSE(resourceNameOnly->IsLoaded()) << "a resource name never reaches the loader";
}

} // namespace
