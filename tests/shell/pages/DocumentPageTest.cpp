#include "shell/pages/DocumentPage.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FakeResources.h"
#include "support/TempDir.h"

namespace {

struct LinkCase {
    const char* Url;
    TDocumentLinkKind Kind;
    TKorvex3DocumentPage Page = TKorvex3DocumentPage::PrivacyPolicy;
};

TEST(DocumentLinkTest, WebAddressesGoToTheBrowserInternalNamesInsideAndEverythingElseNowhere)
{
    using enum TDocumentLinkKind;
    const LinkCase cases[] = {
        {"http://example.org/a", Web},
        {"https://example.org/a?b=c", Web},
        {"HTTPS://example.org/", Web},
        {"int:privacy", Internal, TKorvex3DocumentPage::PrivacyPolicy},
        {"int:charta", Internal, TKorvex3DocumentPage::Charta},
        {"int:history", Internal, TKorvex3DocumentPage::History},
        {"int:eula", Internal, TKorvex3DocumentPage::EULA},
        {"int:contributing", Internal, TKorvex3DocumentPage::Contributions},
        {"#limits", Anchor},
        {"#", Refused},
        // Only the exact names count.
        {"INT:privacy", Refused},
        {"int:privacy ", Refused},
        {"int:manual", Refused},
        // Other schemes, including ones that merely start with "http".
        {"httpx://example.org/", Refused},
        {"http:example.org", Refused},
        {"https://exa mple.org/", Refused},
        {"ftp://example.org/", Refused},
        {"javascript:alert(1)", Refused},
        {"file:///etc/passwd", Refused},
        {"mailto:someone@example.org", Refused},
        {"", Refused},
    };
    for (const auto& c : cases) {
        const TDocumentLinkRoute route = RouteDocumentLink(c.Url);
        EXPECT_EQ(route.Kind, c.Kind) << c.Url;
        if (c.Kind == Internal) {
            EXPECT_EQ(route.Page, c.Page) << c.Url;
        }
    }
}

TEST(DocumentHelpFileTest, NameIsFolderHelpBaseLanguageAndOnlyForWellFormedLanguages)
{
    EXPECT_EQ(DocumentHelpFileName("/opt/korvex/", "Korvex", "de_DE"), "/opt/korvex/help/Korvex.de_DE.html");
    EXPECT_EQ(DocumentHelpFileName("/opt/korvex", "History", "en-us"), "/opt/korvex/help/History.en-us.html");
    // The language names a file, so anything that could leave the help folder gives no name.
    EXPECT_EQ(DocumentHelpFileName("/opt/korvex/", "Korvex", "../../etc/x"), "");
    EXPECT_EQ(DocumentHelpFileName("/opt/korvex/", "Korvex", ""), "");
}

class DocumentResourceTest : public testing::Test {
protected:
    TFakeResources resources;
    void SetUp() override
    {
        resources.Add(kResourceTypeHtml, "CHARTA", "english")
            .Add(kResourceTypeHtml, "CHARTA-DE-DE", "deutsch")
            .Add(kResourceTypeHtml, "CHARTA-ZH-TW", "zhongwen")
            .Add(kResourceTypeHtml, "HISTORYHTML", "history")
            .Add(kResourceTypeHtml, "HISTORYHTML-DE-DE", "geschichte")
            .Add(kResourceTypeHtml, "PRIVACYPOLICY", "privacy");
    }
    QByteArray Load(const TDocumentDescription& document, const char* language, const std::string& helpFile = {})
    {
        return LoadDocumentContent(resources, helpFile, document.ResourceName, document.ResourceType, language).Html;
    }
};

TEST_F(DocumentResourceTest, CharterLanguageVersionsMatchWhateverSeparatorAndCase)
{
    const auto& charta = DocumentDescription(TKorvex3DocumentPage::Charta);
    EXPECT_EQ(Load(charta, "de_DE"), "deutsch");
    EXPECT_EQ(Load(charta, "de-de"), "deutsch");
    EXPECT_EQ(Load(charta, "zh_TW"), "zhongwen");
    EXPECT_EQ(LocalizedDocumentResourceName(resources, "CHARTA", kResourceTypeHtml, "de_DE"), "CHARTA-de_DE");
    // Without a version of its own a language gets the base document.
    EXPECT_EQ(Load(charta, "sw_KE"), "english");
    EXPECT_EQ(Load(charta, "en-us"), "english");
}

TEST_F(DocumentResourceTest, HistoryIgnoresLanguageVersionsAndIsFoundThroughTheHtmlType)
{
    const auto& history = DocumentDescription(TKorvex3DocumentPage::History);
    ASSERT_EQ(history.ResourceType, kResourceTypeRCData);
    EXPECT_EQ(LocalizedDocumentResourceName(resources, history.ResourceName, history.ResourceType, "de_DE"),
              "HISTORYHTML");
    EXPECT_EQ(Load(history, "de_DE"), "history");
    EXPECT_TRUE(DocumentResourceExists(resources, history.ResourceName, history.ResourceType, "de_DE"));
}

TEST_F(DocumentResourceTest, MissingDocumentsAreReportedAndNotFound)
{
    const auto& eula = DocumentDescription(TKorvex3DocumentPage::EULA);
    EXPECT_FALSE(DocumentResourceExists(resources, eula.ResourceName, eula.ResourceType, "de_DE"));
    const auto content = LoadDocumentContent(resources, {}, eula.ResourceName, eula.ResourceType, "de_DE");
    EXPECT_EQ(content.Origin, TDocumentOrigin::Missing);
    EXPECT_TRUE(content.Html.isEmpty());
    EXPECT_FALSE(DocumentResourceExists(resources, "MANUALHTML", kResourceTypeHtml, "en-us"));
    EXPECT_TRUE(DocumentResourceExists(resources, "PRIVACYPOLICY", kResourceTypeRCData, "en-us"));
}

TEST_F(DocumentResourceTest, AReadableHelpFileWinsAndAnUnreadableOneFallsBackToTheResource)
{
    testsupport::TempDir folder;
    const std::string helpFile = DocumentHelpFileName(folder.path().string(), "Charta", "de_DE");
    std::filesystem::create_directories(folder.path() / "help");
    const auto& charta = DocumentDescription(TKorvex3DocumentPage::Charta);

    EXPECT_EQ(Load(charta, "de_DE", helpFile), "deutsch") << "no help file yet";
    folder.writeFile("help/Charta.de_DE.html", "<p>from the help folder</p>");
    const auto content = LoadDocumentContent(resources, helpFile, "CHARTA", kResourceTypeHtml, "de_DE");
    EXPECT_EQ(content.Origin, TDocumentOrigin::HelpFile);
    EXPECT_EQ(content.Html, "<p>from the help folder</p>");

    std::filesystem::remove(helpFile);
    std::filesystem::create_directory(helpFile); // exists, but cannot be read as a file
    EXPECT_EQ(Load(charta, "de_DE", helpFile), "deutsch");
}

} // namespace

