/*
 * Builds a fixed table look for tests. Bgr unpacks a colour value with red in the low byte, green
 * in the next and blue in the third. TestFont makes a font look in one face at a pixel size, with
 * shared focus and hover colours and an optional background. TestLook96 combines these with fixed
 * metrics, line colours and the checkbox, progress and option parts into one TTableLook.
 */
#pragma once

// A table look with the light style's colours and sizes at 96 dpi, in an installed face, for
// painter tests that must not depend on the style record.

#include "controls/table/TablePainter.h"

inline QColor Bgr(std::uint32_t AValue)
{
    // The top byte is dropped, so values that differ only there give the same colour.
    return QColor(AValue & 0xFF, (AValue >> 8) & 0xFF, (AValue >> 16) & 0xFF);
}

inline TTableFontLook TestFont(int APixels, std::uint32_t AColor, std::uint32_t ABackground = 0x1FFFFFFF)
{
    TTableFontLook look;
    look.Font = QFont(QStringLiteral("DejaVu Sans"));
    look.Font.setPixelSize(APixels);
    look.Color = Bgr(AColor);
    look.FocusedColor = Bgr(0x00FF9600);
    look.HoveredColor = Bgr(0x00FF9600);
    // The whole value is compared here, so 0x00FFFFFF still gives a colour, while the default,
    // which differs only in the top byte Bgr drops, gives an invalid QColor and no background.
    look.Background = ABackground == 0x1FFFFFFF ? QColor() : Bgr(ABackground);
    return look;
}

inline TTableLook TestLook96()
{
    TTableLook look;
    // These metrics are fixed and not scaled by dpi, and TableTest's expected heights and column
    // positions depend on them.
    look.Metrics = {40, 62, 77, 40, 28, 10, 39, 28, 14, 94, 39, 14, 4, 20, 13};
    look.HeaderNumber = TestFont(75, 0x00545252);
    look.HeaderText = TestFont(14, 0x00545252);
    look.HeaderAction = TestFont(14, 0x00545252, 0x00DCDCD7);
    look.Category = TestFont(13, 0x00545252);
    look.ColumnHeader = TestFont(11, 0x00545252);
    look.Data = TestFont(12, 0x00545252);
    look.StatusPositive = TestFont(12, 0x00545252);
    look.StatusNegative = TestFont(12, 0x00FF9600);
    look.LineColor = Bgr(0x00545252);
    look.EntryLineColor = Bgr(0x00B1B0AA);
    look.Checkbox = {200, 14, {Bgr(0x00F5F5F0), Bgr(0x00B1B0AA)}, {Bgr(0x00F5F5F0), Bgr(0x00FF9600)},
                     {Bgr(0x00F5F5F0), Bgr(0x00545252)}, true, true};
    look.Progress = {14, {Bgr(0x00545252), Bgr(0x00DCDCD7)}, Bgr(0x00F5F5F0), Bgr(0x000000FF), Bgr(0x00FF9600)};
    look.Options = {20, 6, Bgr(0x00F5F5F0), Bgr(0x00DCDCD7), {Bgr(0x00545252), Bgr(0x00BFE29F)},
                    {Bgr(0x00F5F5F0), Bgr(0x00507FFF)}, {Bgr(0x00545252), Bgr(0x0000FFDF)},
                    {Bgr(0x00545252), Bgr(0x00DCDCD7)}};
    return look;
}
