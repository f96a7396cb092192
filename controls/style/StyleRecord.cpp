/*
 * Keeps the three process-wide styles in one lazily built record and provides the operations that
 * fill and change them. StartStyles rebuilds the default style and copies it into the warning and
 * dark styles before each copy gets its palette. Because of that copy order, switches and
 * typefaces reach all three styles only when set on the default first or set through the group
 * setters, which loop over every style. The locale and dyslexic loaders work through those same
 * group setters. BackupStyleFonts and the dyslexic flag share the record with the styles, so
 * tear-down clears them too.
 */
#include "controls/style/StyleRecord.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "controls/ScreenDpi.h"
#include "foundation/logging/DebugLog.h"
#include "foundation/program/ProcessArguments.h"
#include "platform/AppPaths.h"

// Width is scaled by the horizontal dpi and height by the vertical one, so a screen with unequal
// dpi stretches the window on each axis separately.
std::int32_t TKorvex3StyleWindow::ScaledWidth() const { return ScaleByDpi(ScreenDpiX(), Width); }
std::int32_t TKorvex3StyleWindow::ScaledHeight() const { return ScaleByDpi(ScreenDpiY(), Height); }

// All three font sizes scale by the vertical dpi only.
std::int32_t TKorvex3StyleAbout::ScaledFontSizeProduct() const { return ScaleByDpi(ScreenDpiY(), FontSizeProduct); }
std::int32_t TKorvex3StyleAbout::ScaledFontSizeComments() const { return ScaleByDpi(ScreenDpiY(), FontSizeComments); }
std::int32_t TKorvex3StyleAbout::ScaledFontSizeCopyright() const
{
    return ScaleByDpi(ScreenDpiY(), FontSizeCopyright);
}

std::uint8_t TKorvexButtonBarDesignSettings::ShadowAlpha() const
{
    // Whatever N yields is clamped to 0..255 before the byte cast, so an opacity outside 0..1
    // cannot wrap around. For example, 0.4 passes 102 to N.
    return std::uint8_t(std::clamp(N(255 * ShadowOpacity), 0, 255));
}

