// The trainer's result texts from a small hand-made measurement, without running a
// trainer: every key, value and line written out here as the README gives them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/MeasurementStatistics.h"
#include "model/Parameters.h"
#include "model/Run.h"
#include "tools/TrainerResults.h"

using namespace korvel;

namespace {

// Checks the text and JSON that the trainer reports for a measurement against values written out
// by hand. SmallMeasurement fills in a tiny map with chosen figures, StatisticsOf turns it into
// the statistics behind the metrics JSON, the stdout lines and the report data, and the unit table
// is made straight from the measurement. Key lists are compared in order, so moving a key fails a
// test just as renaming it does. The tests share no state, since each builds its own measurement
// or record.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// A 2 × 2 map at margin 5: every statistic a different number, Λ of the spot map and ρ
// of the grating map undefined (nan).
MapMeasurement SmallMeasurement()
{
    // The statistics are set directly and not worked out from the map, so the tests show which
    // field reaches which key, not that a figure is calculated correctly.
    MapMeasurement m;
    m.step = 40;
    // Units run row by row: (5,5), (5,6), (6,5), (6,6). The angles are 0, 1 and 23 steps of π/24,
    // and the last unit is unresponsive with angle 0, which is why bin 0 below counts 2 units.
    m.spotAngles = {0.0f, 0.1308997f, 3.0106929f, 0.0f};
    m.spotResponsive = {true, true, true, false};
    m.spot.step = 40;
    m.spot.histogram[0] = 2;
    m.spot.histogram[1] = 1;
    m.spot.histogram[23] = 1;
    m.spot.smoothnessDeg = 12.5;
    m.spot.pinwheels = 3;
    m.spot.unresponsive = 1;
    m.spotScale = {NaN, 0.25};
    m.gratings.step = 40;
    m.gratings.map.margin = 5;
    m.gratings.map.side = 2;
    // The third unit's flag is false. It is counted as unresponsive and not in the histogram, so 3
    // + 1 makes the four units, whereas the spot map has its unresponsive unit in bin 0.
    m.gratings.map.units = {{0.5, 0.75, 6, true}, {1.5, 0.125, 4, true}, {0, 0, 4, false}, {3.0, 1.0, 12, true}};
    // Centre row, centre column, axis and elongation of each unit. The values cover the awkward
    // cases of the table: nan, inf, a negative zero and the very small 1e-10.
    m.gratings.shapes = {{7.5, 8.25, 0.5, 2.0}, {NaN, NaN, NaN, NaN}, {6, 6, 0, Inf}, {-0.0, 1e-10, 1, 1}};
    m.gratings.analysis.histogram[2] = 3;
    m.gratings.analysis.smoothnessDeg = 10.25;
    m.gratings.analysis.meanSelectivity = 0.001;
    m.gratings.analysis.pinwheels = 0;
    m.gratings.analysis.hypercolumnSize = 2.5;
    m.gratings.analysis.pinwheelDensity = NaN;
    m.gratings.analysis.unresponsive = 1;
    m.ocularDominance = {-0.5, 0.0, 0.25, 1.0};
    // The mean is that of the four values above, 0.75 / 4 = 0.1875; with three decimals on stdout
    // it becomes 0.188.
    m.ocular = {0.1875, 0.5};
    m.spotOrientationBias = 0.75;
    m.gratingOrientationBias = 0.125;
    m.gratingWeakFraction = 0.5;
    // The core group is reported as "excitatory" and the ring group as "inhibitory", each with
    // nine fractions that add up to 1.
    m.wiring.core.fraction = {0.5, 0.25, 0.25, 0, 0, 0, 0, 0, 0};
    m.wiring.core.meanDifference = 7.5;
    // Only the sum over both groups is reported, 3 + 4 = 7. Two different counts show that neither
    // group is dropped or counted twice.
    m.wiring.core.negativeWeights = 3;
    m.wiring.ring.fraction = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    m.wiring.ring.meanDifference = 87.5;
    m.wiring.ring.negativeWeights = 4;
    return m;
}

// Lists the keys in the order they were written, which ordered_json keeps through parsing; a plain
// nlohmann::json would sort them and hide a change of order.
std::vector<std::string> Keys(const nlohmann::ordered_json& object)
{
    std::vector<std::string> keys;
    for (const auto& item : object.items())
        keys.push_back(item.key());
    return keys;
}

// Builds the 24 bins from (bin, count) pairs and leaves the others at zero. A bin must lie in 0 to
// 23, because the index is not checked.
std::vector<int> Histogram(std::initializer_list<std::pair<int, int>> counts)
{
    std::vector<int> histogram(24, 0);
    for (const auto& [bin, count] : counts)
        histogram[bin] = count;
    return histogram;
}

}  // namespace

