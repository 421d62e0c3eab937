// The trainer's snapshots, periodic measurements, metrics and stop on a signal, end to end.
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>
#include <zlib.h>

#include <nlohmann/json.hpp>

#include "support/Processes.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"
#include "support/FileSizeLimit.h"


namespace fs = std::filesystem;

namespace {
// The last selectivity block of a run log.
std::string ClosingBlock(const std::string& log)
{
    return log.substr(log.rfind("Selectivity testing"));
}

// Runs korvel-train with `args` in `dir`, made first if need be.
ProgramResult Train(const fs::path& dir, std::vector<std::string> args)
{
    fs::create_directories(dir);
    args.insert(args.begin(), KORVEL_TRAIN);
    return RunProgram({.argv = args, .dir = dir});
}

// Whether lines[first] … lines[first + 36] are a selectivity block: its header, then one
// line per unit row of 36 fields "d.ddd ".
testing::AssertionResult IsSelectivityBlock(const std::vector<std::string>& lines, std::size_t first)
{
    if (lines.size() < first + 37)
        return testing::AssertionFailure() << "the log ends within the block at line " << first;
    if (lines[first] != "Selectivity testing")
        return testing::AssertionFailure() << "line " << first << " is \"" << lines[first] << "\"";
    for (std::size_t i = first + 1; i <= first + 36; ++i) {
        const std::string& line = lines[i];
        bool fields = line.size() == 36 * 6;
        for (std::size_t f = 0; fields && f < 36; ++f) {
            const char* d = line.c_str() + 6 * f;
            fields = std::isdigit(static_cast<unsigned char>(d[0])) && d[1] == '.' &&
                     std::isdigit(static_cast<unsigned char>(d[2])) && std::isdigit(static_cast<unsigned char>(d[3])) &&
                     std::isdigit(static_cast<unsigned char>(d[4])) && d[5] == ' ';
        }
        if (!fields)
            return testing::AssertionFailure() << "line " << i << " is no row of the map: \"" << line << "\"";
    }
    return testing::AssertionSuccess();
}

std::uint32_t LittleEndian32(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes.at(offset + i));
    return value;
}

class TrainerKit : public testing::Test {
protected:
    TemporaryDirectory scratch;
    const fs::path dir = scratch.Path();
};

TEST_F(TrainerKit, SavedAndContinuedRunEqualsTheUninterruptedOne)
{
    const ProgramResult whole =
        Train(dir / "whole", {"--seed", "9", "--steps", "30", "--save", "s.korvel", "--dump-weights", "w.bin"});
    ASSERT_EQ(whole.status, 0) << whole.err;
    const ProgramResult first = Train(dir / "first", {"--seed", "9", "--steps", "10", "--save", "s.korvel"});
    ASSERT_EQ(first.status, 0) << first.err;
    const ProgramResult rest = Train(dir / "rest", {"--load", "../first/s.korvel", "--steps", "20", "--save",
                                                    "s.korvel", "--dump-weights", "w.bin"});
    ASSERT_EQ(rest.status, 0) << rest.err;
    EXPECT_EQ(Lines(whole.out).front(), "seed 9");
    EXPECT_EQ(Lines(rest.out).front(), "loaded ../first/s.korvel step 10") << "the file as given, and its step";

    EXPECT_EQ(ReadText(dir / "rest/s.korvel"), ReadText(dir / "whole/s.korvel"));
    EXPECT_EQ(ReadText(dir / "rest/w.bin"), ReadText(dir / "whole/w.bin"));
    const std::string wholeLog = ReadText(dir / "whole/log");
    const std::string restLog = ReadText(dir / "rest/log");
    EXPECT_EQ(ClosingBlock(restLog), ClosingBlock(wholeLog));
    std::vector<std::string> steps;
    for (const std::string& line : Lines(restLog))
        if (line.rfind("step[", 0) == 0)
            steps.push_back(line);
    ASSERT_EQ(steps.size(), 20u);
    EXPECT_EQ(steps.front(), "step[10] started");
    EXPECT_EQ(steps.back(), "step[29] started");
}

