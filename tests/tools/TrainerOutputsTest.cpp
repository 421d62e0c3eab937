// The trainer's unit table, gratings lines and grating metrics, checked against the
// network it dumped: every figure is worked out again here, from the weight dump and the
// definitions in the README, by straightforward loops of this file's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/DecimalText.h"
#include "model/Korvelmodel.h"
#include "model/Snapshot.h"
#include "support/BorderSurface.h"
#include "support/Processes.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using namespace korvel;
namespace fs = std::filesystem;
using std::numbers::pi;

namespace {

const char* const Trainer = KORVEL_TRAIN;

constexpr int SheetSide = 72, Retina = 24, Margin = 18, Side = 36, Angles = 24;
constexpr int Periods[4] = {4, 6, 8, 12};
const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Infinity = std::numeric_limits<double>::infinity();
const char* const TableHeader =
    "row,col,spot_angle,spot_responsive,grating_preference,grating_selectivity,grating_period,"
    "rf_centre_row,rf_centre_col,rf_axis,rf_elongation,ocular_dominance";

// ---- The weight dump, read by its layout in the README -------------------------------------

struct Span {
    int first, last;
    int Size() const { return last - first + 1; }
};
// Retina rows (or columns) of the afferent window of unit row (or column) x: within 6 of
// the retina point under the unit, x · 24 / 72.
Span AfferentSpan(int x) { return {std::max(x * Retina / SheetSide - 6, 0), std::min(x * Retina / SheetSide + 6, Retina - 1)}; }
// SheetSide rows (or columns) of the lateral window: within 7 of the unit.
Span LateralSpan(int x) { return {std::max(x - 7, 0), std::min(x + 7, SheetSide - 1)}; }

// A unit's left afferent weights over its window, at absolute retina rows and columns,
// and its right ones over the same window.
struct LeftWindow {
    Span rows, cols;
    std::vector<double> weights;  // rows, then columns ascending
    double At(int a, int b) const { return weights[(a - rows.first) * cols.Size() + (b - cols.first)]; }
    std::vector<double> right;    // the same positions
};

// The left windows of the map units (rows and columns 18 … 53), or of every unit of the
// sheet, row-major.
std::vector<LeftWindow> MapWindowsOfDump(const std::string& bytes, bool wholeSheet = false)
{
    std::vector<LeftWindow> windows;
    std::size_t at = 0;  // float index
    auto floatAt = [&](std::size_t i) {
        std::uint32_t bits = 0;
        for (int byte = 0; byte < 4; ++byte)
            bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes.at(4 * i + byte))) << (8 * byte);
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return static_cast<double>(value);
    };
    for (int r = 0; r < SheetSide; ++r) {
        for (int c = 0; c < SheetSide; ++c) {
            const Span rows = AfferentSpan(r), cols = AfferentSpan(c);
            const std::size_t afferent = static_cast<std::size_t>(rows.Size() * cols.Size());
            if (wholeSheet || (r >= Margin && r < SheetSide - Margin && c >= Margin && c < SheetSide - Margin)) {
                LeftWindow window{rows, cols, {}, {}};
                for (std::size_t i = 0; i < afferent; ++i) {
                    window.weights.push_back(floatAt(at + i));
                    window.right.push_back(floatAt(at + afferent + i));
                }
                windows.push_back(window);
            }
            at += 2 * afferent + static_cast<std::size_t>(LateralSpan(r).Size() * LateralSpan(c).Size());
        }
    }
    EXPECT_EQ(4 * at, bytes.size()) << "the layout covers the dump exactly";
    return windows;
}

// ---- Figures of one unit --------------------------------------------------------------------

// Ocular dominance of a map unit (row, col) from its windows: the largest afferent input
// over the 24 test spots (exp(−u² − v²) with u along the angle over 7.5 and v across it over
// 1.5, centred under the unit) on one eye, the other dark; (R − L) / (R + L), 0 unless R + L > 0.
double OcularDominanceOf(const LeftWindow& window, int row, int col)
{
    double largest[2] = {-Infinity, -Infinity};
    for (int eye = 0; eye < 2; ++eye) {
        for (int k = 0; k < Angles; ++k) {
            const double angle = static_cast<float>(k * pi / Angles);
            float s = 0.0f;
            std::size_t i = 0;
            for (int a = window.rows.first; a <= window.rows.last; ++a)
                for (int b = window.cols.first; b <= window.cols.last; ++b, ++i) {
                    const int dr = a - row * Retina / SheetSide, dc = b - col * Retina / SheetSide;
                    const float u = static_cast<float>(
                        static_cast<float>(dr * std::cos(angle) - dc * std::sin(angle)) / static_cast<double>(7.5f));
                    const float v = static_cast<float>(
                        static_cast<float>(dr * std::sin(angle) + dc * std::cos(angle)) / static_cast<double>(1.5f));
                    const double spot = static_cast<float>(std::exp(-static_cast<double>(u) * u - static_cast<double>(v) * v));
                    s = static_cast<float>(s + (eye == 0 ? spot : 0.0) * window.weights[i]);
                    s = static_cast<float>(s + (eye == 1 ? spot : 0.0) * window.right[i]);
                }
            largest[eye] = std::max(largest[eye], static_cast<double>(s));
        }
    }
    const double sum = largest[1] + largest[0];
    return sum > 0 ? (largest[1] - largest[0]) / sum : 0.0;
}

