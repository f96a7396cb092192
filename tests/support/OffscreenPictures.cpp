#include "OffscreenPictures.h"

#include <QDir>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

#include "controls/DesignUnits.h"
#include "controls/IconCache.h"
#include "controls/style/StyleRecord.h"
#include "controls/ScreenDpi.h"
#include "controls/style/ShippedFonts.h"
#include "support/StoreRedirection.h"

#include <string>

namespace testsupport {

namespace {

// The part of the 880 x 495 window between the menu bar and the button bar, at 96 dpi.
constexpr int kPageWidth = 880;
constexpr int kPageHeight = 420;

// The pictures draw pages that look at the stores (the settings page asks after the logon task,
// which made the machine's task folder when run as root): every store lies in the build tree.
void KeepStoresInTheBuildTree()
{
    const std::string root = KORVEX_PICTURES_STORE_ROOT;
    for (const char* name : StoreVariables())
        setenv(name, (root + "/" + name).c_str(), 1);
}

} // namespace

OffscreenApplication::OffscreenApplication(int& argc, char** argv) : app_(PrepareEnvironment(argc), argv)
{
    RegisterShippedFonts();
    StartStyles({});
}

int& OffscreenApplication::PrepareEnvironment(int& argc)
{
    DisableToolkitDpiScaling();
    KeepStoresInTheBuildTree();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return argc;
}

std::vector<PictureStyle> PictureStyles(bool withWarning)
{
    if (withWarning)
        return {{"light", &DefaultStyle()}, {"warning", &WarningStyle()}, {"dark", &DarkStyle()}};
    return {{"light", &DefaultStyle()}, {"dark", &DarkStyle()}};
}

void ForEachPictureDpi(const std::function<void(int dpi)>& each)
{
    for (int dpi : {96, 144}) {
        ScopedScreenDpi pin(dpi);
        IconCacheTeardown();
        each(dpi);
    }
    IconCacheTeardown();
}

void PreparePageHost(QWidget& host, const TKorvex3Style& style, int dpi)
{
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, ToQColor(style.Window.BackgroundColor));
    QApplication::setPalette(palette);
    host.resize(kPageWidth * dpi / 96, kPageHeight * dpi / 96);
    host.setAutoFillBackground(true);
}

PictureFolder::PictureFolder(int argc, char** argv, const char* defaultFolder)
    : folder_(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString::fromUtf8(defaultFolder))
{
}

bool PictureFolder::Make() const
{
    if (QDir().mkpath(folder_))
        return true;
    std::fprintf(stderr, "%s: cannot be created\n", qPrintable(folder_));
    return false;
}

void PictureFolder::Save(const QImage& image, const QString& stem, const char* style, int dpi)
{
    const QString file = QStringLiteral("%1/%2-%3-%4dpi%5.png")
                             .arg(folder_, stem, QString::fromUtf8(style), QString::number(dpi), suffix_);
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "%s: cannot be written\n", qPrintable(file));
        ++failures_;
    } else {
        std::printf("%s\n", qPrintable(file));
    }
}

} // namespace testsupport
