#include "controls/style/ShippedFonts.h"

#include <QDir>
#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

#include <algorithm>
#include <cstring>

#include "controls/ScreenDpi.h"
#include "foundation/program/Credits.h"
#include "foundation/logging/DebugLog.h"

namespace {

// Style typeface -> family name inside the shipped file, where the two differ.
struct FamilyAlias {
    const char* typeface;
    const char* family;
};
constexpr FamilyAlias kAliases[] = {{"OpenDyslexic 3", "OpenDyslexic"}};

// The font files are stored uncompressed in the program's resources, so the font database reads
// them in place: registering by path would copy each file (over a megabyte in all) onto the heap
// before the window could open. A compressed resource has no readable bytes in place and goes
// through the path.
int AddFont(const QString& path)
{
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression && resource.data() != nullptr)
        return QFontDatabase::addApplicationFontFromData(
            QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), qsizetype(resource.size())));
    return QFontDatabase::addApplicationFont(path);
}

bool RegisterAll()
{
    bool ok = true;
    const QDir folder(QStringLiteral(":/fonts"));
    // The suffixes are compared by hand: name filters go through a regular-expression engine that
    // nothing else at start-up needs loaded.
    for (const QString& name : folder.entryList(QDir::Files)) {
        if (!name.endsWith(QLatin1String(".ttf"), Qt::CaseInsensitive) &&
            !name.endsWith(QLatin1String(".otf"), Qt::CaseInsensitive))
            continue;
        if (AddFont(folder.filePath(name)) < 0) {
            DebugLogger().LogError("Unable to register font " + name.toStdString(), kDebugLevelError);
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

void RegisterShippedArtCredits()
{
    RegisterCredits("Qt", "Qt " QT_VERSION_STR " by The Qt Company and contributors. LGPL 3.", "https://www.qt.io/", 0, 0);
    RegisterCredits("Work Sans", "Work Sans typeface, copyright 2019 The Work Sans Project Authors. SIL Open Font "
                    "Licence 1.1.", "https://github.com/weiweihuanghuang/Work-Sans", 0, 0);
    RegisterCredits("OpenDyslexic", "OpenDyslexic typeface, copyright 2012-2016 Abelardo Gonzalez, based on "
                    "Bitstream Vera. CC-BY 3.0 and the Bitstream Vera licence.", "https://opendyslexic.org/", 0, 0);
    RegisterCredits("Lucide", "Lucide icons, copyright Lucide Icons and Contributors. ISC licence.",
                    "https://lucide.dev/", 0, 0);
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