double TestAngle(int k) { return k * pi / Angles; }

// Folds an angle into [0, π).
double Folded(double angle)
{
    angle = std::fmod(angle, pi);
    return angle < 0 ? angle + pi : angle;
}

struct Grating {
    double preference = 0, selectivity = 0;
    int period = 4;
    bool responsive = false;
};

// The response to gratings of every period and test angle: the largest amplitude picks
// the period, and the amplitudes at that period vote for the orientation with weight
// exp(2iθ).
Grating GratingOf(const LeftWindow& w)
{
    // exp(i·2π/P·(a·sin θ + b·cos θ)) at retina cell (a, b), made once.
    using Waves = std::array<std::array<std::array<std::array<std::complex<double>, Retina>, Retina>, Angles>, 4>;
    static const std::unique_ptr<Waves> waves = [] {
        auto table = std::make_unique<Waves>();
        for (int p = 0; p < 4; ++p)
            for (int k = 0; k < Angles; ++k)
                for (int a = 0; a < Retina; ++a)
                    for (int b = 0; b < Retina; ++b)
                        (*table)[p][k][a][b] = std::polar(
                            1.0, 2 * pi / Periods[p] * (a * std::sin(TestAngle(k)) + b * std::cos(TestAngle(k))));
        return table;
    }();
    // The gratings see the window less its border surface.
    const std::vector<double> u = LessBorderSurface(w.weights, w.rows.Size(), w.cols.Size());
    double amplitude[4][Angles];
    for (int p = 0; p < 4; ++p) {
        for (int k = 0; k < Angles; ++k) {
            std::complex<double> z = 0;
            std::size_t n = 0;
            for (int a = w.rows.first; a <= w.rows.last; ++a)
                for (int b = w.cols.first; b <= w.cols.last; ++b)
                    z += u[n++] * (*waves)[p][k][a][b];
            amplitude[p][k] = std::abs(z);
        }
    }
    int best = 0;
    for (int p = 1; p < 4; ++p)
        if (*std::max_element(amplitude[p], amplitude[p] + Angles) >
            *std::max_element(amplitude[best], amplitude[best] + Angles))
            best = p;
    Grating g;
    g.period = Periods[best];
    double total = 0;
    std::complex<double> vote = 0;
    for (int k = 0; k < Angles; ++k) {
        total += amplitude[best][k];
        vote += amplitude[best][k] * std::polar(1.0, 2 * TestAngle(k));
    }
    if (total == 0)
        return g;
    g.responsive = true;
    g.selectivity = std::min(std::abs(vote) / total, 1.0);
    g.preference = g.selectivity < 1e-12 ? 0.0 : Folded(std::arg(vote) / 2);
    return g;
}

struct Shape {
    double centreRow = NaN, centreCol = NaN, axis = NaN, elongation = NaN;
};

// Centre, long axis and elongation of the positive part of the window, from its moments.
Shape ShapeOf(const LeftWindow& w)
{
    double mass = 0, rowMoment = 0, colMoment = 0;
    for (int a = w.rows.first; a <= w.rows.last; ++a)
        for (int b = w.cols.first; b <= w.cols.last; ++b) {
            const double m = std::max(w.At(a, b), 0.0);
            mass += m;
            rowMoment += m * a;
            colMoment += m * b;
        }
    Shape s;
    if (mass == 0)
        return s;
    s.centreRow = rowMoment / mass;
    s.centreCol = colMoment / mass;
    double rr = 0, cc = 0, rc = 0;
    for (int a = w.rows.first; a <= w.rows.last; ++a)
        for (int b = w.cols.first; b <= w.cols.last; ++b) {
            const double m = std::max(w.At(a, b), 0.0) / mass;
            rr += m * (a - s.centreRow) * (a - s.centreRow);
            cc += m * (b - s.centreCol) * (b - s.centreCol);
            rc += m * (a - s.centreRow) * (b - s.centreCol);
        }
    // Eigenvalues of [[rr, rc], [rc, cc]]; the larger one's eigenvector (row, col) is
    // (λ − cc, rc) or (rc, λ − rr), whichever is longer. Its axis angle runs along
    // (cos axis, −sin axis).
    const double spread = std::hypot(rr - cc, 2 * rc) / 2;
    const double larger = (rr + cc) / 2 + spread, smaller = (rr + cc) / 2 - spread;
    double vRow = larger - cc, vCol = rc;
    if (std::hypot(rc, larger - rr) > std::hypot(vRow, vCol)) {
        vRow = rc;
        vCol = larger - rr;
    }
    s.axis = larger - smaller <= 1e-12 * larger ? 0.0 : Folded(std::atan2(-vCol, vRow));
    s.elongation = smaller <= 1e-12 * larger ? Infinity : std::sqrt(larger / smaller);
    return s;
}

