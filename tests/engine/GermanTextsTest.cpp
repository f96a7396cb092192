// The engine's texts that reach the window in German: every reason an item can fail with, the
// system's error texts it carries, and the titles of the templates offered on Linux.

#include "engine/items/ReasonText.h"
#include "engine/templates/CleanupTemplate.h"
#include "engine/templates/OperatingSystems.h"
#include "engine/templates/TemplateList.h"
#include "engine/templates/TemplatesDatabase.h"
#include "foundation/language/PoCatalogue.h"
#include "platform/AppPaths.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <string>

namespace {

// The shipped German catalogues in the program's translator, taken out again at the end.
class EngineGermanTextsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"Korvex3ControlsStrings", "Korvex3FramesStrings", "Korvex3Shredder"}) {
            std::string error;
            const auto catalogue =
                PoCatalogue::LoadFromFile(std::string(KORVEX_SOURCE_LOCALE_DIR) + name + ".de.po", &error);
            ASSERT_TRUE(catalogue) << error;
            Korvex3Translator().Add(*catalogue);
        }
    }
    void TearDown() override { Korvex3Translator().Clear(); }
};

// Every fixed reason and failed step the engine's sources name: the texts given to ReasonText and
// StepFailed.
std::set<std::string> ReasonTextsInSources()
{
    static const std::regex call(R"re(\b(ReasonText|StepFailed)\("([^"]*)")re");
    std::set<std::string> texts;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(KORVEX_SOURCE_ENGINE_DIR)) {
        if (entry.path().extension() != ".cpp")
            continue;
        std::ifstream in(entry.path());
        const std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        for (auto it = std::sregex_iterator(source.begin(), source.end(), call); it != std::sregex_iterator(); ++it)
            texts.insert((*it)[2]);
    }
    return texts;
}

TEST_F(EngineGermanTextsTest, EveryReasonTheEngineGivesHasAGermanText)
{
    const std::set<std::string> texts = ReasonTextsInSources();
    // The overwrite routine's and the worker's reasons at least: a scan that finds nothing checks nothing.
    ASSERT_TRUE(texts.count("find: not a regular file") && texts.count("same file as %s") && texts.count("open"));
    for (const std::string& text : texts)
        EXPECT_NE(ReasonText(text.c_str()), text) << "no German text for the reason \"" << text << "\"";
}

// The system's reasons a file operation meets, in a German window on a system with only the C locale:
// the catalogue's German; in an English window the system's own English text.
TEST_F(EngineGermanTextsTest, SystemReasonsFollowTheWindowsLanguage)
{
    for (const int error : {EPERM, ENOENT, EIO, ENXIO, EBADF, EAGAIN, ENOMEM, EACCES, EBUSY, EEXIST, EXDEV, ENODEV,
                            ENOTDIR, EISDIR, EINVAL, ENFILE, EMFILE, ETXTBSY, EFBIG, ENOSPC, EROFS, EMLINK,
                            ENAMETOOLONG, ENOTEMPTY, ELOOP, EOPNOTSUPP, EDQUOT, ESTALE, EINTR, EOVERFLOW, EUCLEAN,
                            EREMOTEIO, ENOKEY, EBADMSG, ENOTCONN, ECANCELED, ENOSYS}) {
        const std::string english = strerrordesc_np(error);
        EXPECT_NE(SystemErrorText(error), english) << "no German text for \"" << english << "\"";
    }
    EXPECT_EQ(StepFailed("open", EROFS), "Öffnen: Das Dateisystem ist nur lesbar");
    Korvex3Translator().Clear();
    EXPECT_EQ(StepFailed("open", EROFS), "open: Read-only file system");
    EXPECT_EQ(SystemErrorText(EACCES), "Permission denied");
}

// A German window whose catalogue does not know an error text shows the system's own (here, with
// the C locale, its English one) rather than nothing.
TEST_F(EngineGermanTextsTest, AnErrorTheCatalogueDoesNotKnowKeepsTheSystemsText)
{
    EXPECT_EQ(SystemErrorText(ENOTSOCK), std::strerror(ENOTSOCK));
    EXPECT_FALSE(SystemErrorText(ENOTSOCK).empty());
}

TEST_F(EngineGermanTextsTest, EveryTemplateOfferedOnLinuxHasAGermanTitle)
{
    // A fresh program folder: no replacement database beside the program.
    testsupport::TempDir folder;
    platform::SetProgramFileNameForTesting(folder.file("Korvex3Shredder"));
    const auto titles = [] {
        TFerroxTemplates list;
        LoadFerroxTemplatesFromDatabase(list, OperatingSystemBit(TOperatingSystem::osLinux));
        std::map<std::string, std::string> byId;
        for (const auto& item : list)
            byId[item->Id] = item->Title;
        return byId;
    };
    const std::map<std::string, std::string> german = titles();
    Korvex3Translator().Clear();
    const std::map<std::string, std::string> english = titles();
    platform::SetProgramFileNameForTesting("");
    ASSERT_FALSE(english.empty());
    ASSERT_EQ(german.size(), english.size());
    for (const auto& [id, title] : english)
        EXPECT_NE(german.at(id), title) << id << " keeps its English title";
}

} // namespace
