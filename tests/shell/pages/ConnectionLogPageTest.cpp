#include "shell/pages/ConnectionLogPage.h"

#include <QApplication>
#include <QRegularExpression>
#include <QString>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "foundation/logging/CappedLines.h"
#include "foundation/logging/DebugLogSinks.h"
#include "foundation/online/HttpTransport.h"
#include "shell/pages/DebugLogPage.h"

namespace {

// Where the first visible character of PAGE's text is laid out, in document coordinates.
qreal firstCharacterLeft(TCustomKorvex3DocumentFrame& page)
{
    QTextDocument& document = *page.Panel().document();
    const int first = static_cast<int>(document.toPlainText().indexOf(QRegularExpression("\\S")));
    const QTextBlock block = document.findBlock(first);
    const QRectF blockRect = document.documentLayout()->blockBoundingRect(block);
    const QTextLine line = block.layout()->lineForTextPosition(first - block.position());
    return line.isValid() ? blockRect.left() + line.cursorToX(first - block.position()) : -1;
}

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
    EXPECT_TRUE(shown.contains("\nGET [200] https://host/5\n"));
    EXPECT_TRUE(shown.trimmed().endsWith("https://host/" + QString::number(total - 1)));
    TransportConnectionLog().Clear();
}

TEST(ConnectionLogFrameTest, AFailedRequestIsListedWithWhatFailed)
{
    TransportConnectionLog().Clear();
    LogRequest("GET", 200, "https://host/version");
    LogRequest("POST", 0, "https://Qv7Jx:Vk3qZ8@host/check");
    LogRequestFailure("Connection refused by Qv7Jx:Vk3qZ8", "https://Qv7Jx:Vk3qZ8@host/check", {});
    QWidget host;
    auto* page = CreateFrame<TFrameKorvex3ConnectionLog>(&host);
    page->AttachToHost(&host);
    EXPECT_EQ(page->Panel().toPlainText(), " GET [200] https://host/version\n"
                                           "POST [  0] https://host/check\n"
                                           "- Failed: Connection refused by ***")
        << page->Panel().toPlainText().toStdString();
    TransportConnectionLog().Clear();
}

TEST(ConnectionLogFrameTest, TextStartsWhereTheDebugLogPagesDoes)
{
    Korvex3UIFrameDebugLogStartup();
    DispatchDebugLogLine("[Ferrox] 12:00:01.250 +0ms   > Startup");
    TransportConnectionLog().Clear();
    LogRequest("GET", 0, "https://host/version");
    LogRequestFailure("Connection refused", "https://host/version", {});
    QWidget host;
    host.resize(640, 400);
    auto* debugLog = CreateFrame<TFrameKorvex3DebugLog>(&host);
    debugLog->AttachToHost(&host);
    debugLog->setGeometry(host.rect());
    auto* connections = CreateFrame<TFrameKorvex3ConnectionLog>(&host);
    connections->AttachToHost(&host);
    connections->setGeometry(host.rect());
    // Laid out only once shown.
    debugLog->show();
    connections->show();
    host.show();
    QApplication::processEvents();
    ASSERT_GE(firstCharacterLeft(*debugLog), 0) << "the page was not laid out";
    EXPECT_EQ(firstCharacterLeft(*connections), firstCharacterLeft(*debugLog))
        << connections->Panel().toPlainText().toStdString();
    TransportConnectionLog().Clear();
    Korvex3UIFrameDebugLogTeardown();
}

} // namespace
