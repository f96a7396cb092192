#include "shell/pages/DebugLogPage.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/logging/DebugLogSinks.h"

namespace {

TEST(LogPageHtmlTest, AnEmptyLogShowsTheParagraphText)
{
    EXPECT_EQ(BuildLogPageHtml({}, "No debug entries logged yet."), "<body><p>No debug entries logged yet.</p></body>");
}

TEST(LogPageHtmlTest, EveryLineIsEscapedSoNothingBecomesMarkup)
{
    const std::vector<std::string> lines = {
        R"(<$LOCALAPPDATA>\Temp\*.tmp)",
        R"(   GET [200] https://host/x?a=1&b=<a href="javascript:x">click</a>)",
        "it's \"quoted\"",
    };
    EXPECT_EQ(BuildLogPageHtml(lines, "unused"),
              "<body><pre>"
              "&lt;$LOCALAPPDATA&gt;\\Temp\\*.tmp\n"
              "   GET [200] https://host/x?a=1&amp;b=&lt;a href=&quot;javascript:x&quot;&gt;click&lt;/a&gt;\n"
              "it&#39;s &quot;quoted&quot;\n"
              "</pre></body>");
}

TEST(LogPageHtmlTest, DroppedLinesAreMentionedBeforeTheRest)
{
    const std::string html = BuildLogPageHtml({"last"}, "unused", 3);
    EXPECT_EQ(html, "<body><p>(3 earlier lines are no longer kept.)</p><pre>last\n</pre></body>");
}

TEST(DebugLogLinesTest, TheModuleCollectsDebugLinesBetweenStartupAndTeardown)
{
    Korvex3UIFrameDebugLogStartup();
    ASSERT_NE(DebugLogLines(), nullptr);
    DispatchDebugLogLine("first <line>");
    DispatchDebugLogLine("second");
    DispatchDebugLogLines({"third", "fourth"});
    EXPECT_EQ(DebugLogLines()->Copy().Lines, (std::vector<std::string>{"first <line>", "second", "third", "fourth"}));
    Korvex3UIFrameDebugLogTeardown();
    EXPECT_EQ(DebugLogLines(), nullptr);
    DispatchDebugLogLine("after tear-down reaches no freed list");
}

} // namespace

namespace {

TEST(DebugLogFrameTest, ShowsACopyOfTheLinesAsTextAndNewLinesOnlyAtTheNextShow)
{
    Korvex3UIFrameDebugLogStartup();
    QWidget host;
    auto* page = CreateFrame<TFrameKorvex3DebugLog>(&host);
    page->AttachToHost(&host);
    EXPECT_EQ(page->Panel().toPlainText(), "No debug entries logged yet.");

    DispatchDebugLogLine(R"(Template path <$LOCALAPPDATA>\Temp <a href="https://x/">link</a>)");
    page->update();
    EXPECT_EQ(page->Panel().toPlainText(), "No debug entries logged yet.") << "a repaint takes no new copy";
    page->AttachToHost(&host);
    EXPECT_EQ(page->Panel().toPlainText().trimmed(),
              R"(Template path <$LOCALAPPDATA>\Temp <a href="https://x/">link</a>)");
    EXPECT_TRUE(page->Panel().anchorAt({5, 5}).isEmpty());
    EXPECT_FALSE(page->Panel().toHtml().contains("<a href")) << "no line becomes a link";
    EXPECT_EQ(page->GetFrameCaption(), "Logging");
    Korvex3UIFrameDebugLogTeardown();
}

} // namespace
