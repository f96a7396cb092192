/*
 * Loads icon pictures from a resource provider on first use and draws them, keeping one slot per
 * icon that records whether its SVG and PNG were looked up and what was found. DrawIcon prefers a
 * PNG: one found under the type for the screen's DPI is drawn unscaled at the rect's top-left, any
 * other PNG is scaled smoothly into the rect, and without a PNG the SVG is rendered with
 * antialiasing. An out-of-range icon is logged once for the whole cache and a missing or
 * unreadable SVG once per icon; in both cases nothing is drawn. One shared cache is built by
 * IconCache on first call and destroyed by IconCacheTeardown.
 */
#include "controls/IconCache.h"

#include <QPainter>
#include <QSvgRenderer>

#include <string>
#include <utility>

#include "controls/ScreenDpi.h"
#include "foundation/logging/DebugLog.h"

// A null provider is replaced by the Qt resource provider, so the look-ups below never call
// through a null provider_.
TKorvex3IconCache::TKorvex3IconCache(std::shared_ptr<const IResourceProvider> provider)
    : provider_(provider ? std::move(provider) : std::make_shared<TQtResourceProvider>())
{
}

TKorvex3IconCache::~TKorvex3IconCache() = default;

bool TKorvex3IconCache::Usable(TKorvexPravelIcon icon, const char* what)
{
    if (IsKorvexPravelIcon(icon)) {
        return true;
    }
    // Only the first out-of-range icon is logged, whichever method met it; later ones return false
    // silently.
    if (!reportedOutOfRange_) {
        reportedOutOfRange_ = true;
        DebugLogger().LogError(std::string("TKorvex3IconCache.") + what + ": icon " + std::to_string(int(icon)) +
                                   " is outside the icon table; nothing is drawn",
                               kDebugLevelError);
    }
    return false;
}

bool TKorvex3IconCache::LoadSVG(TKorvexPravelIcon icon)
{
    Slot& slot = slots_[std::size_t(icon)];
    // Set before the look-up, so a failed load is not retried by later GetSVG calls.
    slot.svgLooked = true;
    const char* name = KorvexPravelIconName(icon);
    std::optional<QByteArray> data;
    if (name != nullptr) {
        data = provider_->Find(QStringLiteral("SVGICONS"), QString::fromLatin1(name));
    }
    if (data) {
        auto svg = std::make_unique<QSvgRenderer>(*data);
        // An invalid renderer is dropped, leaving the slot's svg null, so GetSVG returns nullptr
        // for this icon from now on.
        if (svg->isValid()) {
            slot.svg = std::move(svg);
            return true;
        }
    }
    // reported_ keeps the log to one message per icon.
    if (!reported_[std::size_t(icon)]) {
        reported_[std::size_t(icon)] = true;
        DebugLogger().LogError(std::string("TKorvex3IconCache.LoadSVG: icon ") + std::to_string(int(icon)) + " (" +
                                   (name != nullptr ? name : "no name") + ") " +
                                   (data ? "is not a readable SVG picture" : "has no SVG picture") +
                                   "; it is drawn as nothing",
                               kDebugLevelError);
    }
    return false;
}

QSvgRenderer* TKorvex3IconCache::GetSVG(TKorvexPravelIcon icon)
{
    if (!Usable(icon, "GetSVG")) {
        return nullptr;
    }
    Slot& slot = slots_[std::size_t(icon)];
    if (!slot.svgLooked) {
        LoadSVG(icon);
    }
    return slot.svg.get();
}

// The pictures are compiled into the program, so an icon without a PNG never gains one: the
// first look-up is remembered, found or not.
const QImage* TKorvex3IconCache::GetPNG(TKorvexPravelIcon icon)
{
    if (!Usable(icon, "GetPNG")) {
        return nullptr;
    }
    Slot& slot = slots_[std::size_t(icon)];
    if (!slot.pngLooked) {
        slot.pngLooked = true;
        const char* name = KorvexPravelIconName(icon);
        if (name != nullptr) {
            // The exact type carries the horizontal DPI, e.g. 144 DPI gives "PNGICONS-144DPI";
            // pngExact records only that this type had data, not that it decoded.
            const QString exactType = QStringLiteral("PNGICONS-%1DPI").arg(ScreenDpiX());
            std::optional<QByteArray> data = provider_->Find(exactType, QString::fromLatin1(name));
            slot.pngExact = data.has_value();
            if (!data) {
                data = provider_->Find(QStringLiteral("PNGICONS"), QString::fromLatin1(name));
            }
            if (data) {
                QImage image;
                if (image.loadFromData(*data, "PNG")) {
                    // Converted once here, so every draw of this icon uses premultiplied ARGB.
                    slot.png = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
                }
            }
        }
    }
    return slot.png ? &*slot.png : nullptr;
}

bool TKorvex3IconCache::PNGExactSize(TKorvexPravelIcon icon) const
{
    // Reads only what GetPNG cached: before GetPNG has looked the icon up this is false.
    return IsKorvexPravelIcon(icon) && slots_[std::size_t(icon)].png && slots_[std::size_t(icon)].pngExact;
}

void TKorvex3IconCache::DrawIcon(TKorvexPravelIcon icon, QImage& target, const QRect& rect)
{
    // Checked before a QPainter is opened on the image.
    if (icon == siNone || rect.height() <= 0 || target.isNull()) {
        return;
    }
    QPainter painter(&target);
    DrawIcon(icon, painter, rect);
}

void TKorvex3IconCache::DrawIcon(TKorvexPravelIcon icon, QPainter& painter, const QRect& rect)
{
    if (icon == siNone || rect.height() <= 0 || !Usable(icon, "DrawIcon")) {
        return;
    }
    if (const QImage* png = GetPNG(icon)) {
        // Exact-DPI pictures keep their own size, whatever the rect's size.
        if (PNGExactSize(icon)) {
            painter.drawImage(rect.topLeft(), *png);
        } else {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(rect, *png);
            painter.restore();
        }
        return;
    }
    DrawSVGIcon(icon, painter, rect);
}

void TKorvex3IconCache::DrawSVGIcon(TKorvexPravelIcon icon, QImage& target, const QRect& rect)
{
    if (icon == siNone || target.isNull()) {
        return;
    }
    QPainter painter(&target);
    DrawSVGIcon(icon, painter, rect);
}

void TKorvex3IconCache::DrawSVGIcon(TKorvexPravelIcon icon, QPainter& painter, const QRect& rect)
{
    if (icon == siNone) {
        return;
    }
    if (QSvgRenderer* svg = GetSVG(icon)) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        svg->render(&painter, QRectF(rect));
        painter.restore();
    }
}

namespace {

std::unique_ptr<TKorvex3IconCache>& CacheSlot()
{
    // Held through a unique_ptr so IconCacheTeardown can destroy the cache at a chosen time, not
    // only at program exit.
    static std::unique_ptr<TKorvex3IconCache> cache;
    return cache;
}

} // namespace

TKorvex3IconCache& IconCache()
{
    std::unique_ptr<TKorvex3IconCache>& cache = CacheSlot();
    if (!cache) {
        cache = std::make_unique<TKorvex3IconCache>();
    }
    return *cache;
}

// After the reset, the next IconCache call creates a new, empty cache, so every icon is looked up
// again.
void IconCacheTeardown() { CacheSlot().reset(); }
