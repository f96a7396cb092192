#pragma once

// The typefaces the styles name are shipped with the program (resources/fonts) and registered
// with Qt before the first control exists, so no machine falls back to another face.

#include <QFont>
#include <QString>

#include <string>

#include "controls/SharedDesign.h"

// Registers every shipped font file once; later calls do nothing. Returns false (and writes the
// failing file to the debug log) when a file could not be registered.
bool RegisterShippedFonts();

// Credits for the shipped typefaces and icon art (and for Qt itself), for the credits page.
void RegisterShippedArtCredits();

// The family Qt knows a style's typeface by: the shipped dyslexic files call their family
// "OpenDyslexic" while the styles name it "OpenDyslexic 3".
[[nodiscard]] QString ResolveFontFamily(const std::string& typeface);

// A font for drawing with FONT: its resolved family at its scaled size in pixels (the em height),
// with STYLEBITS (bold, italic, underline, strike-out) applied.
[[nodiscard]] QFont MakeQFont(const TKorvexFontDesignSettings& font, std::int32_t styleBits = 0);
[[nodiscard]] QFont MakeQFont(const std::string& typeface, std::int32_t pixelSize, std::int32_t styleBits = 0);
