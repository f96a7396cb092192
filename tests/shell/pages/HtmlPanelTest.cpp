/*
 * Tests the document panel: clicked links reach OnLink verbatim, only compiled-in resources load,
 * the scroll-bar corner takes the page colour, a restyle keeps the document, and text starts at
 * the pages' left offset. LinkFragment finds the document fragment carrying a link, and ClickLink
 * clicks it with real mouse press and release events on the viewport. The last test pins the
 * screen dpi and measures pixels in a grabbed image.
 */
#include "shell/pages/DocumentPage.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ScreenDpi.h"
#include "controls/style/StyleRecord.h"

namespace {

// The piece of the shown document that links to HREF; an invalid fragment when there is none.
QTextFragment LinkFragment(const TKorvex3HtmlPanel& panel, const QString& href)
{
    // Walks every block and fragment and returns the first fragment whose anchor matches;
    // otherwise a default-constructed, invalid fragment.
    for (QTextBlock block = panel.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().anchorHref() == href)
                return it.fragment();
    return {};
}

// Clicks the link whose target is HREF, where a user would: on its text.
void ClickLink(TKorvex3HtmlPanel& panel, const QString& href)
{
    // A failing ASSERT here returns only from this helper, not from the calling test.
    const QTextFragment fragment = LinkFragment(panel, href);
    ASSERT_TRUE(fragment.isValid()) << "no link to " << href.toStdString();
    QTextCursor cursor(panel.document());
    // One character past the start puts the cursor inside the link text, so the centre of its
    // rectangle lies on the link.
    cursor.setPosition(fragment.position() + 1);
    const QPointF at = panel.cursorRect(cursor).center();
    const QPointF global = panel.viewport()->mapToGlobal(at);
    // Press and release at the same point form a click.
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel.viewport(), &press);
    QApplication::sendEvent(panel.viewport(), &release);
}

TEST(HtmlPanelTest, ClickedLinksReachTheHandlerExactlyAsTheDocumentWroteThem)
{
    TKorvex3HtmlPanel panel;
    panel.resize(600, 300);
    panel.show();
    std::vector<std::string> clicked;
    panel.OnLink = [&](const std::string& href) { clicked.push_back(href); };
    // Schemes differing only in case, a web address and a script link are each expected back
    // unchanged, in click order.
    panel.SetHtmlText(QStringLiteral("<p><a href=\"INT:privacy\">upper</a></p><p><a href=\"int:privacy\">lower</a></p>"
                                     "<p><a href=\"https://example.org/a\">web</a></p>"
                                     "<p><a href=\"javascript:alert(1)\">script</a></p>"));
    for (const char* href : {"INT:privacy", "int:privacy", "https://example.org/a", "javascript:alert(1)"})
        ClickLink(panel, QString::fromLatin1(href));
    EXPECT_EQ(clicked,
              (std::vector<std::string>{"INT:privacy", "int:privacy", "https://example.org/a", "javascript:alert(1)"}));
}

TEST(HtmlPanelTest, OnlyCompiledInResourcesAreEverLoaded)
{
    TKorvex3HtmlPanel panel;
    // Remote, file, bare-path and data addresses all answer an invalid resource; only the qrc
    // address below is loaded.
    for (const char* url : {"https://example.org/tracker.png", "http://example.org/x.png", "file:///etc/hostname",
                            "ftp://example.org/x", "/etc/hostname", "data:image/png;base64,AAAA"})
        EXPECT_FALSE(panel.loadResource(QTextDocument::ImageResource, QUrl(QString::fromLatin1(url))).isValid()) << url;
    EXPECT_TRUE(panel.loadResource(QTextDocument::HtmlResource, QUrl(QStringLiteral("qrc:/res/23/MANUALHTML"))).isValid());
}

