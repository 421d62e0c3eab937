#include "model/NetworkMemory.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include "UnitLanes.h"

namespace korvel {

namespace {
// Window rows (or columns) of every unit coordinate along one axis; a unit's window is the
// product of its row's and its column's, so all windows together hold this sum squared.
std::size_t WindowSpansSum(const Parameters& p, int radius, bool afferent)
{
    const int side = afferent ? p.RetinaSize : p.CortexSize;
    std::size_t sum = 0;
    for (int x = 0; x < p.CortexSize; ++x) {
        const int centre = afferent ? x * p.RetinaSize / p.CortexSize : x;
        sum += static_cast<std::size_t>(std::min(centre + radius, side - 1) - std::max(centre - radius, 0) + 1);
    }
    return sum;
}
}  // namespace

std::size_t WindowWeightCount(const Parameters& p)
{
    const std::size_t afferent = WindowSpansSum(p, p.AffRadius, true);
    const std::size_t lateral = WindowSpansSum(p, p.InhRadius, false);
    return 2 * afferent * afferent + lateral * lateral;
}

std::size_t NetworkBytes(const Parameters& p, WeightCopies copies)
{
    const std::size_t cortex = p.CortexSize, retina = p.RetinaSize;
    const std::size_t sheets = 2 * retina * retina + 2 * cortex * cortex;
    std::size_t weights = WindowWeightCount(p);
    std::size_t kernelsBytes = 0;
    if (lanes::LayoutApplies(p.CortexSize, p.AffRadius, p.InhRadius)) {
        // The packed set has a slot for every window row and a lane for every window
        // column of the unclipped width, of every group. Held one at a time
        // (PackedWeights.h), the larger of it and the stores counts; held both, their sum.
        const std::size_t affWidth = 2 * static_cast<std::size_t>(p.AffRadius) + 1;
        const std::size_t latWidth = 2 * static_cast<std::size_t>(p.InhRadius) + 1;
        const std::size_t columns = lanes::PackedColumns(p.CortexSize);
        const std::size_t packed = columns * (2 * WindowSpansSum(p, p.AffRadius, true) * affWidth +
                                             WindowSpansSum(p, p.InhRadius, false) * latWidth);
        weights = copies == WeightCopies::Both ? weights + packed : std::max(weights, packed);
        kernelsBytes = lanes::LaneRetina<float>::KernelsBytes(p.CortexSize, p.RetinaSize, p.AffRadius);
    }
    return (weights + sheets) * sizeof(float) + kernelsBytes + lanes::KeptWeightsMaxBytes;
}

std::size_t AvailableMemoryBytes()
{
    std::ifstream meminfo("/proc/meminfo");
    std::string line;
    while (std::getline(meminfo, line)) {
        std::istringstream fields(line);
        std::string name;
        std::size_t kibibytes = 0;
        if (fields >> name >> kibibytes && name == "MemAvailable:")
            return kibibytes * 1024;
    }
    return 0;
}

std::string MemoryFault(const Parameters& p, WeightCopies copies, std::size_t available)
{
    const std::size_t needed = NetworkBytes(p, copies);
    if (available == 0 || needed <= available)
        return {};
    return "a network of CortexSize " + std::to_string(p.CortexSize) + " on RetinaSize " +
           std::to_string(p.RetinaSize) + " with these radii needs " + std::to_string(needed) +
           " bytes of memory; the machine has " + std::to_string(available) + " bytes available";
}

}  // namespace korvel
