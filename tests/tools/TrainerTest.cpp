// korvel-train end to end: the built program run in scratch directories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/Processes.h"
#include "support/TemporaryDirectory.h"
#include "support/TestSupport.h"
#include "support/TextFiles.h"
#include "model/Korvelmodel.h"
#include "model/Snapshot.h"
#include "model/Version.h"
#include "model/WeightDump.h"

#include <nlohmann/json.hpp>

using namespace korvel;

using namespace korveltest;
namespace fs = std::filesystem;

namespace {

// Runs the built korvel-train in a fresh scratch directory and checks its exit status, its output
// and the exact set of files it leaves. Expected values come from a second source: a network built
// in this process from the same seed, figures worked out again from the printed map, or another
// run whose bytes must match. The helpers first read the log's selectivity blocks, the weight dump
// and the metrics lines back into numbers. Each test makes its own directory, so no files pass
// from one test to the next. The program and its optional unoptimised twin are given by macros set
// in the build.
const char* const Trainer = KORVEL_TRAIN;
#ifdef KORVEL_TRAIN_O0
const char* const TrainerO0 = KORVEL_TRAIN_O0;
#else
const char* const TrainerO0 = nullptr;  // built without the unoptimised twin
#endif

// Runs `program` with `args` in `dir`; `env` adds to its environment.
ProgramResult RunProgramIn(const char* program, std::vector<std::string> args, const fs::path& dir,
                           const std::vector<std::string>& env = {})
{
    // The program itself becomes argv[0]; args is taken by value so that the caller's list stays
    // as it was.
    args.insert(args.begin(), program);
    return RunProgram({.argv = args, .dir = dir, .env = env});
}

// Lists files and directories at every depth, relative to dir. The names are sorted because
// directory iteration has no fixed order, so a test can compare the whole list and notice any
// extra file.
std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(entry.path(), dir).string());
    std::sort(names.begin(), names.end());
    return names;
}

// The 24 test angles as the log prints them.
std::set<std::string> PrintedAngles()
{
    std::set<std::string> printed;
    for (int k = 0; k < 24; ++k) {
        char text[16];
        // The angle is worked out in double, narrowed to float and widened again for printing, so
        // that rounding matches an angle held as a float. For k = 1 this gives 0.131 and for k =
        // 23 it gives 3.011.
        std::snprintf(text, sizeof text, "%5.3f", static_cast<double>(static_cast<float>(k * 3.141592653589793 / 24)));
        printed.insert(text);
    }
    return printed;
}

// Checks one selectivity block starting at `lines[first]`.
void ExpectBlock(const std::vector<std::string>& lines, std::size_t first)
{
    static const std::set<std::string> angles = PrintedAngles();
    // A block is its heading and 36 rows. A failed ASSERT leaves only this helper, so the calling
    // test goes on after it.
    ASSERT_GE(lines.size(), first + 37);
    EXPECT_EQ(lines[first], "Selectivity testing");
    for (std::size_t i = first + 1; i < first + 37; ++i) {
        const std::string& line = lines[i];
        // Each row has 36 fields of 6 characters, five for the angle and one space, and therefore
        // also ends in a space. The length is asserted first because the substr calls below rely
        // on it.
        ASSERT_EQ(line.size(), 36u * 6) << "line " << i << ": " << line;
        for (int f = 0; f < 36; ++f) {
            EXPECT_EQ(angles.count(line.substr(f * 6, 5)), 1u) << "line " << i << ", field " << f << ": " << line;
            EXPECT_EQ(line[f * 6 + 5], ' ') << "line " << i << ", field " << f;
        }
    }
}

// Gives the bytes that WriteWeights produces for a network in this process, to be compared with a
// file from --dump-weights.
std::string Dump(const KORVEL& net)
{
    TemporaryStream out;
    WriteWeights(net, out.Stream());
    return out.Contents();
}

// Reads the float at a given position, counted in floats and not in bytes; index must be below
// bytes.size() / 4, as nothing checks it.
float FloatAt(const std::string& bytes, std::size_t index)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + 4 * index;
    // Puts the little-endian bytes together by hand, so the result does not depend on the host's
    // byte order. The top byte is widened first, because shifting it by 24 as an int could reach
    // the sign bit.
    const std::uint32_t bits = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Builds the network the program would start from. The seed has to be set before construction,
// because the constructor draws the initial weights from the generator; any draw in between would
// shift them all.
std::unique_ptr<KORVEL> NetworkOfSeed(std::uint32_t seed)
{
    InstallMessagePump(nullptr);
    RandomSeed(seed);
    return std::make_unique<KORVEL>();
}

