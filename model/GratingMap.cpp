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

// The over-relaxation of the border surface stops once no interior cell moves by more than
// SurfaceTolerance × the largest border level in a sweep, or after SurfaceSweepLimit sweeps.
constexpr double SurfaceTolerance = 1e-14;
constexpr int SurfaceSweepLimit = 10000;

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

std::vector<double> WindowLessBorderSurface(const KORVEL& net, int row, int col)
{
    const int first = net.AffFirst(row), firstCol = net.AffFirst(col);
    const int rows = net.AffLast(row) - first + 1, cols = net.AffLast(col) - firstCol + 1;
    std::vector<double> u(static_cast<std::size_t>(rows) * cols);
    auto at = [&](int i, int j) -> double& { return u[static_cast<std::size_t>(i) * cols + j]; };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            at(i, j) = net.AffLeft[row][col][first + i][firstCol + j];

    // The border loop, clockwise from the top-left cell; a window without interior is all border.
    std::vector<double*> loop;
    if (rows < 3 || cols < 3) {
        for (double& w : u)
            loop.push_back(&w);
    } else {
        for (int j = 0; j < cols; ++j)
            loop.push_back(&at(0, j));
        for (int i = 1; i < rows; ++i)
            loop.push_back(&at(i, cols - 1));
        for (int j = cols - 2; j >= 0; --j)
            loop.push_back(&at(rows - 1, j));
        for (int i = rows - 2; i >= 1; --i)
            loop.push_back(&at(i, 0));
    }
    const int length = static_cast<int>(loop.size());

    // c: the border mean. Working with w − c makes a constant window exactly 0 (a float
    // times at most 2^29 sums exactly in double).
    double c = 0;
    for (const double* w : loop)
        c += *w;
    c /= length;
    for (double& w : u)
        w -= c;
    if (rows < 3 || cols < 3)
        return u;

    // The border level: the mean of the near half of the loop, 2·⌊length/4⌋ + 1 cells centred
    // on each border cell.
    const int half = length / 4;
    std::vector<double> level(static_cast<std::size_t>(length));
    for (int q = 0; q < length; ++q) {
        double sum = 0;
        for (int d = -half; d <= half; ++d)
            sum += *loop[static_cast<std::size_t>((q + d + length) % length)];
        level[static_cast<std::size_t>(q)] = sum / (2 * half + 1);
    }

    // The surface: the level on the border, discrete harmonic inside (each interior cell the
    // mean of its four neighbours), by successive over-relaxation from 0.
    std::vector<double> s(u.size(), 0.0);
    auto surface = [&](int i, int j) -> double& { return s[static_cast<std::size_t>(i) * cols + j]; };
    double scale = 0;
    for (int q = 0; q < length; ++q) {
        s[static_cast<std::size_t>(loop[static_cast<std::size_t>(q)] - u.data())] = level[static_cast<std::size_t>(q)];
        scale = std::max(scale, std::abs(level[static_cast<std::size_t>(q)]));
    }
    const double omega = 2 / (1 + std::sin(pi / (std::max(rows, cols) - 1)));
    for (int sweep = 0; sweep < SurfaceSweepLimit && scale > 0; ++sweep) {
        double change = 0;
        for (int i = 1; i < rows - 1; ++i) {
            for (int j = 1; j < cols - 1; ++j) {
                const double mean = (surface(i - 1, j) + surface(i + 1, j) + surface(i, j - 1) + surface(i, j + 1)) / 4;
                const double step = omega * (mean - surface(i, j));
                surface(i, j) += step;
                change = std::max(change, std::abs(step));
            }
        }
        if (change <= SurfaceTolerance * scale)
            break;
    }
    for (std::size_t n = 0; n < u.size(); ++n)
        u[n] -= s[n];
    return u;
}

GratingAmplitudes MeasureGratingAmplitudes(const KORVEL& net, int row, int col)
{
    const PhaseTable& phases = Phases();
    const std::vector<double> u = WindowLessBorderSurface(net, row, col);
    double re[GratingCount] = {};
    double im[GratingCount] = {};
    std::size_t n = 0;
    for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a) {
        for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b) {
            const double weight = u[n++];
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

GratingMap MeasureSheetGratingMap(const KORVEL& net) { return MeasureGratingMap(net, 0); }

GratingMap InnerGratingMap(const GratingMap& sheet, int margin)
{
    GratingMap map;
    map.margin = sheet.margin + margin;
    map.side = std::max(sheet.side - 2 * margin, 0);
    for (int r = 0; r < map.side; ++r)
        for (int c = 0; c < map.side; ++c)
            map.units.push_back(sheet.units[static_cast<std::size_t>(r + margin) * sheet.side + (c + margin)]);
    return map;
}

}  // namespace korvel
