// Export of a unit's afferent weights, its receptive field on each retina.
#pragma once

#include <string>

#include "model/Korvelmodel.h"

namespace korvel {

// Whether (row, col) is a unit of the sheet, 0 … CortexSize − 1 each.
bool IsUnitOfSheet(const KORVEL& net, int row, int col);

// Writes the weights of unit (row, col)'s afferent window: AffLeft to `leftPath`,
// AffRight to `rightPath`, one line per retina row, each weight as "%5.3f ". Both files
// are replaced only when both are complete. The unit must be on the sheet. On failure
// returns false with the reason, naming the file, in `error`.
bool WriteReceptiveField(const KORVEL& net, int row, int col, const std::string& leftPath,
                         const std::string& rightPath, std::string& error);

}  // namespace korvel
