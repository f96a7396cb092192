/*
 * Checks that text from the global connection log is shown in the connection-log page as literal
 * characters. Links and image tags in it must never turn into HTML elements.
 */
#include "shell/Korvex3.UI.Frame.ConnectionLog.h"

#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/Layers.Transport.Base.h"

namespace {

TEST(ConnectionLogFrameTest, ServerTextCannotAddMarkupToThePage)
{
    // The connection log is shared across the whole program, so it is cleared before the test and
    // again after it.
    TransportConnectionLog().Clear();
    QWidget host;
    auto* page = CreateFrame<TFrameKorvex3ConnectionLog>(&host);
    page->AttachToHost(&host);
    EXPECT_EQ(page->Panel().toPlainText(), "No connections logged yet.");

    LogRequest("GET", 200, R"x(https://host/x?<a href="javascript:alert(1)">click</a>)x");
    TransportConnectionLog().Append("Subject: CN=<img src=https://tracker/x.png>");
    // The page is attached again after logging so that its panel holds the new entries.
    page->AttachToHost(&host);
    const QString shown = page->Panel().toPlainText();
    EXPECT_TRUE(shown.contains(R"x(https://host/x?<a href="javascript:alert(1)">click</a>)x")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Subject: CN=<img src=https://tracker/x.png>"));
    const QString html = page->Panel().toHtml();
    EXPECT_FALSE(html.contains("<a href") || html.contains("<img")) << html.toStdString();
    TransportConnectionLog().Clear();
}

} // namespace
