/*
 * Registers every .ttf and .otf file in the :/fonts resource folder with Qt's font database once
 * per process, and builds QFont objects from a typeface name, a pixel size and style bits.
 * RegisterShippedFonts keeps the first result in a function-local static, so later calls neither
 * rescan the folder nor retry a failed file. MakeQFont passes the typeface through
 * ResolveFontFamily, which maps names that differ from the family inside the file.
 */
#include "controls/ShippedFonts.h"

#include <QDir>
#include <QFontDatabase>

#include <algorithm>
#include <cstring>

#include "controls/ScreenDpi.h"
#include "foundation/DebugLog.h"

namespace {

// Style typeface -> family name inside the shipped file, where the two differ.
struct FamilyAlias {
    const char* typeface;
    const char* family;
};
constexpr FamilyAlias kAliases[] = {{"OpenDyslexic 3", "OpenDyslexic"}};

bool RegisterAll()
{
    bool ok = true;
    const QDir folder(QStringLiteral(":/fonts"));
    for (const QString& name : folder.entryList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files)) {
        if (QFontDatabase::addApplicationFont(folder.filePath(name)) < 0) {
            DebugLogger().LogError("Unable to register font " + name.toStdString(), kDebugLevelError);
            // A failed file is logged and turns the result false, but the loop goes on, so one bad
            // file does not keep the rest from registering.
            ok = false;
        }
    }
    return ok;
}

} // namespace

bool RegisterShippedFonts()
{
    static const bool registered = RegisterAll();
    return registered;
}

QString ResolveFontFamily(const std::string& typeface)
{
    for (const FamilyAlias& alias : kAliases) {
        if (typeface == alias.typeface) {
            return QString::fromLatin1(alias.family);
        }
    }
    return QString::fromStdString(typeface);
}

QFont MakeQFont(const std::string& typeface, std::int32_t pixelSize, std::int32_t styleBits)
{
    QFont font(ResolveFontFamily(typeface));
    // Sizes below 1 are raised to 1; for example, a scaled size of 0 becomes a 1-pixel font.
    font.setPixelSize(std::max(pixelSize, 1));
    font.setBold((styleBits & kFontStyleBold) != 0);
    font.setItalic((styleBits & kFontStyleItalic) != 0);
    font.setUnderline((styleBits & kFontStyleUnderline) != 0);
    font.setStrikeOut((styleBits & kFontStyleStrikeOut) != 0);
    return font;
}

QFont MakeQFont(const TKorvexFontDesignSettings& font, std::int32_t styleBits)
{
    return MakeQFont(font.FontName, font.ScaledFontSize(), styleBits);
}
