#include "shell/pages/BuiltInDocuments.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FakeResources.h"
#include "foundation/language/LanguageChoice.h"
#include "foundation/program/Branding.h"
#include "platform/AppPaths.h"
#include "platform/UrlOpener.h"
#include "support/RecordingUrlOpener.h"
#include "support/TempDir.h"

namespace {

// A program folder of its own, a language, and a resource set the test fills.
class DocumentFrameTest : public testing::Test {
protected:
    testsupport::TempDir folder;
    TFakeResources resources;
    testsupport::RecordingUrlOpener opener;
    QWidget host;

    void SetUp() override
    {
        platform::SetProgramFileNameForTesting(folder.file("Korvex3Shredder"));
        SetCurrentLanguage("de_DE", kLanguageSourceCommandLine);
        SetDocumentResourcesForTesting(&resources);
        platform::SetUrlOpenerForTesting(&opener);
        host.resize(880, 400);
    }
    void TearDown() override
    {
        platform::SetUrlOpenerForTesting(nullptr);
        SetDocumentResourcesForTesting(nullptr);
        SetCurrentLanguage("", kLanguageSourceDefault);
        platform::SetProgramFileNameForTesting("");
        ResetKorvex3Branding();
    }
    static std::string Shown(const TCustomKorvex3DocumentFrame& frame)
    {
        return frame.Panel().toPlainText().toStdString();
    }
};

TEST_F(DocumentFrameTest, TheHelpFileBesideTheProgramBeatsTheResourceAndEachShowReloads)
{
    resources.Add(kResourceTypeHtml, "MANUALHTML", "<p>built-in manual</p>");
    auto* manual = CreateFrame<TFrameKorvex3Manual>(&host);
    EXPECT_EQ(TFrameKorvex3Manual::GetHelpFileName(ManualDescription()), folder.file("help/Korvex.de_DE.html"));

    manual->AttachToHost(&host);
    EXPECT_EQ(Shown(*manual), "built-in manual");

    std::filesystem::create_directories(folder.path() / "help");
    folder.writeFile("help/Korvex.de_DE.html", "<p>manual from the help folder</p>");
    EXPECT_TRUE(TFrameKorvex3Manual::HelpFileExists(ManualDescription()));
    manual->AttachToHost(&host);
    EXPECT_EQ(Shown(*manual), "manual from the help folder");
}

// An installed program in <root>/bin finds the help file in the installed share folder, and one
// beside the program still wins over it.
TEST_F(DocumentFrameTest, AnInstalledProgramShowsTheHelpFileFromItsShareFolder)
{
    resources.Add(kResourceTypeHtml, "MANUALHTML", "<p>built-in manual</p>");
    std::filesystem::create_directories(folder.path() / "bin");
    std::filesystem::create_directories(folder.path() / "share/korvex3shredder/help");
    platform::SetProgramFileNameForTesting(folder.file("bin/Korvex3Shredder"));
    const std::string installed =
        folder.writeFile("share/korvex3shredder/help/Korvex.de_DE.html", "<p>installed manual</p>");
    auto* manual = CreateFrame<TFrameKorvex3Manual>(&host);
    EXPECT_EQ(std::filesystem::path(TFrameKorvex3Manual::GetHelpFileName(ManualDescription())).lexically_normal(),
              std::filesystem::path(installed).lexically_normal());
    manual->AttachToHost(&host);
    EXPECT_EQ(Shown(*manual), "installed manual");

    std::filesystem::create_directories(folder.path() / "bin/help");
    folder.writeFile("bin/help/Korvex.de_DE.html", "<p>manual beside the program</p>");
    manual->AttachToHost(&host);
    EXPECT_EQ(Shown(*manual), "manual beside the program");
}

TEST_F(DocumentFrameTest, TheManualsFileNameStaysTheFamilysWhateverNamesTheStartUpGivesTheProduct)
{
    std::filesystem::create_directories(folder.path() / "help");
    folder.writeFile("help/Korvex.de_DE.html", "<p>family manual</p>");
    // The shredder's start-up renames the product before any page is made.
    Korvex3Branding().InternalName = "Korvex3Shredder";
    Korvex3Branding().DisplayName = "Korvex Ferrox";
    Korvex3Branding().ShortName = "Ferrox";
    Korvex3Branding().ManualBaseName = "Korvex3Shredder";

    EXPECT_EQ(TFrameKorvex3Manual::GetHelpFileName(ManualDescription()), folder.file("help/Korvex.de_DE.html"));
    EXPECT_TRUE(TFrameKorvex3Manual::HelpFileExists(ManualDescription()));
    auto* manual = CreateFrame<TFrameKorvex3Manual>(&host);
    manual->AttachToHost(&host);
    EXPECT_EQ(Shown(*manual), "family manual");
}

TEST_F(DocumentFrameTest, AMissingDocumentShowsItsMissingTextOrNothing)
{
    auto* history = CreateFrame<TFrameKorvex3History>(&host);
    history->AttachToHost(&host);
    EXPECT_EQ(Shown(*history), "No history has been embedded into this application yet.");
    EXPECT_FALSE(TFrameKorvex3History::ClassResourceExists());

    auto* privacy = CreateFrame<TFrameKorvex3PrivacyPolicy>(&host);
    privacy->AttachToHost(&host);
    EXPECT_EQ(Shown(*privacy), "");

    resources.Add(kResourceTypeHtml, "HISTORYHTML", "<p>history</p>");
    EXPECT_TRUE(TFrameKorvex3History::ClassResourceExists());
    history->AttachToHost(&host);
    EXPECT_EQ(Shown(*history), "history");
}

TEST_F(DocumentFrameTest, LinksOpenWebPagesInTheBrowserAndTheProgramsDocumentsInsideAndNothingElse)
{
    resources.Add(kResourceTypeHtml, "MANUALHTML", "<p>manual</p>");
    auto* manual = CreateFrame<TFrameKorvex3Manual>(&host);
    std::vector<std::string> openedFrames;
    manual->OnOpenFrame = [&](const TKorvex3FrameClass& frameClass, bool pageView, const TKorvex3FrameParameters* parameters) {
        EXPECT_TRUE(pageView);
        EXPECT_EQ(parameters, nullptr);
        openedFrames.push_back(frameClass.Name);
    };
    manual->AttachToHost(&host);
    for (const char* href : {"https://www.pellmarsh.example/", "int:privacy", "int:charta", "int:history",
                             "int:contributing", "int:eula", "INT:privacy", "javascript:alert(1)",
                             "file:///etc/passwd", "ftp://example.org/"})
        manual->Panel().OnLink(href);
    EXPECT_EQ(opener.opened, std::vector<std::string>{"https://www.pellmarsh.example/"});
    EXPECT_EQ(openedFrames, (std::vector<std::string>{"TFrameKorvex3PrivacyPolicy", "TFrameKorvex3ChartaOfHumanRights",
                                                      "TFrameKorvex3History", "TFrameKorvex3Contributions",
                                                      "TFrameKorvex3EULA"}));
}

TEST_F(DocumentFrameTest, TheChosenStyleStaysThroughLaterShows)
{
    resources.Add(kResourceTypeHtml, "CHARTA", "<p>english</p>").Add(kResourceTypeHtml, "CHARTA-DE-DE", "<p>deutsch</p>");
    auto* charta = CreateFrame<TFrameKorvex3ChartaOfHumanRights>(&host);
    charta->ApplyStyle(DarkStyle());
    charta->AttachToHost(&host);
    EXPECT_EQ(Shown(*charta), "deutsch");
    const QColor dark = ToQColor(DarkStyle().Window.BackgroundColor);
    EXPECT_EQ(charta->Panel().viewport()->palette().color(QPalette::Base), dark);
    EXPECT_TRUE(charta->Panel().StyleSheet().contains(dark.name()));
}

} // namespace

namespace {

TEST(DocumentPagesRegistrationTest, TheWindowFindsEveryPageByItsRegisteredName)
{
    ClearRegisteredFrameClasses();
    Korvex3UIFrameDocumentsStartup();
    for (const char* name : {"TFrameKorvex3Manual", "TFrameKorvex3History", "TFrameKorvex3ChartaOfHumanRights",
                             "TFrameKorvex3EULA", "TFrameKorvex3PrivacyPolicy", "TFrameKorvex3Contributions",
                             "TFrameKorvex3News"})
        EXPECT_NE(FindRegisteredFrameClass(name), nullptr) << name;
    ClearRegisteredFrameClasses();
}

} // namespace
