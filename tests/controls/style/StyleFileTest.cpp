/*
 * Checks the style file reader and writer: how colour texts decode and encode, the order and type
 * code of every element written, round trips at 96 and 144 dpi, and how reading copes with bad
 * values, broken or foreign files and failed writes. The fixture starts the styles around each
 * test and writes texts into a temporary folder. LoadText loads them over fresh copies of the
 * three built-in styles, so each load starts from the defaults. Several tests compare styles
 * through SaveStyleFile: two styles count as equal when they write the same file.
 */
#include "controls/style/StyleFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "controls/ScreenDpi.h"
#include "support/TempDir.h"

namespace {

class StyleFileTest : public ::testing::Test {
protected:
    // The built-in styles are started before each test and torn down after it, so no test sees
    // another's changes.
    void SetUp() override { StartStyles({}); }
    void TearDown() override { Korvex3StyleTeardown(); }

    // Loads TEXT as a style file into fresh copies of the three built-in styles.
    TStyleFileResult LoadText(const std::string& text)
    {
        // Copies are taken anew on every call, so a second LoadText in the same test starts from
        // the defaults again, as BrokenOrForeignFilesChangeNothing needs.
        standard = DefaultStyle();
        warning = WarningStyle();
        critical = DarkStyle();
        // writeFile puts the text in the temporary folder and returns the path the loader reads.
        return LoadStyleFile(dir.writeFile("style.xml", text), standard, warning, critical);
    }

    // Only the standard section is filled; the warning and critical sections are absent from the
    // text.
    static std::string Wrap(const std::string& standardBody)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<korvex3style><standard>" + standardBody +
               "</standard></korvex3style>\n";
    }

    // Every file the tests write lives in this folder.
    testsupport::TempDir dir;
    TKorvex3Style standard;
    TKorvex3Style warning;
    TKorvex3Style critical;
};

TEST_F(StyleFileTest, ColourTextsDecodeByNameNumberOrHexadecimal)
{
    const struct {
        const char* text;
        std::optional<TColor> value;
    } cases[] = {
        {"clWhite", 0x00FFFFFF}, {"clwhite", 0x00FFFFFF},      {"CLWHITE", 0x00FFFFFF},
        {"clNone", 0x1FFFFFFF},  {"$1FFFFFFF", 0x1FFFFFFF},    {"536870911", 0x1FFFFFFF},
        {"$00f5f5f0", 0x00F5F5F0}, {"-1", 0xFFFFFFFF},         {"clHighlight", 0x8000000D},
        {"cl3DDkShadow", 0x80000015}, {"red", std::nullopt},   {"$", std::nullopt},
        {"$12G4", std::nullopt}, {"", std::nullopt},           {"12 ", std::nullopt},
        {"$123456789", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeStyleColor(c.text), c.value) << c.text;
    }
    // The encoder writes a name where one matches exactly and otherwise $ with eight upper-case
    // hexadecimal digits, as for 0x00F5F5F0.
    EXPECT_EQ(EncodeStyleColor(0x00808080), "clGray");
    EXPECT_EQ(EncodeStyleColor(0x00F5F5F0), "$00F5F5F0");
    EXPECT_EQ(EncodeStyleColor(0x8000001F), "clForm");
    EXPECT_EQ(EncodeStyleColor(0x20000000), "clDefault");
}

