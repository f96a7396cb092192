#pragma once

// The scenes of the picture program: each renders one control (or sheet of controls) in a style
// at the resolution in force (ScopedScreenDpi) and returns the picture. Add a scene for every
// new control to kPictureScenes in PictureScenes.cpp.

#include <QImage>

#include <functional>
#include <vector>

#include "controls/style/StyleRecord.h"

struct TPictureScene {
    const char* Name;
    std::function<QImage(const TKorvex3Style&)> Render;
};

const std::vector<TPictureScene>& PictureScenes();
