/*
 * Draws the About page from the program's version resource: the constructor reads the strings
 * once, and Draw paints them through a cached image. The cache has the size of the last target; a
 * new size makes a fresh image, filled with the background and given the texts by RenderTexts, and
 * DropCache empties it so the next Draw renders again. The icon is loaded on the first Draw and
 * painted on top each time, scaled into its square, so it is never part of the cache.
 */
#include "shell/pages/AboutDrawer.h"

#include <QDirIterator>
#include <QFontMetrics>
#include <QPainter>

#include <fmt/format.h>

#include "controls/style/ShippedFonts.h"
#include "foundation/program/VersionResource.h"
#include "platform/SystemDebugOutput.h"

namespace {

// An empty string when the lookup fails, so a missing entry draws as an empty line.
std::string VersionText(const TVersionResource& resource, std::string_view key)
{
    std::string value;
    if (!GetFileVersionValue(std::optional<TVersionResource>(resource), key, value))
        return {};
    return value;
}

QString Q(const std::string& text) { return QString::fromStdString(text); }

} // namespace

// The width is cut into fifths, e.g. 500 by 400 gives fifth 100: icon 100 square at (50, 100),
// text from x 200 at y 100, comments 200 wide. With a width under 5, fifth is 0, and Draw then
// skips the icon.
TAboutLayout AboutLayout(std::int32_t width, std::int32_t height)
{
    const std::int32_t fifth = width / 5;
    TAboutLayout layout;
    layout.Icon = QRect(fifth / 2, height / 4, fifth, fifth);
    layout.TextX = 2 * fifth;
    layout.TextY = height / 4;
    layout.CommentsWidth = 2 * fifth;
    return layout;
}

// Each top follows the one above it: product and the two small lines take 1.1 of their height, the
// version line its own height; half the product height is added after the version and after the
// trademarks.
TAboutTextTops AboutTextTops(std::int32_t top, const TAboutTextHeights& heights)
{
    TAboutTextTops tops;
    std::int32_t y = top;
    tops.Product = y;
    y += N(heights.Product * 1.1);
    const std::int32_t gap = N(heights.Product * 0.5);
    tops.Version = y;
    y += heights.Version + gap;
    tops.Copyright = y;
    y += N(heights.Copyright * 1.1);
    tops.Trademarks = y;
    y += N(heights.Trademarks * 1.1) + gap;
    tops.Comments = y;
    return tops;
}

// The tallest image wins, and at equal height the deeper one; null images are skipped, so an empty
// list gives a null image and no icon is drawn.
QImage LargestIconImage(const QList<QImage>& images)
{
    QImage best;
    for (const QImage& image : images) {
        if (image.isNull())
            continue;
        if (best.isNull() || image.height() > best.height() ||
            (image.height() == best.height() && image.depth() > best.depth()))
            best = image;
    }
    return best;
}

QList<QImage> MainIconImages()
{
    QList<QImage> images;
    // Every file in the resource folder is tried, and those that do not load as images are left
    // out.
    QDirIterator entries(QStringLiteral(":/res/MAINICON"), QDir::Files);
    while (entries.hasNext()) {
        QImage image(entries.next());
        if (!image.isNull())
            images.append(image);
    }
    return images;
}

TAboutDrawer::TAboutDrawer()
{
    const TVersionResource resource = ProgramVersionResource();
    ProductName = VersionText(resource, "ProductName");
    ProductVersion = VersionText(resource, "ProductVersion");
    LegalCopyright = VersionText(resource, "LegalCopyright");
    LegalTrademarks = VersionText(resource, "LegalTrademarks");
    Comments = VersionText(resource, "Comments");
    platform::SystemDebugOutput(fmt::format("[Version] Comments from PE file: {}", Comments));
}

void TAboutDrawer::DropCache() { Bitmap = QImage(); }

void TAboutDrawer::Draw(QPainter& target, QSize size)
{
    if (!IconLoaded) {
        IconBitmap = LargestIconImage(MainIconImages());
        IconLoaded = true;
    }
    // Only a change of size renders the texts again; otherwise the cached image is reused as it
    // is.
    if (Bitmap.size() != size) {
        Bitmap = QImage(size, QImage::Format_ARGB32_Premultiplied);
        Bitmap.fill(ToQColor(BackgroundColor));
        RenderTexts();
    }
    target.drawImage(0, 0, Bitmap);
    const TAboutLayout layout = AboutLayout(size.width(), size.height());
    if (!IconBitmap.isNull() && layout.Icon.width() > 0) {
        target.setRenderHint(QPainter::SmoothPixmapTransform);
        target.drawImage(layout.Icon, IconBitmap);
    }
}

void TAboutDrawer::RenderTexts()
{
    // A zero width or height leaves the image null, and nothing is rendered.
    if (Bitmap.isNull())
        return;
    const TAboutLayout layout = AboutLayout(Bitmap.width(), Bitmap.height());
    const QFont product = MakeQFont(FontName, FontSizeProduct);
    const QFont version = MakeQFont(FontName, FontSizeComments);
    const QFont small = MakeQFont(FontNameSmall, FontSizeCopyright);
    TAboutTextHeights heights;
    heights.Product = QFontMetrics(product).height();
    heights.Version = QFontMetrics(version).height();
    heights.Copyright = heights.Trademarks = QFontMetrics(small).height();
    const TAboutTextTops tops = AboutTextTops(layout.TextY, heights);

    QPainter painter(&Bitmap);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(ToQColor(FontColor));
    const std::int32_t lineWidth = std::max(0, Bitmap.width() - layout.TextX);
    const auto line = [&](const QFont& font, std::int32_t top, std::int32_t height, const std::string& text) {
        painter.setFont(font);
        painter.drawText(QRect(layout.TextX, top, lineWidth, height), Qt::AlignLeft | Qt::AlignTop, Q(text));
    };
    line(product, tops.Product, heights.Product, ProductName);
    line(version, tops.Version, heights.Version, ProductVersion);
    line(small, tops.Copyright, heights.Copyright, LegalCopyright);
    line(small, tops.Trademarks, heights.Trademarks, LegalTrademarks);
    painter.setFont(version);
    // The comments wrap within their own width and may use the rest of the height, clamped to zero
    // once the lines above pass the bottom.
    painter.drawText(QRect(layout.TextX, tops.Comments, layout.CommentsWidth, std::max(0, Bitmap.height() - tops.Comments)),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Q(Comments));
}