// ---- Figures of a map -------------------------------------------------------------------------

struct MapFigures {
    std::array<int, Angles> histogram{};
    double smoothnessDeg = 0, meanSelectivity = 0, hypercolumnUnits = 0, pinwheelDensity = 0;
    double orientationBias = 0, weakFraction = 0;
    int pinwheels = 0, unresponsive = 0;
};

// Λ = side / mean |k| weighted by the power of the 2-D Fourier transform of exp(2iθ) (0 at
// unresponsive units), k ≠ 0 with components −18 … 17, summed directly over the map for
// each k; nan when there is no power away from k = 0.
double HypercolumnUnits(const std::vector<double>& angles, const std::vector<bool>& responsive)
{
    std::vector<std::complex<double>> turn(Side);  // exp(−2πi·m/36)
    for (int m = 0; m < Side; ++m)
        turn[m] = std::polar(1.0, -2 * pi * m / Side);
    double weighted = 0, power = 0, total = 0;
    for (int ky = -Side / 2; ky < Side / 2; ++ky)
        for (int kx = -Side / 2; kx < Side / 2; ++kx) {
            std::complex<double> f = 0;
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x)
                    if (responsive[y * Side + x])
                        f += std::polar(1.0, 2 * angles[y * Side + x]) *
                             turn[((kx * x + ky * y) % Side + Side) % Side];
            const double p = std::norm(f);
            total += p;
            if (kx != 0 || ky != 0) {
                weighted += std::hypot(kx, ky) * p;
                power += p;
            }
        }
    return power > 1e-20 * total ? Side / (weighted / power) : NaN;
}

// Histogram, smoothness, selectivity, pinwheels, Λ and ρ of a grating map.
// |mean of exp(2iθ)| over the units marked, as a complex mean.
double OrientationBiasOf(const std::vector<double>& angles, const std::vector<bool>& marked)
{
    std::complex<double> sum = 0;
    int n = 0;
    for (std::size_t i = 0; i < angles.size(); ++i)
        if (marked[i]) {
            sum += std::polar(1.0, 2 * angles[i]);
            ++n;
        }
    return std::abs(sum) / n;
}

MapFigures FiguresOf(const std::vector<Grating>& map)
{
    MapFigures f;
    std::vector<double> angles;
    std::vector<bool> responsive;
    for (const Grating& g : map) {
        angles.push_back(g.preference);
        responsive.push_back(g.responsive);
        if (!g.responsive) {
            ++f.unresponsive;
            continue;
        }
        ++f.histogram[static_cast<int>(std::floor(g.preference / (pi / Angles) + 0.5)) % Angles];
        f.meanSelectivity += g.selectivity;
    }
    if (f.unresponsive < static_cast<int>(map.size()))
        f.meanSelectivity /= static_cast<double>(map.size()) - f.unresponsive;
    f.orientationBias = OrientationBiasOf(angles, responsive);
    double largest = 0;
    for (const Grating& g : map)
        largest = std::max(largest, g.selectivity);
    f.weakFraction = static_cast<double>(std::count_if(map.begin(), map.end(), [&](const Grating& g) {
                         return g.selectivity < largest / 10;
                     })) / static_cast<double>(map.size());

    double sum = 0;
    int pairs = 0;
    auto at = [](int r, int c) { return static_cast<std::size_t>(r * Side + c); };
    for (int r = 0; r < Side; ++r)
        for (int c = 0; c < Side; ++c)
            for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}})
                if (r + dr < Side && c + dc < Side && responsive[at(r, c)] && responsive[at(r + dr, c + dc)]) {
                    const double d = std::abs(angles[at(r, c)] - angles[at(r + dr, c + dc)]);
                    sum += std::min(d, pi - d) * 180 / pi;
                    ++pairs;
                }
    f.smoothnessDeg = pairs ? sum / pairs : 0;

    // Round each 2 × 2 square, 2θ stepping the shorter way, (−π, π]; ±2π is a pinwheel.
    for (int r = 0; r + 1 < Side; ++r)
        for (int c = 0; c + 1 < Side; ++c) {
            const std::size_t round[5] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c), at(r, c)};
            bool all = true;
            double turned = 0;
            for (int i = 0; i < 4; ++i) {
                all = all && responsive[round[i]];
                double step = 2 * (angles[round[i + 1]] - angles[round[i]]);
                step = step > pi ? step - 2 * pi : step <= -pi ? step + 2 * pi : step;
                turned += step;
            }
            f.pinwheels += all && std::abs(std::round(turned / (2 * pi))) == 1;
        }
    f.hypercolumnUnits = HypercolumnUnits(angles, responsive);
    f.pinwheelDensity = f.pinwheels * f.hypercolumnUnits * f.hypercolumnUnits / (Side * Side);
    return f;
}

// ---- Comparisons -------------------------------------------------------------------------------

