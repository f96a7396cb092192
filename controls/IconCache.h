#pragma once

// The process-wide icon cache. Each picture is loaded on first use and kept for the run. Drawing
// prefers a PNG made for the screen's resolution (drawn unscaled), then the generic PNG stretched
// into the rectangle, then the SVG scaled into it. An icon without any picture, a picture that
// cannot be decoded or an ordinal outside the table draws nothing and is logged once: a missing
// picture must never stop a window from being built.

#include <QImage>
#include <QRect>

#include <array>
#include <memory>
#include <optional>

#include "controls/IconNames.h"
#include "controls/ResourceProvider.h"

class QPainter;
class QSvgRenderer;

class TKorvex3IconCache {
public:
    // Reads pictures from PROVIDER; without one, from the program's resources.
    explicit TKorvex3IconCache(std::shared_ptr<const IResourceProvider> provider = nullptr);
    ~TKorvex3IconCache();
    TKorvex3IconCache(const TKorvex3IconCache&) = delete;
    TKorvex3IconCache& operator=(const TKorvex3IconCache&) = delete;

    // The SVG document of ICON, loaded on first use; nullptr when it has none.
    [[nodiscard]] QSvgRenderer* GetSVG(TKorvexPravelIcon icon);
    // The PNG picture of ICON: the one for the screen's horizontal resolution
    // ("PNGICONS-<dpi>DPI"), else the generic one ("PNGICONS"); nullptr when neither exists.
    [[nodiscard]] const QImage* GetPNG(TKorvexPravelIcon icon);
    // True when the cached PNG of ICON was made for the current resolution.
    [[nodiscard]] bool PNGExactSize(TKorvexPravelIcon icon) const;

    // Draws ICON into RECT; nothing for siNone, an empty rectangle or a missing picture.
    void DrawIcon(TKorvexPravelIcon icon, QImage& target, const QRect& rect);
    void DrawIcon(TKorvexPravelIcon icon, QPainter& painter, const QRect& rect);
    // Draws the SVG of ICON scaled into RECT, whatever PNG exists.
    void DrawSVGIcon(TKorvexPravelIcon icon, QImage& target, const QRect& rect);
    void DrawSVGIcon(TKorvexPravelIcon icon, QPainter& painter, const QRect& rect);

private:
    struct Slot {
        std::unique_ptr<QSvgRenderer> svg;
        bool svgLooked = false;
        std::optional<QImage> png;
        bool pngLooked = false;
        bool pngExact = false;
    };

    [[nodiscard]] bool Usable(TKorvexPravelIcon icon, const char* what);
    bool LoadSVG(TKorvexPravelIcon icon);

    std::shared_ptr<const IResourceProvider> provider_;
    std::array<Slot, kKorvexPravelIconCount> slots_;
    std::array<bool, kKorvexPravelIconCount> reported_{};
    bool reportedOutOfRange_ = false;
};

// The process-wide cache, created on first use; the tear-down frees it with every picture.
[[nodiscard]] TKorvex3IconCache& IconCache();
void IconCacheTeardown();
