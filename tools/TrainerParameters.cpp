/*
 * Builds a run's parameter set in layers and refuses it at the first fault found. A working copy
 * of the base takes the parameter file, then the table row, then the scale, then each --set, so a
 * later layer overrides an earlier one. The finished set is then checked for its own consistency,
 * against the loaded network, and for inputs, exported unit and memory.
 */
#include "tools/TrainerParameters.h"

#include "model/Constants.h"
#include "model/InputSource.h"
#include "model/NetworkMemory.h"

namespace korvel {

std::string ResolveParameters(const TrainerOptions& options, const Parameters& base, bool loading, Parameters& result)
{
    Parameters p = base;
    std::string error;
    if (!options.paramsFile.empty() && !ReadParameterFile(options.paramsFile, p, error))
        return "--params: " + error;
    for (const auto& [name, value] : options.tableSettings)
        if (!SetParameter(p, name, value, error))
            return "table row: " + error;
    // Scaling sits between the layers: it acts on what the file and the row gave, while a --set
    // after it is taken as written.
    p = ScaledParameters(p, options.scale);
    for (const auto& [name, value] : options.settings) {
        // Judged by name before the value is read, so even a --set that repeats the loaded radius
        // is refused.
        if (loading && ShapesWeightWindows(name))
            return "--set " + name + "=" + value + ": a radius cannot change with --load (the " +
                   "loaded network's weight windows are drawn)";
        if (!SetParameter(p, name, value, error))
            return "--set: " + error;
    }
    if (const std::string fault = CheckParameters(p); !fault.empty())
        return "parameters: " + fault;
    // With loading, base holds the snapshot's own values, so a file or row may repeat them but not
    // alter them.
    if (const std::string name = ChangedSheet(base, p); loading && !name.empty())
        return name + " = " + ParameterText(p, name) + ": the sheets and the map margin cannot change with " +
               "--load; " + options.load + " has " + ParameterText(base, name);
    if (const std::string name = ChangedRadius(base, p); loading && !name.empty())
        return name + " = " + ParameterText(p, name) + ": a radius cannot change with --load; " + options.load +
               " has " + ParameterText(base, name);
    if (const std::string fault = CheckInputs(p, p.RetinaSize); !fault.empty())
        return "inputs: " + fault;
    // Needs the final CortexSize, hence after all layers. With a CortexSize of 48, row 47 passes
    // and row 48 is refused.
    if (options.exportField && (options.fieldRow >= p.CortexSize || options.fieldCol >= p.CortexSize))
        return "--rf " + std::to_string(options.fieldRow) + " " + std::to_string(options.fieldCol) +
               ": not a unit of the sheet (rows and columns 0 … " + std::to_string(p.CortexSize - 1) + ")";
    if (const std::string fault = MemoryFault(p); !fault.empty())
        return "memory: " + fault;
    // The one write to result, reached when every check has passed.
    result = p;
    return {};
}

}  // namespace korvel
