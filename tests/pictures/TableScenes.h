#pragma once

// Picture scenes of the drawn table.

#include <QImage>

#include "controls/Korvex3.Style.h"

QImage TableResultsScene(const TKorvex3Style& AStyle);
QImage TableTemplatesScene(const TKorvex3Style& AStyle);
QImage TableSummaryScene(const TKorvex3Style& AStyle);