// The external format: every element in write order with its code.
TEST_F(StyleFileTest, LayoutMatchesTheFileFormat)
{
    // A font group's ten children in the order they are written, each prefixed with the element's
    // path.
    const auto font = [](const std::string& at) {
        std::vector<std::string> out;
        for (const char* f : {"FontName:T", "FontFilename:T", "FontSize:A", "Tracking:I", "FontColor:C",
                              "FontFocusedColor:C", "FontFocusedStyle:I", "FontHoveredColor:C",
                              "FontHoveredStyle:I", "BackgroundColor:C"}) {
            out.push_back(at + "/" + f);
        }
        return out;
    };
    // A text line's children, used twice per L element: once under Upper and once under Lower.
    const auto line = [](const std::string& at) {
        std::vector<std::string> out;
        for (const char* f : {"StyleDiameter:I", "FontName:T", "FontFilename:T", "FontSize:A", "Tracking:I",
                              "FontColor:C", "BackgroundColor:C", "TextSizeMode:I", "FontTopLine:S",
                              "FontBottomLine:S"}) {
            out.push_back(at + "/" + f);
        }
        return out;
    };
    // Each part as "Element:Code" items; F, L and TH expand to their children.
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"Window", "Width:A Height:A BackgroundColor:C FontColor:C FontName:T"},
        {"Checkbox", "Width:W Height:H Background:F EnabledState:F DisabledState:F"},
        {"ProgressBar", "Height:H Background:F Progressed:F"},
        {"Wheel",
         "TopOffset:H Diameter:A OuterProgressWidth:D InnerProgressWidth:D ProgressDistance:D OuterShadow:I "
         "OuterShadowColor:C OuterShadowParallax:B OuterGradientMode:I InnerGradientMode:I ColorChangeMode:I "
         "OuterIncompleteColor:C InnerIncompleteColor:C OuterCompleteColorProtectedStart:C "
         "OuterCompleteColorProtectedEnd:C OuterCompleteColorWarningStart:C OuterCompleteColorWarningEnd:C "
         "OuterCompleteColorCriticalStart:C OuterCompleteColorCriticalEnd:C InnerCompleteColorStart:C "
         "InnerCompleteColorEnd:C HoverMode:I HoverColor:C HoverTextColor:C FocusMode:I FocusColor:C "
         "FocusTextColor:C ContinuousColor:C ContinuousClockwise:B ContinuousModifier:I TickCount:I TickWidth:A "
         "StatusTickCount:I StatusTickWidth:A StandardText:L ProgressText:L LevelText:L LineOneAutoSize:I "
         "OneLineTextFont:F"},
        {"Status",
         "TopOffset:H RightOffset:W Width:W Height:H ProgressWidth:SH WheelWidth:SH StatusTickCount:I "
         "StatusTickWidth:I CompleteColorCritical:C CompleteColorWarning:C CompleteColorGood:C IncompleteColor:C "
         "HoverMode:I HoverColor:C FocusMode:I FocusColor:C Font:F TextTopOffset:SH TextLeftOffset:SW "
         "InnerSymbolMode:I"},
        {"ButtonBar",
         "IconHeight:H IconWidthRelative:B IconMaxHorizontalCount:I SubMenuMultiRow:B "
         "SubMenuSpreadSingleRowWidth:B CollapsedBarHeight:H ExpandedBarHeight:H IconRowHeight:H "
         "AnimationUpdateFrequencyMS:I ShadowHeight:H ShadowColor:C ShadowTransparencyStartColor:C "
         "UpperLineWidth:H UpperLineColor:C HoverColor:C HoverHue:I HoverMode:I FocusColor:C FocusHue:I "
         "FocusMode:I Font:F PageViewTextColor:C JumperColor:C JumperTopOffset:H JumperWidth:W JumperHeight:H "
         "JumperLineCount:I FocusDistancePixels:I"},
        {"About", "FontName:T FontNameSmall:T FontSizeProduct:A FontSizeComments:A FontSizeCopyright:A"},
        {"MenuBar",
         "ReplacesSystemWindowTitleBar:B LogoTopOffset:H TopOffset:H LeftOffset:W Height:H ButtonWidth:W "
         "ButtonSpacer:W HoverMode:I FocusMode:I Font:F LineColor:C SystemButtonWidth:W SystemButtonDistance:W"},
        {"NewsLabel", "HeaderFont:F TextFont:F FocusMode:I HoverMode:I"},
        {"LinkPanel", "Font:F"},
        {"Table",
         "Header:TH TableCategoryFont:F TableHeaderFont:F TableDataFont:F TableDataStatusPositiveFont:F "
         "TableDataStatusNegativeFont:F LineColor:C EntryLineColor:C ActionFocusMode:I CategoryFocusMode:I "
         "RowFocusMode:I LeftOffset:W LeftCategoryOffset:W LeftEntryOffset:W RightOffset:W RowEntryHeight:H "
         "CellEntryHorizontalSpace:W CategoryClosedHeight:H CategoryHeaderHeight:H CategoryBottomPadding:H"},
        {"StatisticsOverview",
         "Height:H NumberFontLineOffset:H TickWidth:I TextDistance:W TextDistanceLineLength:W CountFont:F Font:F "
         "FontPercentage:F FontCaption:F"},
        {"StatisticsHistory",
         "Height:H XLineCount:I DotRadiusX:W Font:F LineWidth:I LineColor:C TopOffset:H BottomAxleOffset:H "
         "BottomAxleTextOffset:H"},
        {"DrivePicker", "Height:H TopOffset:H ColumnWidth:W Font:F"},
        {"OnAccessDialog",
         "BackgroundColor:C LineColor:C Width:W Height:H HeaderHeight:H ButtonBarHeight:H IconLeftDistance:W "
         "IconBottomDistance:H HeaderTextBottomDistance:H CaptionTopDistance:H TextSideDistance:W HeaderFont:F "
         "CaptionFont:F TextFont:F DetailFont:F ButtonFont:F"},
    };
    std::vector<std::string> expected;
    const auto append = [&](const std::vector<std::string>& items) {
        expected.insert(expected.end(), items.begin(), items.end());
    };
    for (const auto& [part, items] : parts) {
        std::istringstream in(items);
        for (std::string item; in >> item;) {
            // Splits at the first colon: "ProgressWidth:SH" gives the name ProgressWidth and the
            // code SH.
            const std::string name = item.substr(0, item.find(':'));
            const std::string code = item.substr(item.find(':') + 1);
            const std::string at = part + "/" + name;
            if (code == "F") {
                append(font(at));
            } else if (code == "L") {
                append(line(at + "/Upper"));
                append(line(at + "/Lower"));
            } else if (code == "TH") {
                for (const char* h : {"Height:H", "TextBottomOffset:H", "SmallSizeHeight:H"}) {
                    expected.push_back(at + "/" + h);
                }
                append(font(at + "/NumberFont"));
                append(font(at + "/TextFont"));
                append(font(at + "/ActionFont"));
                expected.push_back(at + "/IconDistance:W");
                expected.push_back(at + "/ActionDistance:W");
            } else {
                // Any other code is kept as it stands after the element's path, as in
                // "Window/Width:A".
                expected.push_back(at + ":" + code);
            }
        }
    }
    // Compared as whole vectors, so an element out of order fails as surely as a missing one.
    EXPECT_EQ(StyleFileLayout(), expected);
}