// Where both scroll bars show, the square between them is plain page colour in either style, not
// the platform's outlined box.
TEST(HtmlPanelTest, TheCornerBetweenBothScrollBarsIsThePageColour)
{
    TKorvex3HtmlPanel panel;
    panel.resize(300, 200);
    panel.show();
    // A 400-character line forces the horizontal scroll bar and 60 newlines the vertical one.
    panel.SetHtmlText(QStringLiteral("<body><pre>%1%2</pre></body>").arg(QString(400, 'x'), QString(60, '\n')));
    for (const TKorvex3Style* style : {&DarkStyle(), &DefaultStyle()}) {
        panel.ApplyStyle(*style);
        QApplication::processEvents();
        const QScrollBar* across = panel.horizontalScrollBar();
        const QScrollBar* down = panel.verticalScrollBar();
        ASSERT_TRUE(across->isVisible() && down->isVisible());
        const QImage picture = panel.grab().toImage();
        // The corner is bounded by the vertical bar's left edge and the horizontal bar's top edge,
        // sized by the two bars' thicknesses; the assert checks it reaches the panel's
        // bottom-right.
        const QRect corner(down->mapTo(&panel, QPoint(0, 0)).x(), across->mapTo(&panel, QPoint(0, 0)).y(), down->width(),
                           across->height());
        ASSERT_EQ(corner.bottomRight(), panel.rect().bottomRight());
        const QColor page = ToQColor(style->Window.BackgroundColor);
        // Counts corner pixels that differ at all from the page colour; every one must match.
        int others = 0;
        for (int y = corner.top(); y <= corner.bottom(); ++y)
            for (int x = corner.left(); x <= corner.right(); ++x)
                others += picture.pixelColor(x, y) != page ? 1 : 0;
        EXPECT_EQ(others, 0) << "of " << corner.width() * corner.height() << " corner pixels";
    }
}

TEST(HtmlPanelTest, ARestyleShowsTheSameDocumentInTheNewColours)
{
    TKorvex3HtmlPanel panel;
    panel.resize(300, 200);
    panel.show();
    // The bytes are taken as UTF-8, as the plain-text comparison below shows; TextMode false means
    // they are shown as HTML.
    panel.LoadHtml(QByteArrayLiteral("<html><body><p>Stays after a restyle \xc3\xa4</p><a href=\"#x\">x</a></body></html>"));
    ASSERT_FALSE(panel.TextMode());
    for (const TKorvex3Style* style : {&DarkStyle(), &DefaultStyle()}) {
        panel.ApplyStyle(*style);
        EXPECT_EQ(panel.toPlainText(), QString::fromUtf8("Stays after a restyle \xc3\xa4\nx"));
        // The links take the new colour only when the document is shown again.
        EXPECT_EQ(LinkFragment(panel, QStringLiteral("#x")).charFormat().foreground().color(),
                  ToQColor(style->Table.Header.ActionFont.FontColor));
        const QImage picture = panel.grab().toImage();
        // A pixel near the bottom-right shows the new background after each restyle.
        EXPECT_EQ(picture.pixelColor(picture.width() - 3, picture.height() - 3),
                  ToQColor(style->Window.BackgroundColor));
    }
}

} // namespace

// A document's text starts where every other page's does: at the tables' left offset (40 pixels
// at 96 dpi), not 20 pixels in.
TEST(HtmlPanelTest, TextStartsAtThePagesLeftOffset)
{
    for (const int dpi : {96, 144}) {
        const ScopedScreenDpi pin(dpi);
        TKorvex3HtmlPanel panel;
        // The width is scaled from 880 so the layout matches at both dpis.
        panel.resize(880 * dpi / 96, 200);
        panel.ApplyStyle(DefaultStyle());
        panel.SetHtmlText(QStringLiteral("<body><p>IIIIIIII</p></body>"));
        panel.show();
        QApplication::processEvents();
        const QImage picture = panel.grab().toImage();
        const QColor page = ToQColor(DefaultStyle().Window.BackgroundColor);
        int first = -1;
        // Scans columns from the left over the upper half and stops at the first pixel that is not
        // page colour.
        for (int x = 0; x < picture.width() && first < 0; ++x)
            for (int y = 0; y < picture.height() / 2; ++y)
                if (picture.pixelColor(x, y) != page) {
                    first = x;
                    break;
                }
        const int offset = DefaultStyle().Table.ScaledLeftOffset();
        EXPECT_GE(first, offset) << dpi;
        EXPECT_LE(first, offset + 4) << dpi; // the glyph's own side bearing
    }
}
