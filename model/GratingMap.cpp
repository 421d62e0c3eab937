#include "model/GratingMap.h"
#include "model/ReceptiveField.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <numbers>

#include "model/Parallel.h"
#include "ThreadPool.h"

namespace korvel {

using std::numbers::pi;

namespace {

constexpr int GratingCount = GratingPeriodCount * TestAngleCount;  // index p·24 + k

// The discrete harmonic surface inside a rows × cols window as a linear map of its border
// values: interior cell i (row-major over rows 1 … rows − 2, columns 1 … cols − 2) is
// Σ_q weight[i·length + q] · border[q], q along the border loop. The same for every window
// of that shape, so it is solved once per shape.
struct HarmonicFill {
    int interior = 0, length = 0;
    std::vector<double> weight;
};

// Solves 4·s(i, j) − Σ interior neighbours = Σ border neighbours for a unit value at each
// border cell in turn, by Gaussian elimination on the banded system (diagonally dominant:
// no pivoting, and the fill stays within cols − 2 of the diagonal). `loop` holds the border
// cells' row-major indices.
HarmonicFill SolveHarmonicFill(int rows, int cols, const std::vector<int>& loop)
{
    HarmonicFill fill;
    const int inner = cols - 2, m = (rows - 2) * inner, length = static_cast<int>(loop.size());
    fill.interior = m;
    fill.length = length;
    auto index = [&](int i, int j) { return (i - 1) * inner + (j - 1); };
    std::vector<int> borderAt(static_cast<std::size_t>(rows) * cols, -1);
    for (int q = 0; q < length; ++q)
        borderAt[static_cast<std::size_t>(loop[static_cast<std::size_t>(q)])] = q;
    // a: the m × m system; b: its m × length right-hand sides, one per border cell.
    std::vector<double> a(static_cast<std::size_t>(m) * m, 0.0), b(static_cast<std::size_t>(m) * length, 0.0);
    auto A = [&](int r, int c) -> double& { return a[static_cast<std::size_t>(r) * m + c]; };
    auto B = [&](int r, int q) -> double& { return b[static_cast<std::size_t>(r) * length + q]; };
    for (int i = 1; i < rows - 1; ++i)
        for (int j = 1; j < cols - 1; ++j) {
            const int e = index(i, j);
            A(e, e) = 4;
            const int neighbours[4][2] = {{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}};
            for (const auto& [ni, nj] : neighbours) {
                const int q = borderAt[static_cast<std::size_t>(ni) * cols + nj];
                if (q >= 0)
                    B(e, q) += 1;
                else
                    A(e, index(ni, nj)) = -1;
            }
        }
    for (int p = 0; p < m; ++p)
        for (int r = p + 1; r <= std::min(m - 1, p + inner); ++r) {
            const double f = A(r, p) / A(p, p);
            if (f == 0)
                continue;
            for (int c = p; c <= std::min(m - 1, p + inner); ++c)
                A(r, c) -= f * A(p, c);
            for (int q = 0; q < length; ++q)
                B(r, q) -= f * B(p, q);
        }
    for (int p = m - 1; p >= 0; --p)
        for (int q = 0; q < length; ++q) {
            double x = B(p, q);
            for (int c = p + 1; c <= std::min(m - 1, p + inner); ++c)
                x -= A(p, c) * B(c, q);
            B(p, q) = x / A(p, p);
        }
    fill.weight = std::move(b);
    return fill;
}

// The fill of each window shape, solved the first time a window of that shape is measured
// (the map's threads may ask at once), and kept until the next map measurement ends: a
// map's units share a few shapes, but the fills grow as the cube of the window's width
// (about 330 MiB for the shapes of a sheet at --scale 4), so none outlives the map that
// needed it.
std::mutex fillsMutex;
std::map<std::pair<int, int>, std::shared_ptr<const HarmonicFill>> fills;

std::shared_ptr<const HarmonicFill> HarmonicFillOf(int rows, int cols, const std::vector<int>& loop)
{
    const std::lock_guard lock(fillsMutex);
    std::shared_ptr<const HarmonicFill>& fill = fills[{rows, cols}];
    if (!fill)
        fill = std::make_shared<const HarmonicFill>(SolveHarmonicFill(rows, cols, loop));
    return fill;
}

void ForgetHarmonicFills()
{
    const std::lock_guard lock(fillsMutex);
    fills.clear();
}

double TestAngleInDouble(int k) { return k * pi / TestAngleCount; }

// exp(i·phase) of every grating at every absolute retina cell of a retina `side` wide. Each
// cell's 96 gratings lie side by side, so that the sums over a window run through the
// gratings innermost: every Z_k(P) still adds its terms in window order, and the 96
// independent sums share each weight's load.
struct PhaseTable {
    struct Cell {
        double cosine[GratingCount];
        double sine[GratingCount];
    };
    int side;
    std::vector<Cell> cells;  // side × side