namespace {

TEST(ShippedDocumentTest, EveryDocumentAndTheCharterVersionsAreCompiledInButNoLicenceAgreement)
{
    const TQtResourceProvider resources;
    for (const auto* document : {&ManualDescription(), &DocumentDescription(TKorvex3DocumentPage::History),
                                 &DocumentDescription(TKorvex3DocumentPage::PrivacyPolicy),
                                 &DocumentDescription(TKorvex3DocumentPage::Contributions),
                                 &DocumentDescription(TKorvex3DocumentPage::Charta)})
        EXPECT_TRUE(DocumentResourceExists(resources, document->ResourceName, document->ResourceType, "en-us"))
            << document->ResourceName;
    const auto& eula = DocumentDescription(TKorvex3DocumentPage::EULA);
    EXPECT_FALSE(DocumentResourceExists(resources, eula.ResourceName, eula.ResourceType, "en-us"));

    // Language codes as the program spells them reach their own version.
    for (const char* language : {"de_DE", "da_DK", "zh_TW", "zh-CN", "pt_BR", "nb_NO", "ar_SA", "uk_UA", "sv", "ja"}) {
        const auto content = LoadDocumentContent(resources, {}, "CHARTA", kResourceTypeHtml, language);
        EXPECT_EQ(content.Origin, TDocumentOrigin::Resource);
        EXPECT_NE(LocalizedDocumentResourceName(resources, "CHARTA", kResourceTypeHtml, language), "CHARTA")
            << language;
    }
    // A language without its territory (--lang de, the system menu, the settings row) or in a
    // territory without a version of its own reaches the language's main version.
    for (const char* language : {"de", "de_AT", "de-CH"})
        EXPECT_EQ(LocalizedDocumentResourceName(resources, "CHARTA", kResourceTypeHtml, language), "CHARTA-de_DE")
            << language;
    const auto english = LoadDocumentContent(resources, {}, "CHARTA", kResourceTypeHtml, "en-us");
    EXPECT_TRUE(english.Html.contains("All human beings are born free and equal in dignity and rights."));
}

TEST(ShippedDocumentTest, EveryLinkInTheShippedDocumentsLeadsSomewhere)
{
    const TQtResourceProvider resources;
    const QRegularExpression href(QString::fromLatin1(R"re(href="([^"]*)")re"));
    for (const char* name : {"MANUALHTML", "HISTORYHTML", "PRIVACYPOLICY", "CONTRIBUTING", "CHARTA"}) {
        const auto html = resources.Find(QStringLiteral("23"), QString::fromLatin1(name));
        ASSERT_TRUE(html) << name;
        auto links = href.globalMatch(QString::fromUtf8(*html));
        while (links.hasNext()) {
            const std::string url = links.next().captured(1).toStdString();
            const auto route = RouteDocumentLink(url);
            EXPECT_NE(route.Kind, TDocumentLinkKind::Refused) << name << ": " << url;
            EXPECT_FALSE(route.Kind == TDocumentLinkKind::Internal && route.Page == TKorvex3DocumentPage::EULA)
                << name << " links to the licence agreement, which is not built in";
        }
    }
}

} // namespace
