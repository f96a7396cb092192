#pragma once

// Picture scenes of the drawn table.

#include <QImage>

#include "controls/style/StyleRecord.h"

QImage TableResultsScene(const TKorvex3Style& AStyle);
QImage TableTemplatesScene(const TKorvex3Style& AStyle);
QImage TableSummaryScene(const TKorvex3Style& AStyle);
