/*
 * Collects every picture scene under a name and defines four scenes here: the painter-base
 * demonstration, the icon sheet and the news label, plus the list itself. Each scene takes a
 * style, builds a local control or image, draws at the resolution in force and returns an image.
 * The painter-base scene uses GroundFloorPainter, a bitmap creator whose Render draws fixed
 * samples, inside GroundFloorControl, which owns it. PictureScenes hands out one shared list,
 * whose names become part of each file name and, in control_pictures, the filter for the scenes to
 * render.
 */
#include "PictureScenes.h"
#include "TableScenes.h"
#include "WheelScenes.h"

#include "BarAndPanelScenes.h"

#include <QApplication>
#include <QEnterEvent>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>
#include <string>

#include "controls/ControlBase.h"
#include "controls/newslabel/NewsLabel.h"
#include "controls/IconCache.h"
#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"

namespace {

// A control that shows what the painter base offers: texts in every typeface of the style, an
// ellipsis, a hovered and a focused line on the overlay, debug outlines and tinted icons.
class GroundFloorPainter : public TKorvexPravelControlBitmapCreator {
public:
    // style_ is a reference, so the style must outlive the painter. ControlBaseScene keeps it
    // alive for the whole life of its local control.
    explicit GroundFloorPainter(const TKorvex3Style& style) : style_(style) {}
    void Layout() override {}
    // When FULL is true, the base bitmap is redrawn with the title, the font samples, the
    // shortened text and the icons. The overlay is cleared and redrawn on every call.
    void Render(bool full) override
    {
        // The base class's Render runs first, and BitmapWidth and BitmapHeight are read only after
        // it.
        TKorvexPravelControlBitmapCreator::Render(full);
        const int w = BitmapWidth;
        const int row = style_.Table.ScaledRowEntryHeight();
        const int left = style_.Table.ScaledLeftOffset();
        if (full) {
            ClearBase();
            DrawTextInRect(QRect(left, row / 2, w - 2 * left, 2 * row), QStringLiteral("Ground floor of the controls"),
                           style_.Table.Header.TextFont, TKorvexTextAlign::Start, TKorvexTextAlign::Center, false,
                           false, false, false);
            // fonts and labels are matched by index, so the two arrays must stay the same length
            // as the loop's count of 5.
            const TKorvexFontDesignSettings* fonts[] = {&style_.Table.Header.NumberFont, &style_.Wheel.OneLineTextFont,
                                                        &style_.Table.TableDataFont, &style_.NewsLabel.HeaderFont,
                                                        &style_.LinkPanel.Font};
            const char* labels[] = {"Thin 75", "ExtraLight 33", "Regular 12", "SemiBold 14", "Regular 16 link"};
            int y = 3 * row;
            for (int i = 0; i < 5; ++i) {
                // The first sample is as tall as its font size times 5/4, and the others are 1.5
                // rows tall. A font of 60 pixels gives 75, and a row of 24 gives 36.
                const int h = i == 0 ? fonts[i]->ScaledFontSize() * 5 / 4 : row * 3 / 2;
                DrawTextInRect(QRect(left, y, w / 2 - left, h), QString::fromLatin1(labels[i]), *fonts[i],
                               TKorvexTextAlign::Start, TKorvexTextAlign::Center, false, false, false, false);
                y += h;
            }
            // A box only a quarter of the width wide, with the last flag set, forces this sentence
            // to be shortened.
            DrawTextInRect(QRect(left, y, w / 4, row), QStringLiteral("A text far too long for its box is shortened"),
                           style_.Table.TableDataFont, TKorvexTextAlign::Start, TKorvexTextAlign::Center, false, false,
                           false, true);
            // Tinted icons: mid-grey art in the accent and in the text colour.
            const int icon = style_.ButtonBar.ScaledIconHeight();
            const TKorvexPravelIcon icons[] = {siButtonBarShredder, siButtonBarTools, siActionDelete,
                                               siStatusCheckmark, siButtonBarQuietlamp};
            // The icons start at the middle of the width, on the same line as the first font
            // sample. They step by 1.25 icon heights: an icon of 32 pixels moves the next one 40
            // pixels to the right.
            int x = w / 2;
            for (std::size_t i = 0; i < std::size(icons); ++i) {
                QImage art(icon, icon, QImage::Format_ARGB32_Premultiplied);
                art.fill(Qt::transparent);
                IconCache().DrawIcon(icons[i], art, art.rect());
                // Icons at even indices take the button bar's hovered font colour, and those at
                // odd indices take the window's font colour.
                Colorize(art, i % 2 == 0 ? style_.ButtonBar.Font.FontHoveredColor : style_.Window.FontColor);
                QPainter p(&BaseBitmap);
                p.drawImage(x, 3 * row, art);
                x += icon + icon / 4;
            }
        }
        ClearOverlay();
        // The bottom four rows hold the hovered line, the focused line and, half a row lower, the
        // outlined boxes.
        const int y = BitmapHeight - 4 * row;
        DrawTextInRect(QRect(w / 2, y, w / 2 - left, row), QStringLiteral("hovered line on the overlay"),
                       style_.Table.TableDataFont, TKorvexTextAlign::End, TKorvexTextAlign::Center, false, true, false,
                       false);
        DrawTextInRect(QRect(w / 2, y + row, w / 2 - left, row), QStringLiteral("focused line on the overlay"),
                       style_.Table.TableDataFont, TKorvexTextAlign::End, TKorvexTextAlign::Center, true, false,
                       false, false);
        // The flag is saved and restored, so the forced outlines apply only to these five boxes.
        const bool outlines = DebugRects;
        DebugRects = true; // five outlined boxes: green, red, yellow, blue, green
        for (int i = 0; i < 5; ++i) {
            // Each box takes two rows of width minus 4 pixels, which leaves a small gap between
            // neighbours.
            DrawTextInRect(QRect(w / 2 + i * (row * 2), y + 2 * row + row / 2, row * 2 - 4, row), QString::number(i + 1),
                           style_.Table.TableDataFont, TKorvexTextAlign::Center, TKorvexTextAlign::Center, false,
                           false, true, false);
        }
        DebugRects = outlines;
    }

private:
    const TKorvex3Style& style_;
};

// Wraps the painter in a control with no parent, which is enough for grabbing.
// UpdateCreatorSettings does nothing because the painter reads the style it was given directly.
class GroundFloorControl : public TCustomKorvexBGRAControl {
public:
    explicit GroundFloorControl(const TKorvex3Style& style)
        : TCustomKorvexBGRAControl(nullptr, std::make_unique<GroundFloorPainter>(style))
    {
        SetColor(style.Window.BackgroundColor);
    }
    void UpdateCreatorSettings() override {}
};

QImage ControlBaseScene(const TKorvex3Style& style)
{
    GroundFloorControl control(style);
    control.resize(style.Window.ScaledWidth(), style.Window.ScaledHeight());
    return control.grab().toImage();
}

// Every icon of the table at the button-bar icon height, tinted in the style's text colour, with
// its ordinal; product icons without art stay empty.
QImage IconSheetScene(const TKorvex3Style& style)
{
    // Each cell is 1.5 icons square, and there are 12 cells to a row. The row count is rounded up:
    // 30 icons give (30 + 11) / 12 = 3 rows.
    const int icon = style.ButtonBar.ScaledIconHeight();
    const int cell = icon + icon / 2;
    const int columns = 12;
    QImage sheet(columns * cell, (kKorvexPravelIconCount + columns - 1) / columns * cell,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(ToQColor(style.Window.BackgroundColor));
    QPainter p(&sheet);
    p.setFont(MakeQFont(style.Table.TableHeaderFont));
    p.setPen(ToQColor(style.Window.FontColor));
    for (int i = 0; i < kKorvexPravelIconCount; ++i) {
        // The icon is placed a quarter of an icon in from the cell's left and an eighth down from
        // its top. Its ordinal is drawn below it in a box a third of an icon high.
        const QPoint at((i % columns) * cell + icon / 4, (i / columns) * cell + icon / 8);
        QImage art(icon, icon, QImage::Format_ARGB32_Premultiplied);
        art.fill(Qt::transparent);
        // Wide pictures (the one-liners) keep their aspect inside the square.
        QRect box = art.rect();
        // Only icons from ordinal 2 onward whose view box is wider than tall get the letterboxed
        // box. A 200 by 50 view at icon 32 gives h = 8 and a box starting at y = 12.
        if (const QSvgRenderer* svg = IconCache().GetSVG(TKorvexPravelIcon(i)); svg && i >= 2) {
            const QRectF view = svg->viewBoxF();
            if (view.width() > view.height() && view.width() > 0) {
                const int h = int(icon * view.height() / view.width());
                box = QRect(0, (icon - h) / 2, icon, h);
            }
        }
        IconCache().DrawIcon(TKorvexPravelIcon(i), art, box);
        TKorvexPravelControlBitmapCreator::Colorize(art, style.Window.FontColor);
        p.drawImage(at, art);
        p.drawText(QRect(at.x(), at.y() + icon, icon, icon / 3), Qt::AlignCenter, QString::number(i));
    }
    return sheet;
}

// The news label at rest and hovered, one above the other.
QImage NewsLabelScene(const TKorvex3Style& style)
{
    const int width = style.Window.ScaledWidth() / 2;
    // The label is 60 pixels high at 96 dpi, scaled with the vertical resolution: 144 dpi gives
    // 90.
    const int height = N(ScreenDpiY() * 60 / 96.0);
    QImage sheet(width, 2 * height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&sheet);
    // A fresh label is built for each pass. Only the second pass gets an enter event, and the two
    // grabs are stacked one label height apart.
    for (int hovered = 0; hovered < 2; ++hovered) {
        TKorvexPravelNewsLabel label;
        label.SetDesignSettings(style.NewsLabel);
        label.SetColor(style.Window.BackgroundColor);
        // Accented capitals show whether the header band holds the font's full height.
        label.SetHeaderText(hovered ? QString::fromUtf8("Ÿ ÉÅÜ news (hovered)") : QString::fromUtf8("Ÿ ÉÅÜ news"));
        label.SetBodyText(QStringLiteral("A new version of the templates is ready to download."));
        label.resize(width, height);
        if (hovered) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(&label, &enter);
        }
        p.drawImage(0, hovered * height, label.grab().toImage());
    }
    return sheet;
}

} // namespace

// The list is built once, on the first call, and shared afterwards. Its order is the order in
// which the scenes are rendered.
const std::vector<TPictureScene>& PictureScenes()
{
    static const std::vector<TPictureScene> scenes = {
        {"control-base", ControlBaseScene},
        {"icons", IconSheetScene},
        {"menu-bar", MenuBarScene},
        {"status-buttons", StatusButtonScene},
        {"link-panel", LinkPanelScene},
        {"news-label", NewsLabelScene},
        {"table-results", TableResultsScene},
        {"table-templates", TableTemplatesScene},
        {"table-summary", TableSummaryScene},
        {"wheel", WheelScene},
        {"button-bar", ButtonBarScene},
    };
    return scenes;
}
