// The command line of korvel-train, parsed in process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TrainerOptions.h"

// The parser returns its complaint as a string, so an empty string means the arguments were
// accepted. With no arguments, the options must keep the values checked here.
TEST(TrainerOptions, Defaults)
{
    TrainerOptions options;
    EXPECT_EQ(ParseTrainerOptions({}, options), "");
    EXPECT_FALSE(options.seedGiven);
    EXPECT_EQ(options.steps, 1000);
    EXPECT_EQ(options.dir, ".");
    EXPECT_EQ(options.dumpWeights, "");
    EXPECT_FALSE(options.exportField);
}

TEST(TrainerOptions, AcceptedValues)
{
    // One command line and the options expected from it. The seed counts only when seedGiven is
    // true, and fieldRow and fieldCol only when field is true; otherwise they are fillers that are
    // not compared.
    struct Case {
        std::vector<std::string> args;
        bool seedGiven;
        std::uint32_t seed;
        int steps;
        std::string dir, dump;
        bool field;
        int fieldRow, fieldCol;
    };
    // The values sit on the edges of their ranges: 4294967295 is the largest 32-bit seed, and 71
    // the last row or column. Leading zeros do not mean octal, so "007" gives 7.
    const Case cases[] = {
        {{"--seed", "0"}, true, 0u, 1000, ".", "", false, 0, 0},
        {{"--seed", "4294967295"}, true, 4294967295u, 1000, ".", "", false, 0, 0},
        {{"--steps", "0"}, false, 0u, 0, ".", "", false, 0, 0},
        {{"--steps", "20", "--seed", "1"}, true, 1u, 20, ".", "", false, 0, 0},
        {{"--dir", "runs/a", "--dump-weights", "w.bin"}, false, 0u, 1000, "runs/a", "w.bin", false, 0, 0},
        {{"--rf", "71", "0"}, false, 0u, 1000, ".", "", true, 71, 0},
        {{"--rf", "0", "71", "--steps", "3"}, false, 0u, 3, ".", "", true, 0, 71},
        {{"--seed", "007"}, true, 7u, 1000, ".", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        TrainerOptions options;
        ASSERT_EQ(ParseTrainerOptions(c.args, options), "");
        EXPECT_EQ(options.seedGiven, c.seedGiven);
        if (c.seedGiven) {
            EXPECT_EQ(options.seed, c.seed);
        }
        EXPECT_EQ(options.steps, c.steps);
        EXPECT_EQ(options.dir, c.dir);
        EXPECT_EQ(options.dumpWeights, c.dump);
        EXPECT_EQ(options.exportField, c.field);
        if (c.field) {
            EXPECT_EQ(options.fieldRow, c.fieldRow);
            EXPECT_EQ(options.fieldCol, c.fieldCol);
        }
    }
}

TEST(TrainerOptions, RejectedArguments)
{
    // Several values lie one step past a limit: 4294967296 for the seed, 2147483648 for an int
    // step count, 72 for a row or column. The last case shows that a valid option before an
    // incomplete one does not save the command line.
    const std::vector<std::vector<std::string>> cases = {
        {"--bogus"},
        {"seed"},
        {"--seed"},
        {"--seed", "4294967296"},
        {"--seed", "-1"},
        {"--seed", "1x"},
        {"--seed", ""},
        {"--seed", " 1"},
        {"--seed", "99999999999999999999999"},
        {"--steps", "-1"},
        {"--steps", "+5"},
        {"--steps", "1.5"},
        {"--steps", "2147483648"},
        {"--steps"},
        {"--dir"},
        {"--dir", ""},
        {"--dump-weights"},
        {"--rf"},
        {"--rf", "5"},
        {"--rf", "72", "0"},
        {"--rf", "0", "72"},
        {"--rf", "-1", "0"},
        {"--rf", "a", "b"},
        {"--steps", "3", "--rf", "20"},
    };
    for (const auto& args : cases) {
        // The quotes keep an empty argument or a leading blank visible in a failure message, as in
        // '--seed' ' 1'.
        std::string joined;
        for (const auto& a : args)
            joined += "'" + a + "' ";
        TrainerOptions options;
        EXPECT_NE(ParseTrainerOptions(args, options), "") << joined;
    }
}