// `actual` within `relative` of `expected` (nan only for nan, an infinity only for itself).
testing::AssertionResult Near(double actual, double expected, double relative)
{
    if (std::isnan(expected) || std::isinf(expected))
        return (std::isnan(expected) ? std::isnan(actual) : actual == expected)
                   ? testing::AssertionSuccess()
                   : testing::AssertionFailure() << actual << " is not " << expected;
    if (std::abs(actual - expected) <= relative * std::abs(expected) + 1e-15)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << std::scientific << actual << " is not " << expected;
}

// Angles in [0, π) within `relative` of each other, 0 and π being one orientation.
testing::AssertionResult NearAngle(double actual, double expected, double relative)
{
    const double d = std::abs(actual - expected);
    return Near(std::min(d, pi - d) + expected, expected, relative);
}

// A JSON number, null read as nan.
double RealOf(const nlohmann::ordered_json& value) { return value.is_null() ? NaN : value.get<double>(); }

std::string Printed(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields(1);
    for (char ch : line) {
        if (ch == ',')
            fields.emplace_back();
        else
            fields.back().push_back(ch);
    }
    return fields;
}

// ---- One run ------------------------------------------------------------------------------------

struct Outputs {
    ProgramResult run;
    std::vector<std::vector<std::string>> table;  // fields of each line after the header
    nlohmann::ordered_json measurements;
    std::vector<Grating> gratings;  // worked out from the dump
    std::vector<Shape> shapes;
};

