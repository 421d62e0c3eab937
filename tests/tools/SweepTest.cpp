// Sweeps end to end: korvel-train runs rows of a parameter table, and korvel-summary puts
// the runs side by side.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/Processes.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

namespace fs = std::filesystem;

namespace {
ProgramResult RunIn(const char* program, const fs::path& dir, std::vector<std::string> args)
{
    args.insert(args.begin(), program);
    return RunProgram({.argv = args, .dir = dir});
}

// The names of everything under `dir`, relative to it.
std::set<std::string> Contents(const fs::path& dir)
{
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(entry.path(), dir).string());
    return names;
}

// The fields of a CSV line without quotes.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
        fields.push_back(line.substr(start, comma - start));
    fields.push_back(line.substr(start));
    return fields;
}

// A PNG's width and height from its IHDR chunk; {0, 0} when the bytes are no PNG.
std::pair<int, int> PngSize(const std::string& bytes)
{
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return {0, 0};
    auto be32 = [&](std::size_t at) {
        int value = 0;
        for (std::size_t i = at; i < at + 4; ++i)
            value = value * 256 + static_cast<unsigned char>(bytes[i]);
        return value;
    };
    return {be32(16), be32(20)};
}
}  // namespace

// A row's seed reaches the run unless --seed is given; the run goes to run-N without
// --dir. Each run's log is that of the plain run of the seed it reports.
TEST(Sweep, ATableRowRunsWithItsSeedInItsDirectory)
{
    TemporaryDirectory dir;
    WriteText(dir / "seeded.csv", "seed,SettlePasses\n21,4\n22,4\n");
    WriteText(dir / "plain.csv", "SettlePasses\n4\n");
    struct Case {
        std::vector<std::string> args;
        std::uint32_t seed;
        std::string runDir;
    };
    const Case cases[] = {
        {{"--table", "seeded.csv", "--row", "1"}, 21u, "run-1"},
        {{"--table", "seeded.csv", "--row", "2", "--dir", "chosen"}, 22u, "chosen"},
        {{"--table", "seeded.csv", "--row", "2", "--seed", "5"}, 5u, "run-2"},
        {{"--seed", "22", "--table", "plain.csv", "--row", "1"}, 22u, "run-1"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        fs::remove_all(dir / c.runDir);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--steps", "1", "--metrics", c.runDir + "/m.json"});
        const ProgramResult run = RunIn(KORVEL_TRAIN, dir.Path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Lines(run.out).at(0), "seed " + std::to_string(c.seed));
        const nlohmann::json metrics = nlohmann::json::parse(ReadText(dir / c.runDir / "m.json"));
        EXPECT_EQ(metrics.at("seed").get<std::uint32_t>(), c.seed);

        const std::string plainDir = "plain-" + std::to_string(c.seed);
        if (!fs::exists(dir / plainDir / "log")) {
            const ProgramResult plain =
                RunIn(KORVEL_TRAIN, dir.Path(), {"--seed", std::to_string(c.seed), "--steps", "1", "--dir", plainDir});
            ASSERT_EQ(plain.status, 0) << plain.err;
        }
        const std::string log = ReadText(dir / c.runDir / "log");
        EXPECT_FALSE(log.empty());
        EXPECT_TRUE(log == ReadText(dir / plainDir / "log")) << c.runDir << "/log is not that of seed " << c.seed;
    }
    EXPECT_FALSE(fs::exists(dir / "log")) << "a table run wrote into the working directory";
}

// The metrics JSON begins with the seed of a new network, which korvel-summary reports;
// a loaded network has no seed of its own to report.
TEST(Sweep, MetricsRecordTheSeedOfANewNetworkOnly)
{
    TemporaryDirectory dir;
    const struct {
        std::vector<std::string> args;
        std::optional<std::uint32_t> seed;
    } cases[] = {
        {{"--seed", "4294967295", "--save", "net.korvel"}, 4294967295u},
        {{"--seed", "0"}, 0u},
        {{"--load", "net.korvel"}, std::nullopt},  // the snapshot of the first case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.at(0) + " " + c.args.at(1));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--steps", "0", "--metrics", "m.json"});
        const ProgramResult run = RunIn(KORVEL_TRAIN, dir.Path(), args);
        ASSERT_EQ(run.status, 0) << run.err;
        const nlohmann::ordered_json metrics = nlohmann::ordered_json::parse(ReadText(dir / "m.json"));
        if (c.seed) {
            ASSERT_EQ(metrics.begin().key(), "seed");
            EXPECT_EQ(metrics.at("seed").get<std::uint32_t>(), *c.seed);
        } else {
            EXPECT_FALSE(metrics.contains("seed"));
        }
        EXPECT_EQ(metrics.at("measurements").size(), 1u);  // --steps 0 measures once
    }
}

// A broken table, or one that does not go with the other options, ends the run with status
// 2 before anything is written, naming the table and the fault.
TEST(Sweep, BrokenTablesAreRefusedBeforeAnythingIsWritten)
{
    struct Case {
        std::string table;
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {"seed,SettlePasses\n1,4\n", {"--row", "2"}, "no row 2"},
        {"seed,SettlePasses\n1,4\n2\n", {"--row", "1"}, "line 3 (row 2)"},
        {"seed,SettlePasses,seed\n1,4,2\n", {"--row", "1"}, "seed appears twice"},
        {"seed,,SettlePasses\n1,2,4\n", {"--row", "1"}, "column 2 has no name"},
        {"seed\n99999999999\n", {"--row", "1"}, "seed"},
        {"seed,SettlePasses\n1,4\n", {"--row", "1", "--load", "net.korvel"}, "--load"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TemporaryDirectory dir;
        WriteText(dir / "t.csv", c.table);
        std::vector<std::string> args = {"--table", "t.csv", "--steps", "1", "--metrics", "m.json",
                                         "--dump-weights", "w.bin", "--unit-table", "u.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult run = RunIn(KORVEL_TRAIN, dir.Path(), args);
        EXPECT_EQ(run.status, 2) << run.err;
        EXPECT_NE(run.err.find("t.csv"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(Contents(dir.Path()), (std::set<std::string>{"t.csv"}));
    }
    TemporaryDirectory dir;
    const ProgramResult missing = RunIn(KORVEL_TRAIN, dir.Path(), {"--table", "none.csv", "--row", "1"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.err.find("none.csv"), std::string::npos) << missing.err;
    EXPECT_TRUE(Contents(dir.Path()).empty());
}

// The summary of hand-written runs: the parameters from params.toml (or, without it, the
// metrics' "parameters"), the seed, the closing step and the closing metrics, each number
// exactly as written.
TEST(Summary, OneLinePerRunWithParametersSeedStepAndClosingMetrics)
{
    TemporaryDirectory dir;
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    WriteText(dir / "a/params.toml", "# the run's parameters\nGammaInh = 0.7\nAffRadius = 5\nRightEye = \"same\"\n");
    WriteText(dir / "a/metrics.json",
              R"({"seed":7,"measurements":[)"
              R"({"step":0,"histogram":[9],"smoothness_deg":50.0,"pinwheels":99,"gratings":{"smoothness_deg":1}},)"
              R"({"step":40,"histogram":[1,2],"smoothness_deg":12.5,"pinwheels":3,"unresponsive":0,)"
              R"("hypercolumn_units":null,"pinwheel_density":0.30000000000000004,)"
              R"("gratings":{"histogram":[3],"smoothness_deg":10.25,"mean_selectivity":1e-3}}]})"
              "\n");
    WriteText(dir / "b/metrics.json",
              R"({"parameters":{"GammaInh":0.9,"ExcRadius":2},"measurements":[)"
              R"({"step":7,"smoothness_deg":33.0,"pinwheels":4,"unresponsive":2,"gratings":{"pinwheels":6}}]})"
              "\n");
    const ProgramResult run = RunIn(KORVEL_SUMMARY, dir.Path(), {"a", "b"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "dir,GammaInh,AffRadius,RightEye,ExcRadius,seed,steps,spot_smoothness_deg,spot_pinwheels,"
              "spot_unresponsive,spot_hypercolumn_units,spot_pinwheel_density,gratings_smoothness_deg,"
              "gratings_mean_selectivity,gratings_pinwheels\n"
              "a,0.7,5,same,,7,40,12.5,3,0,,0.30000000000000004,10.25,0.001,\n"
              "b,0.9,,,2,,7,33.0,4,2,,,,,6\n");

    // --output writes the same text to a file, nothing to stdout.
    const ProgramResult toFile = RunIn(KORVEL_SUMMARY, dir.Path(), {"--output", "s.csv", "a", "b"});
    ASSERT_EQ(toFile.status, 0) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(ReadText(dir / "s.csv"), run.out);
}

// A run on the default sheet or inputs records no sheet or input parameter; beside a run
// that does, its row shows the defaults, so that every row names its sheet and input.
TEST(Summary, RunsOnTheDefaultSheetAndInputsShowThemBesideOthers)
{
    struct Case {
        const char* other;  // the other run's params.toml after GammaInh
        const char* out;
    };
    const Case cases[] = {
        {"Input = \"noise\"\nAfferentNormalisation = \"joint\"\n",
         "dir,GammaInh,Input,AfferentNormalisation,seed,steps,spot_smoothness_deg\n"
         "plain,0.9,spots,per-eye,,5,20.0\n"
         "other,0.9,noise,joint,,5,20.0\n"},
        {"CortexSize = 72\nRetinaSize = 24\nMapMargin = 10\n",
         "dir,CortexSize,RetinaSize,MapMargin,GammaInh,seed,steps,spot_smoothness_deg\n"
         "plain,72,24,18,0.9,,5,20.0\n"
         "other,72,24,10,0.9,,5,20.0\n"},
    };
    for (const Case& c : cases) {
        TemporaryDirectory dir;
        for (const char* run : {"plain", "other"}) {
            fs::create_directories(dir / run);
            WriteText(dir / run / "metrics.json", R"({"measurements":[{"step":5,"smoothness_deg":20.0}]})"
                                                  "\n");
        }
        WriteText(dir / "plain/params.toml", "GammaInh = 0.9\n");
        WriteText(dir / "other/params.toml", std::string("GammaInh = 0.9\n") + c.other);
        const ProgramResult run = RunIn(KORVEL_SUMMARY, dir.Path(), {"plain", "other"});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(Summary, RefusesRunsItCannotRead)
{
    TemporaryDirectory dir;
    fs::create_directories(dir / "good");
    WriteText(dir / "good/metrics.json", R"({"seed":1,"measurements":[{"step":1,"pinwheels":2}]})");
    const struct {
        std::string file, text;  // written into the run "bad"; empty file: no run directory at all
        std::vector<std::string> args;
        int status;
        std::string named;
    } cases[] = {
        {"", "", {"good", "bad"}, 1, "bad/metrics.json"},
        {"metrics.json", "{\"measurements\":[]}", {"good", "bad"}, 1, "bad/metrics.json"},
        {"metrics.json", "{\"measurements\":", {"bad"}, 1, "bad/metrics.json"},
        {"params.toml", "GammaInh = = 1\n", {"good", "bad"}, 1, "bad/params.toml"},
        {"", "", {}, 2, "RUNDIR"},
        {"", "", {"--bogus", "good"}, 2, "--bogus"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + ": " + c.text);
        fs::remove_all(dir / "bad");
        if (!c.file.empty()) {
            fs::create_directories(dir / "bad");
            if (c.file == "params.toml")
                WriteText(dir / "bad/metrics.json", ReadText(dir / "good/metrics.json"));
            WriteText(dir / "bad" / c.file, c.text);
        }
        std::vector<std::string> args = {"--output", "s.csv"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult run = RunIn(KORVEL_SUMMARY, dir.Path(), args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir / "s.csv")) << "a summary was written";
    }
}

// One picture per parameter that differs between the runs, none for one that does not;
// each has one panel per closing metric, four to a line.
TEST(Summary, PicturesForEachVariedParameter)
{
    TemporaryDirectory dir;
    const char* eyes[] = {"dark", "same", "dark"};
    for (int i = 0; i < 3; ++i) {
        const fs::path run = dir / ("run-" + std::to_string(i + 1));
        fs::create_directories(run);
        WriteText(run / "params.toml", "GammaInh = 0." + std::to_string(7 + i) + "\nAffRadius = 6\nRightEye = \"" +
                                           eyes[i] + "\"\n");
        WriteText(run / "metrics.json", R"({"seed":)" + std::to_string(i) +
                                            R"(,"measurements":[{"step":5,"smoothness_deg":)" + std::to_string(20 + i) +
                                            R"(,"pinwheels":3,"unresponsive":0,"gratings":{"smoothness_deg":1.5,)"
                                            R"("pinwheels":4,"mean_selectivity":null}}]})");
    }
    const ProgramResult run =
        RunIn(KORVEL_SUMMARY, dir.Path(), {"--output", "s.csv", "--pictures", "pics", "run-1", "run-2", "run-3"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Contents(dir / "pics"), (std::set<std::string>{"GammaInh.png", "RightEye.png"}));
    // Six metrics: spot smoothness, pinwheels, unresponsive; grating smoothness, pinwheels,
    // mean selectivity. Four panels of 320 × 260 pixels to a line: two lines.
    for (const char* picture : {"GammaInh.png", "RightEye.png"}) {
        SCOPED_TRACE(picture);
        EXPECT_EQ(PngSize(ReadText(dir / "pics" / picture)), std::make_pair(4 * 320, 2 * 260));
    }
}

// The summary of real table runs holds what their metrics JSON closes with.
TEST(Summary, OfTrainedRunsHoldsTheirClosingMetrics)
{
    TemporaryDirectory dir;
    WriteText(dir / "t.csv", "seed,SettlePasses\n31,4\n32,4\n");
    for (const char* row : {"1", "2"}) {
        const ProgramResult run = RunIn(KORVEL_TRAIN, dir.Path(),
                                      {"--table", "t.csv", "--row", row, "--steps", "2", "--metrics",
                                       std::string("run-") + row + "/metrics.json"});
        ASSERT_EQ(run.status, 0) << run.err;
    }
    const ProgramResult summary = RunIn(KORVEL_SUMMARY, dir.Path(), {"run-1", "run-2"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    const std::vector<std::string> lines = Lines(summary.out);
    ASSERT_EQ(lines.size(), 3u) << summary.out;
    const std::vector<std::string> header = Fields(lines[0]);
    for (std::size_t r = 1; r <= 2; ++r) {
        SCOPED_TRACE("run-" + std::to_string(r));
        const std::vector<std::string> fields = Fields(lines[r]);
        ASSERT_EQ(fields.size(), header.size());
        const nlohmann::json json =
            nlohmann::json::parse(ReadText(dir / ("run-" + std::to_string(r)) / "metrics.json"));
        const nlohmann::json& closing = json.at("measurements").back();
        std::set<std::string> metricsSeen;
        for (std::size_t i = 0; i < header.size(); ++i) {
            const std::string& name = header[i];
            const std::string& field = fields[i];
            if (name == "dir") {
                EXPECT_EQ(field, "run-" + std::to_string(r));
            } else if (name == "seed") {
                EXPECT_EQ(field, std::to_string(30 + r));
            } else if (name == "steps") {
                EXPECT_EQ(field, "2");
            } else if (name == "right_eye_has_seen") {
                EXPECT_EQ(field, closing.at(name).get<bool>() ? "true" : "false");
                metricsSeen.insert(name);
            } else if (name.rfind("spot_", 0) == 0 || name.rfind("gratings_", 0) == 0) {
                const bool spot = name.rfind("spot_", 0) == 0;
                const std::string key = name.substr(spot ? 5 : 9);
                const nlohmann::json& value = closing.at(spot ? "spot" : "gratings").at(key);
                if (spot) {
                    EXPECT_EQ(closing.at(key), value) << "the top level holds the spot map's " << key << " too";
                }
                if (value.is_null()) {
                    EXPECT_EQ(field, "") << name;
                } else {
                    EXPECT_EQ(std::strtod(field.c_str(), nullptr), value.get<double>()) << name << " " << field;
                }
                metricsSeen.insert(name);
            }
        }
        // Every scalar of the closing measurement has its column: the spot map's as spot_NAME,
        // another (the change to the closing map) under its own name.
        for (const auto& item : closing.items()) {
            if (item.key() == "step" || !item.value().is_number())
                continue;
            if (closing.at("spot").contains(item.key())) {
                EXPECT_EQ(metricsSeen.count("spot_" + item.key()), 1u) << item.key();
            } else {
                EXPECT_EQ(std::count(header.begin(), header.end(), item.key()), 1) << item.key();
            }
        }
        // The wiring's means and count, flattened.
        for (const char* name : {"wiring_excitatory_mean_difference_deg", "wiring_inhibitory_mean_difference_deg",
                                 "wiring_negative_weights"})
            EXPECT_EQ(std::count(header.begin(), header.end(), name), 1) << name;
        for (const char* group : {"spot", "gratings"})
            for (const auto& item : closing.at(group).items()) {
                if (!item.value().is_array()) {
                    EXPECT_EQ(metricsSeen.count(group + ("_" + item.key())), 1u) << item.key();
                }
            }
        EXPECT_EQ(metricsSeen.count("right_eye_has_seen"), 1u);
    }
    // One column per statistic, whether the top level or the spot object holds it.
    EXPECT_EQ(std::set<std::string>(header.begin(), header.end()).size(), header.size()) << lines[0];
}

// A measurement that holds the spot map's statistics twice, at its top and in its "spot"
// object, gives each one column; a value at the top that the spot object lacks keeps its
// own name, and a yes-or-no value reads true or false.
TEST(Summary, TheSpotObjectAndTheRightEyeGiveOneColumnEach)
{
    TemporaryDirectory dir;
    fs::create_directories(dir / "a");
    WriteText(dir / "a/metrics.json",
              R"({"seed":3,"measurements":[{"step":9,"smoothness_deg":20.5,"pinwheels":4,)"
              R"("spot":{"histogram":[1],"smoothness_deg":20.5,"pinwheels":4},)"
              R"("ocular_dominance":{"mean":-0.25,"sd":0.5},"right_eye_has_seen":false}]})");
    const ProgramResult run = RunIn(KORVEL_SUMMARY, dir.Path(), {"a"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "dir,seed,steps,spot_smoothness_deg,spot_pinwheels,ocular_dominance_mean,ocular_dominance_sd,"
              "right_eye_has_seen\n"
              "a,3,9,20.5,4,-0.25,0.5,false\n");
}