TEST_F(TrainerKit, MeasuresEveryNStepsAndWritesTheMetrics)
{
    const ProgramResult run = Train(dir, {"--seed", "4", "--steps", "5", "--measure-every", "2", "--metrics", "m.json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string log = ReadText(dir / "log");
    // Blocks at 0, 2, 4 and the closing one at 5, each after the iterations before it.
    std::vector<std::string> records;
    for (const std::string& line : Lines(log))
        if (line == "Selectivity testing" || line.rfind("step[", 0) == 0)
            records.push_back(line == "Selectivity testing" ? "block" : line.substr(5, 1));
    EXPECT_EQ(records, (std::vector<std::string>{"block", "0", "1", "block", "2", "3", "block", "4", "block"}));

    const nlohmann::json metrics = nlohmann::json::parse(ReadText(dir / "m.json"));
    const auto& list = metrics.at("measurements");
    ASSERT_EQ(list.size(), 4u);
    const int expectedSteps[] = {0, 2, 4, 5};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].at("step"), expectedSteps[i]);
        int units = 0;
        for (int n : list[i].at("histogram"))
            units += n;
        EXPECT_EQ(units, 36 * 36);
        EXPECT_GE(list[i].at("smoothness_deg").get<double>(), 0.0);
        EXPECT_LE(list[i].at("smoothness_deg").get<double>(), 90.0);
        EXPECT_LE(list[i].at("pinwheels").get<int>(), 35 * 35);
    }
    // Each measurement's four stdout lines: the spot map's metrics, the spot map, the
    // gratings and the ocular dominance.
    const std::vector<std::string> out = Lines(run.out);
    ASSERT_EQ(out.size(), 1u + 4 * 4);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string step = "step " + std::to_string(expectedSteps[i]) + " ";
        for (std::size_t j = 0; j < 4; ++j) {
            const char* name[] = {"metrics ", "spot ", "gratings ", "ocular_dominance "};
            EXPECT_EQ(out[1 + 4 * i + j].rfind(name[j] + step, 0), 0u) << out[1 + 4 * i + j];
        }
    }
}

TEST_F(TrainerKit, RefusesBadSnapshotsBeforeWritingAnything)
{
    std::ofstream(dir / "junk.korvel") << "KORVELSN but not much more";
    const ProgramResult junk = Train(dir / "run", {"--load", "../junk.korvel", "--save", "out.korvel"});
    EXPECT_EQ(junk.status, 1);
    EXPECT_NE(junk.err.find("junk.korvel: truncated snapshot"), std::string::npos) << junk.err;
    EXPECT_FALSE(fs::exists(dir / "run/out.korvel"));
    EXPECT_FALSE(fs::exists(dir / "run/log"));
    EXPECT_EQ(Train(dir / "run", {"--load", "../missing.korvel"}).status, 1);
    EXPECT_EQ(Train(dir / "run", {"--load", "x.korvel", "--seed", "1"}).status, 2);
}

