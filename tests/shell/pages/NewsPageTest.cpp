/*
 * Tests BuildNewsHtml's text substitutions and the news page showing the first stored entry.
 * Storage is torn down before startup and again at the end, so the entries added here do not reach
 * other tests.
 */
#include "shell/pages/NewsPage.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/DateTime.h"
#include "foundation/online/NewsCheck.h"

namespace {

TEST(NewsHtmlTest, BuildsTheEntryWithFullWidthPicturesAndTheServicesParagraphBreaks)
{
    // The raw string's literal backslash-r-backslash-n becomes a paragraph break, while the real
    // CR LF stays inside the paragraph; each img gets width 100%.
    const std::string html =
        BuildNewsHtml("Version 4.2", R"(First\r\nSecond<img src="https://x/y.png">)" "\r\n" "same paragraph",
                      "Sunday, 13 December 2026");
    EXPECT_EQ(html, "<html><h1>Version 4.2</h1><h2>News from Sunday, 13 December 2026</h2>"
                    "<p>First</p><p>Second<img width=\"100%\" src=\"https://x/y.png\">\r\nsame paragraph</p></html>");
}

TEST(NewsHtmlTest, ReplacementsAreCaseSensitive)
{
    // Upper-case tag and escape text are left exactly as written.
    const std::string html = BuildNewsHtml("t", R"(<IMG SRC="a.png">\R\N)", "d");
    EXPECT_NE(html.find(R"(<IMG SRC="a.png">\R\N)"), std::string::npos);
}

} // namespace

namespace {

TEST(NewsFrameTest, ShowsTheFirstStoredEntryOrNothing)
{
    KorvexNewsCheckTeardown();
    KorvexNewsCheckStartup();
    QWidget host;
    auto* page = CreateFrame<TFrameKorvex3News>(&host);
    page->AttachToHost(&host);
    // With nothing stored the page shows an empty document.
    EXPECT_EQ(page->Panel().toPlainText(), "");

    NewsStorage().Add("Version 4.2 is out", R"(Faster.\r\nSafer.)", 7, EncodeDate(2026, 12, 13));
    // Only the first stored entry is shown; the second never appears.
    NewsStorage().Add("Older news", "never shown", 6, EncodeDate(2026, 11, 1));
    page->AttachToHost(&host);
    const std::string shown = page->Panel().toPlainText().toStdString();
    EXPECT_EQ(shown.find("Version 4.2 is out\nNews from "), 0u) << shown;
    EXPECT_NE(shown.find("2026"), std::string::npos);
    EXPECT_NE(shown.find("Faster.\nSafer."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Older news"), std::string::npos);
    KorvexNewsCheckTeardown();
}

} // namespace
