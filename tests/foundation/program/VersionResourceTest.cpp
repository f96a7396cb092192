/*
 * Tests reading version values. TVersionResource holds translation ids and a map keyed by paths
 * that VersionValuePath builds. GetFileVersionValue searches the translations in order for a
 * non-empty value, and ReadVersionStrings lists the values of one translation chosen by index. The
 * file-name overloads return the running program's built-in values and find nothing in other
 * files.
 */
#include "foundation/program/VersionResource.h"

#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The path prints the low 16 bits before the high 16, as the expectations below show.
constexpr std::uint32_t kEnglish = 0x04B00409;
constexpr std::uint32_t kGerman = 0x04E40407;

TVersionResource twoTranslations()
{
    TVersionResource resource;
    resource.Translations = std::vector<std::uint32_t>{kEnglish, kGerman};
    resource.Values[VersionValuePath(kEnglish, "ProductVersion")] = "3.1";
    // An empty value in the first translation makes the lookup move on to the next one.
    resource.Values[VersionValuePath(kEnglish, "ProductName")] = "";
    resource.Values[VersionValuePath(kGerman, "ProductName")] = "Zweiter";
    resource.Values[VersionValuePath(kGerman, "Build")] = "77";
    return resource;
}

TEST(FileVersionTest, ValuePathNamesLanguageThenCodePage)
{
    EXPECT_EQ(VersionValuePath(kEnglish, "ProductName"), "\\\\StringFileInfo\\\\040904B0\\\\ProductName");
    // Eight uppercase hex digits with the low half first: 0x04e40c0a becomes "0C0A04E4".
    EXPECT_EQ(VersionValuePath(0x04e40c0a, "x"), "\\\\StringFileInfo\\\\0C0A04E4\\\\x");
}

TEST(FileVersionTest, ValueComesFromTheFirstTranslationThatHasOne)
{
    const std::optional<TVersionResource> resource = twoTranslations();
    std::string value = "stale";
    // ProductName is empty in English and so comes from German, while ProductVersion comes from
    // English. A missing key returns false and clears the output to "".
    EXPECT_TRUE(GetFileVersionValue(resource, "ProductName", value));
    EXPECT_EQ(value, "Zweiter");
    EXPECT_TRUE(GetFileVersionValue(resource, "ProductVersion", value));
    EXPECT_EQ(value, "3.1");
    EXPECT_FALSE(GetFileVersionValue(resource, "Comments", value));
    EXPECT_EQ(value, "");
}

TEST(FileVersionTest, NoResourceOrNoTranslationTableGivesNothing)
{
    TVersionResource withoutTable;
    withoutTable.Values[VersionValuePath(kEnglish, "ProductVersion")] = "3.1";
    // Both a missing resource and a resource with no translation table give false, an empty value
    // and no lines.
    const std::optional<TVersionResource> resources[] = {std::nullopt, withoutTable};
    for (const auto& resource : resources) {
        std::string value = "stale";
        EXPECT_FALSE(GetFileVersionValue(resource, "ProductVersion", value));
        EXPECT_EQ(value, "");
        std::vector<std::string> lines;
        EXPECT_FALSE(ReadVersionStrings(resource, 0, lines));
        EXPECT_THAT(lines, IsEmpty());
    }
}

TEST(FileVersionTest, ReadVersionStringsListsTwelveKeysAndOptionalOnesOnlyWhenSet)
{
    const std::optional<TVersionResource> resource = twoTranslations();
    // Lines are appended after "kept". The twelve fixed keys always appear, written as "key=" when
    // empty, and keys outside them such as Build are added at the end only when set. Index 1
    // therefore gives 13 lines, and index 2 is past the table, so it gives false and adds nothing.
    std::vector<std::string> lines{"kept"};
    ASSERT_TRUE(ReadVersionStrings(resource, 0, lines));
    EXPECT_THAT(lines, ElementsAre("kept", "FileVersion=", "CompanyName=", "InternalName=", "Comments=",
                                   "LegalCopyright=", "LegalTrademarks=", "OriginalFilename=", "ProductName=",
                                   "ProductVersion=3.1", "FileDescription=", "PrivateBuild=", "SpecialBuild="));
    lines.clear();
    ASSERT_TRUE(ReadVersionStrings(resource, 1, lines));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[7], "ProductName=Zweiter");
    EXPECT_EQ(lines[12], "Build=77");
    lines.clear();
    EXPECT_FALSE(ReadVersionStrings(resource, 2, lines));
    EXPECT_THAT(lines, IsEmpty());
}

TEST(FileVersionTest, ProgramFileAnswersCompiledInValuesOtherFilesNone)
{
    // Nothing redirects the program name here, so the real program file is read; its values come
    // from KORVEX_VERSION, with ".0" added for FileVersion.
    const std::string self = platform::ProgramFileName();
    EXPECT_EQ(GetFileProductVersion(self), KORVEX_VERSION);
    EXPECT_EQ(GetFileProductName(self), "Korvex Ferrox");
    std::string fileVersion;
    EXPECT_TRUE(GetFileVersionValue(self, "FileVersion", fileVersion));
    EXPECT_EQ(fileVersion, KORVEX_VERSION ".0");

    testsupport::TempDir temp;
    const std::string other = temp.writeFile("other", "#!/bin/sh\n");
    std::string name = "stale";
    // A file without version data, such as a shell script or a missing file, gives false or an
    // empty string and clears the output.
    EXPECT_FALSE(TryGetFileProductName(other, name));
    EXPECT_EQ(name, "");
    EXPECT_EQ(GetFileProductVersion(other), "");
    EXPECT_EQ(GetFileProductVersion(temp.file("missing")), "");
    std::vector<std::string> lines;
    EXPECT_FALSE(ReadVersionStrings(other, 0, lines));
    EXPECT_THAT(lines, IsEmpty());
}

} // namespace