// Runs the trainer with `args` and the three outputs, then holds every output to the
// figures worked out here from its weight dump: the unit table whole, and the metrics of
// measurements `checkedFrom` onwards (those of the dumped network).
Outputs RunAndRecompute(const TemporaryDirectory& dir, std::vector<std::string> args, std::size_t checkedFrom)
{
    Outputs o;
    args.insert(args.begin(), Trainer);
    for (const char* extra : {"--dump-weights", "w.bin", "--unit-table", "t.csv", "--metrics", "m.json"})
        args.push_back(extra);
    o.run = RunProgram({.argv = args, .dir = dir.Path()});
    EXPECT_EQ(o.run.status, 0) << o.run.err;

    const std::vector<LeftWindow> windows = MapWindowsOfDump(ReadText(dir / "w.bin"));
    std::vector<double> ocularDominance;
    for (const LeftWindow& window : windows) {
        o.gratings.push_back(GratingOf(window));
        o.shapes.push_back(ShapeOf(window));
    }
    if (o.gratings.size() != Side * Side) {
        ADD_FAILURE() << "the dump holds " << o.gratings.size() << " map units";
        return o;
    }

    // The table: LF lines, the header, one line per map unit rows then columns ascending.
    const std::string text = ReadText(dir / "t.csv");
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(lines.size(), 1u + Side * Side);
    EXPECT_EQ(lines.at(0), TableHeader);
    for (std::size_t i = 1; i < lines.size(); ++i)
        o.table.push_back(Fields(lines[i]));

    // The closing spot map in the log: a "%5.3f " field per unit.
    const std::string log = ReadText(dir / "log");
    const std::string closingBlock = log.substr(log.rfind("Selectivity testing\n") + 20);
    std::vector<double> spotAngles;
    std::vector<bool> spotResponsive;
    for (std::size_t i = 0; i < o.table.size(); ++i) {
        const std::vector<std::string>& f = o.table[i];
        SCOPED_TRACE(lines[i + 1]);
        if (f.size() != 12) {
            ADD_FAILURE() << "not 12 fields";
            continue;
        }
        EXPECT_EQ(f[0], std::to_string(Margin + static_cast<int>(i) / Side));
        EXPECT_EQ(f[1], std::to_string(Margin + static_cast<int>(i) % Side));
        // Every number is "%.9g" of itself (or inf, nan), and none is negative, "-0" included.
        for (int column : {2, 4, 5, 7, 8, 9, 10}) {
            const double value = std::strtod(f[column].c_str(), nullptr);
            EXPECT_EQ(f[column], std::isnan(value) ? "nan" : Printed("%.9g", value)) << "column " << column;
            EXPECT_NE(f[column][0], '-') << "column " << column;
        }
        // spot_angle: a test angle as a float, the one the log's closing block shows.
        const float spot = std::strtof(f[2].c_str(), nullptr);
        bool testAngle = false;
        for (int k = 0; k < Angles; ++k)
            testAngle = testAngle || spot == static_cast<float>(TestAngle(k));
        EXPECT_TRUE(testAngle) << f[2];
        EXPECT_EQ(closingBlock.substr((i / Side) * (Side * 6 + 1) + (i % Side) * 6, 6),
                  Printed("%5.3f ", static_cast<double>(spot)));
        EXPECT_TRUE(f[3] == "1" || (f[3] == "0" && spot == 0.0f)) << "a unit that answered no spot shows 0";
        spotAngles.push_back(spot);
        spotResponsive.push_back(f[3] == "1");

        const Grating& g = o.gratings[i];
        const Shape& s = o.shapes[i];
        EXPECT_TRUE(NearAngle(std::strtod(f[4].c_str(), nullptr), g.preference, 1e-8)) << "grating_preference";
        EXPECT_TRUE(Near(std::strtod(f[5].c_str(), nullptr), g.selectivity, 1e-8)) << "grating_selectivity";
        EXPECT_EQ(f[6], std::to_string(g.period));
        EXPECT_TRUE(Near(std::strtod(f[7].c_str(), nullptr), s.centreRow, 1e-8)) << "rf_centre_row";
        EXPECT_TRUE(Near(std::strtod(f[8].c_str(), nullptr), s.centreCol, 1e-8)) << "rf_centre_col";
        EXPECT_TRUE(std::isnan(s.axis) ? f[9] == "nan" : NearAngle(std::strtod(f[9].c_str(), nullptr), s.axis, 1e-8))
            << "rf_axis";
        EXPECT_TRUE(Near(std::strtod(f[10].c_str(), nullptr), s.elongation, 1e-8)) << "rf_elongation";
        const double od = OcularDominanceOf(windows[i], Margin + static_cast<int>(i) / Side,
                                            Margin + static_cast<int>(i) % Side);
        EXPECT_EQ(f[11], Printed("%.9g", od)) << "ocular_dominance";
        ocularDominance.push_back(od);
    }

    // The metrics JSON: today's keys first, then the spot map's Λ and ρ, the spot map again
    // as a group, the gratings, the ocular dominance and whether the right eye has seen.
    o.measurements = nlohmann::ordered_json::parse(ReadText(dir / "m.json")).at("measurements");
    std::vector<std::string> out = Lines(o.run.out);
    out.erase(out.begin());  // the seed or the snapshot
    EXPECT_EQ(out.size(), 4 * o.measurements.size());
    const MapFigures mine = FiguresOf(o.gratings);
    const double spotUnits = HypercolumnUnits(spotAngles, spotResponsive);
    const double spotBias = OrientationBiasOf(spotAngles, spotResponsive);
    for (std::size_t i = 0; i < o.measurements.size() && 4 * i + 3 < out.size(); ++i) {
        SCOPED_TRACE("measurement " + std::to_string(i));
        const nlohmann::ordered_json& m = o.measurements[i];
        const nlohmann::ordered_json& g = m.at("gratings");
        const nlohmann::ordered_json& spot = m.at("spot");
        auto keysOf = [](const nlohmann::ordered_json& object) {
            std::vector<std::string> keys;
            for (const auto& item : object.items())
                keys.push_back(item.key());
            return keys;
        };
        EXPECT_EQ(keysOf(m), (std::vector<std::string>{"step", "histogram", "smoothness_deg", "pinwheels",
                                                       "unresponsive", "hypercolumn_units", "pinwheel_density",
                                                       "orientation_bias", "spot",
                                                       "gratings", "ocular_dominance", "right_eye_has_seen", "wiring",
                                                       "change_to_closing_deg"}));
        EXPECT_EQ(keysOf(g), (std::vector<std::string>{"histogram", "smoothness_deg", "pinwheels", "hypercolumn_units",
                                                       "pinwheel_density", "mean_selectivity", "unresponsive",
                                                       "orientation_bias", "weak_fraction"}));
        EXPECT_EQ(keysOf(spot), (std::vector<std::string>{"histogram", "smoothness_deg", "pinwheels",
                                                          "hypercolumn_units", "pinwheel_density", "unresponsive",
                                                          "orientation_bias"}));
        for (const std::string& key : keysOf(spot))
            EXPECT_EQ(spot.at(key), m.at(key)) << key;
        // The default dark right eye never sees.
        EXPECT_EQ(m.at("right_eye_has_seen"), false);

        // The lines of one measurement print the JSON's figures: metrics, spot, gratings,
        // ocular dominance.
        const int step = m.at("step").get<int>();
        const std::string at = " step " + std::to_string(step) + " ";
        auto fixed = [](const nlohmann::ordered_json& value) {
            const std::string shown = value.is_null() ? std::string("nan") : Printed("%.3f", value.get<double>());
            return shown == "-0.000" ? std::string("0.000") : shown;  // a zero shows no sign
        };
        auto whole = [](const nlohmann::ordered_json& value) { return std::to_string(value.get<int>()); };
        EXPECT_EQ(out[4 * i], "metrics" + at + "smoothness_deg " + fixed(spot.at("smoothness_deg")) + " pinwheels " +
                                  whole(spot.at("pinwheels")) + " unresponsive " + whole(spot.at("unresponsive")));
        EXPECT_EQ(out[4 * i + 1], "spot" + at + "smoothness_deg " + fixed(spot.at("smoothness_deg")) + " pinwheels " +
                                      whole(spot.at("pinwheels")) + " hypercolumn_units " +
                                      fixed(spot.at("hypercolumn_units")) + " pinwheel_density " +
                                      fixed(spot.at("pinwheel_density")) + " unresponsive " +
                                      whole(spot.at("unresponsive")) + " orientation_bias " +
                                      fixed(spot.at("orientation_bias")));
        EXPECT_EQ(out[4 * i + 2], "gratings" + at + "smoothness_deg " + fixed(g.at("smoothness_deg")) + " pinwheels " +
                                      whole(g.at("pinwheels")) + " hypercolumn_units " +
                                      fixed(g.at("hypercolumn_units")) + " pinwheel_density " +
                                      fixed(g.at("pinwheel_density")) + " mean_selectivity " +
                                      fixed(g.at("mean_selectivity")) + " unresponsive " +
                                      whole(g.at("unresponsive")) + " orientation_bias " +
                                      fixed(g.at("orientation_bias")) + " weak_fraction " +
                                      fixed(g.at("weak_fraction")));
        EXPECT_EQ(out[4 * i + 3], "ocular_dominance" + at + "mean " + fixed(m.at("ocular_dominance").at("mean")) +
                                      " sd " + fixed(m.at("ocular_dominance").at("sd")) +
                                      " right_eye_has_seen false");
        if (i < checkedFrom)
            continue;

        EXPECT_EQ(g.at("histogram").get<std::vector<int>>(), std::vector<int>(mine.histogram.begin(), mine.histogram.end()));
        EXPECT_TRUE(Near(RealOf(g.at("smoothness_deg")), mine.smoothnessDeg, 1e-9)) << "smoothness_deg";
        EXPECT_EQ(g.at("pinwheels").get<int>(), mine.pinwheels);
        EXPECT_TRUE(Near(RealOf(g.at("hypercolumn_units")), mine.hypercolumnUnits, 1e-9)) << "hypercolumn_units";
        EXPECT_TRUE(Near(RealOf(g.at("pinwheel_density")), mine.pinwheelDensity, 1e-9)) << "pinwheel_density";
        EXPECT_TRUE(Near(RealOf(g.at("mean_selectivity")), mine.meanSelectivity, 1e-9)) << "mean_selectivity";
        EXPECT_EQ(g.at("unresponsive").get<int>(), mine.unresponsive);
        EXPECT_TRUE(Near(RealOf(g.at("orientation_bias")), mine.orientationBias, 1e-9)) << "orientation_bias";
        EXPECT_TRUE(Near(RealOf(g.at("weak_fraction")), mine.weakFraction, 1e-12)) << "weak_fraction";
        if (!ocularDominance.empty()) {
            double mean = 0, squares = 0;
            for (double od : ocularDominance)
                mean += od / static_cast<double>(ocularDominance.size());
            for (double od : ocularDominance)
                squares += (od - mean) * (od - mean);
            EXPECT_TRUE(Near(RealOf(m.at("ocular_dominance").at("mean")), mean, 1e-9)) << "ocular dominance mean";
            EXPECT_TRUE(Near(RealOf(m.at("ocular_dominance").at("sd")),
                             std::sqrt(squares / static_cast<double>(ocularDominance.size())), 1e-9))
                << "ocular dominance sd";
        }

        // The spot map's Λ from the table's angles, ρ from its pinwheel count.
        const int spotPinwheels = m.at("pinwheels").get<int>();
        EXPECT_EQ(m.at("unresponsive").get<int>(), std::count(spotResponsive.begin(), spotResponsive.end(), false));
        EXPECT_TRUE(Near(RealOf(m.at("hypercolumn_units")), spotUnits, 1e-9)) << "spot hypercolumn_units";
        EXPECT_TRUE(Near(RealOf(m.at("pinwheel_density")), spotPinwheels * spotUnits * spotUnits / (Side * Side), 1e-9))
            << "spot pinwheel_density";
        EXPECT_TRUE(Near(RealOf(m.at("orientation_bias")), spotBias, 1e-9)) << "spot orientation_bias";
    }
    return o;
}

