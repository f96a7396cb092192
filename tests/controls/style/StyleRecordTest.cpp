/*
 * Checks the style records built by StartStyles: DPI-scaled getters that round halves to even, the
 * wheel's progress levels and completion colours, the dark and warning palettes, date- and
 * switch-driven wheel shadows, the debug-rectangle switch, dyslexic font substitution and locale
 * fonts read from a list file. The styles are reached through DefaultStyle(), WarningStyle() and
 * DarkStyle(). Tests that need other options call StartStyles again and read the styles
 * afterwards. The fixture starts them with default options before each test and calls
 * Korvex3StyleTeardown after it.
 */
#include "controls/style/StyleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "controls/ScreenDpi.h"
#include "support/TempDir.h"

namespace {

class StyleRecordTest : public ::testing::Test {
protected:
    void SetUp() override { StartStyles({}); }
    void TearDown() override { Korvex3StyleTeardown(); }
};

TEST_F(StyleRecordTest, ScaledGettersAt96And144Dpi)
{
    // Each case pairs a getter with its expected result at 96 and 144 dpi. 144 is 1.5 times 96, so
    // a Checkbox width of 200 becomes 300, and a half such as 241.5 is rounded to its even
    // neighbour.
    struct Case {
        const char* name;
        std::function<std::int32_t(const TKorvex3Style&)> getter;
        std::int32_t at96;
        std::int32_t at144;
    };
    const Case cases[] = {
        {"Checkbox.ScaledWidth", [](const TKorvex3Style& s) { return s.Checkbox.ScaledWidth(); }, 200, 300},
        {"Checkbox.ScaledHeight", [](const TKorvex3Style& s) { return s.Checkbox.ScaledHeight(); }, 14, 21},
        {"ButtonBar.ScaledCollapsedBarHeight",
         [](const TKorvex3Style& s) { return s.ButtonBar.ScaledCollapsedBarHeight(); }, 52, 78},
        {"ButtonBar.ScaledExpandedBarHeight", // 241.5 goes to the even 242
         [](const TKorvex3Style& s) { return s.ButtonBar.ScaledExpandedBarHeight(); }, 161, 242},
        {"ButtonBar.ScaledJumperWidth", [](const TKorvex3Style& s) { return s.ButtonBar.ScaledJumperWidth(); }, 30, 45},
        {"Wheel.ScaledDiameter", [](const TKorvex3Style& s) { return s.Wheel.ScaledDiameter(); }, 282, 423},
        {"Wheel.ScaledOuterProgressWidth", // 37.5 goes to 38
         [](const TKorvex3Style& s) { return s.Wheel.ScaledOuterProgressWidth(); }, 25, 38},
        {"Wheel.ScaledInnerProgressWidth", // 4.5 goes to 4
         [](const TKorvex3Style& s) { return s.Wheel.ScaledInnerProgressWidth(); }, 3, 4},
        {"Wheel.ScaledProgressDistance", [](const TKorvex3Style& s) { return s.Wheel.ScaledProgressDistance(); }, 6, 9},
        {"Wheel.ScaledTopOffset", [](const TKorvex3Style& s) { return s.Wheel.ScaledTopOffset(); }, 29, 44},
        {"Wheel.StandardText.Upper.ScaledFontBottomLine",
         [](const TKorvex3Style& s) { return s.Wheel.StandardText.Upper.ScaledFontBottomLine(); }, 146, 219},
        {"StatusButton.ScaledHeight", [](const TKorvex3Style& s) { return s.StatusButton.ScaledHeight(); }, 44, 66},
        {"StatusButton.ScaledWidth", [](const TKorvex3Style& s) { return s.StatusButton.ScaledWidth(); }, 240, 360},
        {"StatusButton.ScaledProgressWidth",
         [](const TKorvex3Style& s) { return s.StatusButton.ScaledProgressWidth(); }, 30, 45},
        {"StatusButton.ScaledTextLeftOffset", // N(4.5) = 4; N(6.75) = 7
         [](const TKorvex3Style& s) { return s.StatusButton.ScaledTextLeftOffset(); }, 4, 7},
        {"Table.Header.ScaledHeightDifference", // 141 - N(58.5) = 141 - 58
         [](const TKorvex3Style& s) { return s.Table.Header.ScaledHeightDifference(); }, 55, 83},
        {"Table.TableDataFont.ScaledFontSize",
         [](const TKorvex3Style& s) { return s.Table.TableDataFont.ScaledFontSize(); }, 12, 18},
        {"Window.ScaledWidth", [](const TKorvex3Style& s) { return s.Window.ScaledWidth(); }, 880, 1320},
        {"MenuBar.ScaledHeight", [](const TKorvex3Style& s) { return s.MenuBar.ScaledHeight(); }, 42, 63},
    };
    // Both DPIs read DefaultStyle() without restarting the styles, so the scaled values follow the
    // DPI in force at the call. Each inner block ends its ScopedScreenDpi before the next one is
    // made.
    for (const Case& c : cases) {
        {
            ScopedScreenDpi dpi(96);
            EXPECT_EQ(c.getter(DefaultStyle()), c.at96) << c.name << " at 96 dpi";
        }
        {
            ScopedScreenDpi dpi(144);
            EXPECT_EQ(c.getter(DefaultStyle()), c.at144) << c.name << " at 144 dpi";
        }
    }
    EXPECT_EQ(DefaultStyle().ButtonBar.ShadowAlpha(), 102); // N(255 x 0.4)
}

TEST_F(StyleRecordTest, LevelsAreAtMostComparisons)
{
    const TKorvexWheelDesignSettings& wheel = DefaultStyle().Wheel;
    // The cases put the bounds at 1/3 and 2/3 with at-most comparisons. 1/3 itself is still level
    // 0 while 0.34 is level 1, and 2/3 is level 1 while 0.7 is level 2. NaN fails every
    // comparison, so it falls through to the top level 2.
    const struct {
        double progress;
        std::int32_t level;
    } cases[] = {{0.0, 0}, {1.0 / 3, 0}, {0.34, 1}, {2.0 / 3, 1}, {0.7, 2}, {1.0, 2}, {std::nan(""), 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(wheel.GetLevel(c.progress), c.level) << c.progress;
    }
}

TEST_F(StyleRecordTest, CompleteColorsFollowLevelAndChangeMode)
{
    // Built-in ends: critical 0x002300FF, warning 0x00FF00BE, protected 0x00FFC800.
    const struct {
        // In the blending modes the weight w is progress times 255, rounded half to even: 0.5
        // gives 128 and 1.0 gives 255. Mode 0 and unknown modes take the end colour of the level
        // alone.
        double progress;
        std::int32_t mode;
        TColor start;
        TColor end;
    } cases[] = {
        {0.2, 0, 0x00FF9600, 0x002300FF},
        {0.2, 2, 0x00FF9600, 0x002300FF},
        {0.5, 0, 0x00FF9600, 0x00FF00BE},
        {0.5, 1, 0x00FF9600, 0x00FF645F}, // w = N(127.5) = 128: Mix(warning end 127, protected end 128)
        {0.5, 2, 0x00FF9600, 0x009100DE}, // Mix(critical end 127, warning end 128)
        {0.9, 1, 0x00FF9600, 0x00FFC800},
        {0.9, 7, 0x00FF9600, 0x00FFC800}, // unknown mode: the level's own end colour
        {0.2, 7, 0x00FF9600, 0x002300FF},
        {1.0, 2, 0x00FF9600, 0x00FFC800}, // w = 255: all protected end
    };
    for (const auto& c : cases) {
        // Each case copies the default wheel, so setting ColorChangeMode never alters the style
        // that later cases read.
        TKorvexWheelDesignSettings wheel = DefaultStyle().Wheel;
        wheel.ColorChangeMode = c.mode;
        // start and end begin at 1 so the checks show that GetCompleteColors wrote both outputs.
        // The start colour is the same in every case, and the return value repeats end.
        TColor start = 1;
        TColor end = 1;
        const TColor result = wheel.GetCompleteColors(c.progress, start, end);
        EXPECT_EQ(start, c.start) << c.progress << " mode " << c.mode;
        EXPECT_EQ(end, c.end) << c.progress << " mode " << c.mode;
        EXPECT_EQ(result, end);
    }
    // Mix weighs each colour by the number beside it. Weight 255 against 0 returns the first
    // colour unchanged, and a second weight above 255 against 0 still yields exactly the second
    // colour.
    EXPECT_EQ(Mix(0x00112233, 255, 0x00FFFFFF, 0), 0x00112233u);
    EXPECT_EQ(Mix(0x00112233, 0, 0x00FFFFFF, 300), 0x00FFFFFFu);
}

TEST_F(StyleRecordTest, PalettesSetTheirFieldsOnly)
{
    // The dark palette overrides chosen fields on top of the light values. The checks mix
    // overridden fields with fields it leaves alone.
    const TKorvex3Style& dark = DarkStyle();
    EXPECT_EQ(dark.Window.BackgroundColor, 0x004E4138u);
    EXPECT_EQ(dark.Window.FontColor, 0x00F5F5F5u);
    EXPECT_EQ(dark.Checkbox.EnabledState.FontColor, 0x004E4138u);
    EXPECT_EQ(dark.Checkbox.EnabledState.FontFocusedColor, 0x0045372Cu);
    EXPECT_EQ(dark.Checkbox.EnabledState.BackgroundColor, 0x00FF9600u); // not a palette field
    EXPECT_EQ(dark.Wheel.OuterIncompleteColor, 0x0045372Cu);
    EXPECT_EQ(dark.Table.Header.ActionFont.BackgroundColor, 0x0045372Cu);
    EXPECT_EQ(dark.MenuBar.LineColor, 0x0082786Eu);
    EXPECT_EQ(dark.Wheel.LevelText.Lower.FontColor, 0x00F5F5F5u);
    EXPECT_EQ(dark.Table.TableDataFont.FontColor, 0x00F5F5F5u);
    EXPECT_EQ(dark.Table.TableDataFont.FontHoveredColor, 0x00FF9600u);
    EXPECT_EQ(dark.ButtonBar.PageViewTextColor, 0x00FF9600u);
    // Fonts outside the lists keep their light values.
    EXPECT_EQ(dark.Table.TableDataStatusPositiveFont.FontColor, 0x00545252u);
    EXPECT_EQ(dark.ProgressBar.Background.FontColor, 0x00545252u);
    EXPECT_EQ(dark.OptionsView.PlainFont.FontColor, 0x00545252u);
    EXPECT_EQ(dark.DrivePicker.Font.FontColor, 0x00545252u);
    EXPECT_EQ(dark.StatusButton.CompleteColorGood, 0x00FFC800u);

    // The warning and default styles keep their own values for fields the dark palette sets.
    EXPECT_EQ(WarningStyle().Window.BackgroundColor, 0x00807A78u);
    EXPECT_EQ(WarningStyle().ButtonBar.UpperLineColor, 0x00ABA9A4u);
    EXPECT_EQ(DefaultStyle().Window.BackgroundColor, 0x00F5F5F0u);
    EXPECT_EQ(DefaultStyle().Table.TableDataFont.FontColor, 0x00545252u);
}

TEST_F(StyleRecordTest, FrostyShadowFrom24DecemberOrBySwitchInAllStyles)
{
    // The shadow turns frosty from 24 through 31 December and is the silhouette on 23 December and
    // from 1 January on. BetweenTheYears forces the frosty wheel on any date, here mid-June.
    const struct {
        int month;
        int day;
        bool betweenTheYears;
        std::int32_t shadow;
    } cases[] = {
        {12, 23, false, wsmSilhouette}, {12, 24, false, wsmFrostyWheel}, {12, 31, false, wsmFrostyWheel},
        {1, 1, false, wsmSilhouette},   {6, 15, true, wsmFrostyWheel},   {11, 30, false, wsmSilhouette},
    };
    for (const auto& c : cases) {
        // StartStyles runs for each case, so each date is applied to freshly built default,
        // warning and dark styles.
        StartStyles({.BetweenTheYears = c.betweenTheYears, .Month = c.month, .Day = c.day});
        EXPECT_EQ(DefaultStyle().Wheel.OuterShadow, c.shadow) << c.month << "-" << c.day;
        EXPECT_EQ(WarningStyle().Wheel.OuterShadow, c.shadow) << c.month << "-" << c.day;
        EXPECT_EQ(DarkStyle().Wheel.OuterShadow, c.shadow) << c.month << "-" << c.day;
    }
}

TEST_F(StyleRecordTest, DebugRectSwitchReachesTheVariants)
{
    // The one switch sets DebugRects on the status button, table, dialog and button bar of every
    // variant, but not on the wheel.
    StartStyles({.DebugRect = true});
    for (const TKorvex3Style* s : {&DefaultStyle(), &WarningStyle(), &DarkStyle()}) {
        EXPECT_TRUE(s->StatusButton.DebugRects);
        EXPECT_TRUE(s->Table.DebugRects);
        EXPECT_TRUE(s->Dialog.DebugRects);
        EXPECT_TRUE(s->ButtonBar.DebugRects);
        EXPECT_FALSE(s->Wheel.DebugRects);
    }
    // Restarting with default options clears the flag again, so the setting lasts only until the
    // next StartStyles.
    StartStyles({});
    EXPECT_FALSE(DarkStyle().Table.DebugRects);
}

TEST_F(StyleRecordTest, DyslexicFontsRenameGroupsAndKeepTheStatusFontInProportion)
{
    // SetUp started the styles with default options, so the dyslexic face is off at first.
    EXPECT_FALSE(IsDyslexicFontActive());
    UseDyslexicFonts();
    EXPECT_TRUE(IsDyslexicFontActive());
    // Every variant is renamed. Some groups also switch to the bold dyslexic file, the button bar
    // keeps its Work Sans file under the new name, and the options plus font keeps its own family.
    for (const TKorvex3Style* s : {&DefaultStyle(), &WarningStyle(), &DarkStyle()}) {
        EXPECT_EQ(s->Table.TableDataStatusPositiveFont.FontName, "OpenDyslexic 3");
        EXPECT_EQ(s->Table.TableDataStatusPositiveFont.FontFilename, "OpenDyslexic3-Bold.ttf");
        EXPECT_EQ(s->ButtonBar.Font.FontName, "OpenDyslexic 3");
        EXPECT_EQ(s->ButtonBar.Font.FontFilename, "WorkSans-Regular.ttf");
        EXPECT_EQ(s->Wheel.StandardText.Lower.FontFilename, "OpenDyslexic3-Bold.ttf");
        EXPECT_EQ(s->Wheel.LevelText.Lower.FontName, "OpenDyslexic 3");
        EXPECT_EQ(s->Table.Header.NumberFont.FontName, "OpenDyslexic 3");
        EXPECT_EQ(s->Window.FontName, "OpenDyslexic 3");
        EXPECT_EQ(s->About.FontNameSmall, "OpenDyslexic 3");
        EXPECT_EQ(s->OptionsView.PlusFont.FontName, "Work Sans ExtraLight");
        // As large as without the dyslexic face, like every other text.
        EXPECT_EQ(s->StatusButton.Font.FontSize, 13);
        EXPECT_EQ(s->StatusButton.Height, 66.0 / 495); // room for two lines of the taller face
    }
    // Only the first backup in a run clears the flag.
    BackupStyleFonts();
    EXPECT_TRUE(IsDyslexicFontActive());
}

TEST_F(StyleRecordTest, LocaleFontsFoundByCodeOrUnderscoredCodeIgnoringCase)
{
    testsupport::TempDir dir;
    // Lines are code=family with CRLF endings. Codes match ignoring case and with the hyphen read
    // as an underscore, so pt-BR and PT-br find pt_BR. pt and de-de find nothing and keep Work
    // Sans.
    const std::string list = dir.writeFile("fonts.lst", "ja=Noto Sans CJK JP\r\npt_BR=Noto Sans\r\n");
    const struct {
        const char* code;
        const char* regular; // expected Window.FontName afterwards
    } cases[] = {{"pt-BR", "Noto Sans"},          {"PT-br", "Noto Sans"}, {"JA", "Noto Sans CJK JP"},
                 {"de-de", "Work Sans"},          {"pt", "Work Sans"}};
    for (const auto& c : cases) {
        // Restarting before each load keeps an earlier match from carrying into the next case.
        StartStyles({});
        LoadLocaleBasedFontsFrom(list, c.code);
        EXPECT_EQ(DefaultStyle().Window.FontName, c.regular) << c.code;
        EXPECT_EQ(DarkStyle().Table.TableDataFont.FontName, c.regular) << c.code;
    }
    StartStyles({});
    LoadLocaleBasedFontsFrom(list, "pt-BR");
    // Besides the regular texts, semibold groups and the wheel's one-line font also take the
    // family. The regular groups keep their Work Sans file.
    EXPECT_EQ(DefaultStyle().NewsLabel.HeaderFont.FontName, "Noto Sans");
    EXPECT_EQ(DefaultStyle().NewsLabel.HeaderFont.FontFilename, ""); // the SemiBold files become empty
    EXPECT_EQ(DefaultStyle().Table.TableDataFont.FontFilename, "WorkSans-Regular.ttf");
    EXPECT_EQ(DefaultStyle().Wheel.OneLineTextFont.FontName, "Noto Sans");

    StartStyles({});
    // A list file that does not exist leaves the built-in family in place.
    LoadLocaleBasedFontsFrom(dir.file("missing.lst"), "pt-BR");
    EXPECT_EQ(DefaultStyle().Window.FontName, "Work Sans");
}

} // namespace