    const Cell& At(int a, int b) const { return cells[static_cast<std::size_t>(a) * side + b]; }

    explicit PhaseTable(int retinaSide) : side(retinaSide), cells(static_cast<std::size_t>(side) * side)
    {
        for (int p = 0; p < GratingPeriodCount; ++p) {
            const double wavenumber = 2 * pi / GratingPeriods[p];
            for (int k = 0; k < TestAngleCount; ++k) {
                const double sinTheta = std::sin(TestAngleInDouble(k));
                const double cosTheta = std::cos(TestAngleInDouble(k));
                for (int a = 0; a < side; ++a) {
                    for (int b = 0; b < side; ++b) {
                        const double phase = wavenumber * (a * sinTheta + b * cosTheta);
                        Cell& cell = cells[static_cast<std::size_t>(a) * side + b];
                        cell.cosine[p * TestAngleCount + k] = std::cos(phase);
                        cell.sine[p * TestAngleCount + k] = std::sin(phase);
                    }
                }
            }
        }
    }
};

// exp(2iθ_k) of the test angles.
struct DoubleAngleTable {
    double doubleAngleCosine[TestAngleCount];
    double doubleAngleSine[TestAngleCount];
    DoubleAngleTable()
    {
        for (int k = 0; k < TestAngleCount; ++k) {
            doubleAngleCosine[k] = std::cos(2 * TestAngleInDouble(k));
            doubleAngleSine[k] = std::sin(2 * TestAngleInDouble(k));
        }
    }
};

// Made once per process and retina size, on first use (about 0.9 MB for a retina of 24).
const PhaseTable& Phases(int retinaSide)
{
    static std::mutex made;
    static std::map<int, std::unique_ptr<const PhaseTable>> tables;
    const std::lock_guard<std::mutex> lock(made);
    std::unique_ptr<const PhaseTable>& table = tables[retinaSide];
    if (!table)
        table = std::make_unique<const PhaseTable>(retinaSide);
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
            at(i, j) = ReceptiveFieldWeight(net, row, col, first + i, firstCol + j);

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
    // mean of its four neighbours).
    std::vector<int> cells(static_cast<std::size_t>(length));
    for (int q = 0; q < length; ++q)
        cells[static_cast<std::size_t>(q)] = static_cast<int>(loop[static_cast<std::size_t>(q)] - u.data());
    const std::shared_ptr<const HarmonicFill> held = HarmonicFillOf(rows, cols, cells);
    const HarmonicFill& fill = *held;
    std::vector<double> s(u.size(), 0.0);
    for (int q = 0; q < length; ++q)
        s[static_cast<std::size_t>(cells[static_cast<std::size_t>(q)])] = level[static_cast<std::size_t>(q)];
    for (int i = 1; i < rows - 1; ++i)
        for (int j = 1; j < cols - 1; ++j) {
            const double* weight = &fill.weight[static_cast<std::size_t>((i - 1) * (cols - 2) + (j - 1)) * length];
            double sum = 0;
            for (int q = 0; q < length; ++q)
                sum += weight[q] * level[static_cast<std::size_t>(q)];
            s[static_cast<std::size_t>(i) * cols + j] = sum;
        }
    for (std::size_t n = 0; n < u.size(); ++n)
        u[n] -= s[n];
    return u;
}

GratingAmplitudes MeasureGratingAmplitudes(const KORVEL& net, int row, int col)
{
    const PhaseTable& phases = Phases(net.RetinaSize);
    const std::vector<double> u = WindowLessBorderSurface(net, row, col);
    double re[GratingCount] = {};
    double im[GratingCount] = {};
    std::size_t n = 0;
    for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a) {
        for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b) {
            const double weight = u[n++];
            const PhaseTable::Cell& cell = phases.At(a, b);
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

    static const DoubleAngleTable phases;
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
    ForgetHarmonicFills();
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
