#pragma once

// Picture scenes of the progress wheel and the button bar.

#include <QImage>

#include "controls/style/StyleRecord.h"

QImage WheelScene(const TKorvex3Style& AStyle);
QImage ButtonBarScene(const TKorvex3Style& AStyle);
