/*
 * Computes statistics of a square map of orientations. The angles are doubled wherever they are
 * treated as directions, because an orientation repeats after π and its double after a full turn.
 * AnalyseGratingMap splits a map into angles and responsive flags, then passes these to the
 * pinwheel count and to HypercolumnSize, which averages the output of PowerSpectrum. The density
 * comes last, since it needs both the pinwheel count and the hypercolumn size. SpotMapScale takes
 * the same route for a map whose pinwheels are already counted.
 */
#include "model/MapAnalysis.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace korvel {

using std::numbers::pi;

namespace {

// The difference to − from wrapped into (−π, π].
double Wrapped(double difference)
{
    // One turn is enough for doubled orientations from [0, π), whose differences stay within ±2π.
    // A difference of exactly −π becomes π, so half turns have one sign.
    if (difference > pi)
        return difference - 2 * pi;
    if (difference <= -pi)
        return difference + 2 * pi;
    return difference;
}

}  // namespace

int AngleBin(double angle)
{
    // Adding 0.5 before the floor centres the bins: 179° is 23.87 bin widths, which becomes 24 and
    // wraps to bin 0. For negative angles % leaves a negative remainder, corrected below: −10°
    // gives −1, then bin 23.
    const int bin = static_cast<int>(std::floor(angle * TestAngleCount / pi + 0.5)) % TestAngleCount;
    return bin < 0 ? bin + TestAngleCount : bin;
}

std::vector<int> PinwheelWindings(const std::vector<double>& angles, const std::vector<bool>& responsive, int side)
{
    std::vector<int> windings;
    if (side < 2)
        return windings;
    windings.reserve(static_cast<std::size_t>(side - 1) * (side - 1));
    auto at = [&](int r, int c) { return static_cast<std::size_t>(r) * side + c; };
    for (int r = 0; r + 1 < side; ++r) {
        for (int c = 0; c + 1 < side; ++c) {
            // The corners go round the square in order, so each step joins direct neighbours and
            // the fourth leads back to the start.
            const std::size_t corners[4] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
            bool allResponsive = true;
            double sum = 0;
            for (int i = 0; i < 4; ++i) {
                allResponsive = allResponsive && responsive[corners[i]];
                // With corners 0°, 45°, 90° and 135° the doubled steps are 90°, 90°, 90° and
                // −270°, the last wrapped to 90°. They sum to 360°, winding 1.
                sum += Wrapped(2 * angles[corners[(i + 1) % 4]] - 2 * angles[corners[i]]);
            }
            // A closed loop of wrapped steps sums to a whole number of turns apart from rounding,
            // which lround removes. Squares with an unresponsive corner still push a 0, so indices
            // keep matching positions.
            windings.push_back(allResponsive ? static_cast<int>(std::lround(sum / (2 * pi))) : 0);
        }
    }
    return windings;
}

std::vector<double> PowerSpectrum(const std::vector<double>& angles, const std::vector<bool>& responsive, int side)
{
    const std::size_t n = static_cast<std::size_t>(side);
    // exp(−2πi·m/side), m = 0 … side − 1; a product k·x is reduced modulo side first.
    std::vector<double> twiddleRe(n), twiddleIm(n);
    for (std::size_t m = 0; m < n; ++m) {
        twiddleRe[m] = std::cos(2 * pi * static_cast<double>(m) / side);
        twiddleIm[m] = -std::sin(2 * pi * static_cast<double>(m) / side);
    }
    const int lowest = -(side / 2);
    auto twiddle = [&](int k, std::size_t x) {
        // k can be negative and % keeps the sign, so side is added before the second reduction.
        // For side 8, k = −1 and x = 3, the remainder −3 becomes index 5.
        const long m = ((static_cast<long>(k) * static_cast<long>(x)) % side + side) % side;
        return static_cast<std::size_t>(m);
    };

    std::vector<double> zRe(n * n, 0.0), zIm(n * n, 0.0);
    for (std::size_t u = 0; u < n * n; ++u) {
        if (responsive[u]) {
            zRe[u] = std::cos(2 * angles[u]);
            zIm[u] = std::sin(2 * angles[u]);
        }
    }

    // Along each row: rows[r][i] = Σ_x z(r, x) · exp(−2πi·k·x/side), k = lowest + i.
    std::vector<double> rowsRe(n * n, 0.0), rowsIm(n * n, 0.0);
    // Transforming rows first and columns afterwards takes about 2 · side³ steps, where summing
    // over the whole map for each wavevector would take side⁴.
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            const int k = lowest + static_cast<int>(i);
            double re = 0, im = 0;
            for (std::size_t x = 0; x < n; ++x) {
                const std::size_t u = r * n + x, m = twiddle(k, x);
                re += zRe[u] * twiddleRe[m] - zIm[u] * twiddleIm[m];
                im += zRe[u] * twiddleIm[m] + zIm[u] * twiddleRe[m];
            }
            rowsRe[r * n + i] = re;
            rowsIm[r * n + i] = im;
        }
    }
    // Down each column of that: the power at (k_row, k_col) = (lowest + j, lowest + i).
    std::vector<double> power(n * n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        const int kRow = lowest + static_cast<int>(j);
        for (std::size_t i = 0; i < n; ++i) {
            double re = 0, im = 0;
            for (std::size_t y = 0; y < n; ++y) {
                const std::size_t m = twiddle(kRow, y);
                re += rowsRe[y * n + i] * twiddleRe[m] - rowsIm[y * n + i] * twiddleIm[m];
                im += rowsRe[y * n + i] * twiddleIm[m] + rowsIm[y * n + i] * twiddleRe[m];
            }
            power[j * n + i] = re * re + im * im;
        }
    }
    return power;
}

