#pragma once

// Draws the about page: the program icon and the texts of the program's version resource on a
// plain background, rendered once per size into an off-screen picture.

#include <QImage>
#include <QRect>

#include <cstdint>
#include <string>

#include "controls/DesignUnits.h"

class QPainter;

// Where the about page puts its parts in a W x H paint box.
struct TAboutLayout {
    // A square of side W div 5 at ((W div 5) div 2, H div 4).
    QRect Icon;
    // The texts start at (2 * (W div 5), H div 4) and wrap within 2 * (W div 5).
    std::int32_t TextX = 0;
    std::int32_t TextY = 0;
    std::int32_t CommentsWidth = 0;
};
[[nodiscard]] TAboutLayout AboutLayout(std::int32_t width, std::int32_t height);

// The heights of the rendered texts, in pixels.
struct TAboutTextHeights {
    std::int32_t Product = 0;
    std::int32_t Version = 0;
    std::int32_t Copyright = 0;
    std::int32_t Trademarks = 0;
};
// The top of each text line, starting at TOP: the product name; the version 1.1 product heights
// below; the copyright a half product height further below the version; the trademarks 1.1
// copyright heights below that; the comments 1.1 trademark heights and the half product height below.
struct TAboutTextTops {
    std::int32_t Product = 0;
    std::int32_t Version = 0;
    std::int32_t Copyright = 0;
    std::int32_t Trademarks = 0;
    std::int32_t Comments = 0;
};
[[nodiscard]] TAboutTextTops AboutTextTops(std::int32_t top, const TAboutTextHeights& heights);

// Of the icon's images, the one with the greatest height; on equal height the one with more bits
// per pixel. A null image when there is none.
[[nodiscard]] QImage LargestIconImage(const QList<QImage>& images);

class TAboutDrawer {
public:
    // Reads the five texts of the program's version resource.
    TAboutDrawer();

    // Renders into TARGET for a paint box of SIZE: the cached picture (re-rendered when the size
    // changed or the cache was dropped), then the icon.
    void Draw(QPainter& target, QSize size);
    // Forgets the rendered picture, so the next Draw renders the texts in the current colours.
    void DropCache();
    // Whether a rendered picture is held (tests).
    [[nodiscard]] bool HasCachedPicture() const { return !Bitmap.isNull(); }

    TColor BackgroundColor = 0x00C0C0C0;
    TColor FontColor = 0;
    std::string FontName = "Arial";
    std::string FontNameSmall = "Arial";
    std::int32_t FontSizeCopyright = 9;
    std::int32_t FontSizeProduct = 30;
    std::int32_t FontSizeComments = 16;
    // The program icon, loaded on the first draw; null when the program has none.
    QImage IconBitmap;
    bool IconLoaded = false;
    QImage Bitmap;

    std::string ProductName;
    std::string ProductVersion;
    std::string LegalCopyright;
    std::string LegalTrademarks;
    std::string Comments;

private:
    void RenderTexts();
};

// The images of the program icon "MAINICON", one per size.
[[nodiscard]] QList<QImage> MainIconImages();
