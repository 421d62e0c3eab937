// The trainer's snapshots, periodic measurements, metrics and stop on a signal, end to end.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "../TextFiles.h"

namespace fs = std::filesystem;

namespace {
// The last selectivity block of a run log.
std::string ClosingBlock(const std::string& log)
{
    // Without any block, rfind gives npos and substr throws, which fails the calling test.
    return log.substr(log.rfind("Selectivity testing"));
}

// Runs the trainer through the shell with dir as its working directory, so relative paths in the
// arguments start there. The output lands in dir/stdout and dir/stderr, replaced by each run.
// Returns the exit code, or -1 if the shell did not exit normally.
int Train(const fs::path& dir, const std::string& arguments)
{
    fs::create_directories(dir);
    const std::string command = "cd '" + dir.string() + "' && '" KORVEL_TRAIN "' " + arguments + " >stdout 2>stderr";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TrainerKit : public testing::Test {
protected:
    fs::path dir = fs::path(testing::TempDir()) / testing::UnitTest::GetInstance()->current_test_info()->name();
    // Each test has a directory named after it. Emptying it first keeps a log or snapshot of an
    // earlier run from satisfying a check.
    void SetUp() override { fs::remove_all(dir); }
};

TEST_F(TrainerKit, SavedAndContinuedRunEqualsTheUninterruptedOne)
{
    ASSERT_EQ(Train(dir / "whole", "--seed 9 --steps 30 --save s.korvel --dump-weights w.bin"), 0);
    ASSERT_EQ(Train(dir / "first", "--seed 9 --steps 10 --save s.korvel"), 0);
    // 10 steps and then 20 from the snapshot must equal 30 in one go. No seed is given, as --load
    // and --seed exclude each other.
    ASSERT_EQ(Train(dir / "rest", "--load ../first/s.korvel --steps 20 --save s.korvel --dump-weights w.bin"), 0);

    EXPECT_EQ(ReadText(dir / "rest/s.korvel"), ReadText(dir / "whole/s.korvel"));
    EXPECT_EQ(ReadText(dir / "rest/w.bin"), ReadText(dir / "whole/w.bin"));
    const std::string whole = ReadText(dir / "whole/log");
    const std::string rest = ReadText(dir / "rest/log");
    EXPECT_EQ(ClosingBlock(rest), ClosingBlock(whole));
    std::vector<std::string> steps;
    for (const std::string& line : Lines(rest))
        if (line.rfind("step[", 0) == 0)
            steps.push_back(line);
    // The continued run counts on from the snapshot's 10 steps, so its own log holds step[10] to
    // step[29].
    ASSERT_EQ(steps.size(), 20u);
    EXPECT_EQ(steps.front(), "step[10] started");
    EXPECT_EQ(steps.back(), "step[29] started");
}

TEST_F(TrainerKit, MeasuresEveryNStepsAndWritesTheMetrics)
{
    ASSERT_EQ(Train(dir, "--seed 4 --steps 5 --measure-every 2 --metrics m.json"), 0);
    const std::string log = ReadText(dir / "log");
    // Blocks at 0, 2, 4 and the closing one at 5, each after the iterations before it.
    std::vector<std::string> records;
    for (const std::string& line : Lines(log))
        if (line == "Selectivity testing" || line.rfind("step[", 0) == 0)
            records.push_back(line == "Selectivity testing" ? "block" : line.substr(5, 1));
    // The step number is the single character after "step[", which is enough because this run
    // stays below step 10. Step 5 is no multiple of 2, so the last block is the closing one.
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
        // Each of the 36 * 36 = 1296 units must be counted in exactly one bin.
        EXPECT_EQ(units, 36 * 36);
        EXPECT_GE(list[i].at("smoothness_deg").get<double>(), 0.0);
        // Orientations repeat after 180 degrees, so two of them differ by 90 at most: 10 and 170
        // are 20 apart.
        EXPECT_LE(list[i].at("smoothness_deg").get<double>(), 90.0);
        EXPECT_LE(list[i].at("pinwheels").get<int>(), 35 * 35);
    }
    // The stdout line of each measurement carries the same figures.
    const std::vector<std::string> out = Lines(ReadText(dir / "stdout"));
    // The seed line comes first, then one line for each of the four measurements.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[1].rfind("metrics step 0 ", 0), 0u);
    EXPECT_EQ(out[4].rfind("metrics step 5 ", 0), 0u);
}

TEST_F(TrainerKit, RefusesBadSnapshotsBeforeWritingAnything)
{
    fs::create_directories(dir);
    // The text has the right first eight bytes but only 26 in all, so it passes the magic check
    // and must be refused for its length.
    std::ofstream(dir / "junk.korvel") << "KORVELSN but not much more";
    EXPECT_EQ(Train(dir / "run", "--load ../junk.korvel --save out.korvel"), 1);
    EXPECT_NE(ReadText(dir / "run/stderr").find("junk.korvel: truncated snapshot"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "run/out.korvel"));
    EXPECT_FALSE(fs::exists(dir / "run/log"));
    EXPECT_EQ(Train(dir / "run", "--load ../missing.korvel"), 1);
    // Status 2 marks a contradictory command line, 1 a run that failed. There is no x.korvel
    // either, so the options must be judged before the file is opened.
    EXPECT_EQ(Train(dir / "run", "--load x.korvel --seed 1"), 2);
}

TEST_F(TrainerKit, SigintEndsTheRunWithClosingBlockAndSnapshot)
{
    fs::create_directories(dir);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    // The child leaves by _exit on failure, so it does not flush output buffers copied from the
    // test process. The codes 98 and 99 tell a failed start from the trainer's own statuses.
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        if (chdir(dir.c_str()) != 0)
            _exit(99);
        execl(KORVEL_TRAIN, KORVEL_TRAIN, "--seed", "2", "--steps", "1000000", "--save", "s.korvel", nullptr);
        _exit(98);
    }
    // With the parent's write end closed, fgets sees the end of the stream if the child dies
    // early, where it would otherwise wait for ever.
    close(out[1]);
    // The first line comes after the signal handlers are in place.
    char first[64] = {};
    FILE* stream = fdopen(out[0], "r");
    ASSERT_NE(std::fgets(first, sizeof first, stream), nullptr);
    EXPECT_STREQ(first, "seed 2\n");
    kill(child, SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    // The read end stays open until the child has ended; closing it earlier could end the child
    // with SIGPIPE on its next line of output.
    std::fclose(stream);
    ASSERT_TRUE(WIFEXITED(status));
    // 130 is 128 plus 2, the number of SIGINT, as shells report it.
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string log = ReadText(dir / "log");
    EXPECT_EQ(log.find("Selectivity testing"), 0u);
    EXPECT_NE(log.rfind("Selectivity testing"), 0u);  // a closing block follows
    EXPECT_EQ(Lines(log).size() % 37, 0u) << "the log ends on whole records";
    EXPECT_TRUE(fs::exists(dir / "s.korvel"));
}
TEST_F(TrainerKit, SecondRunInTheSameDirectoryLeavesTheFirstRunsLogAloneAndEndsBeforeTraining)
{
    fs::create_directories(dir);
    std::ofstream(dir / "log") << "the first run's records\n";
    // The first run holds its log as every run does: an advisory lock on its open file.
    const int first = open((dir / "log").c_str(), O_WRONLY);
    ASSERT_GE(first, 0);
    // The lock belongs to this open of the file, so it also blocks the trainer, which opens the
    // log for itself. LOCK_NB makes a lock already held fail the test at once.
    ASSERT_EQ(flock(first, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(Train(dir, "--seed 1 --steps 1 --save s.korvel"), 1);
    close(first);
    EXPECT_EQ(ReadText(dir / "stderr"),
              "korvel-train: cannot write ./log: another korvel run in this directory is writing it\n");
    // The log must not be emptied before the lock is won, or the first run's records would be
    // lost.
    EXPECT_EQ(ReadText(dir / "log"), "the first run's records\n");
    EXPECT_EQ(ReadText(dir / "stdout"), "seed 1\n") << "no map measured";
    EXPECT_FALSE(fs::exists(dir / "s.korvel"));
}

TEST_F(TrainerKit, LogOfAFullDiskEndsOnItsLastWholeRecordAndTheRunSaysSo)
{
    fs::create_directories(dir);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0 || !std::freopen("stdout", "w", stdout) || !std::freopen("stderr", "w", stderr))
            _exit(99);
        // Room for the first block (7,832 bytes) and 21 iteration lines (step[0] … step[9]
        // of 16 bytes, step[10] … step[20] of 17), then 13 bytes of step[21]: a full disk,
        // whoever runs the test. A real full disk raises no signal.
        std::signal(SIGXFSZ, SIG_IGN);
        // 7832 + 10 * 16 + 11 * 17 = 8179 bytes of whole records, and 13 more reach 8192. The
        // limit holds for each file separately, so stdout and stderr do not use up the log's room.
        const rlimit limit{8192, 8192};
        setrlimit(RLIMIT_FSIZE, &limit);
        execl(KORVEL_TRAIN, KORVEL_TRAIN, "--seed", "5", "--steps", "30", nullptr);
        _exit(98);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(ReadText(dir / "stderr"), "korvel-train: cannot write ./log: File too large\n");
    const std::vector<std::string> lines = Lines(ReadText(dir / "log"));
    // A block is a title and 36 rows, 37 lines. The 13 bytes of step[21] must have been cut off
    // again, leaving 21 step lines.
    ASSERT_EQ(lines.size(), 37u + 21);
    EXPECT_EQ(lines[0], "Selectivity testing");
    EXPECT_EQ(lines[36].size(), 36u * 6);
    EXPECT_EQ(lines.back(), "step[20] started");
    EXPECT_EQ(ReadText(dir / "log").back(), '\n');
    // The run went on to its end: both maps were measured.
    EXPECT_EQ(Lines(ReadText(dir / "stdout")).back().rfind("metrics step 30 ", 0), 0u);
}
}  // namespace