std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened yields an empty string, which the callers' finds then fail on.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(StyleFileTest, WrittenFileRoundTripsToWholePixelsAtEachResolution)
{
    const struct {
        int dpi;
        const char* collapsed;
        const char* expanded;
        double expandedBack; // ExpandedBarHeight read back, as a fraction of 495
    } cases[] = {{96, "<CollapsedBarHeight>52</CollapsedBarHeight>", "<ExpandedBarHeight>161</ExpandedBarHeight>",
                  161.0 / 495},
                 {144, "<CollapsedBarHeight>78</CollapsedBarHeight>", "<ExpandedBarHeight>242</ExpandedBarHeight>",
                  (242.0 / 1.5) / 495}};
    // Each case pins the dpi, and the file holds whole pixels at that resolution:
    // ExpandedBarHeight is 161 at 96 dpi and 242 at 144 dpi.
    for (const auto& c : cases) {
        ScopedScreenDpi dpi(c.dpi);
        const std::string path = dir.file("style/Pellmarsh.xml"); // the folder does not exist yet
        ASSERT_TRUE(SaveStyleFile(path, DefaultStyle(), WarningStyle(), DarkStyle()).Ok);
        const std::string text = ReadAll(path);
        // rfind from position 0 tests that the text starts with the XML declaration.
        EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u);
        EXPECT_NE(text.find(c.collapsed), std::string::npos) << c.dpi;
        EXPECT_NE(text.find(c.expanded), std::string::npos) << c.dpi;
        // The fixed-duration flag is never written.
        EXPECT_EQ(text.find("AnimateFixedDuration"), std::string::npos);

        TKorvex3Style s, w, k;
        // Values unlike the defaults: the height must be replaced by the file's value, while the
        // flag must survive because the file lacks it.
        s.ButtonBar.ExpandedBarHeight = 0;
        s.Wheel.AnimateFixedDuration = true;
        ASSERT_TRUE(LoadStyleFile(path, s, w, k).Ok);
        // At 144 dpi the 242 pixels read back as 242 / 1.5 = 161.33 design pixels, then as a share
        // of 495; the scaled heights still match the defaults.
        EXPECT_NEAR(s.ButtonBar.ExpandedBarHeight, c.expandedBack, 1e-12) << c.dpi;
        EXPECT_EQ(s.ButtonBar.ScaledExpandedBarHeight(), DefaultStyle().ButtonBar.ScaledExpandedBarHeight());
        EXPECT_EQ(s.Wheel.ScaledOuterProgressWidth(), DefaultStyle().Wheel.ScaledOuterProgressWidth());
        EXPECT_EQ(s.StatusButton.ScaledTextLeftOffset(), DefaultStyle().StatusButton.ScaledTextLeftOffset());
        EXPECT_EQ(s.Table.TableDataFont.ScaledFontSize(), DefaultStyle().Table.TableDataFont.ScaledFontSize());
        EXPECT_TRUE(s.Wheel.AnimateFixedDuration); // not in the file: kept
        EXPECT_EQ(k.Window.BackgroundColor, DarkStyle().Window.BackgroundColor);
        EXPECT_EQ(w.Window.BackgroundColor, WarningStyle().Window.BackgroundColor);
        EXPECT_EQ(k.Table.TableDataStatusPositiveFont.FontFilename, "Work Sans SemiBold");
        // Removing the folder makes the next case create it again.
        std::filesystem::remove_all(dir.file("style"));
    }
}

