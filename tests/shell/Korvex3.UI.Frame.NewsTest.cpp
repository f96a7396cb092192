/*
 * Tests how a news entry becomes an HTML page: a title heading, a dated subheading, and paragraphs
 * split at the literal text backslash-r backslash-n. Only lowercase image tags are widened to full
 * width.
 */
#include "shell/Korvex3.UI.Frame.News.h"

#include <gtest/gtest.h>

namespace {

TEST(NewsHtmlTest, BuildsTheEntryWithFullWidthPicturesAndTheServicesParagraphBreaks)
{
    const std::string html =
        BuildNewsHtml("Version 4.2", R"(First\r\nSecond<img src="https://x/y.png">)" "\r\n" "same paragraph",
                      "Sunday, 13 December 2026");
    EXPECT_EQ(html, "<html><h1>Version 4.2</h1><h2>News from Sunday, 13 December 2026</h2>"
                    "<p>First</p><p>Second<img width=\"100%\" src=\"https://x/y.png\">\r\nsame paragraph</p></html>");
}

TEST(NewsHtmlTest, ReplacementsAreCaseSensitive)
{
    // Uppercase tags and an uppercase escape pair are left exactly as written.
    const std::string html = BuildNewsHtml("t", R"(<IMG SRC="a.png">\R\N)", "d");
    EXPECT_NE(html.find(R"(<IMG SRC="a.png">\R\N)"), std::string::npos);
}

} // namespace
