// Build step: renders an SVG icon to a PNG of a given height (the width follows the picture's
// aspect), so pre-rendered icon sizes are made from the SVG sources instead of being committed.
//
// Usage: IconRasterizer <input.svg> <output.png> <height>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <input.svg> <output.png> <height>\n", argv[0]);
        return 2;
    }
    const int height = std::atoi(argv[3]);
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    if (!svg.isValid() || height <= 0) {
        std::fprintf(stderr, "%s: not a readable SVG picture (or a bad height %s)\n", argv[1], argv[3]);
        return 1;
    }
    const QRectF box = svg.viewBoxF();
    const double aspect = box.height() > 0 ? box.width() / box.height() : 1.0;
    const int width = std::max(1, int(std::nearbyint(height * aspect)));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, width, height));
    }
    if (!image.save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