TEST_F(StyleFileTest, WrittenAt144ReadAt96IsOneAndAHalfTimesTheDesign)
{
    const std::string path = dir.file("p.xml");
    {
        ScopedScreenDpi dpi(144);
        ASSERT_TRUE(SaveStyleFile(path, DefaultStyle(), WarningStyle(), DarkStyle()).Ok);
    }
    ScopedScreenDpi dpi(96);
    TKorvex3Style s, w, k;
    ASSERT_TRUE(LoadStyleFile(path, s, w, k).Ok);
    // Pixels written at 144 dpi are read as pixels at 96 dpi, so everything comes out 1.5 times
    // the design: the 52-pixel collapsed bar is 78, and the 282 diameter is 423.
    EXPECT_EQ(s.ButtonBar.ScaledCollapsedBarHeight(), 78);
    EXPECT_EQ(s.Wheel.ScaledDiameter(), 423);
    EXPECT_EQ(s.Checkbox.ScaledWidth(), 300);
}

TEST_F(StyleFileTest, WrittenColoursUseNamesOnlyForExactMatches)
{
    ScopedScreenDpi dpi(96);
    const std::string path = dir.file("p.xml");
    // Written at 96 dpi, so offsets appear as the design's whole pixels, such as TextLeftOffset 4.
    ASSERT_TRUE(SaveStyleFile(path, DefaultStyle(), WarningStyle(), DarkStyle()).Ok);
    const std::string text = ReadAll(path);
    // Exact matches are written by name and other colours in hexadecimal; booleans are written as
    // 0 and 1.
    for (const char* piece : {"<JumperColor>clGray</JumperColor>",
                              "<ShadowTransparencyStartColor>clSilver</ShadowTransparencyStartColor>",
                              "<OuterShadowColor>clBlack</OuterShadowColor>", "<HoverTextColor>clWhite</HoverTextColor>",
                              "<BackgroundColor>clNone</BackgroundColor>", "<BackgroundColor>$00F5F5F0</BackgroundColor>",
                              "<TextLeftOffset>4</TextLeftOffset>", "<OuterShadowParallax>0</OuterShadowParallax>",
                              "<ContinuousClockwise>1</ContinuousClockwise>"}) {
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
    }
}

