// Export of a unit's afferent weights, its receptive field on each retina.
#pragma once

#include <string>

#include "model/Korvelmodel.h"

namespace korvel {

// Whether (row, col) is a unit of the sheet, 0 … CortexSize − 1 each.
bool IsUnitOfSheet(const KORVEL& net, int row, int col);

// The weight of unit (row, col)'s receptive field at retina cell (a, b), in double: its
// left afferent weight, or where the retinas show ON and OFF channels (RightEye off) its
// ON weight less its OFF weight. This is what the grating map, the shapes and the
// pictures read.
double ReceptiveFieldWeight(const KORVEL& net, int row, int col, int a, int b);

// Writes the weights of unit (row, col)'s afferent window: AffLeft to `leftPath`,
// AffRight to `rightPath`, one line per retina row, each weight as "%5.3f ". Both files
// are replaced only when both are complete. The unit must be on the sheet. On failure
// returns false with the reason, naming the file, in `error`.
bool WriteReceptiveField(const KORVEL& net, int row, int col, const std::string& leftPath,
                         const std::string& rightPath, std::string& error);

}  // namespace korvel
