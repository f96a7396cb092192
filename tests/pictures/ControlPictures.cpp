// Renders every scene of PictureScenes in the light, warning and dark styles at 96 and 144 dpi
// and writes <scene>-<style>-<dpi>dpi.png into the folder given (default: ./pictures). Not part
// of the installed program: it is how the drawn controls are looked at.
//
//   control_pictures [FOLDER] [SCENE...]

#include <QApplication>
#include <QDir>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "PictureScenes.h"
#include "controls/Korvex.PravelUI.Icons.h"
#include "controls/ScreenDpi.h"
#include "controls/ShippedFonts.h"

int main(int argc, char** argv)
{
    DisableToolkitDpiScaling();
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    RegisterShippedFonts();
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("pictures");
    std::set<std::string> only;
    for (int i = 2; i < argc; ++i) {
        only.insert(argv[i]);
    }
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "%s: cannot be created\n", qPrintable(folder));
        return 1;
    }
    StartStyles({});
    int failures = 0;
    for (int dpi : {96, 144}) {
        ScopedScreenDpi pin(dpi);
        IconCacheTeardown(); // PNG icons are chosen by resolution
        const struct {
            const char* name;
            const TKorvex3Style* style;
        } styles[] = {{"light", &DefaultStyle()}, {"warning", &WarningStyle()}, {"dark", &DarkStyle()}};
        for (const TPictureScene& scene : PictureScenes()) {
            if (!only.empty() && only.count(scene.Name) == 0) {
                continue;
            }
            for (const auto& s : styles) {
                const QString file = QStringLiteral("%1/%2-%3-%4dpi.png").arg(folder, scene.Name, s.name).arg(dpi);
                if (!scene.Render(*s.style).save(file, "PNG")) {
                    std::fprintf(stderr, "%s: cannot be written\n", qPrintable(file));
                    ++failures;
                } else {
                    std::printf("%s\n", qPrintable(file));
                }
            }
        }
    }
    IconCacheTeardown();
    return failures == 0 ? 0 : 1;
}