TEST_F(StyleFileTest, OneElementChangesOneFieldOnly)
{
    // The one element sits in the standard section, so warning and critical stay as built.
    ASSERT_TRUE(LoadText(Wrap("<Window><BackgroundColor>$00FFFFFF</BackgroundColor></Window>")).Ok);
    TKorvex3Style expected = DefaultStyle();
    expected.Window.BackgroundColor = 0x00FFFFFF;
    EXPECT_EQ(standard.Window.BackgroundColor, 0x00FFFFFFu);
    // Compare through the writer: both styles produce the same file.
    const std::string a = dir.file("a.xml");
    const std::string b = dir.file("b.xml");
    ASSERT_TRUE(SaveStyleFile(a, standard, warning, critical).Ok);
    ASSERT_TRUE(SaveStyleFile(b, expected, WarningStyle(), DarkStyle()).Ok);
    EXPECT_EQ(ReadAll(a), ReadAll(b));
}

TEST_F(StyleFileTest, ValuesThatAreNoNumbersKeepTheirFieldsAndABadColourStopsReading)
{
    ScopedScreenDpi dpi(96);
    // Text that is no number, such as "big", "x" or "true", leaves its field alone. The first
    // colour that cannot be decoded stops reading, even before a valid clRed.
    const TStyleFileResult result = LoadText(Wrap(
        "<Wheel><Diameter>big</Diameter><TickCount>x</TickCount><OuterShadowParallax>true</OuterShadowParallax>"
        "<AnimateFixedDuration>1</AnimateFixedDuration></Wheel>"
        "<Status><Height>0</Height><ProgressWidth>20</ProgressWidth></Status>"
        "<ButtonBar><IconHeight>100</IconHeight><ShadowColor>grey</ShadowColor>"
        "<UpperLineColor>clRed</UpperLineColor></ButtonBar>"
        "<MenuBar><LineColor>clRed</LineColor></MenuBar>"));
    EXPECT_FALSE(result.Ok);
    // The error names the element's full path and the text that failed.
    EXPECT_NE(result.Error.find("standard/ButtonBar/ShadowColor"), std::string::npos) << result.Error;
    EXPECT_NE(result.Error.find("grey"), std::string::npos) << result.Error;
    EXPECT_EQ(standard.Wheel.Diameter, 282);
    // TickCount keeps 36, because "x" is no number.
    EXPECT_EQ(standard.Wheel.TickCount, 36);
    EXPECT_FALSE(standard.Wheel.OuterShadowParallax);
    EXPECT_TRUE(standard.Wheel.AnimateFixedDuration); // read although never written
    EXPECT_EQ(standard.StatusButton.Height, 0.0);
    // Status Height 0 is taken, and ProgressWidth, a share of that height, then has no base to be
    // read against.
    EXPECT_EQ(standard.StatusButton.ProgressWidth, 30.0 / 44); // zero base: no number
    EXPECT_EQ(standard.ButtonBar.IconHeight, 100.0 / 495);     // read before the bad colour
    // Reading stopped at ShadowColor, so UpperLineColor in the same part and the menu bar's line
    // colour after it keep their defaults.
    EXPECT_EQ(standard.ButtonBar.ShadowColor, DefaultStyle().ButtonBar.ShadowColor);
    EXPECT_EQ(standard.ButtonBar.UpperLineColor, DefaultStyle().ButtonBar.UpperLineColor);
    EXPECT_EQ(standard.MenuBar.LineColor, DefaultStyle().MenuBar.LineColor);
}

