// The parameters a korvel-train run trains with, from its options.
#pragma once

#include <string>

#include "model/Parameters.h"
#include "tools/TrainerOptions.h"

namespace korvel {

// The parameters of the run: `base` (the defaults, or a loaded snapshot's), then the
// options' parameter file, its table row (options.tableSettings) and each --set, then
// CheckParameters. A loaded network (`loading`) keeps its radii: a --set of one is
// refused, and so is a file or row that gives another value. Returns an empty string with
// the set in `result`, or the refusal (a usage error) with `result` unchanged.
std::string ResolveParameters(const TrainerOptions& options, const Parameters& base, bool loading, Parameters& result);

}  // namespace korvel
