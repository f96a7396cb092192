#pragma once

// Picture scenes of the progress wheel and the button bar.

#include <QImage>

#include "controls/Korvex3.Style.h"

QImage WheelScene(const TKorvex3Style& AStyle);
QImage ButtonBarScene(const TKorvex3Style& AStyle);