TEST_F(StyleFileTest, AboutIsReadAfterTheLinkPanel)
{
    // Written before the link panel, read after it: a bad link-panel colour leaves About unread.
    const TStyleFileResult result = LoadText(Wrap("<About><FontName>Other</FontName></About>"
                                                  "<LinkPanel><Font><FontColor>bad</FontColor></Font></LinkPanel>"
                                                  "<NewsLabel><FocusMode>5</FocusMode></NewsLabel>"));
    EXPECT_FALSE(result.Ok);
    // The news label comes before the link panel in reading, so its FocusMode of 5 is taken before
    // the bad colour stops reading.
    EXPECT_EQ(standard.NewsLabel.FocusMode, 5);
    EXPECT_EQ(standard.About.FontName, "Work Sans");
}

TEST_F(StyleFileTest, ZeroDiameterGivesNoRelativeWidths)
{
    // OuterProgressWidth is a share of the diameter; with a diameter of 0 it keeps its default of
    // 25/282.
    ASSERT_TRUE(LoadText(Wrap("<Wheel><Diameter>0</Diameter><OuterProgressWidth>10</OuterProgressWidth></Wheel>"
                              "<Wheel><Diameter>1</Diameter></Wheel>"))
                    .Ok);
    // The second Wheel element is not applied: the diameter stays 0, not 1.
    EXPECT_EQ(standard.Wheel.Diameter, 0.0);
    EXPECT_EQ(standard.Wheel.OuterProgressWidth, 25.0 / 282);
}

TEST_F(StyleFileTest, BrokenOrForeignFilesChangeNothing)
{
    ScopedScreenDpi dpi(96);
    const std::string full = dir.file("full.xml");
    TKorvex3Style changed = DefaultStyle();
    changed.Window.BackgroundColor = 0x00123456;
    // The saved style carries a background unlike the default, so a load that took anything from a
    // broken file would show in that colour.
    ASSERT_TRUE(SaveStyleFile(full, changed, changed, changed).Ok);
    const std::string text = ReadAll(full);
    const struct {
        const char* what;
        std::string content;
        bool ok;
    } cases[] = {
        {"cut short", text.substr(0, text.size() / 2), false},
        {"not XML", "this is not a style file\n", false},
        {"root in other case", "<Korvex3Style><standard><Window><BackgroundColor>clRed</BackgroundColor>"
                               "</Window></standard></Korvex3Style>",
         true},
        {"empty document element", "<korvex3style/>", true},
    };
    for (const auto& c : cases) {
        const TStyleFileResult result = LoadText(c.content);
        EXPECT_EQ(result.Ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_NE(result.Error.find("not a readable XML document"), std::string::npos) << result.Error;
        }
        // In every case, readable or not, the standard background keeps its default.
        EXPECT_EQ(standard.Window.BackgroundColor, DefaultStyle().Window.BackgroundColor) << c.what;
    }
    TKorvex3Style s = DefaultStyle(), w = WarningStyle(), k = DarkStyle();
    // A missing file is no error and leaves the styles as they are.
    EXPECT_TRUE(LoadStyleFile(dir.file("missing.xml"), s, w, k).Ok);
}

TEST_F(StyleFileTest, AFailedWriteLeavesTheOldFileWhole)
{
    const std::string path = dir.file("p.xml");
    ASSERT_TRUE(SaveStyleFile(path, DefaultStyle(), WarningStyle(), DarkStyle()).Ok);
    const std::string before = ReadAll(path);
    // A folder in the way of the file's own folder: the folder cannot be made.
    dir.writeFile("blocked", "a file, not a folder");
    // The path's folder would have to be made where a file already stands, so the save fails with
    // an error saying so.
    const TStyleFileResult blocked =
        SaveStyleFile(dir.file("blocked/Pellmarsh.xml"), DefaultStyle(), WarningStyle(), DarkStyle());
    EXPECT_FALSE(blocked.Ok);
    EXPECT_NE(blocked.Error.find("cannot be created"), std::string::npos) << blocked.Error;
    // The target itself is a folder: the new file cannot replace it.
    std::filesystem::create_directory(dir.file("taken.xml"));
    EXPECT_FALSE(SaveStyleFile(dir.file("taken.xml"), DefaultStyle(), WarningStyle(), DarkStyle()).Ok);
    // Neither failed save touched the file written first.
    EXPECT_EQ(ReadAll(path), before);
}

} // namespace
