/*
 * Tests TQuietlampLibrary against QuietlampStub builds copied into fresh temporary folders. The
 * tests cover where LocateQuietlampLibrary and the process-wide QuietlampLibrary() look, which
 * exports make a load complete, and how the text and check calls behave on success and on failure.
 * A TDatabaseSource callback supplies the database text. The library asks that callback only once,
 * on first use, and the exported QuietlampStubDatabaseCalls counter shows how often text actually
 * reached the library. LogLines captures debug-log output so failures can be matched to the
 * messages they write.
 */
#include "shell/siblings/QuietlampLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/logging/DebugLogSinks.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"
#include "tests/shell/siblings/QuietlampStubSupport.h"

namespace {

using testsupport::TempDir;

// Every debug-log line written while it lives.
class LogLines {
public:
    // Registers the text sink in the constructor, so only lines logged during this object's
    // lifetime are captured.
    LogLines()
        : sink_(TDebugLogHandlerRegistration::Text([this](const std::string& line) {
              // The handler and Contains share lines_, so both take the same mutex.
              std::lock_guard held(lock_);
              lines_.push_back(line);
          }))
    {
    }
    bool Contains(const std::string& text) const
    {
        std::lock_guard held(lock_);
        return std::any_of(lines_.begin(), lines_.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

private:
    // Mutable so the const Contains can still lock it.
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
    // Declared last, so it is destroyed first: the handler is unregistered before lines_ and lock_
    // go away.
    TDebugLogHandlerRegistration sink_;
};

// Installs VARIANT under the library's own file name inside FOLDER and loads it from that exact
// path, bypassing any folder search.
std::unique_ptr<TQuietlampLibrary> LoadStub(const TempDir& folder, QuietlampStub variant,
                                            TQuietlampLibrary::TDatabaseSource database)
{
    const std::string path = InstallQuietlampStub(variant, folder.path().string() + "/");
    return CreateLibraryAPI<TQuietlampLibrary>(path, 0, std::move(database));
}

TQuietlampLibrary::TDatabaseSource Database(std::string text)
{
    // Captures the text by value, so the callback stays valid after the argument is gone and
    // answers the same text on every call.
    return [text] { return std::optional<std::string>(text); };
}

int StubDatabaseCalls(const TQuietlampLibrary& library)
{
    // Reads the counter through the loaded library's own export; -1 when the export is not found,
    // a value no expected count can match.
    auto calls = reinterpret_cast<std::int32_t (*)()>(library.GetFunction("QuietlampStubDatabaseCalls"));
    return calls != nullptr ? calls() : -1;
}

TEST(QuietlampLibraryTest, LooksBesideTheProgramFirstThenInItsX64Folder)
{
    struct Case {
        bool beside;
        bool inX64;
        const char* expected; // relative to the program folder; "" for none
    };
    // The last case has both copies present and expects the one beside the program, so the folder
    // beside the program takes priority over x64/.
    const Case cases[] = {
        {false, false, ""},
        {true, false, "Korvex3.Quietlamp64.so"},
        {false, true, "x64/Korvex3.Quietlamp64.so"},
        {true, true, "Korvex3.Quietlamp64.so"},
    };
    for (const Case& c : cases) {
        // A fresh folder per case keeps a copy installed for one case from being found in the
        // next.
        TempDir folder;
        const std::string programFolder = folder.path().string() + "/";
        if (c.beside)
            InstallQuietlampStub(QuietlampStub::Complete, programFolder);
        if (c.inX64)
            InstallQuietlampStub(QuietlampStub::Complete, programFolder + "x64/");
        // An empty expectation means nothing was found, and the locator then answers an empty path
        // rather than a folder.
        const std::string expected = *c.expected ? programFolder + c.expected : "";
        EXPECT_EQ(LocateQuietlampLibrary(programFolder), expected) << c.beside << c.inX64;
    }
}

TEST(QuietlampLibraryTest, TheProcessWideWrapperLooksAgainUntilTheLibraryIsThere)
{
    TempDir folder;
    platform::SetProgramFileNameForTesting(folder.file("Korvex3Shredder"));
    // The wrapper looks relative to the program file name set just above, which is an empty folder
    // at this point.
    QuietlampAPIStartup();
    EXPECT_EQ(QuietlampLibrary(), nullptr);

    // Installing only after the failed lookup shows that a null answer is not cached and the next
    // call searches again.
    InstallQuietlampStub(QuietlampStub::Complete, folder.path().string() + "/x64/");
    TQuietlampLibrary* library = QuietlampLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->IsLoaded()) << library->LoadError();
    EXPECT_EQ(library->Path(), folder.file("x64/Korvex3.Quietlamp64.so"));
    // Once found, the same object is handed back on later calls.
    EXPECT_EQ(QuietlampLibrary(), library);

    // Resets the process-wide state and the program file name so later tests start without a
    // library.
    QuietlampAPITeardown();
    platform::SetProgramFileNameForTesting("");
}

// An installed program in <root>/bin has its private libraries in <root>/lib/<name>/.
TEST(QuietlampLibraryTest, AnInstalledProgramLoadsTheLibraryFromItsPrivateLibraryFolder)
{
    TempDir folder;
    std::filesystem::create_directories(folder.path() / "bin");
    platform::SetProgramFileNameForTesting(folder.file("bin/Korvex3Shredder"));
    const std::string libraries = platform::InstalledLibraryFolder();
    // rfind with position 0 is a prefix test: the folder must lie under <root>/lib/.
    ASSERT_EQ(libraries.rfind(folder.path().string() + "/lib/", 0), 0u) << libraries;
    InstallQuietlampStub(QuietlampStub::Complete, libraries + "x64/");
    QuietlampAPIStartup();
    TQuietlampLibrary* library = QuietlampLibrary();
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->IsLoaded()) << library->LoadError();
    EXPECT_EQ(library->Path(), libraries + "x64/Korvex3.Quietlamp64.so");