// The floats of the two eyes' afferent weights and of the lateral weights, 4 bytes each: 2360776
// floats or 9443104 bytes. These are totals and not the layout, since the file goes unit by unit
// with left, right and lateral weights in turn.
constexpr std::size_t DumpBytes = (656100u * 2 + 1048576u) * 4;

// The test-angle index k = 0 … 23 of every unit in each selectivity block of `log`, rows
// 18 … 53 and columns within a row, read back from the printed angle; -1 for a field that
// prints no test angle.
std::vector<std::vector<int>> LoggedIndices(const std::string& log)
{
    // Maps each printed angle back to its index. Neighbouring angles are about 0.131 apart, so
    // three decimals keep all 24 texts distinct.
    std::map<std::string, int> indexOf;
    for (int k = 0; k < 24; ++k) {
        char text[16];
        std::snprintf(text, sizeof text, "%5.3f", static_cast<double>(static_cast<float>(k * 3.141592653589793 / 24)));
        indexOf[text] = k;
    }
    std::vector<std::vector<int>> maps;
    const std::vector<std::string> lines = Lines(log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != "Selectivity testing")
            continue;
        std::vector<int> map;
        // A log that ends early or has short rows gives a smaller map instead of reading past the
        // end, so callers check for 36 × 36 entries. The unit at row r and column c lands at (r -
        // 18) * 36 + (c - 18).
        for (std::size_t row = i + 1; row <= i + 36 && row < lines.size(); ++row)
            for (std::size_t f = 0; f < 36 && 6 * f < lines[row].size(); ++f) {
                const auto k = indexOf.find(lines[row].substr(6 * f, 5));
                map.push_back(k == indexOf.end() ? -1 : k->second);
            }
        maps.push_back(map);
    }
    return maps;
}

// The figures of a measured 36 × 36 map of indices k, worked out here from their
// definitions in the README.
struct MapFigures {
    std::vector<int> histogram = std::vector<int>(24);
    double smoothnessDeg = 0;
    int pinwheels = 0;
};

// Expects 1296 indices in 0 to 23. A smaller map or a -1 from LoggedIndices makes .at() throw, so
// a caller should rule these out first.
MapFigures FiguresOf(const std::vector<int>& k)
{
    constexpr int side = 36;
    auto at = [&](int r, int c) { return k.at(static_cast<std::size_t>(r * side + c)); };
    MapFigures figures;
    for (int value : k)
        ++figures.histogram.at(value);

    // Every horizontal and every vertical pair of neighbours: min(|Δk|, 24 − |Δk|).
    long sum = 0;
    // Ends at 2 * 36 * 35 = 2520, as each unit is paired only with its right and lower neighbour
    // and no pair is counted twice.
    long pairs = 0;
    for (int r = 0; r < side; ++r)
        for (int c = 0; c < side; ++c)
            for (const auto& [dr, dc] : {std::pair{0, 1}, std::pair{1, 0}}) {
                // The map has edges and does not wrap round, so the last column has no right
                // neighbour and the last row no lower one.
                if (r + dr == side || c + dc == side)
                    continue;
                // Orientation repeats after 24 steps, so the shorter way round counts: indices 1
                // and 23 differ by 22, but are only 2 steps apart.
                const int difference = std::abs(at(r, c) - at(r + dr, c + dc));
                sum += std::min(difference, 24 - difference);
                ++pairs;
            }
    // One step is 180 / 24 = 7.5 degrees. Both operands are converted to double, since dividing
    // the two integers would drop the fraction.
    figures.smoothnessDeg = 7.5 * static_cast<double>(sum) / static_cast<double>(pairs);

    // Round each 2 × 2 square, each step's Δk taken into −11 … 12; a full turn is ±24.
    for (int r = 0; r + 1 < side; ++r)
        for (int c = 0; c + 1 < side; ++c) {
            // The corners in order round the square, with the first repeated so that the fourth
            // step closes the loop.
            const int round[5] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c), at(r, c)};
            int turned = 0;
            bool rightAngle = false;
            for (int i = 0; i < 4; ++i) {
                // Takes the shorter way between two corners: from 23 to 1 the difference of -22
                // becomes 2. Both 12 and -12 end up as 12.
                int d = round[i + 1] - round[i];
                if (d > 12)
                    d -= 24;
                if (d < -11)
                    d += 24;
                // Corners 12 steps apart are at right angles, and the turn could go either way, so
                // such a square is not counted whatever its sum.
                rightAngle = rightAngle || d == 12;
                turned += d;
            }
            // The bool adds 0 or 1. Corners 0, 6, 12, 18 give four steps of 6, the last one from
            // -18, so they turn by 24 and count as a pinwheel; a square whose steps cancel to 0
            // does not.
            figures.pinwheels += !rightAngle && (turned == 24 || turned == -24);
        }
    return figures;
}

