#include "model/GratingMap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "model/Parallel.h"
#include "ThreadPool.h"

namespace korvel {

using std::numbers::pi;

namespace {

constexpr int GratingCount = GratingPeriodCount * TestAngleCount;  // index p·24 + k

double TestAngleInDouble(int k) { return k * pi / TestAngleCount; }

// exp(i·phase) of every grating at every absolute retina cell, and exp(2iθ_k). Each
// cell's 96 gratings lie side by side, so that the sums over a window run through the
// gratings innermost: every Z_k(P) still adds its terms in window order, and the 96
// independent sums share each weight's load.
struct PhaseTable {
    struct Cell {
        double cosine[GratingCount];
        double sine[GratingCount];
    };
    Cell cell[RetinaSide][RetinaSide];
    double doubleAngleCosine[TestAngleCount];
    double doubleAngleSine[TestAngleCount];

    PhaseTable()
    {
        for (int p = 0; p < GratingPeriodCount; ++p) {
            const double wavenumber = 2 * pi / GratingPeriods[p];
            for (int k = 0; k < TestAngleCount; ++k) {
                const double sinTheta = std::sin(TestAngleInDouble(k));
                const double cosTheta = std::cos(TestAngleInDouble(k));
                for (int a = 0; a < RetinaSide; ++a) {
                    for (int b = 0; b < RetinaSide; ++b) {
                        const double phase = wavenumber * (a * sinTheta + b * cosTheta);
                        cell[a][b].cosine[p * TestAngleCount + k] = std::cos(phase);
                        cell[a][b].sine[p * TestAngleCount + k] = std::sin(phase);
                    }
                }
            }
        }
        for (int k = 0; k < TestAngleCount; ++k) {
            doubleAngleCosine[k] = std::cos(2 * TestAngleInDouble(k));
            doubleAngleSine[k] = std::sin(2 * TestAngleInDouble(k));
        }
    }
};

// Made once per process, on first use (about 0.9 MB).
const PhaseTable& Phases()
{
    static const std::unique_ptr<const PhaseTable> table = std::make_unique<const PhaseTable>();
    return *table;
}

// arg(x + iy) / 2 in [0, π), 0 for a negative zero.
double HalfAngle(double y, double x)
{
    double angle = std::atan2(y, x) / 2;
    if (angle < 0)
        angle += pi;
    return angle >= pi || angle == 0 ? 0.0 : angle;
}

}  // namespace

GratingAmplitudes MeasureGratingAmplitudes(const KORVEL& net, int row, int col)
{
    const PhaseTable& phases = Phases();
    double re[GratingCount] = {};
    double im[GratingCount] = {};
    for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a) {
        for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b) {
            const double weight = net.AffLeft[row][col][a][b];
            const PhaseTable::Cell& cell = phases.cell[a][b];
            for (int j = 0; j < GratingCount; ++j) {
                re[j] += weight * cell.cosine[j];
                im[j] += weight * cell.sine[j];
            }
        }
    }
    GratingAmplitudes amplitudes;
    for (int p = 0; p < GratingPeriodCount; ++p) {
        for (int k = 0; k < TestAngleCount; ++k) {
            const int j = p * TestAngleCount + k;
            amplitudes[p][k] = std::sqrt(re[j] * re[j] + im[j] * im[j]);
        }
    }
    return amplitudes;
}

GratingResponse GratingResponseFromAmplitudes(const GratingAmplitudes& amplitudes)
{
    int best = 0;
    double bestPeak = *std::max_element(amplitudes[0].begin(), amplitudes[0].end());
    for (int p = 1; p < GratingPeriodCount; ++p) {
        const double peak = *std::max_element(amplitudes[p].begin(), amplitudes[p].end());
        if (peak > bestPeak) {
            best = p;
            bestPeak = peak;
        }
    }
    GratingResponse response;
    response.period = GratingPeriods[best];

    const PhaseTable& phases = Phases();
    double total = 0, vRe = 0, vIm = 0;
    for (int k = 0; k < TestAngleCount; ++k) {
        const double r = amplitudes[best][k];
        total += r;
        vRe += r * phases.doubleAngleCosine[k];
        vIm += r * phases.doubleAngleSine[k];
    }
    if (total == 0)
        return response;
    response.responsive = true;
    response.selectivity = std::min(std::sqrt(vRe * vRe + vIm * vIm) / total, 1.0);
    response.preference = response.selectivity < 1e-12 ? 0.0 : HalfAngle(vIm, vRe);
    return response;
}

GratingResponse MeasureGratingResponse(const KORVEL& net, int row, int col)
{
    return GratingResponseFromAmplitudes(MeasureGratingAmplitudes(net, row, col));
}

GratingMap MeasureGratingMap(const KORVEL& net, int margin)
{
    GratingMap map;
    map.margin = margin;
    map.side = net.CortexSize - 2 * margin;
    if (map.side <= 0)
        return map;
    const int side = map.side;
    map.units.resize(static_cast<std::size_t>(side) * side);
    // Units are independent: map rows handed out to the threads, each unit written to its place.
    SharedRows rows(side);
    RunParts(std::min(ComputeThreads(), side), [&](int) {
        rows.Take([&](int row) {
            for (int c = 0; c < side; ++c)
                map.units[static_cast<std::size_t>(row) * side + c] = MeasureGratingResponse(net, margin + row, margin + c);
        });
    });
    return map;
}

}  // namespace korvel