TEST(TrainerResults, MetricsHoldEveryStatisticByItsName)
{
    MetricsRecord record;
    record.seed = 7;
    record.measurements = {StatisticsOf(SmallMeasurement())};
    record.parameters = DefaultParameters;
    const std::string text = MetricsText(record);
    ASSERT_EQ(text.back(), '\n');
    // The first newline is also the last character, so the record can be read as one line.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line";
    const nlohmann::ordered_json metrics = nlohmann::ordered_json::parse(text);
    // The exact list also shows that the keys for loaded parameters are absent when the record
    // holds none.
    EXPECT_EQ(Keys(metrics), (std::vector<std::string>{"seed", "measurements", "parameters"}));
    EXPECT_EQ(metrics["seed"], 7);
    ASSERT_EQ(metrics["measurements"].size(), 1u);

    const nlohmann::ordered_json& m = metrics["measurements"][0];
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"step", "histogram", "smoothness_deg", "pinwheels", "unresponsive",
                                                 "hypercolumn_units", "pinwheel_density", "orientation_bias", "spot",
                                                 "gratings", "ocular_dominance", "right_eye_has_seen", "wiring"}));
    EXPECT_EQ(m["step"], 40);
    EXPECT_EQ(m["histogram"].get<std::vector<int>>(), Histogram({{0, 2}, {1, 1}, {23, 1}}));
    EXPECT_EQ(m["smoothness_deg"], 12.5);
    EXPECT_EQ(m["pinwheels"], 3);
    EXPECT_EQ(m["unresponsive"], 1);
    // JSON has no nan, so an undefined figure is written as null and its key stays in place.
    EXPECT_TRUE(m["hypercolumn_units"].is_null());
    EXPECT_EQ(m["pinwheel_density"], 0.25);
    EXPECT_EQ(m["orientation_bias"], 0.75);

    // The same statistics of the spot map in its own object, in the grating map's order.
    const nlohmann::ordered_json& spot = m["spot"];
    EXPECT_EQ(Keys(spot), (std::vector<std::string>{"histogram", "smoothness_deg", "pinwheels", "hypercolumn_units",
                                                    "pinwheel_density", "unresponsive", "orientation_bias"}));
    // The top level repeats the spot map's figures, so every key of the spot object must have the
    // same value in both places. The undefined hypercolumn size passes too, since null equals
    // null.
    for (const std::string& key : Keys(spot))
        EXPECT_EQ(spot[key], m[key]) << key;

    const nlohmann::ordered_json& g = m["gratings"];
    EXPECT_EQ(Keys(g), (std::vector<std::string>{"histogram", "smoothness_deg", "pinwheels", "hypercolumn_units",
                                                 "pinwheel_density", "mean_selectivity", "unresponsive",
                                                 "orientation_bias", "weak_fraction"}));
    EXPECT_EQ(g["histogram"].get<std::vector<int>>(), Histogram({{2, 3}}));
    EXPECT_EQ(g["smoothness_deg"], 10.25);
    EXPECT_EQ(g["pinwheels"], 0);
    EXPECT_EQ(g["hypercolumn_units"], 2.5);
    // Here the density is the undefined figure, while in the spot map it is the hypercolumn size;
    // together they cover null for both keys.
    EXPECT_TRUE(g["pinwheel_density"].is_null());
    EXPECT_EQ(g["mean_selectivity"], 0.001);
    EXPECT_EQ(g["unresponsive"], 1);
    EXPECT_EQ(g["orientation_bias"], 0.125);
    EXPECT_EQ(g["weak_fraction"], 0.5);
    EXPECT_EQ(m["ocular_dominance"], (nlohmann::ordered_json{{"mean", 0.1875}, {"sd", 0.5}}));
    // The wiring: each group's mean and fractions, the negative weights of both; no "ocular"
    // and no geometry while the right eye has not seen.
    EXPECT_EQ(m["wiring"].dump(), R"({"excitatory":{"mean_difference_deg":7.5,"histogram":[0.5,0.25,0.25,0.0,0.0,0.0,)"
                                  R"(0.0,0.0,0.0]},"inhibitory":{"mean_difference_deg":87.5,"histogram":[0.0,0.0,0.0,)"
                                  R"(0.0,0.0,0.0,0.0,0.0,1.0]},"negative_weights":7})");
    // SmallMeasurement does not set this flag, so the value is the default of MapMeasurement.
    EXPECT_EQ(m["right_eye_has_seen"], false);

    // The parameters by name in the file's order, a float as its shortest decimal.
    const nlohmann::ordered_json& p = metrics["parameters"];
    EXPECT_EQ(Keys(p), WrittenParameterNames(DefaultParameters));
    // Exact equality holds only because the float is written as 0.9. Widened to double first, 0.9f
    // would be about 0.89999998 and differ from the literal.
    EXPECT_EQ(p["GammaInh"].get<double>(), 0.9);
    EXPECT_EQ(p["InhRateValue"].get<double>(), 0.00025);
    // The type needs its own check, because a value written as 6.0 would still compare equal to 6.
    EXPECT_TRUE(p["AffRadius"].is_number_integer());
    EXPECT_EQ(p["AffRadius"], 6);
    EXPECT_EQ(p["RightEye"], "dark");
    // Looks at the raw text, since parsing would accept a longer spelling of the same number, such
    // as 0.90.
    EXPECT_NE(text.find("\"GammaInh\":0.9,"), std::string::npos) << text;
}