namespace {

// The two flags sit beside the styles so that Korvex3StyleTeardown resets them together. After
// tear-down, the next BackupStyleFonts clears the dyslexic flag again.
struct Styles {
    TKorvex3Style standard;
    TKorvex3Style warning;
    TKorvex3Style dark;
    bool dyslexicFontActive = false;
    bool fontsBackedUp = false;
};

Styles& AllStyles()
{
    // A function-local static is built on first use and lives until the process ends. All style
    // accessors return references into it.
    static Styles styles;
    return styles;
}

// Every style the group setters change.
std::array<TKorvex3Style*, 3> EveryStyle()
{
    // The standard style comes first, then warning, then dark. The group setters and
    // UseDyslexicFonts apply to all three in that order.
    return {&AllStyles().standard, &AllStyles().warning, &AllStyles().dark};
}

// The font records whose text colour follows the palette's text colour and whose focus and hover
// colours follow its accent.
std::array<TKorvexFontDesignSettings*, 17> AccentFonts(TKorvex3Style& s)
{
    // The Dialog, DrivePicker and Table status fonts are not in this list, so a palette leaves
    // their colours as they were. The checkbox and wheel fonts get their colours separately in
    // ApplyPalette.
    return {&s.StatusButton.Font,         &s.ButtonBar.Font,          &s.MenuBar.Font,
            &s.NewsLabel.HeaderFont,      &s.NewsLabel.TextFont,      &s.LinkPanel.Font,
            &s.Table.Header.NumberFont,   &s.Table.Header.TextFont,   &s.Table.Header.ActionFont,
            &s.Table.TableCategoryFont,   &s.Table.TableHeaderFont,   &s.Table.TableDataFont,
            &s.StatisticsOverview.CountFont, &s.StatisticsOverview.Font, &s.StatisticsOverview.FontPercentage,
            &s.StatisticsOverview.FontCaption, &s.StatisticsHistory.Font};
}

enum class TypefaceGroup { Regular, Thin, SemiBold, ExtraLight };

// One font-name field of a group; FILE is null where the field is a bare name.
struct GroupField {
    std::string* name;
    std::string* file;
};

// Each case visits a fixed set of fields. Only Window.FontName, About.FontName and
// About.FontNameSmall have no file field, so a file name is never written for them.
void ForEachGroupField(TKorvex3Style& s, TypefaceGroup group, const std::function<void(GroupField)>& visit)
{
    const auto font = [&](TKorvexFontDesignSettings& f) { visit({&f.FontName, &f.FontFilename}); };
    const auto line = [&](TKorvexWheelFontDesignSettings& f) { visit({&f.FontName, &f.FontFilename}); };
    switch (group) {
    case TypefaceGroup::Regular:
        visit({&s.Window.FontName, nullptr});
        visit({&s.About.FontName, nullptr});
        font(s.StatusButton.Font);
        font(s.ButtonBar.Font);
        font(s.MenuBar.Font);
        font(s.NewsLabel.TextFont);
        font(s.LinkPanel.Font);
        font(s.Table.Header.ActionFont);
        font(s.Table.TableCategoryFont);
        font(s.Table.TableHeaderFont);
        font(s.Table.TableDataFont);
        font(s.StatisticsHistory.Font);
        font(s.DrivePicker.Font);
        font(s.Dialog.CaptionFont);
        font(s.Dialog.TextFont);
        font(s.Dialog.ButtonFont);
        break;
    case TypefaceGroup::Thin:
        font(s.Table.Header.NumberFont);
        font(s.StatisticsOverview.CountFont);
        font(s.StatisticsOverview.FontPercentage);
        font(s.StatisticsOverview.FontCaption);
        break;
    case TypefaceGroup::SemiBold:
        line(s.Wheel.StandardText.Lower);
        line(s.Wheel.ProgressText.Lower);
        font(s.NewsLabel.HeaderFont);
        font(s.Table.Header.TextFont);
        font(s.Table.TableDataStatusPositiveFont);
        font(s.Table.TableDataStatusNegativeFont);
        font(s.StatisticsOverview.Font);
        font(s.Dialog.DetailFont);
        break;
    case TypefaceGroup::ExtraLight:
        visit({&s.About.FontNameSmall, nullptr});
        font(s.Checkbox.Background);
        font(s.Checkbox.EnabledState);
        font(s.Checkbox.DisabledState);
        font(s.ProgressBar.Background);
        font(s.ProgressBar.Progressed);
        line(s.Wheel.StandardText.Upper);
        line(s.Wheel.ProgressText.Upper);
        line(s.Wheel.LevelText.Upper);
        line(s.Wheel.LevelText.Lower);
        font(s.Wheel.OneLineTextFont);
        font(s.Dialog.HeaderFont);
        break;
    }
}

void SetGroupTypeface(TypefaceGroup group, const std::string& typeface, const std::string* fileName)
{
    for (TKorvex3Style* style : EveryStyle()) {
        ForEachGroupField(*style, group, [&](GroupField f) {
            *f.name = typeface;
            // The file field is written only when a file name is given and the field has one. This
            // is how the Regular, Thin and ExtraLight setters change names without touching files.
            if (fileName != nullptr && f.file != nullptr) {
                *f.file = *fileName;
            }
        });
    }
}

// Only ASCII capitals are folded. Other bytes, including UTF-8 sequences, must match exactly.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool SameTextIgnoringCase(const std::string& a, const std::string& b)
{
    // The size test runs first because the three-iterator std::equal reads b as far as a's length.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// The value of the first NAME=VALUE line whose name is KEY (letter case ignored).
std::optional<std::string> FindListValue(const std::vector<std::string>& lines, const std::string& key)
{
    for (const std::string& line : lines) {
        // The line is split at the first '=', so a value may itself contain '='. Lines without '='
        // are skipped, and the first matching name wins. For example, "DE=Foo" returns "Foo" for
        // the key "de".
        const auto eq = line.find('=');
        if (eq != std::string::npos && SameTextIgnoringCase(line.substr(0, eq), key)) {
            return line.substr(eq + 1);
        }
    }
    return std::nullopt;
}

} // namespace

TKorvex3Style& DefaultStyle() { return AllStyles().standard; }
TKorvex3Style& WarningStyle() { return AllStyles().warning; }
TKorvex3Style& DarkStyle() { return AllStyles().dark; }

void ApplyPalette(TKorvex3Style& s, const TKorvex3StylePalette& p)
{
    s.Window.BackgroundColor = p.BackgroundColor;
    for (TKorvexFontDesignSettings* f : {&s.Checkbox.Background, &s.Checkbox.EnabledState, &s.Checkbox.DisabledState}) {
        f->FontColor = p.BackgroundColor;
        f->FontFocusedColor = p.FillColor;
        f->FontHoveredColor = p.FillColor;
    }
    s.Wheel.OuterIncompleteColor = p.FillColor;
    s.Wheel.InnerIncompleteColor = p.FillColor;
    s.StatusButton.IncompleteColor = p.FillColor;
    s.Table.Header.ActionFont.BackgroundColor = p.FillColor;

    s.ButtonBar.ShadowColor = p.LineColor;
    s.ButtonBar.UpperLineColor = p.LineColor;
    s.MenuBar.LineColor = p.LineColor;
    s.StatisticsHistory.LineColor = p.LineColor;

    s.Window.FontColor = p.TextColor;
    s.About.FontColor = p.TextColor;
    for (TKorvexWheelDesignTextSettings* t : {&s.Wheel.StandardText, &s.Wheel.ProgressText, &s.Wheel.LevelText}) {
        t->Upper.FontColor = p.TextColor;
        t->Lower.FontColor = p.TextColor;
    }
    s.Wheel.OneLineTextFont.FontColor = p.TextColor;
    for (TKorvexFontDesignSettings* f : AccentFonts(s)) {
        f->FontColor = p.TextColor;
        f->FontFocusedColor = p.AccentColor;
        f->FontHoveredColor = p.AccentColor;
    }
    s.ButtonBar.PageViewTextColor = p.AccentColor;
    // The light logo's grey shapes vanish on a dark window; its light-shaped twin stands out.
    s.MenuBar.UseDarkLogo = true;
}

void StartStyles(const TStyleStartupInputs& inputs)
{
    Styles& all = AllStyles();
    // Resetting only the default style is enough, because the two variants are recopied from it
    // below. Earlier typeface changes in any style are therefore undone.
    all.standard = TKorvex3Style{};
    if (inputs.DebugRect) {
        all.standard.StatusButton.DebugRects = true;
        all.standard.ButtonBar.DebugRects = true;
        all.standard.Table.DebugRects = true;
        all.standard.Dialog.DebugRects = true;
    }
    // December 24 to 31 qualifies. Month 12 and day 23 keep the normal shadow, while day 24 gets
    // the frosty one.
    if ((inputs.Month == 12 && inputs.Day > 23) || inputs.BetweenTheYears) {
        all.standard.Wheel.OuterShadow = wsmFrostyWheel;
    }
    // The copies must follow the switches above, so that the variants also get the debug outlines
    // and the frosty shadow. The palette is applied afterwards so that it overrides only its own
    // fields.
    all.warning = all.standard;
    ApplyPalette(all.warning, kWarningPalette);
    all.dark = all.standard;
    ApplyPalette(all.dark, kDarkPalette);
}

void Korvex3StyleStartup()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // tm_mon counts from 0, hence the +1 below.
    localtime_r(&now, &local);
    StartStyles({.DebugRect = HasSwitch("debugrect"),
                 .BetweenTheYears = HasSwitch("betweentheyears"),
                 .Month = local.tm_mon + 1,
                 .Day = local.tm_mday});
}

