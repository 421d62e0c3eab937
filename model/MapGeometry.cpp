/*
 * Two independent measurements on side × side maps. The first walks the interior units, turns
 * orientation and ocular dominance into central-difference gradients, keeps the units where both
 * are steep and bins the angle between them. The second Fourier-transforms the ocular dominance
 * values and turns the mean wavevector length into a period. Both report nan when nothing can be
 * measured, so callers must expect it.
 */
#include "model/MapGeometry.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <numbers>

namespace korvel {

namespace {

constexpr double Nan = std::numeric_limits<double>::quiet_NaN();

// Median of the values (the mean of the middle two for an even count); nan for none.
double Median(std::vector<double> values)
{
    // With no values, half − 1 below would wrap round as an unsigned number.
    if (values.empty())
        return Nan;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

struct Gradients {
    double thetaX, thetaY, odX, odY;
};

}  // namespace

GradientCrossing OrientationOcularCrossing(const std::vector<double>& angles, const std::vector<bool>& responsive,
                                           const std::vector<double>& ocularDominance, int side)
{
    const auto at = [&](int r, int c) { return static_cast<std::size_t>(r) * static_cast<std::size_t>(side) + c; };
    // Doubling the angle makes θ and θ + π the same point, so the 180° wrap leaves no jump in the
    // differences.
    const auto z = [&](int r, int c) { return std::polar(1.0, 2 * angles[at(r, c)]); };
    // dθ from z at the unit and its two neighbours along one axis.
    const auto thetaStep = [&](std::complex<double> here, std::complex<double> previous, std::complex<double> next) {
        // Rotating by conj(here) leaves the change of 2θ in the imaginary part. Neighbours at θ −
        // 0.1 and θ + 0.1 give sin(0.2) / 2 ≈ 0.099 per unit.
        return std::imag(std::conj(here) * ((next - previous) / 2.0)) / 2;
    };

    std::vector<Gradients> gradients;
    // A side below 3 has no interior: nothing is collected, and the result ends with 0 units and a
    // nan mean.
    for (int r = 1; r + 1 < side; ++r) {
        for (int c = 1; c + 1 < side; ++c) {
            if (!responsive[at(r, c)] || !responsive[at(r, c - 1)] || !responsive[at(r, c + 1)] ||
                !responsive[at(r - 1, c)] || !responsive[at(r + 1, c)])
                continue;
            gradients.push_back({thetaStep(z(r, c), z(r, c - 1), z(r, c + 1)),
                                 thetaStep(z(r, c), z(r - 1, c), z(r + 1, c)),
                                 (ocularDominance[at(r, c + 1)] - ocularDominance[at(r, c - 1)]) / 2,
                                 (ocularDominance[at(r + 1, c)] - ocularDominance[at(r - 1, c)]) / 2});
        }
    }
    std::vector<double> thetaMagnitudes, odMagnitudes;
    for (const Gradients& g : gradients) {
        thetaMagnitudes.push_back(std::hypot(g.thetaX, g.thetaY));
        odMagnitudes.push_back(std::hypot(g.odX, g.odY));
    }
    // Median sorts its own copy, so entry i of each magnitude list still belongs to gradients[i].
    const double thetaMedian = Median(thetaMagnitudes), odMedian = Median(odMagnitudes);

    GradientCrossing crossing;
    std::array<int, CrossingBins> counts{};
    double angleSum = 0;
    for (std::size_t i = 0; i < gradients.size(); ++i) {
        // Strictly above a median of magnitudes means above 0, so both gradients have a direction.
        // A map whose magnitudes are all equal counts no unit.
        if (!(thetaMagnitudes[i] > thetaMedian && odMagnitudes[i] > odMedian))
            continue;
        const Gradients& g = gradients[i];
        const double cross = g.thetaX * g.odY - g.thetaY * g.odX;
        const double dot = g.thetaX * g.odX + g.thetaY * g.odY;
        // The absolute values fold the angle between directions into the angle between lines.
        // Gradients (1, 0) and (−1, 1) have cross 1 and dot −1, hence φ = 45 and bin 4.
        const double phi = std::atan2(std::abs(cross), std::abs(dot)) * (180 / std::numbers::pi);
        ++counts[static_cast<std::size_t>(std::min(static_cast<int>(phi / 10), CrossingBins - 1))];
        angleSum += phi;
        ++crossing.units;
    }
    if (crossing.units == 0) {
        crossing.meanAngleDeg = Nan;
        return crossing;
    }
    for (int b = 0; b < CrossingBins; ++b)
        crossing.fraction[static_cast<std::size_t>(b)] = static_cast<double>(counts[static_cast<std::size_t>(b)]) / crossing.units;
    crossing.meanAngleDeg = angleSum / crossing.units;
    return crossing;
}

double OcularDominancePeriod(const std::vector<double>& ocularDominance, int side)
{
    using std::numbers::pi;
    const std::size_t n = static_cast<std::size_t>(side);
    const int lowest = -(side / 2);
    // exp(−2πi·m/side), m = k·x reduced modulo side.
    std::vector<std::complex<double>> twiddle(n);
    for (std::size_t m = 0; m < n; ++m)
        twiddle[m] = std::polar(1.0, -2 * pi * static_cast<double>(m) / side);
    // The second % makes the index non-negative, as k may be negative: for side 4, k = −2 and x =
    // 3, −6 becomes 2.
    const auto factor = [&](int k, std::size_t x) {
        return twiddle[static_cast<std::size_t>(((static_cast<long>(k) * static_cast<long>(x)) % side + side) % side)];
    };
    // Along each row, then down each column.
    std::vector<std::complex<double>> rows(n * n);
    // Transforming rows first and columns second costs about 2·side³ products instead of side⁴.
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t i = 0; i < n; ++i) {
            std::complex<double> sum = 0;
            for (std::size_t x = 0; x < n; ++x)
                sum += ocularDominance[r * n + x] * factor(lowest + static_cast<int>(i), x);
            rows[r * n + i] = sum;
        }
    }
    double weighted = 0, power = 0, powerAtZero = 0;
    for (std::size_t j = 0; j < n; ++j) {
        const int kRow = lowest + static_cast<int>(j);
        for (std::size_t i = 0; i < n; ++i) {
            const int kCol = lowest + static_cast<int>(i);
            std::complex<double> sum = 0;
            for (std::size_t y = 0; y < n; ++y)
                sum += rows[y * n + i] * factor(kRow, y);
            const double p = std::norm(sum);
            if (kRow == 0 && kCol == 0) {
                powerAtZero = p;
                continue;
            }
            weighted += std::sqrt(static_cast<double>(kRow * kRow + kCol * kCol)) * p;
            power += p;
        }
    }
    // The negated test also catches nan and a power of 0. The relative limit keeps rounding
    // residue of a constant map from passing as a period.
    if (!(power > 1e-20 * (power + powerAtZero)))
        return Nan;
    // A pure cosine with 2 cycles over a side of 8 has its power at |k| = 2, hence a period of 4.
    return side / (weighted / power);
}

}  // namespace korvel
