// The development panel and the inspector's lateral weights by their sources' preference:
// the panel's points are the run's measurements, each statistic computed here again by its
// definition from the run log's spot maps and the sheet's gratings; a coloured lateral cell
// has its source's hue and a brightness ordered by its weight.
#include <QColor>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "WindowTesting.h"
#include "model/GratingMap.h"
#include "model/LateralWiring.h"
#include "picture/UnitPictures.h"

using namespace korvel;
using std::numbers::pi;

namespace {
using DevelopmentPanelTest = WindowTest;

// The folded difference of two preferences, degrees in [0, 90].
double FoldedDeg(double a, double b)
{
    const double d = std::abs(a - b) * 180 / pi;
    return std::min(d, 180 - d);
}

// Smoothness of a spot map as the log prints it: every right and lower neighbour pair,
// 7.5° per test-angle index step (an unresponsive unit prints as 0).
double SpotSmoothness(const std::vector<float>& map, int side)
{
    double sum = 0;
    int pairs = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}})
                if (r + dr < side && c + dc < side) {
                    const long d = std::abs(std::lround(map[r * side + c] * 24 / pi) -
                                            std::lround(map[(r + dr) * side + c + dc] * 24 / pi));
                    sum += 7.5 * static_cast<double>(std::min(d, 24 - d));
                    ++pairs;
                }
    return sum / pairs;
}

// What the panel is held to, of the grating map within the margin of `sheet`.
struct GratingFacts {
    double smoothness = 0, selectivity = 0;
    std::vector<double> preference;  // nan where unresponsive
};
GratingFacts FactsOf(const GratingMap& sheet, int margin)
{
    GratingFacts facts;
    const int side = sheet.side - 2 * margin;
    double smooth = 0, selective = 0;
    int pairs = 0, responsive = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c) {
            const GratingResponse& u = sheet.At(margin + r, margin + c);
            facts.preference.push_back(u.responsive ? u.preference : std::nan(""));
            if (u.responsive) {
                selective += u.selectivity;
                ++responsive;
            }
            for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
                if (r + dr >= side || c + dc >= side)
                    continue;
                const GratingResponse& v = sheet.At(margin + r + dr, margin + c + dc);
                if (u.responsive && v.responsive) {
                    smooth += FoldedDeg(u.preference, v.preference);
                    ++pairs;
                }
            }
        }
    facts.smoothness = pairs ? smooth / pairs : 0;
    facts.selectivity = responsive ? selective / responsive : 0;
    return facts;
}

double MeanChange(const std::vector<double>& a, const std::vector<double>& b)
{
    double sum = 0;
    int units = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!std::isnan(a[i]) && !std::isnan(b[i])) {
            sum += FoldedDeg(a[i], b[i]);
            ++units;
        }
    return sum / units;
}

TEST_F(DevelopmentPanelTest, ItGainsAPointAtEachMeasurementHoldingThatMeasurementsStatistics)
{
    Form1->MenuAction(QStringLiteral("Development"))->trigger();
    ASSERT_TRUE(Form1->Development->isVisible());
    std::vector<int> steps{0};
    std::vector<GratingFacts> facts{FactsOf(MeasureSheetGratingMap(*Model), MapMargin)};
    std::vector<LateralWiring> wirings{LateralWiringByOrientation(*Model, MeasureSheetGratingMap(*Model), MapMargin)};
    for (int target : {3, 7}) {
        onPump = [target] {
            if (Model->StepCount >= target)
                Form1->Stop->click();
        };
        Form1->Start->click();
        steps.push_back(Model->StepCount);
        const GratingMap sheet = MeasureSheetGratingMap(*Model);
        facts.push_back(FactsOf(sheet, MapMargin));
        wirings.push_back(LateralWiringByOrientation(*Model, sheet, MapMargin));
    }
    onPump = nullptr;
    const std::vector<std::vector<float>> logMaps = LogMaps(RunLog());
    const std::vector<DevelopmentPoint>& points = Form1->Development->Points();
    ASSERT_EQ(points.size(), 3u);
    ASSERT_EQ(logMaps.size(), 3u);
    for (std::size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(points[i].step, steps[i]);
        EXPECT_NEAR(points[i].spotSmoothnessDeg, SpotSmoothness(logMaps[i], 36), 1e-9);
        EXPECT_NEAR(points[i].gratingSmoothnessDeg, facts[i].smoothness, 1e-9);
        EXPECT_NEAR(points[i].meanSelectivity, facts[i].selectivity, 1e-9);
        EXPECT_NEAR(points[i].changeToLatestDeg, MeanChange(facts[i].preference, facts.back().preference), 1e-9);
        EXPECT_EQ(points[i].coreDifferenceDeg, wirings[i].core.meanDifference);
        EXPECT_EQ(points[i].ringDifferenceDeg, wirings[i].ring.meanDifference);
    }
    EXPECT_GT(points[0].changeToLatestDeg, 0.0);  // training moved the map
    // The plots are drawn from the points: each series' colour is on the picture.
    const QImage plots = Form1->Development->Plots->Picture();
    for (QRgb colour : {DevelopmentSpotColour, DevelopmentGratingColour, DevelopmentRingColour}) {
        bool found = false;
        for (int y = 0; y < plots.height() && !found; ++y)
            for (int x = 0; x < plots.width() && !found; ++x)
                found = plots.pixel(x, y) == colour;
        EXPECT_TRUE(found) << std::hex << colour;
    }
    // A new network starts the plots again, with its first map's point.
    Form1->Reset->click();
    ASSERT_EQ(Form1->Development->Points().size(), 1u);
    EXPECT_EQ(Form1->Development->Points()[0].step, 0);
}