std::unique_ptr<KORVEL> NetworkOfSeed(std::uint32_t seed)
{
    InstallMessagePump(nullptr);
    RandomSeed(seed);
    return std::make_unique<KORVEL>();
}

// Sets the left window of unit (r, c) to `weight(a, b)` at every retina cell (a, b).
template <class Weight>
void SetLeftWindow(KORVEL& net, int r, int c, Weight weight)
{
    for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a)
        for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b)
            net.AffLeft[r][c][a][b] = weight(a, b);
}

std::string Field(const Outputs& o, int row, int col, int column)
{
    return o.table.at(static_cast<std::size_t>((row - Margin) * Side + (col - Margin))).at(column);
}

}  // namespace

// ---- Number text in every locale ---------------------------------------------------------------

TEST(DecimalText, WritesAsTheCLocaleWithoutNegativeZero)
{
    struct Case {
        double value;
        const char* general9;
        const char* fixed3;
    };
    const Case cases[] = {
        {0.0, "0", "0.000"},
        {-0.0, "0", "0.000"},
        {-0.0004, "-0.0004", "0.000"},
        {0.1, "0.1", "0.100"},
        {45.51190476190476, "45.5119048", "45.512"},
        {-2.5, "-2.5", "-2.500"},
        {0.0625, "0.0625", "0.062"},  // exactly halfway: to even, as printf
        {123456789012.0, "1.23456789e+11", "123456789012.000"},
        {1e-300, "1e-300", "0.000"},
        {-1e-300, "-1e-300", "0.000"},
        {Infinity, "inf", "inf"},
        {-Infinity, "-inf", "-inf"},
        {NaN, "nan", "nan"},
        {-NaN, "nan", "nan"},
    };
    // Under a comma locale, where printf would write "0,1".
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "the Makefile's deps step generates de_DE.UTF-8";
    ASSERT_EQ(Printed("%.1f", 0.5), "0,5");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.general9);
        EXPECT_EQ(GeneralDecimal(c.value, 9), c.general9);
        EXPECT_EQ(FixedDecimal(c.value, 3), c.fixed3);
    }
    std::setlocale(LC_NUMERIC, previous.c_str());
    // printf in the C locale writes the same but for the sign of a zero.
    for (const Case& c : cases) {
        if (std::isnan(c.value))
            continue;
        const std::string general = Printed("%.9g", c.value), fixed = Printed("%.3f", c.value);
        EXPECT_EQ(general == "-0" ? "0" : general, c.general9);
        EXPECT_EQ(fixed == "-0.000" ? "0.000" : fixed, c.fixed3);
    }
}