void Korvex3StyleTeardown()
{
    Styles& all = AllStyles();
    // This returns the styles to their built-in values and also clears both flags.
    all = Styles{};
}

void SetRegularTypeface(const std::string& typeface, const std::string&)
{
    SetGroupTypeface(TypefaceGroup::Regular, typeface, nullptr);
}

void SetThinTypeface(const std::string& typeface, const std::string&)
{
    SetGroupTypeface(TypefaceGroup::Thin, typeface, nullptr);
}

void SetSemiBoldTypeface(const std::string& typeface, const std::string& fileName)
{
    SetGroupTypeface(TypefaceGroup::SemiBold, typeface, &fileName);
}

void SetExtraLightTypeface(const std::string& typeface, const std::string&)
{
    SetGroupTypeface(TypefaceGroup::ExtraLight, typeface, nullptr);
}

void LoadLocaleBasedFontsFrom(const std::string& fontsListPath, const std::string& languageCode)
{
    try {
        // Binary mode keeps the bytes unchanged, and a trailing '\r' is stripped by hand below so
        // that CRLF lists match too.
        std::ifstream in(fontsListPath, std::ios::binary);
        if (!in) {
            return; // no list: the typefaces stay
        }
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            lines.push_back(line);
        }
        // Only bad() counts as a failure; the end of file that stops getline is normal.
        if (in.bad()) {
            throw std::runtime_error(fontsListPath + ": read failed");
        }
        std::optional<std::string> typeface = FindListValue(lines, languageCode);
        if (!typeface) {
            // As an example, "pt-BR" is looked up again as "pt_BR" when the first lookup fails.
            std::string underscored = languageCode;
            std::replace(underscored.begin(), underscored.end(), '-', '_');
            typeface = FindListValue(lines, underscored);
        }
        if (typeface) {
            SetRegularTypeface(*typeface, "");
            SetThinTypeface(*typeface, "");
            // SetSemiBoldTypeface stores its file argument, so here the semi-bold file fields are
            // overwritten with the empty name passed in.
            SetSemiBoldTypeface(*typeface, "");
            SetExtraLightTypeface(*typeface, "");
        }
    } catch (const std::exception& e) {
        DebugLogger().LogException(e, "Unable to load locale based fonts", kDebugLevelException);
    }
}

