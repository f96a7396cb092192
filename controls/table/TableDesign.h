/*
 * Design records for the table and its title header, plus the enumerations that the table's
 * content uses for category modes and cell kinds. Vertical lengths are stored as fractions with
 * denominator 495 and horizontal ones with denominator 880. The Scaled accessors turn these
 * fractions into whole-number sizes through the inherited ScaleHeight and ScaleWidth. Fonts are
 * built once, at member initialisation, through MakeFontDesign.
 */
#pragma once

// Design records of the table and its title header, and the enumerations of the table's data.

#include <cstdint>
#include <string>

#include "controls/SharedDesign.h"

// A category's Mode starts as tcmData, so a category is a data category unless its owner changes
// it.
enum TKorvexTableCategoryMode : std::int32_t { tcmData, tcmPicture, tcmContainer };
// A cell's CellType starts as stdctText, and the cell's IsButton is true only for stdctButton.
enum TKorvexPravelTableDataCellType : std::int32_t {
    stdctText,
    stdctCheckbox,
    stdctProgress,
    stdctOptions,
    stdctButton
};

// The table's title header.
struct TKorvexTableHeaderDesignSettings : TKorvexReferenceFrame {
    // Height is the full title height and SmallSizeHeight the reduced one; ScaledHeightDifference
    // subtracts one from the other.
    double Height = 94.0 / 495;
    double TextBottomOffset = 14.0 / 495;
    double SmallSizeHeight = 39.0 / 495;
    TKorvexFontDesignSettings NumberFont = MakeFontDesign(kTypefaceThin, kTypefaceThinFile, 75, 0, 0x00545252,
                                                          0x00545252, 0x00545252, clNone);
    TKorvexFontDesignSettings TextFont = MakeFontDesign(kTypefaceSemiBold, kTypefaceSemiBoldFile, 14, 5, 0x00545252,
                                                        0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings ActionFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 14, 5, 0x00545252,
                                                          0x00FF9600, 0x00FF9600, 0x00DCDCD7);
    double IconDistance = 4.0 / 880;
    double ActionDistance = 20.0 / 880;

    // Heights go through ScaleHeight and distances through ScaleWidth, matching the denominator
    // each value was written with.
    [[nodiscard]] std::int32_t ScaledHeight() const { return ScaleHeight(Height); }
    [[nodiscard]] std::int32_t ScaledTextBottomOffset() const { return ScaleHeight(TextBottomOffset); }
    [[nodiscard]] std::int32_t ScaledSmallSizeHeight() const { return ScaleHeight(SmallSizeHeight); }
    [[nodiscard]] std::int32_t ScaledIconDistance() const { return ScaleWidth(IconDistance); }
    [[nodiscard]] std::int32_t ScaledActionDistance() const { return ScaleWidth(ActionDistance); }
    // The difference is taken between the two already-scaled values, not scaled from 94 - 39 = 55
    // parts of 495, so it always matches what the two accessors return.
    [[nodiscard]] std::int32_t ScaledHeightDifference() const { return ScaledHeight() - ScaledSmallSizeHeight(); }
};

// What a table's owner sets on its title header.
struct TKorvexPravelTableHeaderRuntimeSettings {
    // The title header stays hidden until an owner sets Show.
    bool Show = false;
    std::string Number;
    std::string Text;

    // An empty Number counts as no number, whatever Text holds.
    [[nodiscard]] bool HasNumber() const { return !Number.empty(); }
};

struct TKorvexTableDesignSettings : TKorvexReferenceFrame {
    bool DebugRects = false;
    bool AllowDefaultCloseAction = false;
    TKorvexTableHeaderDesignSettings Header;
    TKorvexFontDesignSettings TableCategoryFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 13, 5,
                                                                 0x00545252, 0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings TableHeaderFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 11, 5,
                                                               0x00545252, 0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings TableDataFont = MakeFontDesign(kTypefaceRegular, kTypefaceRegularFile, 12, 5,
                                                             0x00545252, 0x00FF9600, 0x00FF9600, clNone);
    // These two carry the typeface name as their file name; kept as data.
    TKorvexFontDesignSettings TableDataStatusPositiveFont = MakeFontDesign(
        kTypefaceSemiBold, kTypefaceSemiBold, 12, 5, 0x00545252, 0x00FF9600, 0x00FF9600, clNone);
    TKorvexFontDesignSettings TableDataStatusNegativeFont = MakeFontDesign(
        kTypefaceSemiBold, kTypefaceSemiBold, 12, 5, 0x00FF9600, 0x00FF9600, 0x00FF9600, clNone);
    TColor LineColor = 0x00545252;
    TColor EntryLineColor = 0x00B1B0AA;
    std::int32_t ActionFocusMode = 2;
    std::int32_t CategoryFocusMode = 2;
    std::int32_t RowFocusMode = 2;
    // The three left offsets grow from 40 to 62 to 77 parts of 880, so categories start right of
    // the table's edge and entries right of their categories.
    double LeftOffset = 40.0 / 880;
    double LeftCategoryOffset = 62.0 / 880;
    double LeftEntryOffset = 77.0 / 880;
    double RightOffset = 40.0 / 880;
    // An entry row and a category's header row share the same height of 28 parts of 495.
    double RowEntryHeight = 28.0 / 495;
    double CellEntryHorizontalSpace = 10.0 / 880;
    double CategoryClosedHeight = 39.0 / 495;
    double CategoryHeaderHeight = 28.0 / 495;
    double CategoryBottomPadding = 14.0 / 495;

    // Each accessor scales along the axis its fraction was written for; swapping ScaleWidth and
    // ScaleHeight would mis-size the value whenever the frame is not square.
    [[nodiscard]] std::int32_t ScaledLeftOffset() const { return ScaleWidth(LeftOffset); }
    [[nodiscard]] std::int32_t ScaledLeftCategoryOffset() const { return ScaleWidth(LeftCategoryOffset); }
    [[nodiscard]] std::int32_t ScaledLeftEntryOffset() const { return ScaleWidth(LeftEntryOffset); }
    [[nodiscard]] std::int32_t ScaledRightOffset() const { return ScaleWidth(RightOffset); }
    [[nodiscard]] std::int32_t ScaledCellEntryHorizontalSpace() const { return ScaleWidth(CellEntryHorizontalSpace); }
    [[nodiscard]] std::int32_t ScaledRowEntryHeight() const { return ScaleHeight(RowEntryHeight); }
    [[nodiscard]] std::int32_t ScaledCategoryClosedHeight() const { return ScaleHeight(CategoryClosedHeight); }
    [[nodiscard]] std::int32_t ScaledCategoryHeaderHeight() const { return ScaleHeight(CategoryHeaderHeight); }
    [[nodiscard]] std::int32_t ScaledCategoryBottomPadding() const { return ScaleHeight(CategoryBottomPadding); }
};