// ---- Outputs recomputed from the dump ---------------------------------------------------------

// A trained network: the closing measurement is of the dumped weights.
TEST(TrainerOutputs, TrainedRunMatchesItsWeightDump)
{
    TemporaryDirectory dir;
    const Outputs o = RunAndRecompute(dir, {"--seed", "3", "--steps", "5"}, 1);
    ASSERT_EQ(o.measurements.size(), 2u);
    EXPECT_EQ(o.measurements[1].at("step").get<int>(), 5);
    EXPECT_TRUE(o.measurements[1].at("gratings").at("hypercolumn_units").is_number());
}

// The sheet table: every unit of the sheet, its grating response as computed here from the
// dumped weights, the map's units as in the unit table.
TEST(TrainerOutputs, SheetTableHoldsEveryUnitsGratingResponse)
{
    TemporaryDirectory dir;
    const ProgramResult run = RunProgram({.argv = {Trainer, "--seed", "3", "--steps", "5", "--dir", ".",
                                                   "--sheet-table", "--unit-table", "--dump-weights"},
                                          .dir = dir.Path()});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<LeftWindow> windows = MapWindowsOfDump(ReadText(dir / "weights.bin"), true);
    const std::vector<std::string> lines = Lines(ReadText(dir / "sheet-units.csv"));
    ASSERT_EQ(lines.size(), 1u + SheetSide * SheetSide);
    EXPECT_EQ(lines[0], "row,col,grating_preference,grating_selectivity,grating_period,grating_responsive");
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> sheet;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = Fields(lines[i]);
        ASSERT_EQ(f.size(), 6u) << lines[i];
        const int r = static_cast<int>(i - 1) / SheetSide, c = static_cast<int>(i - 1) % SheetSide;
        EXPECT_EQ(f[0], std::to_string(r));
        EXPECT_EQ(f[1], std::to_string(c));
        const Grating g = GratingOf(windows[i - 1]);
        EXPECT_TRUE(NearAngle(std::strtod(f[2].c_str(), nullptr), g.preference, 1e-8)) << lines[i];
        EXPECT_TRUE(Near(std::strtod(f[3].c_str(), nullptr), g.selectivity, 1e-8)) << lines[i];
        EXPECT_EQ(f[4], std::to_string(g.period)) << lines[i];
        EXPECT_EQ(f[5], g.responsive ? "1" : "0") << lines[i];
        sheet[{f[0], f[1]}] = f;
    }
    const std::vector<std::string> units = Lines(ReadText(dir / "units.csv"));
    ASSERT_EQ(units.size(), 1u + Side * Side);
    for (std::size_t i = 1; i < units.size(); ++i) {
        const std::vector<std::string> u = Fields(units[i]);
        const std::vector<std::string>& s = sheet.at({u.at(0), u.at(1)});
        EXPECT_EQ(std::vector<std::string>(u.begin() + 4, u.begin() + 7), std::vector<std::string>(s.begin() + 2, s.begin() + 5))
            << units[i];
    }
}

