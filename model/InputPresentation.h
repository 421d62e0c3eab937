// What the retinas show of a painted source where the retina's filter is in force: the
// training presentations (KORVEL::PresentRandomInput) and the measurements' test spots
// (ChannelMeasurement.h) pass through the same function.
#pragma once

#include "model/Korvelmodel.h"

namespace korvel {

using Retina = Sheet;

// Whether the network's inputs pass through the retina's filter (InputFilter dog).
bool Filtered(const KORVEL& net);

// The source through the filter, F = DifferenceOfGaussians(source) in double: the ON
// channel float(max(0, F) × InputGain) onto `on`, and the OFF channel
// float(max(0, −F) × InputGain) onto `off` where it is given.
void ShowChannels(const KORVEL& net, const Retina& source, Retina& on, Retina* off);

}  // namespace korvel
