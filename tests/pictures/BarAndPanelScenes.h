#pragma once

// Picture scenes of the menu bar, the status buttons and the link panel.

#include <QImage>

#include "controls/Korvex3.Style.h"

QImage MenuBarScene(const TKorvex3Style& style);
QImage StatusButtonScene(const TKorvex3Style& style);
QImage LinkPanelScene(const TKorvex3Style& style);
