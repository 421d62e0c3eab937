/*
 * Measures ocular dominance by one of two kernels, chosen by Filtered(net), and condenses the
 * resulting values into a mean and deviation or into a histogram.
 */
#include "model/OcularDominance.h"

#include <algorithm>
#include <cmath>

#include "FastKernels.h"
#include "model/ChannelMeasurement.h"
#include "model/InputPresentation.h"

namespace korvel {

std::vector<double> MeasureOcularDominance(const KORVEL& net, int margin)
{
    return Filtered(net) ? ChannelOcularDominance(net, margin) : FastOcularDominance(net, margin);
}

OcularDominanceSummary SummariseOcularDominance(const std::vector<double>& values)
{
    OcularDominanceSummary summary;
    // Returning here keeps both fields 0 and avoids dividing by 0.
    if (values.empty())
        return summary;
    double sum = 0;
    for (double v : values)
        sum += v;
    summary.mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (double v : values)
        squares += (v - summary.mean) * (v - summary.mean);
    summary.sd = std::sqrt(squares / static_cast<double>(values.size()));
    return summary;
}

std::array<int, OcularDominanceBins> OcularDominanceHistogram(const std::vector<double>& values)
{
    std::array<int, OcularDominanceBins> counts{};
    for (double v : values) {
        // Written as a negation so that nan, which fails every comparison, is skipped before the
        // cast to int.
        if (!(v >= -1.0 && v <= 1.0))
            continue;
        // The bin from (v + 1) / 0.1 in exact steps: 10·v + 10 is exact for the bin edges.
        const int bin = std::min(static_cast<int>(std::floor(v * 10.0 + 10.0)), OcularDominanceBins - 1);
        // v = 1 gives 20 and is lowered to bin 19; v = −0.95 gives 0.5, hence bin 0.
        ++counts[bin];
    }
    return counts;
}

}  // namespace korvel