// A loaded network that changed parameters: both sets and the step; no seed.
TEST(TrainerResults, MetricsOfALoadedRunRecordTheLoadedParameters)
{
    MetricsRecord record;
    record.parameters = DefaultParameters;
    record.parameters.GammaInh = 0.7f;
    record.loadedParameters = DefaultParameters;
    record.parametersFromStep = 300;
    const nlohmann::ordered_json metrics = nlohmann::ordered_json::parse(MetricsText(record));
    // The record has no measurements and no seed: "measurements" is still written, while "seed" is
    // left out.
    EXPECT_EQ(Keys(metrics), (std::vector<std::string>{"measurements", "parameters", "loaded_parameters",
                                                       "parameters_from_step"}));
    // The changed value must appear in the run's own set alone; swapping the two sets would
    // exchange 0.7 and 0.9.
    EXPECT_EQ(metrics["parameters"]["GammaInh"].get<double>(), 0.7);
    EXPECT_EQ(metrics["loaded_parameters"]["GammaInh"].get<double>(), 0.9);
    EXPECT_EQ(metrics["parameters_from_step"], 300);
}

// The first line as it always was; then one line per group of the JSON, the right eye's
// state (and the JSON's key for it) on the ocular dominance line.
TEST(TrainerResults, StdoutLinesNameTheStatisticsAsTheJsonDoes)
{
    for (const bool seen : {false, true}) {
        MapMeasurement maps = SmallMeasurement();
        maps.rightEyeHasSeen = seen;
        const MeasurementStatistics statistics = StatisticsOf(maps);
        // Figures have three decimals and an undefined one prints as nan, not null. The first line
        // carries no hypercolumn figures, so its layout differs from the spot line although the
        // numbers agree.
        EXPECT_EQ(MeasurementLines(statistics),
                  "metrics step 40 smoothness_deg 12.500 pinwheels 3 unresponsive 1\n"
                  "spot step 40 smoothness_deg 12.500 pinwheels 3 hypercolumn_units nan pinwheel_density 0.250 "
                  "unresponsive 1 orientation_bias 0.750\n"
                  "gratings step 40 smoothness_deg 10.250 pinwheels 0 hypercolumn_units 2.500 pinwheel_density nan "
                  "mean_selectivity 0.001 unresponsive 1 orientation_bias 0.125 weak_fraction 0.500\n"
                  "ocular_dominance step 40 mean 0.188 sd 0.500 right_eye_has_seen " +
                      std::string(seen ? "true" : "false") + "\n");
        EXPECT_EQ(MeasurementJson(statistics)["right_eye_has_seen"], seen);
    }
}