// Units of a seed's network given fields of known shape: silent (all zero), a single
// positive weight, a row of positive weights, a blob with negative weights about it.
// Zero steps: the one measurement is of the dumped weights.
TEST(TrainerOutputs, PlantedFieldsMatchTheirWeightDumpAndSpellNanAndInf)
{
    TemporaryDirectory dir;
    auto net = NetworkOfSeed(3);
    for (const auto& [r, c] : {std::pair{18, 18}, std::pair{30, 41}, std::pair{53, 53}}) {
        SetLeftWindow(*net, r, c, [](int, int) { return 0.0f; });
        std::ranges::fill(net->AffRight.OfUnit(r, c), 0.0f);
    }
    SetLeftWindow(*net, 21, 30, [](int a, int b) { return a == 7 && b == 10 ? 0.5f : 0.0f; });
    SetLeftWindow(*net, 22, 40, [](int a, int b) { return a == 7 && b >= 10 && b <= 16 ? 0.1f : 0.0f; });
    SetLeftWindow(*net, 40, 25, [](int a, int b) {
        const int d = std::abs(a - 13) + std::abs(b - 8);
        return d == 0 ? 0.4f : d == 1 ? (a == 13 ? 0.2f : -0.3f) : d == 2 ? -0.05f : 0.0f;
    });
    std::string error;
    ASSERT_TRUE(WriteSnapshotFile(dir / "planted.korvel", *net, std::vector<float>(Side * Side), error)) << error;

    const Outputs o = RunAndRecompute(dir, {"--load", "planted.korvel", "--steps", "0"}, 0);
    ASSERT_EQ(o.measurements.size(), 1u);
    ASSERT_EQ(o.table.size(), static_cast<std::size_t>(Side * Side));
    for (const auto& [r, c] : {std::pair{18, 18}, std::pair{30, 41}, std::pair{53, 53}}) {
        SCOPED_TRACE("silent unit " + std::to_string(r) + ", " + std::to_string(c));
        const std::vector<std::string> expected = {std::to_string(r), std::to_string(c), "0", "0", "0", "0", "4",
                                                   "nan", "nan", "nan", "nan", "0"};
        EXPECT_EQ(o.table.at(static_cast<std::size_t>((r - Margin) * Side + (c - Margin))), expected);
    }
    EXPECT_EQ(o.measurements[0].at("unresponsive").get<int>(), 3);
    EXPECT_EQ(o.measurements[0].at("gratings").at("unresponsive").get<int>(), 3);
    // One weight: no orientation, a point at its cell.
    EXPECT_EQ(Field(o, 21, 30, 4), "0") << "preference";
    EXPECT_LT(std::strtod(Field(o, 21, 30, 5).c_str(), nullptr), 1e-12) << "the 24 equal votes cancel";
    EXPECT_EQ(Field(o, 21, 30, 7) + " " + Field(o, 21, 30, 8) + " " + Field(o, 21, 30, 9) + " " + Field(o, 21, 30, 10),
              "7 10 0 inf");
    // A row of weights along the columns: a line at π/2.
    EXPECT_EQ(Field(o, 22, 40, 7) + " " + Field(o, 22, 40, 8) + " " + Field(o, 22, 40, 10), "7 13 inf");
    EXPECT_EQ(Field(o, 22, 40, 9), Printed("%.9g", pi / 2));
    // Negative weights count as none: the positive cross arm runs along the row.
    EXPECT_EQ(Field(o, 40, 25, 7) + " " + Field(o, 40, 25, 8) + " " + Field(o, 40, 25, 10), "13 8 inf");
    EXPECT_EQ(Field(o, 40, 25, 9), Printed("%.9g", pi / 2));
}

// Every map unit one positive weight at the same place in its window: every grating
// preference is 0 and selectivity 0 (all responsive), the map is uniform and its Λ and ρ
// are nan: null in the JSON, "nan" on stdout; its orientation bias is 1.
TEST(TrainerOutputs, UniformGratingMapHasNoHypercolumnSize)
{
    TemporaryDirectory dir;
    auto net = NetworkOfSeed(3);
    for (int r = Margin; r < SheetSide - Margin; ++r)
        for (int c = Margin; c < SheetSide - Margin; ++c)
            SetLeftWindow(*net, r, c, [r, c](int a, int b) { return a == r / 3 && b == c / 3 ? 0.5f : 0.0f; });
    std::string error;
    ASSERT_TRUE(WriteSnapshotFile(dir / "uniform.korvel", *net, std::vector<float>(Side * Side), error)) << error;

    const Outputs o = RunAndRecompute(dir, {"--load", "uniform.korvel", "--steps", "0", "--pictures", "pictures"}, 0);
    ASSERT_EQ(o.measurements.size(), 1u);
    const nlohmann::ordered_json& g = o.measurements[0].at("gratings");
    EXPECT_TRUE(g.at("hypercolumn_units").is_null());
    EXPECT_TRUE(g.at("pinwheel_density").is_null());
    EXPECT_EQ(g.at("unresponsive").get<int>(), 0);
    EXPECT_EQ(g.at("histogram").at(0).get<int>(), Side * Side);
    // All units at one orientation: the map is wholly biased.
    EXPECT_NE(o.run.out.find(" hypercolumn_units nan pinwheel_density nan mean_selectivity 0.000 unresponsive 0 "
                             "orientation_bias 1.000 weak_fraction "),
              std::string::npos)
        << o.run.out;
    // The report says why its smoothness should not be trusted.
    const std::string report = ReadText(dir / "pictures" / "report.html");
    EXPECT_NE(report.find("The spot map is biased (orientation bias 1); the grating map is biased (orientation bias 1)"),
              std::string::npos);
    EXPECT_NE(report.find("scores well on smoothness because its units agree"), std::string::npos);
}