void LoadLocaleBasedFonts(const std::string& languageCode)
{
    LoadLocaleBasedFontsFrom(platform::ProgramDataPath("locale/fonts.lst"), languageCode);
}

void BackupStyleFonts()
{
    Styles& all = AllStyles();
    // Only the first call clears the dyslexic flag; later calls leave it alone.
    if (!all.fontsBackedUp) {
        all.fontsBackedUp = true;
        all.dyslexicFontActive = false;
    }
}

bool IsDyslexicFontActive() { return AllStyles().dyslexicFontActive; }

void UseDyslexicFonts()
{
    // This must run before the flag is set, because on the first call it clears the flag.
    BackupStyleFonts();
    AllStyles().dyslexicFontActive = true;
    SetRegularTypeface(kDyslexicTypeface, kDyslexicRegularFile);
    SetThinTypeface(kDyslexicTypeface, kDyslexicRegularFile);
    // Only the SemiBold setter stores a file, so the bold file reaches the semi-bold fields. The
    // regular file name passed to the other three setters is ignored.
    SetSemiBoldTypeface(kDyslexicTypeface, kDyslexicBoldFile);
    SetExtraLightTypeface(kDyslexicTypeface, kDyslexicRegularFile);
    // The status captions keep their size, in proportion to the rest of the text. The wider,
    // taller face needs two lines for most captions: the buttons grow to hold them (66 pixels at
    // 96 dpi instead of 44; the circle grows with them).
    for (TKorvex3Style* style : EveryStyle())
        style->StatusButton.Height = 66.0 / 495;
}
