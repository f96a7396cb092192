#pragma once

// Picture scenes of the menu bar, the status buttons and the link panel.

#include <QImage>

#include "controls/style/StyleRecord.h"

QImage MenuBarScene(const TKorvex3Style& style);
QImage StatusButtonScene(const TKorvex3Style& style);
QImage LinkPanelScene(const TKorvex3Style& style);
