/*
 * Tests that the icon cache draws, for each icon and screen resolution, a PNG made for that
 * resolution first, then a generic PNG stretched to the target, then an SVG. It also checks that
 * the cache asks its resource provider for each picture at most once. A provider serving pictures
 * keyed by "type/name" counts what it hands out. Each test builds a fresh cache over that
 * provider, under a resolution pinned with ScopedScreenDpi, and reads pixels back from a
 * transparent 20 x 20 canvas. The last two tests use a default-constructed cache to check the
 * program's own shipped art.
 */
#include "controls/IconCache.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "controls/ScreenDpi.h"

namespace {

// Encodes a solid WIDTH x HEIGHT image of COLOR as PNG bytes in memory; the distinct sizes and
// colours let a test tell from a single pixel which picture was drawn.
QByteArray PngOf(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    // The buffer writes into bytes, so the save below fills the very array that is returned.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Builds a 10 x 10 SVG filled entirely with FILL, a colour string such as #0000ff, so any drawn
// pixel of it carries that colour.
QByteArray SvgOf(const char* fill)
{
    return QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                      "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"") +
           fill + "\"/></svg>";
}

// A few small pictures under their resource types; counts the pictures it hands out.
class FakeResources : public IResourceProvider {
public:
    // Looks the picture up under "TYPE/NAME"; a miss returns nullopt without counting, so probing
    // for a missing PNG variant leaves handedOut unchanged.
    std::optional<QByteArray> Find(const QString& type, const QString& name) const override
    {
        const auto it = items.find((type + "/" + name).toStdString());
        if (it == items.end()) {
            return std::nullopt;
        }
        // Only hits are counted, and the counter is mutable because Find is const.
        ++handedOut;
        return it->second;
    }
    std::map<std::string, QByteArray> items;
    // Number of pictures returned so far; tests read it to see how often the cache went to the
    // provider.
    mutable int handedOut = 0;
};

// A fresh provider per call, so its count starts at 0. Shredder has an exact 96-dpi PNG (red 4 x
// 4), a generic PNG (green 8 x 8) and a blue SVG; tools has only an SVG; drive-picker-left has an
// exact 96-dpi PNG and a cyan SVG but no generic PNG; action-delete holds bytes that are no image.
std::shared_ptr<FakeResources> Fixture()
{
    auto r = std::make_shared<FakeResources>();
    r->items["PNGICONS-96DPI/BBSHREDDER"] = PngOf(4, 4, Qt::red);
    r->items["PNGICONS/BBSHREDDER"] = PngOf(8, 8, Qt::green);
    r->items["SVGICONS/BBSHREDDER"] = SvgOf("#0000ff");
    r->items["SVGICONS/BBTOOLS"] = SvgOf("#0000ff");
    r->items["PNGICONS-96DPI/ICON-DRIVEPICKERLEFT"] = PngOf(4, 4, Qt::red);
    r->items["SVGICONS/ICON-DRIVEPICKERLEFT"] = SvgOf("#00ffff");
    r->items["SVGICONS/ACTION-DELETE"] = "this is not a picture";
    return r;
}

// Transparent 20 x 20 target; comparing a canvas with a fresh one shows whether anything at all
// was drawn.
QImage Canvas()
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Worked case: at 96 dpi the red 4 x 4 exact PNG is drawn at its own size, covering (1, 1) but not
// (10, 10); at 110 dpi the green 8 x 8 generic one is stretched over all 20 x 20.
TEST(IconCacheTest, PrefersTheExactPngThenTheGenericPngThenTheSvg)
{
    const struct {
        int dpi;
        TKorvexPravelIcon icon;
        QColor atCorner; // (1, 1)
        QColor atMiddle; // (10, 10): only a stretched or scaled picture reaches it
    } cases[] = {
        {96, siButtonBarShredder, Qt::red, Qt::transparent},   // 4 x 4 at its own size
        {110, siButtonBarShredder, Qt::green, Qt::green},      // generic, stretched to 20 x 20
        {110, siButtonBarTools, Qt::blue, Qt::blue},           // no PNG at all
        {110, siDrivePickerLeft, Qt::cyan, Qt::cyan},          // exact PNGs only: SVG at 110 dpi
        {96, siDrivePickerLeft, Qt::red, Qt::transparent},
    };
    for (const auto& c : cases) {
        // The pin outlives both building the cache and drawing with it, so the chosen resolution
        // holds for the whole case, and each case gets its own cache with nothing decoded carried
        // over.
        ScopedScreenDpi dpi(c.dpi);
        TKorvex3IconCache cache(Fixture());
        QImage canvas = Canvas();
        cache.DrawIcon(c.icon, canvas, QRect(0, 0, 20, 20));
        EXPECT_EQ(canvas.pixelColor(1, 1), QColor(c.atCorner)) << c.icon << " at " << c.dpi;
        // Alpha is compared first so that a transparent middle passes whatever colour channels the
        // untouched pixel has; the full colour is checked only when the middle should be covered.
        EXPECT_EQ(canvas.pixelColor(10, 10).alpha(), QColor(c.atMiddle).alpha()) << c.icon << " at " << c.dpi;
        if (QColor(c.atMiddle).alpha() != 0) {
            EXPECT_EQ(canvas.pixelColor(10, 10), QColor(c.atMiddle)) << c.icon << " at " << c.dpi;
        }
    }
}

// At 110 dpi the shredder comes from the generic PNG and tools from its SVG, one hit each, so the
// first two draws take 2 pictures from the provider and repeating them takes none.
TEST(IconCacheTest, EachPictureIsDecodedOnce)
{
    ScopedScreenDpi dpi(110);
    auto resources = Fixture();
    TKorvex3IconCache cache(resources);
    QImage canvas = Canvas();
    cache.DrawIcon(siButtonBarShredder, canvas, QRect(0, 0, 20, 20));
    cache.DrawIcon(siButtonBarTools, canvas, QRect(0, 0, 20, 20));
    const int afterFirst = resources->handedOut;
    EXPECT_EQ(afterFirst, 2);
    cache.DrawIcon(siButtonBarShredder, canvas, QRect(0, 0, 20, 20));
    cache.DrawIcon(siButtonBarTools, canvas, QRect(0, 0, 20, 20));
    EXPECT_EQ(resources->handedOut, afterFirst);
    // GetPNG reports the generic shredder PNG as not exact, and null for tools, which has no PNG
    // at all.
    ASSERT_NE(cache.GetPNG(siButtonBarShredder), nullptr);
    EXPECT_FALSE(cache.PNGExactSize(siButtonBarShredder));
    EXPECT_EQ(cache.GetPNG(siButtonBarTools), nullptr);
}

TEST(IconCacheTest, NothingIsLoadedOrDrawnForNoneEmptyMissingBrokenOrStrayIcons)
{
    auto resources = Fixture();
    TKorvex3IconCache cache(resources);
    QImage canvas = Canvas();
    cache.DrawIcon(siNone, canvas, QRect(0, 0, 20, 20));
    // siNone and a rectangle of zero height are both expected to return before any lookup, which
    // is why handedOut is still 0.
    cache.DrawIcon(siButtonBarShredder, canvas, QRect(0, 5, 20, 0)); // top equals bottom
    EXPECT_EQ(resources->handedOut, 0);
    // The list mixes named icons the provider lacks or holds as broken bytes with 73 and -1;
    // drawing each twice also covers a second attempt after a failed lookup.
    const TKorvexPravelIcon nothingDrawn[] = {siIndividual, siKorvexFerrox, siActionDelete, siButtonBarVPN,
                                              TKorvexPravelIcon(73), TKorvexPravelIcon(-1)};
    for (TKorvexPravelIcon icon : nothingDrawn) {
        cache.DrawIcon(icon, canvas, QRect(0, 0, 20, 20));
        cache.DrawIcon(icon, canvas, QRect(0, 0, 20, 20));
        EXPECT_EQ(cache.GetSVG(icon), nullptr) << icon;
    }
    // A canvas equal to a fresh one proves that not one pixel was touched across all these draws.
    EXPECT_EQ(canvas, Canvas());
}

// The program's own pictures: every named icon that should have art has a readable SVG in
// mid-grey (tinting keeps lightness, so grey art takes any accent colour).
TEST(IconCacheTest, ShippedArtCoversTheVocabulary)
{
    // Without a provider argument the cache reads the program's own resources.
    TKorvex3IconCache cache;
    for (std::int32_t i = 2; i < kKorvexPravelIconCount; ++i) {
        const auto icon = TKorvexPravelIcon(i);
        // Icons from siKorvexQuietlampNegative through siKorvexVeilkit are expected to have no
        // SVG; every other icon from value 2 upwards is expected to have one.
        const bool productIcon = i >= siKorvexQuietlampNegative && i <= siKorvexVeilkit;
        EXPECT_EQ(cache.GetSVG(icon) != nullptr, !productIcon) << KorvexPravelIconName(i);
    }
    QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    cache.DrawSVGIcon(siActionDelete, canvas, canvas.rect());
    int grey = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 48; ++x) {
            const QColor c = canvas.pixelColor(x, y);
            // Only fully opaque pixels are checked, because antialiased edges blend with
            // transparency and would not be exact grey; more than 40 of them on 48 x 48 shows the
            // art was really drawn.
            if (c.alpha() == 255) {
                EXPECT_EQ(c, QColor(0x80, 0x80, 0x80));
                ++grey;
            }
        }
    }
    EXPECT_GT(grey, 40);
}