// Where both eyes have seen, the wiring by ocular dominance stands in "ocular" and the maps'
// geometry beside the wiring; a run's change to its closing map follows once it is known.
TEST(TrainerResults, BothEyesAddTheOcularWiringAndTheGeometry)
{
    MapMeasurement maps = SmallMeasurement();
    maps.rightEyeHasSeen = true;
    BothEyesMeasurement both;
    // Ocular dominance differences have ten fractions, where the orientation differences above
    // have nine.
    both.wiring.core.fraction = std::vector<double>(10, 0.1);
    both.wiring.core.meanDifference = 0.25;
    both.wiring.ring.fraction = std::vector<double>(10, 0.1);
    both.wiring.ring.meanDifference = 0.75;
    // The last of the nine crossing fractions, so the expected text below has 1.0 at its end.
    both.crossing.fraction[8] = 1;
    both.crossing.meanAngleDeg = 85;
    both.crossing.units = 12;
    both.ocularDominancePeriod = 9.5;
    maps.bothEyes = both;
    MeasurementStatistics statistics = StatisticsOf(maps);
    // Set on the statistics and not on the measurement: the change depends on the closing map,
    // which a single measurement does not hold.
    statistics.changeToClosingDeg = 12.5;
    const nlohmann::ordered_json m = MeasurementJson(statistics);
    // "ocular" goes before "negative_weights", which stays the last key of the wiring.
    EXPECT_EQ(Keys(m["wiring"]), (std::vector<std::string>{"excitatory", "inhibitory", "ocular", "negative_weights"}));
    EXPECT_EQ(m["wiring"]["ocular"]["excitatory"]["mean_difference"], 0.25);
    EXPECT_EQ(m["wiring"]["ocular"]["inhibitory"]["histogram"].size(), 10u);
    EXPECT_EQ(m["geometry"].dump(), R"({"crossing_mean_deg":85.0,"crossing_histogram":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,)"
                                    R"(0.0,1.0],"crossing_units":12,"ocular_dominance_period_units":9.5})");
    EXPECT_EQ(m["change_to_closing_deg"], 12.5);
}

// The report data: the step and both maps' statistics without their histograms.
TEST(TrainerResults, ReportDataHoldsBothMapsWithoutHistograms)
{
    const nlohmann::ordered_json data =
        nlohmann::ordered_json::parse(ReportDataText("seed 7", {StatisticsOf(SmallMeasurement())}));
    EXPECT_EQ(data["run"], "seed 7");
    const nlohmann::ordered_json& m = data["measurements"].at(0);
    // The report keeps fewer keys than the metrics record: ocular dominance and the right eye's
    // state are absent, and the wiring below loses its histograms too.
    EXPECT_EQ(Keys(m), (std::vector<std::string>{"step", "spot", "gratings", "wiring"}));
    EXPECT_EQ(m["wiring"].dump(), R"({"excitatory":{"mean_difference_deg":7.5},"inhibitory":)"
                                  R"({"mean_difference_deg":87.5},"negative_weights":7})");
    EXPECT_EQ(Keys(m["spot"]), (std::vector<std::string>{"smoothness_deg", "pinwheels", "hypercolumn_units",
                                                         "pinwheel_density", "unresponsive", "orientation_bias"}));
    EXPECT_EQ(Keys(m["gratings"]), (std::vector<std::string>{"smoothness_deg", "pinwheels", "hypercolumn_units",
                                                             "pinwheel_density", "mean_selectivity", "unresponsive",
                                                             "orientation_bias", "weak_fraction"}));
    EXPECT_TRUE(m["spot"]["hypercolumn_units"].is_null());
    EXPECT_EQ(m["spot"]["pinwheel_density"], 0.25);
}

// The unit table of the 2 × 2 map: rows 5 and 6, "%.9g" reals (a float angle as the
// float's double), 1 or 0, nan and inf, never -0.
TEST(TrainerResults, UnitTableHasOneLinePerUnitRowsThenColumns)
{
    auto g9 = [](double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", value);
        return std::string(text);
    };
    // These digits are computed because a float widened to double need not show the digits of its
    // literal when nine are printed.
    const std::string angle1 = g9(static_cast<double>(0.1308997f)), angle2 = g9(static_cast<double>(3.0106929f));
    // The row and column are the margin plus the position in the map, so the third unit is (6,5).
    // Its spot_responsive is 1 although its grating flag is false, since that column comes from
    // the spot map. In the last row the centre -0.0 must print as 0, while 1e-10 keeps its value.
    EXPECT_EQ(UnitTableText(SmallMeasurement()),
              "row,col,spot_angle,spot_responsive,grating_preference,grating_selectivity,grating_period,"
              "rf_centre_row,rf_centre_col,rf_axis,rf_elongation,ocular_dominance\n"
              "5,5,0,1,0.5,0.75,6,7.5,8.25,0.5,2,-0.5\n"
              "5,6," + angle1 + ",1,1.5,0.125,4,nan,nan,nan,nan,0\n"
              "6,5," + angle2 + ",1,0,0,4,6,6,0,inf,0.25\n"
              "6,6,0,0,3,1,12,0,1e-10,1,1,1\n");
}