TEST_F(DevelopmentPanelTest, ColouredLateralCellsHaveTheirSourcesHueAndABrightnessOrderedByWeight)
{
    constexpr int r = 36, c = 36;
    // Three sources of the core preferring different orientations, with rising weights.
    struct Source {
        int row, col, k;
        float weight;
    };
    const Source sources[] = {{36, 37, 4, 0.01f}, {37, 36, 12, 0.02f}, {35, 36, 18, 0.04f}};
    const int k0 = Model->LatFirst(r), l0 = Model->LatFirst(c);
    for (int k = k0; k <= Model->LatLast(r); ++k)
        for (int l = l0; l <= Model->LatLast(c); ++l)
            Model->Lateral[r][c][k][l] = 0;
    for (const Source& s : sources) {
        ASSERT_TRUE(Model->InCore(r, c, s.row, s.col));
        MakeUnitPrefer(*Model, s.row, s.col, s.k);
        Model->Lateral[r][c][s.row][s.col] = s.weight;
    }
    Form1->InspectUnit(r, c);
    const QImage plain = Form1->Inspector->LateralCore->Picture().copy();
    Form1->Inspector->ColourBySource->setChecked(true);
    const QImage coloured = Form1->Inspector->LateralCore->Picture().copy();
    const GratingMap sheet = MeasureSheetGratingMap(*Model);
    int lastValue = -1;
    for (const Source& s : sources) {
        SCOPED_TRACE(s.k);
        const GratingResponse& source = sheet.At(s.row, s.col);
        ASSERT_TRUE(source.responsive);
        EXPECT_LT(FoldedDeg(source.preference, s.k * pi / 24), 15.0);  // the planted preference shows
        constexpr int cell = UnitInspector::CellPixels;
        const QColor shown(coloured.pixel((s.row - k0) * cell + cell / 2, (s.col - l0) * cell + cell / 2));
        // Hue runs over 360° as the preference runs over 180°.
        const double hue = shown.hsvHueF() * 360;
        const double expected = source.preference * 360 / pi;
        EXPECT_LT(std::min(std::abs(hue - expected), 360 - std::abs(hue - expected)), 3.0);
        EXPECT_GT(shown.value(), lastValue);
        lastValue = shown.value();
    }
    EXPECT_EQ(lastValue, 255);  // the largest weight at full brightness
    // A zero weight of the core is black, and unchecked the signed heat map returns unchanged.
    ASSERT_TRUE(Model->InCore(r, c, r, c - 1));
    constexpr int cell = UnitInspector::CellPixels;
    EXPECT_EQ(coloured.pixel((r - k0) * cell + cell / 2, (c - 1 - l0) * cell + cell / 2), qRgb(0, 0, 0));
    Form1->Inspector->ColourBySource->setChecked(false);
    EXPECT_EQ(Form1->Inspector->LateralCore->Picture(), plain);
}
}  // namespace