// The lines of a program's stdout that report a measurement.
std::vector<std::string> MetricsLines(const std::string& out)
{
    // Keeps only lines that begin with "metrics ", one per measurement; the spot, gratings and
    // ocular dominance lines of the same measurement are passed over.
    std::vector<std::string> lines;
    for (const std::string& line : Lines(out))
        if (line.rfind("metrics ", 0) == 0)
            lines.push_back(line);
    return lines;
}

// Spells out the expected line without its newline, as Lines returns it. unresponsive is passed in
// because the printed map cannot tell an unresponsive unit from one that prefers angle 0.
std::string MetricsLine(int step, const MapFigures& figures, int unresponsive)
{
    char line[160];
    std::snprintf(line, sizeof line, "metrics step %d smoothness_deg %.3f pinwheels %d unresponsive %d", step,
                  figures.smoothnessDeg, figures.pinwheels, unresponsive);
    return line;
}

}  // namespace

// ---- The run log ---------------------------------------------------------------------------------

TEST(Trainer, LogHoldsTheUntrainedBlockTheIterationLinesAndTheTrainedBlock)
{
    TemporaryDirectory dir;
    const ProgramResult run = RunProgramIn(Trainer, {"--seed", "1", "--steps", "3", "--dir", "out"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Lines(run.out).at(0), "seed 1");
    EXPECT_EQ(run.err, "") << "no progress line when stderr is not a terminal";
    // The parameters file is written without being asked for, so every run that gets going leaves
    // it beside the log.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out", "out/log", "out/params.toml"}));

    const std::string log = ReadText(dir / "out/log");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    const std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 37u + 3 + 37);
    ExpectBlock(lines, 0);
    EXPECT_EQ(lines[37], "step[0] started");
    EXPECT_EQ(lines[38], "step[1] started");
    EXPECT_EQ(lines[39], "step[2] started");
    ExpectBlock(lines, 40);
}

TEST(Trainer, WithoutSeedAndDirTheSeedComesFromTheClockAndTheLogLandsHere)
{
    TemporaryDirectory dir;
    // The clock is read on both sides of the run, so the seed must fall between the two readings
    // however long the run takes.
    const std::time_t before = std::time(nullptr);
    const ProgramResult run = RunProgramIn(Trainer, {"--steps", "0"}, dir.Path());
    const std::time_t after = std::time(nullptr);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string first = Lines(run.out).at(0);
    ASSERT_EQ(first.rfind("seed ", 0), 0u) << first;
    const std::string digits = first.substr(5);
    ASSERT_FALSE(digits.empty());
    ASSERT_TRUE(std::all_of(digits.begin(), digits.end(), [](unsigned char ch) { return std::isdigit(ch); }))
        << first;
    const long long seed = std::stoll(digits);
    // The bounds are cut to 32 bits in the same way as the seed, so the comparison is between like
    // values.
    EXPECT_GE(seed, static_cast<long long>(static_cast<std::uint32_t>(before)));
    EXPECT_LE(seed, static_cast<long long>(static_cast<std::uint32_t>(after)));

    // Zero steps measure the untrained map once: one block, one measurement on stdout.
    const std::vector<std::string> lines = Lines(ReadText(dir / "log"));
    ASSERT_EQ(lines.size(), 37u);
    ExpectBlock(lines, 0);
    EXPECT_EQ(MetricsLines(run.out).size(), 1u) << run.out;
}

// ---- Reproducible bytes ------------------------------------------------------------------------

