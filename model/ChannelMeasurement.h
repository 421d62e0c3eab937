// The measurements of a network whose inputs pass through the retina's filter. Each test
// spot is shown as training shows its inputs: its ON channel on the left retina and, with
// RightEye off, its OFF channel on the right one (else the right retina is dark). So the
// preferred orientations and the ocular dominance see what training saw.
#pragma once

#include <cstdio>
#include <vector>

#include "model/Korvelmodel.h"
#include "model/OrientationMap.h"

namespace korvel {

// Shows the test spot centred on retina cell (centreRow, centreCol) at `angle`: through
// the channels where the filter is in force, else as PaintInput paints it (the right
// retina is then left as it is).
void ShowTestSpot(KORVEL& net, int centreRow, int centreCol, float angle);

// KORVEL::PreferredOrientation and MeasureOrientationMap through the channels: the same
// test angles, choice of the best and log block, the right retina restored afterwards.
float ChannelPreferredOrientation(KORVEL& net, int row, int col);
std::vector<float> ChannelMeasureOrientationMap(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured);

// MeasureOcularDominance with the ON channel of each test spot shown to one eye at a time.
std::vector<double> ChannelOcularDominance(const KORVEL& net, int margin);

}  // namespace korvel