// A snapshot whose step count leaves no room for --steps is refused as a usage error
// before the run log of an earlier run, or any other file, is touched.
TEST_F(TrainerKit, LoadWhoseStepsWouldOverflowTheStepCountIsRefusedBeforeWritingAnything)
{
    ASSERT_EQ(Train(dir / "first", {"--seed", "3", "--steps", "0", "--save", "s.korvel"}).status, 0);
    std::string bytes = ReadText(dir / "first/s.korvel");
    const std::uint32_t step = 2147483600u;  // 47 steps below the largest step count
    for (int i = 0; i < 4; ++i)
        bytes[52 + i] = static_cast<char>(step >> (8 * i));
    const std::size_t body = bytes.size() - 4;
    const std::uint32_t crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<uInt>(body)));
    for (int i = 0; i < 4; ++i)
        bytes[body + i] = static_cast<char>(crc >> (8 * i));
    std::ofstream(dir / "late.korvel", std::ios::binary) << bytes;

    const fs::path runDir = dir / "run";
    fs::create_directories(runDir);
    std::ofstream(runDir / "log") << "the earlier run's log\n";
    const std::vector<std::string> rest = {"--save", "out.korvel", "--first-map", "first.png", "--metrics", "m.json"};
    std::vector<std::string> tooMany = {"--load", "../late.korvel", "--steps", "48"};
    tooMany.insert(tooMany.end(), rest.begin(), rest.end());
    const ProgramResult refused = Train(runDir, tooMany);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("2147483647"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(ReadText(runDir / "log"), "the earlier run's log\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(runDir))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"log"});

    // One step fewer fits: the run trains up to the largest step count.
    std::vector<std::string> fits = {"--load", "../late.korvel", "--steps", "47", "--dir", "fits"};
    const ProgramResult ran = Train(runDir, fits);
    ASSERT_EQ(ran.status, 0) << ran.err;
    EXPECT_EQ(Lines(ran.out).front(), "loaded ../late.korvel step 2147483600");
    EXPECT_EQ(Lines(ran.out).back().rfind("ocular_dominance step 2147483647 ", 0), 0u) << ran.out;
}

// A stop signal that comes while the run trains: the run finishes the iteration it is in,
// measures the closing map and saves. The signal is sent once the first measurement is
// reported, when the handlers are long in place and training has begun or is about to.
TEST_F(TrainerKit, StopSignalEndsTheRunWithClosingBlockAndSnapshot)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal == SIGINT ? "SIGINT" : "SIGTERM");
        const fs::path runDir = dir / std::to_string(signal);
        fs::create_directories(runDir);
        RunningProgram trainer(
            {.argv = {KORVEL_TRAIN, "--seed", "2", "--steps", "1000000", "--save", "s.korvel"}, .dir = runDir});
        const std::string firstMeasurement = trainer.ReadLineStartingWith("metrics ");
        ASSERT_EQ(firstMeasurement.rfind("metrics step 0 ", 0), 0u) << firstMeasurement;
        ASSERT_TRUE(trainer.Signal(signal));
        const ProgramResult run = trainer.Wait();
        ASSERT_EQ(run.status, 130) << run.err;
        EXPECT_EQ(run.err, "");

        // The opening block, the iteration lines step[0] … step[k-1], the closing block.
        const std::vector<std::string> lines = Lines(ReadText(runDir / "log"));
        ASSERT_GE(lines.size(), 37u + 37);
        const std::size_t iterations = lines.size() - 37 - 37;
        EXPECT_TRUE(IsSelectivityBlock(lines, 0));
        for (std::size_t i = 0; i < iterations; ++i)
            ASSERT_EQ(lines[37 + i], "step[" + std::to_string(i) + "] started");
        EXPECT_TRUE(IsSelectivityBlock(lines, 37 + iterations));

        // The closing measurement and the snapshot are of the network after those iterations.
        const std::vector<std::string> out = Lines(run.out);
        ASSERT_EQ(out.size(), 9u) << run.out;
        EXPECT_EQ(out[5].rfind("metrics step " + std::to_string(iterations) + " ", 0), 0u) << out[5];
        EXPECT_EQ(out[7].rfind("gratings step " + std::to_string(iterations) + " ", 0), 0u) << out[7];
        const std::string snapshot = ReadText(runDir / "s.korvel");
        ASSERT_EQ(snapshot.size(), 9494512u);
        EXPECT_EQ(LittleEndian32(snapshot, 52), iterations) << "the snapshot's step count";
    }
}

TEST_F(TrainerKit, SecondRunInTheSameDirectoryLeavesTheFirstRunsLogAloneAndEndsBeforeTraining)
{
    fs::create_directories(dir);
    std::ofstream(dir / "log") << "the first run's records\n";
    // The first run holds its log as every run does: an advisory lock on its open file.
    const int first = open((dir / "log").c_str(), O_WRONLY);
    ASSERT_GE(first, 0);
    ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
    const ProgramResult second = Train(dir, {"--seed", "1", "--steps", "1", "--save", "s.korvel"});
    close(first);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err, "korvel-train: cannot write ./log: another korvel run in this directory is writing it\n");
    EXPECT_EQ(ReadText(dir / "log"), "the first run's records\n");
    EXPECT_EQ(second.out, "seed 1\n") << "no map measured";
    EXPECT_FALSE(fs::exists(dir / "s.korvel"));
}

TEST_F(TrainerKit, LogOfAFullDiskEndsOnItsLastWholeRecordAndTheRunSaysSo)
{
    ProgramResult run;
    {
        // Room for the first block (7,832 bytes) and 21 iteration lines (step[0] … step[9]
        // of 16 bytes, step[10] … step[20] of 17), then 13 bytes of step[21]: a full disk,
        // whoever runs the test. The program inherits the limit, and SIGXFSZ ignored, as a
        // real full disk raises no signal.
        const FileSizeLimit fullDisk(8192);
        run = Train(dir, {"--seed", "5", "--steps", "30"});
    }
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "korvel-train: cannot write ./log: File too large\n");
    const std::vector<std::string> lines = Lines(ReadText(dir / "log"));
    ASSERT_EQ(lines.size(), 37u + 21);
    EXPECT_EQ(lines[0], "Selectivity testing");
    EXPECT_EQ(lines[36].size(), 36u * 6);
    EXPECT_EQ(lines.back(), "step[20] started");
    EXPECT_EQ(ReadText(dir / "log").back(), '\n');
    // The run went on to its end: both maps were measured.
    EXPECT_EQ(Lines(run.out).back().rfind("ocular_dominance step 30 ", 0), 0u);
}
}  // namespace