TEST(Trainer, SameSeedGivesTheSameBytesAndAnotherSeedOtherBytes)
{
    TemporaryDirectory dir;
    for (const char* name : {"a", "b"}) {
        // The dump path is relative to the working directory and not to --dir, so the directory
        // name has to be repeated in it.
        const ProgramResult run = RunProgramIn(Trainer, {"--seed", "5", "--steps", "2", "--dir", name, "--dump-weights",
                                          std::string(name) + "/w.bin"},
                                dir.Path());
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const ProgramResult other = RunProgramIn(Trainer, {"--seed", "6", "--steps", "2", "--dir", "c", "--dump-weights", "c/w.bin"},
                              dir.Path());
    ASSERT_EQ(other.status, 0) << other.err;

    const std::string log = ReadText(dir / "a/log"), weights = ReadText(dir / "a/w.bin");
    // Fixes the size first, so that two empty or cut-off dumps cannot pass as equal.
    EXPECT_EQ(weights.size(), DumpBytes);
    // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of binary, which
    // EXPECT_EQ on the strings would do.
    EXPECT_TRUE(ReadText(dir / "b/log") == log) << "same seed, same log";
    EXPECT_TRUE(ReadText(dir / "b/w.bin") == weights) << "same seed, same weights";
    EXPECT_FALSE(ReadText(dir / "c/log") == log) << "another seed, another log";
    EXPECT_FALSE(ReadText(dir / "c/w.bin") == weights) << "another seed, other weights";
}

TEST(Trainer, UnoptimisedBuildGivesTheSameBytes)
{
    // The twin is optional in the build, so its absence skips the test and does not fail it.
    if (!TrainerO0)
        GTEST_SKIP() << "built without the unoptimised twin (KORVEL_TWINS=OFF)";
    TemporaryDirectory dir;
    // The same options run through both programs; --rf adds the two field files, so text
    // formatting is compared as well as the arithmetic.
    for (const auto& [program, name] : {std::pair{Trainer, "opt"}, std::pair{TrainerO0, "O0"}}) {
        const ProgramResult run = RunProgramIn(program, {"--seed", "3", "--steps", "2", "--dir", name, "--dump-weights",
                                          std::string(name) + "/w.bin", "--rf", "20", "20"},
                                dir.Path());
        ASSERT_EQ(run.status, 0) << name << ": " << run.err;
    }
    for (const char* file : {"log", "w.bin", "rf-l.log", "rf-r.log"}) {
        const std::string optimised = ReadText(dir / (std::string("opt/") + file));
        // Two empty texts would compare equal below, so each file must hold something first.
        EXPECT_FALSE(optimised.empty()) << file;
        EXPECT_TRUE(ReadText(dir / (std::string("O0/") + file)) == optimised) << file;
    }
}

// With no training the dump is the network that the seed constructs: compared with one
// constructed here, and its first float with the generator's first draw for that seed.
TEST(Trainer, UntrainedWeightsAreTheNetworkOfTheSeed)
{
    TemporaryDirectory dir;
    const ProgramResult run = RunProgramIn(Trainer, {"--seed", "7", "--steps", "0", "--dump-weights", "w.bin"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string dumped = ReadText(dir / "w.bin");
    ASSERT_EQ(dumped.size(), DumpBytes);

    // Steps the generator by hand from the seed: one step gives the first draw, two steps the
    // second.
    const int firstDraw = LcgValue(LcgNext(7));
    const int secondDraw = LcgValue(LcgNext(LcgNext(7)));
    EXPECT_EQ(FloatAt(dumped, 0), static_cast<float>(firstDraw / 32767.0 * 0.01)) << "AffLeft[0][0][0][0]";
    // Unit (0, 0) sees 7 × 7 = 49 cells, so its right eye starts at float 49 in the file. It still
    // holds the second draw, because construction alternates between the eyes while the dump
    // writes a whole window at a time.
    EXPECT_EQ(FloatAt(dumped, 49), static_cast<float>(secondDraw / 32767.0 * 0.01)) << "AffRight[0][0][0][0]";

    const auto net = NetworkOfSeed(7);
    EXPECT_EQ(Bits(FloatAt(dumped, 1)), Bits(net->AffLeft[0][0][0][1]));
    // The lateral weights follow both windows of the unit, at 2 * 49 = 98. Comparing bits demands
    // the identical float and not just a near one.
    EXPECT_EQ(Bits(FloatAt(dumped, 98)), Bits(net->Lateral[0][0][0][0]));
    EXPECT_EQ(Bits(FloatAt(dumped, 98 + 4)), Bits(net->Lateral[0][0][0][4]));
    EXPECT_TRUE(Dump(*net) == dumped);
}

// Training in the program is presentation and iteration, step after step, exactly as in
// process; the closing block has one line per unit row.
TEST(Trainer, TrainedWeightsAndMapEqualTrainingInProcess)
{
    TemporaryDirectory dir;
    const ProgramResult run = RunProgramIn(Trainer, {"--seed", "11", "--steps", "2", "--dump-weights", "w.bin"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;

    const auto net = NetworkOfSeed(11);
    // PresentRandomInput goes on drawing from the generator that built the network, so the order
    // and number of calls must match the program's; an extra draw would change each later input.
    for (int step = 0; step < 2; ++step) {
        net->PresentRandomInput();
        net->Iterate();
    }
    EXPECT_TRUE(Dump(*net) == ReadText(dir / "w.bin"));

    const std::vector<std::string> lines = Lines(ReadText(dir / "log"));
    ASSERT_EQ(lines.size(), 76u);
    const std::size_t closing = 39;
    ASSERT_EQ(lines[closing], "Selectivity testing");
    // Three corners of the measured area and two inner units. (25, 40) and (40, 25) mirror each
    // other, which helps to reveal rows and columns that were swapped.
    for (const auto& [r, c] : std::vector<std::pair<int, int>>{{18, 18}, {18, 53}, {53, 18}, {25, 40}, {40, 25}}) {
        char field[16];
        std::snprintf(field, sizeof field, "%5.3f ", static_cast<double>(net->PreferredOrientation(r, c)));
        EXPECT_EQ(lines[closing + 1 + (r - 18)].substr((c - 18) * 6, 6), field) << "unit (" << r << ", " << c << ")";
    }
}

// ---- Metrics ---------------------------------------------------------------------------------------

// Each measurement's figures, in the JSON and on stdout, are those of the map its
// selectivity block shows, in order.
TEST(Trainer, MetricsAreThoseOfTheLoggedMaps)
{
    TemporaryDirectory dir;
    const ProgramResult run = RunProgramIn(Trainer, {"--seed", "8", "--steps", "6", "--measure-every", "3", "--metrics", "m.json"},
                                  dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::vector<int>> maps = LoggedIndices(ReadText(dir / "log"));
    const nlohmann::json measurements = nlohmann::json::parse(ReadText(dir / "m.json")).at("measurements");
    const std::vector<std::string> reported = MetricsLines(run.out);
    // Six steps measured every three give measurements at steps 0, 3 and 6, so the untrained map
    // counts as one.
    ASSERT_EQ(maps.size(), 3u);
    ASSERT_EQ(measurements.size(), 3u);
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_NE(maps[0], maps[2]) << "training changed the map";

    for (std::size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE("measurement " + std::to_string(i));
        ASSERT_EQ(maps[i].size(), 36u * 36);
        // FiguresOf would throw on a -1, so a field that could not be read back ends the test
        // here.
        ASSERT_EQ(std::count(maps[i].begin(), maps[i].end(), -1), 0) << "a field that is no test angle";
        const MapFigures figures = FiguresOf(maps[i]);
        const nlohmann::json& m = measurements[i];
        EXPECT_EQ(m.at("step").get<int>(), 3 * static_cast<int>(i));
        EXPECT_EQ(m.at("histogram").get<std::vector<int>>(), figures.histogram);
        // Allows the last few bits to differ, since the program may do the same sum and division
        // in another order.
        EXPECT_DOUBLE_EQ(m.at("smoothness_deg").get<double>(), figures.smoothnessDeg);
        EXPECT_EQ(m.at("pinwheels").get<int>(), figures.pinwheels);
        // A unit that answered no test spot shows as k = 0.
        const int unresponsive = m.at("unresponsive").get<int>();
        EXPECT_GE(unresponsive, 0);
        EXPECT_LE(unresponsive, figures.histogram[0]);
        // The count comes from the JSON, as the log does not hold it, so for this figure the line
        // is checked only for agreement with the JSON.
        EXPECT_EQ(reported[i], MetricsLine(3 * static_cast<int>(i), figures, unresponsive));
    }
}

// A unit whose afferent weights are all zero answers no test spot: the network of a seed
// with a few such units counts exactly that many more unresponsive units than the network
// itself, and a silenced unit outside the measured rows and columns does not count.
TEST(Trainer, UnresponsiveCountsTheUnitsThatAnswerNoTestSpot)
{
    TemporaryDirectory dir;
    const ProgramResult plain =
        RunProgramIn(Trainer, {"--seed", "8", "--steps", "0", "--dir", "plain", "--metrics", "plain/m.json"}, dir.Path());
    ASSERT_EQ(plain.status, 0) << plain.err;

    // The four corners and two inner units of the measured area, rows and columns 18 to 53. The
    // loop below makes sure that none of them already shows index 0; otherwise silencing it might
    // not add one to the count.
    const std::vector<std::pair<int, int>> measured = {{18, 18}, {18, 53}, {53, 18}, {53, 53}, {30, 41}, {44, 27}};
    const std::vector<int> plainIndices = LoggedIndices(ReadText(dir / "plain/log")).at(0);
    auto indexOf = [](const std::vector<int>& map, int r, int c) { return map.at((r - 18) * 36 + (c - 18)); };
    for (const auto& [r, c] : measured)
        ASSERT_NE(indexOf(plainIndices, r, c), 0) << "unit (" << r << ", " << c << ") of this seed answers a spot";

    auto net = NetworkOfSeed(8);
    std::vector<std::pair<int, int>> silenced = measured;
    silenced.push_back({5, 60});  // outside the map
    // Both eyes must be cleared, because a unit with weights left for one eye could still answer a
    // spot.
    for (const auto& [r, c] : silenced) {
        std::ranges::fill(net->AffLeft.OfUnit(r, c), 0.0f);
        std::ranges::fill(net->AffRight.OfUnit(r, c), 0.0f);
    }
    std::string error;
    ASSERT_TRUE(WriteSnapshotFile(dir / "silenced.korvel", *net, std::vector<float>(36 * 36), error)) << error;
    // Loads the altered weights and measures with zero steps, so the silenced units are the only
    // difference from the plain run.
    const ProgramResult run = RunProgramIn(
        Trainer, {"--load", "silenced.korvel", "--steps", "0", "--dir", "out", "--metrics", "out/m.json"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;

    // The same map but for the silenced units, now at k = 0.
    std::vector<int> expectedIndices = plainIndices;
    for (const auto& [r, c] : measured)
        expectedIndices.at((r - 18) * 36 + (c - 18)) = 0;
    // Comparing the whole map also shows that silencing these units leaves the others' preferences
    // as they were, and that the snapshot brings the weights back.
    EXPECT_EQ(LoggedIndices(ReadText(dir / "out/log")).at(0), expectedIndices);

    const nlohmann::json before = nlohmann::json::parse(ReadText(dir / "plain/m.json")).at("measurements");
    const nlohmann::json after = nlohmann::json::parse(ReadText(dir / "out/m.json")).at("measurements");
    const std::vector<std::string> reported = MetricsLines(run.out);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(reported.size(), 1u);
    // Six units are added and not seven: (5, 60) was silenced too but lies outside the measured
    // area.
    const int unresponsive = before[0].at("unresponsive").get<int>() + static_cast<int>(measured.size());
    EXPECT_EQ(after[0].at("unresponsive").get<int>(), unresponsive);
    EXPECT_EQ(after[0].at("spot").at("unresponsive").get<int>(), unresponsive);
    // The figures are worked out afresh from the expected map, because setting units to index 0
    // also changes the smoothness and may change the pinwheels.
    EXPECT_EQ(reported[0], MetricsLine(0, FiguresOf(expectedIndices), unresponsive));
}

// ---- Receptive fields -----------------------------------------------------------------------------

struct FieldCase {
    int row, col;
    // The window of input cells that the unit sees, with both ends included: 0 to 12 is 13 cells.
    int firstRow, lastRow, firstCol, lastCol;
};

// GoogleTest finds this by argument lookup when it names a failing case, so it has to stay in the
// same namespace as FieldCase.
void PrintTo(const FieldCase& unit, std::ostream* out) { *out << "unit (" << unit.row << ", " << unit.col << ")"; }

class TrainerField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(TrainerField, FilesHoldTheUnitsAfferentWindow)
{
    const FieldCase& unit = GetParam();
    TemporaryDirectory dir;
    const ProgramResult run = RunProgramIn(Trainer,
                            {"--seed", "2", "--steps", "0", "--dir", "out", "--rf", std::to_string(unit.row),
                             std::to_string(unit.col)},
                            dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    // The two field files go into --dir beside the log, unlike a weight dump, whose path is taken
    // from the working directory.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out", "out/log", "out/params.toml", "out/rf-l.log", "out/rf-r.log"}));

    const auto net = NetworkOfSeed(2);
    for (int eye = 0; eye < 2; ++eye) {
        const std::string text = ReadText(dir / (eye == 0 ? "out/rf-l.log" : "out/rf-r.log"));
        const std::vector<std::string> lines = Lines(text);
        // One line per row of the window: 13 for unit (20, 20), but 7 for (0, 0), where the window
        // is cut off at the edge.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(unit.lastRow - unit.firstRow + 1));
        EXPECT_EQ(text.back(), '\n');
        for (int a = unit.firstRow; a <= unit.lastRow; ++a) {
            const std::string& line = lines[a - unit.firstRow];
            ASSERT_EQ(line.size(), static_cast<std::size_t>(unit.lastCol - unit.firstCol + 1) * 6) << line;
            for (int b = unit.firstCol; b <= unit.lastCol; ++b) {
                // a and b are positions in the whole input and not in the window, so for unit (71,
                // 71) they begin at 17; only the place in the text is counted from the window's
                // first row and column.
                const float w = (eye == 0 ? net->AffLeft : net->AffRight)[unit.row][unit.col][a][b];
                char field[16];
                std::snprintf(field, sizeof field, "%5.3f ", static_cast<double>(w));
                EXPECT_EQ(line.substr((b - unit.firstCol) * 6, 6), field) << "eye " << eye << ", cell " << a << ", " << b;
            }
        }
    }
}

// Two units with a full window of 13 × 13 and three corners cut to 7 × 7. The corner (0, 71) has
// different row and column ranges, so swapping them would show.
INSTANTIATE_TEST_SUITE_P(Units, TrainerField,
                         ::testing::Values(FieldCase{20, 20, 0, 12, 0, 12}, FieldCase{0, 0, 0, 6, 0, 6},
                                           FieldCase{71, 71, 17, 23, 17, 23}, FieldCase{0, 71, 0, 6, 17, 23},
                                           FieldCase{36, 36, 6, 18, 6, 18}),
                         [](const ::testing::TestParamInfo<FieldCase>& testInfo) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, hence "Unit20x20" in place of the printed form with brackets
                             // and a comma.
                             return "Unit" + std::to_string(testInfo.param.row) + "x" + std::to_string(testInfo.param.col);
                         });

// ---- Failures --------------------------------------------------------------------------------------

TEST(Trainer, BadArgumentsAreUsageErrorsFoundBeforeAnythingIsWritten)
{
    // Each entry goes after a set of good options, so one that ends in an option without its value
    // really has nothing following it. 4294967296 is 2^32, one more than a 32-bit seed can hold.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"--seed"},
        {"--steps", "-1"},
        {"--seed", "4294967296"},
        {"--seed", "1x"},
        {"--rf", "512", "0"},
        {"--rf", "0", "-1"},
        {"--rf", "5"},
        {"--steps", "1.5"},
        {"--dump-weights", ""},
        {"--dir"},
        {"--save-every", "2"},
    };
    for (const auto& bad : cases) {
        std::string joined;
        for (const auto& a : bad)
            joined += a + " ";
        SCOPED_TRACE(joined);
        TemporaryDirectory dir;
        // On their own these options would create out and w.bin, so an empty directory afterwards
        // shows that the whole command line is checked before any work begins.
        std::vector<std::string> args = {"--steps", "1", "--dir", "out", "--dump-weights", "w.bin"};
        args.insert(args.end(), bad.begin(), bad.end());
        const ProgramResult run = RunProgramIn(Trainer, args, dir.Path());
        // Status 2 stands for a wrong command line; the tests below expect 1 where the arguments
        // are good but a file cannot be written.
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("usage: korvel-train"), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << "nothing runs, not even the seed line";
        EXPECT_TRUE(Names(dir.Path()).empty()) << "no file or directory created";
    }
}

// Help and version go to stdout with status 0, and nothing runs.
TEST(Trainer, HelpAndVersionPrintOnStdoutAndExitZero)
{
    ASSERT_TRUE(std::regex_match(korvel::Version, std::regex("[0-9]+\\.[0-9]+\\.[0-9]+"))) << korvel::Version;
    // The first list is spelled out as a vector because the element type cannot be deduced from
    // nested braces alone. The last one puts -h after options that would start a run, and it must
    // still print only the help.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"--version"}, {"--steps", "1", "--dir", "out", "-h"}}) {
        SCOPED_TRACE(args.front() + " ... " + args.back());
        TemporaryDirectory dir;
        const ProgramResult run = RunProgramIn(Trainer, args, dir.Path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        if (args.back() == "--version") {
            EXPECT_EQ(run.out, std::string("korvel-train ") + korvel::Version + "\n");
        } else {
            // The usage text must open the output; in the usage errors above it is looked for
            // anywhere on stderr.
            EXPECT_EQ(run.out.rfind("usage: korvel-train", 0), 0u) << run.out;
            EXPECT_NE(run.out.find("--save-every N"), std::string::npos) << run.out;
        }
        EXPECT_TRUE(Names(dir.Path()).empty()) << "no file or directory created";
    }
}

// Root may write almost anywhere; nobody can create a directory under a regular file.
TEST(Trainer, UnwritableDirectoryFailsWithAMessageNamingTheFile)
{
    TemporaryDirectory dir;
    std::ofstream(dir / "blocker") << "a regular file\n";
    const ProgramResult run = RunProgramIn(Trainer, {"--seed", "1", "--steps", "0", "--dir", "blocker/sub"}, dir.Path());
    EXPECT_EQ(run.status, 1);
    // The log is the file named, although it is the directory for it that cannot be made.
    EXPECT_NE(run.err.find("blocker/sub/log"), std::string::npos) << run.err;
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{"blocker"});
    EXPECT_EQ(ReadText(dir / "blocker"), "a regular file\n");
}

TEST(Trainer, UnwritableResultFileFailsAndLeavesNoPartialFile)
{
    // Both paths lead through a regular file, so opening them fails even for root; --dir itself is
    // good, which lets the run get as far as writing its results.
    for (const auto& [option, path] :
         {std::pair{"--dump-weights", "blocker/w.bin"}, std::pair{"--unit-table", "blocker/t.csv"}}) {
        SCOPED_TRACE(option);
        TemporaryDirectory dir;
        std::ofstream(dir / "blocker") << "a regular file\n";
        const ProgramResult run =
            RunProgramIn(Trainer, {"--seed", "1", "--steps", "0", "--dir", "out", option, path}, dir.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
        // The log and the parameters stay in place after the failure; only the result that could
        // not be written is absent.
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"blocker", "out", "out/log", "out/params.toml"}));
    }
}

TEST(Trainer, ReceptiveFieldThatCannotBeWrittenLeavesNoPartialFile)
{
    TemporaryDirectory dir;
    // A file cannot be opened for writing where a directory stands, whatever the user's rights.
    fs::create_directories(dir / "out/rf-l.log");  // a directory where the file should go
    const ProgramResult run = RunProgramIn(Trainer, {"--seed", "1", "--steps", "0", "--dir", "out", "--rf", "20", "20"}, dir.Path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("rf-l.log"), std::string::npos) << run.err;
    // rf-r.log is absent too, so the failure on the left eye's file ends the run before the right
    // eye's is left behind.
    EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"out", "out/log", "out/params.toml", "out/rf-l.log"}));
    EXPECT_TRUE(fs::is_directory(dir / "out/rf-l.log"));
}

// ---- Locale ----------------------------------------------------------------------------------------

// Files keep their decimal point under a locale whose decimal separator is a comma.
TEST(Trainer, CommaDecimalLocaleStillWritesDecimalPoints)
{
    std::string locales = RunProgram({.argv = {"locale", "-a"}}).out;
    // Systems list the locale as utf8 or UTF-8, so the names are lowered before the search. The
    // lambda takes unsigned char because tolower is undefined for negative values other than EOF.
    std::transform(locales.begin(), locales.end(), locales.begin(), [](unsigned char ch) { return std::tolower(ch); });
    const bool available = locales.find("de_de.utf8") != std::string::npos ||
                           locales.find("de_de.utf-8") != std::string::npos;
    ASSERT_TRUE(available) << "the locale de_DE.UTF-8 is missing; the Makefile's deps step generates it";

    TemporaryDirectory dir;
    // Both runs get the same options apart from the directory name, so their files can be compared
    // byte for byte.
    auto withDir = [&](const std::string& name) {
        return std::vector<std::string>{"--seed", "4", "--steps", "1", "--rf", "20", "20", "--dir", name,
                                        "--unit-table", name + "/t.csv", "--metrics", name + "/m.json"};
    };
    // LC_ALL overrides the other locale variables, so the result does not depend on the
    // environment the tests are started from.
    const ProgramResult german = RunProgramIn(Trainer, withDir("de"), dir.Path(), {"LC_ALL=de_DE.UTF-8"});
    ASSERT_EQ(german.status, 0) << german.err;
    const ProgramResult plain = RunProgramIn(Trainer, withDir("c"), dir.Path(), {"LC_ALL=C"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(german.out, plain.out);
    // Equal output alone would not show which separator was used, so one figure is checked for its
    // point.
    EXPECT_NE(german.out.find(" mean_selectivity 0."), std::string::npos) << german.out;

    // The table's commas separate its 11 fields and nothing else.
    for (const std::string& line : Lines(ReadText(dir / "de/t.csv")))
        EXPECT_EQ(std::count(line.begin(), line.end(), ','), 11) << line;
    // These two files contain commas as separators, so a comma in a number cannot be found by
    // searching; equality with the run under the C locale shows it instead.
    for (const char* file : {"t.csv", "m.json"}) {
        const std::string text = ReadText(dir / (std::string("de/") + file));
        EXPECT_NE(text.find('.'), std::string::npos) << file;
        EXPECT_TRUE(text == ReadText(dir / (std::string("c/") + file))) << file;
    }
    for (const char* file : {"log", "rf-l.log", "rf-r.log"}) {
        const std::string text = ReadText(dir / (std::string("de/") + file));
        // These texts separate their fields by spaces, so a single comma would mean that a number
        // was written in the locale's style.
        EXPECT_EQ(text.find(','), std::string::npos) << file;
        EXPECT_NE(text.find('.'), std::string::npos) << file;
        EXPECT_TRUE(text == ReadText(dir / (std::string("c/") + file))) << file;
    }
    // Reads the first block back as test angles, so the fields must also keep their width of six
    // characters.
    ExpectBlock(Lines(ReadText(dir / "de/log")), 0);
}
