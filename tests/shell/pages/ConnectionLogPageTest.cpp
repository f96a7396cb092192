#include "shell/pages/ConnectionLogPage.h"

#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/logging/CappedLines.h"
#include "foundation/online/HttpTransport.h"

namespace {

TEST(ConnectionLogFrameTest, ServerTextCannotAddMarkupToThePage)
{
    TransportConnectionLog().Clear();
    QWidget host;
    auto* page = CreateFrame<TFrameKorvex3ConnectionLog>(&host);
    page->AttachToHost(&host);
    EXPECT_EQ(page->Panel().toPlainText(), "No connections logged yet.");

    LogRequest("GET", 200, R"x(https://host/x?<a href="javascript:alert(1)">click</a>)x");
    TransportConnectionLog().Append("Subject: CN=<img src=https://tracker/x.png>");
    page->AttachToHost(&host);
    const QString shown = page->Panel().toPlainText();
    EXPECT_TRUE(shown.contains(R"x(https://host/x?<a href="javascript:alert(1)">click</a>)x")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Subject: CN=<img src=https://tracker/x.png>"));
    const QString html = page->Panel().toHtml();
    EXPECT_FALSE(html.contains("<a href") || html.contains("<img")) << html.toStdString();
    TransportConnectionLog().Clear();
}

TEST(ConnectionLogFrameTest, ALongSessionKeepsTheNewestLinesAndSaysSo)
{
    TransportConnectionLog().Clear();
    const std::size_t total = TCappedLines::kDefaultMaxLines + 5;
    for (std::size_t i = 0; i < total; ++i)
        LogRequest("GET", 200, "https://host/" + std::to_string(i));
    EXPECT_EQ(TransportConnectionLog().Count(), TCappedLines::kDefaultMaxLines);

    QWidget host;
    auto* page = CreateFrame<TFrameKorvex3ConnectionLog>(&host);
    page->AttachToHost(&host);
    const QString shown = page->Panel().toPlainText();
    EXPECT_TRUE(shown.startsWith("(5 earlier lines are no longer kept.)")) << shown.left(200).toStdString();
    EXPECT_FALSE(shown.contains("https://host/4\n"));
    EXPECT_TRUE(shown.contains("   GET [200] https://host/5\n"));
    EXPECT_TRUE(shown.trimmed().endsWith("https://host/" + QString::number(total - 1)));
    TransportConnectionLog().Clear();
}

} // namespace
