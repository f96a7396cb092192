#pragma once

// What the picture programs and the drawn-control benchmarks share: the application object set up
// offscreen as the program sets itself up, the round over resolutions and styles, and the folder
// the PNGs are written into.

#include <QApplication>
#include <QString>

#include <functional>
#include <vector>

class QImage;
class QWidget;
struct TKorvex3Style;

namespace testsupport {

// The application object of a picture program or benchmark. Before it exists the toolkit's own
// scaling is turned off (the controls scale themselves by the screen's dpi) and the offscreen
// platform chosen unless QT_QPA_PLATFORM names another; then the program's own faces are
// registered and the styles started as on an ordinary day.
class OffscreenApplication {
public:
    OffscreenApplication(int& argc, char** argv);
    OffscreenApplication(const OffscreenApplication&) = delete;
    OffscreenApplication& operator=(const OffscreenApplication&) = delete;

private:
    static int& PrepareEnvironment(int& argc);

    QApplication app_;
};

struct PictureStyle {
    const char* Name;
    const TKorvex3Style* Style;
};

// The light and the dark style, with the warning style between them when WITH_WARNING.
[[nodiscard]] std::vector<PictureStyle> PictureStyles(bool withWarning = false);

// Runs EACH at 96 and then at 144 dpi, with the screen pinned to it and the icon cache emptied
// first (PNG icons are chosen by resolution); the cache is emptied once more at the end.
void ForEachPictureDpi(const std::function<void(int dpi)>& each);

// HOST as the part of the 880 x 495 window between the menu bar and the button bar at DPI, filled
// with the window's background in STYLE. Controls without a colour of their own take it from the
// application's palette, as in the window.
void PreparePageHost(QWidget& host, const TKorvex3Style& style, int dpi);

// The folder the pictures go into (the first argument, or DEFAULT_FOLDER without one) and what
// became of the pictures written there.
class PictureFolder {
public:
    PictureFolder(int argc, char** argv, const char* defaultFolder);

    // Makes the folder; false, said on the standard error, when it cannot be made.
    [[nodiscard]] bool Make() const;
    // Ends every file name before ".png" (a language code, say).
    void SetNameSuffix(const QString& suffix) { suffix_ = suffix; }
    // Writes IMAGE as <STEM>-<STYLE>-<DPI>dpi<suffix>.png and prints its path; a picture that cannot
    // be written is said on the standard error and counted.
    void Save(const QImage& image, const QString& stem, const char* style, int dpi);
    // What the program returns: 0 when every picture was written.
    [[nodiscard]] int ExitCode() const { return failures_ == 0 ? 0 : 1; }

private:
    QString folder_;
    QString suffix_;
    int failures_ = 0;
};

} // namespace testsupport