// Exact shredder PNGs at 96, 120, 144 and 192 dpi are 69, 86, 104 and 138 high, that is 69 scaled
// by dpi / 96 and rounded (69 * 120 / 96 = 86.25 gives 86); 110 dpi has none and falls back to the
// 256-high generic one.
TEST(IconCacheTest, ShippedButtonBarPngsMatchTheIconHeightOfEachResolution)
{
    const struct {
        int dpi;
        int height;
        bool exact;
    } cases[] = {{96, 69, true}, {120, 86, true}, {144, 104, true}, {192, 138, true}, {110, 256, false}};
    for (const auto& c : cases) {
        ScopedScreenDpi dpi(c.dpi);
        TKorvex3IconCache cache;
        const QImage* png = cache.GetPNG(siButtonBarShredder);
        ASSERT_NE(png, nullptr) << c.dpi;
        EXPECT_EQ(png->height(), c.height) << c.dpi;
        EXPECT_EQ(cache.PNGExactSize(siButtonBarShredder), c.exact) << c.dpi;
        EXPECT_EQ(cache.GetPNG(siButtonBarTools), nullptr);
    }
    // At 110 dpi the rootkit-scan button still finds a PNG, while the drive picker, which has
    // exact PNGs only, gets none.
    ScopedScreenDpi dpi(110);
    TKorvex3IconCache cache;
    EXPECT_NE(cache.GetPNG(siButtonBarRootkitScan), nullptr);
    EXPECT_EQ(cache.GetPNG(siDrivePickerLeft), nullptr);
}

} // namespace
