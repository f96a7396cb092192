// Renders every scene of PictureScenes in the light, warning and dark styles at 96 and 144 dpi
// and writes <scene>-<style>-<dpi>dpi.png into the folder given (default: ./pictures). Not part
// of the installed program: it is how the drawn controls are looked at.
//
//   control_pictures [FOLDER] [SCENE...]

#include <set>
#include <string>

#include "PictureScenes.h"
#include "tests/support/OffscreenPictures.h"

int main(int argc, char** argv)
{
    testsupport::OffscreenApplication app(argc, argv);
    testsupport::PictureFolder folder(argc, argv, "pictures");
    std::set<std::string> only;
    for (int i = 2; i < argc; ++i) {
        only.insert(argv[i]);
    }
    if (!folder.Make()) {
        return 1;
    }
    testsupport::ForEachPictureDpi([&](int dpi) {
        const std::vector<testsupport::PictureStyle> styles = testsupport::PictureStyles(true);
        for (const TPictureScene& scene : PictureScenes()) {
            if (!only.empty() && only.count(scene.Name) == 0) {
                continue;
            }
            for (const auto& s : styles) {
                folder.Save(scene.Render(*s.Style), QString::fromUtf8(scene.Name), s.Name, dpi);
            }
        }
    });
    return folder.ExitCode();
}