    QuietlampAPITeardown();
    platform::SetProgramFileNameForTesting("");
}

TEST(QuietlampLibraryTest, TheRequiredExportsDecideWhetherTheLibraryIsComplete)
{
    struct Case {
        QuietlampStub variant;
        bool complete;
        bool hasCheck;
    };
    // WithoutCheck still counts as complete while WithoutRequired does not, so the check export is
    // optional for completeness; WithoutRequired still answers Check.
    const Case cases[] = {
        {QuietlampStub::Complete, true, true},
        {QuietlampStub::WithoutCheck, true, false},
        {QuietlampStub::WithoutRequired, false, true},
    };
    for (const Case& c : cases) {
        TempDir folder;
        LogLines log;
        auto library = LoadStub(folder, c.variant, Database("first;4;3"));
        ASSERT_TRUE(library->IsLoaded()) << library->LoadError();
        EXPECT_EQ(library->AreFunctionsLoaded(), c.complete) << static_cast<int>(c.variant);

        // Hands the "first;4;3" database over before Check, which then reports 4 and 3 for index
        // 0.
        library->LoadDatabaseOnce();
        std::int32_t total = -1;
        std::int32_t active = -1;
        EXPECT_EQ(library->Check(0, total, active), c.hasCheck);
        if (c.hasCheck) {
            EXPECT_EQ(total, 4);
            EXPECT_EQ(active, 3);
        }
        // A missing check export makes Check answer false and log this line; with the export
        // present nothing is logged.
        EXPECT_EQ(log.Contains("Trying to access QuietlampCheck() from linked library."), !c.hasCheck);
    }
}

TEST(QuietlampLibraryTest, TheListTextComesBackAsUtf8Lines)
{
    TempDir folder;
    // Each line is name;total;active, and multi-byte UTF-8 sequences must pass through unchanged.
    auto library = LoadStub(folder, QuietlampStub::Complete,
                            Database("Telemetry;3;1\n\xC3\x9C" "bermittlung;2;2\nSmile \xF0\x9F\x98\x80;1;0"));
    // Only the name part of each line comes back, joined with "\n" and with no trailing newline.
    EXPECT_EQ(library->GetImmunizerListText(),
              "Telemetry\n\xC3\x9C" "bermittlung\nSmile \xF0\x9F\x98\x80");
    std::int32_t total = 0;
    std::int32_t active = 0;
    // Index 1 is the second line, "...;2;2", so both totals are 2.
    ASSERT_TRUE(library->Check(1, total, active));
    EXPECT_EQ(total, 2);
    EXPECT_EQ(active, 2);
    // Only indexes 0 to 2 exist, so index 3 answers false.
    EXPECT_FALSE(library->Check(3, total, active));
}

TEST(QuietlampLibraryTest, AFullBufferIsCutAtItsLastCharacter)
{
    TempDir folder;
    auto library = LoadStub(folder, QuietlampStub::Complete, Database("fill"));
    const std::string text = library->GetImmunizerListText();
    // The library fills the whole buffer with 'x'; the expected length is half the byte count less
    // one, e.g. a buffer of 2048 bytes would give 1023 characters.
    EXPECT_EQ(text.size(), static_cast<std::size_t>(kQuietlampTextBufferBytes) / 2 - 1);
    EXPECT_EQ(text.find_first_not_of('x'), std::string::npos);
}

TEST(QuietlampLibraryTest, AMissingDatabaseFailsOnceAndAFalseAnswerIsLogged)
{
    TempDir folder;
    LogLines log;
    int asked = 0;
    auto library = LoadStub(folder, QuietlampStub::Complete, [&asked] {
        ++asked;
        return std::optional<std::string>();
    });

    // The source answers no text, so the first text call fails with an exception.
    EXPECT_THROW(static_cast<void>(library->GetImmunizerListText()), std::runtime_error);
    // The attempt is still recorded as made, which is why the source is not asked again below.
    EXPECT_TRUE(library->DatabaseLoaded());
    try {
        static_cast<void>(library->GetImmunizerListText());
        ADD_FAILURE() << "a false answer must throw";
    } catch (const TQuietlampError& e) {
        EXPECT_STREQ(e.what(), "QuietlampGetImmunizerListText() returns false.");
    }
    EXPECT_TRUE(log.Contains("QuietlampGetImmunizerListText() returns false."));
    // The source was asked once across both calls, and the library never received any text.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(StubDatabaseCalls(*library), 0);
}

TEST(QuietlampLibraryTest, TheDatabaseIsHandedOverOnce)
{
    TempDir folder;
    int asked = 0;
    auto library = LoadStub(folder, QuietlampStub::Complete, [&asked] {
        ++asked;
        return std::optional<std::string>("one;1;1");
    });
    // Nothing is handed over until the first call that needs the database.
    EXPECT_FALSE(library->DatabaseLoaded());
    EXPECT_EQ(library->GetImmunizerListText(), "one");
    EXPECT_EQ(library->GetImmunizerListText(), "one");
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(StubDatabaseCalls(*library), 1);
    // Handing it over by hand still reaches the library.
    EXPECT_TRUE(library->SetDatabase("two;2;0"));
    EXPECT_EQ(library->GetImmunizerListText(), "two");
    // SetDatabase goes past the once-only guard, so the counter rises to 2 and the new text is
    // answered.
    EXPECT_EQ(StubDatabaseCalls(*library), 2);
}

TEST(QuietlampLibraryTest, AFileThatDoesNotLoadFailsEveryTextCall)
{
    TempDir folder;
    LogLines log;
    // A file with the library's name but not loadable content makes the load fail.
    const std::string path = folder.writeFile("Korvex3.Quietlamp64.so", "not a library");
    auto library = CreateLibraryAPI<TQuietlampLibrary>(path, 0, Database("one;1;1"));
    EXPECT_FALSE(library->IsLoaded());
    EXPECT_FALSE(library->AreFunctionsLoaded());
    // The message names the exact path, so it is built from the path written above.
    const std::string expected = "Trying to access QuietlampGetImmunizerListText() while library \"" + path +
                                 "\" was not loaded.";
    try {
        static_cast<void>(library->GetImmunizerListText());
        ADD_FAILURE() << "an unloaded library must throw";
    } catch (const TQuietlampError& e) {
        EXPECT_EQ(e.what(), expected);
    }
    EXPECT_TRUE(log.Contains(expected));
    std::int32_t total = 0;
    std::int32_t active = 0;
    // Check does not throw on an unloaded library; it only answers false.
    EXPECT_FALSE(library->Check(0, total, active));
}

} // namespace