double HypercolumnSize(const std::vector<double>& angles, const std::vector<bool>& responsive, int side)
{
    const std::size_t n = static_cast<std::size_t>(side);
    const int lowest = -(side / 2);
    const std::vector<double> spectrum = PowerSpectrum(angles, responsive, side);
    // The power-weighted mean of |k|.
    double weighted = 0, power = 0, powerAtZero = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const int kRow = lowest + static_cast<int>(j);
        for (std::size_t i = 0; i < n; ++i) {
            const int kCol = lowest + static_cast<int>(i);
            const double p = spectrum[j * n + i];
            // The zero wavevector holds the map's uniform part and has no wavelength. It stays out
            // of the mean and serves only in the test for a flat map.
            if (kRow == 0 && kCol == 0) {
                powerAtZero = p;
                continue;
            }
            weighted += std::sqrt(static_cast<double>(kRow * kRow + kCol * kCol)) * p;
            power += p;
        }
    }
    // The negated comparison also catches a map with no power at all, where 0 > 0 is false, so the
    // division below never meets a zero power.
    if (!(power > 1e-20 * (power + powerAtZero)))
        return std::numeric_limits<double>::quiet_NaN();
    // |k| counts cycles across the map: if all the power lies at |k| = 4 and side is 96, the size
    // is 24 units.
    return side / (weighted / power);
}

double PinwheelDensity(int pinwheels, double hypercolumnSize, int side)
{
    // The number of pinwheels per Λ × Λ area: 12 pinwheels with Λ = 10 on side 20 give 12 · 100 /
    // 400 = 3. A nan size gives nan even for 0 pinwheels.
    return pinwheels * hypercolumnSize * hypercolumnSize / (static_cast<double>(side) * side);
}

GratingMapAnalysis AnalyseGratingMap(const GratingMap& map)
{
    GratingMapAnalysis result;
    const int side = map.side;
    std::vector<double> angles;
    std::vector<bool> responsive;
    angles.reserve(map.units.size());
    responsive.reserve(map.units.size());
    double selectivitySum = 0;
    for (const GratingResponse& unit : map.units) {
        // Unresponsive units are stored too, so that both vectors stay indexed by map position for
        // the neighbour and pinwheel steps.
        angles.push_back(unit.preference);
        responsive.push_back(unit.responsive);
        if (!unit.responsive) {
            ++result.unresponsive;
            continue;
        }
        ++result.histogram[AngleBin(unit.preference)];
        selectivitySum += unit.selectivity;
    }
    const int responsiveCount = static_cast<int>(map.units.size()) - result.unresponsive;
    result.meanSelectivity = responsiveCount ? selectivitySum / responsiveCount : 0.0;

    // Right neighbour, then the one below, units row-major.
    double differenceSum = 0;
    long pairs = 0;
    auto addPair = [&](std::size_t i, std::size_t j) {
        if (!responsive[i] || !responsive[j])
            return;
        const double d = std::abs(angles[i] - angles[j]);
        // Takes the shorter way round: 170° and 10° differ by 160°, counted as 20°.
        differenceSum += d > pi / 2 ? pi - d : d;
        ++pairs;
    };
    // Looking only right and down visits each neighbouring pair once.
    for (int r = 0; r < side; ++r) {
        for (int c = 0; c < side; ++c) {
            const std::size_t i = static_cast<std::size_t>(r) * side + c;
            if (c + 1 < side)
                addPair(i, i + 1);
            if (r + 1 < side)
                addPair(i, i + static_cast<std::size_t>(side));
        }
    }
    result.smoothnessDeg = pairs ? differenceSum / static_cast<double>(pairs) * 180 / pi : 0.0;

    for (int winding : PinwheelWindings(angles, responsive, side))
        if (winding == 1 || winding == -1)
            ++result.pinwheels;
    result.hypercolumnSize = HypercolumnSize(angles, responsive, side);
    result.pinwheelDensity = PinwheelDensity(result.pinwheels, result.hypercolumnSize, side);
    return result;
}

MapScale SpotMapScale(const std::vector<float>& angles, const std::vector<bool>& responsive, int side, int pinwheels)
{
    // The transform works on doubles; widening the floats changes no value.
    const std::vector<double> wide(angles.begin(), angles.end());
    MapScale scale;
    scale.hypercolumnSize = HypercolumnSize(wide, responsive, side);
    scale.pinwheelDensity = PinwheelDensity(pinwheels, scale.hypercolumnSize, side);
    return scale;
}

}  // namespace korvel
