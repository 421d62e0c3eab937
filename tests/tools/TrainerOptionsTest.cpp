// The command line of korvel-train, parsed in process.
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tools/TrainerOptions.h"
#include "tools/TrainerParameters.h"

using namespace korvel;

namespace {
// Checks the trainer's argument parser by handing ParseTrainerOptions a list of words and looking
// at the text it returns and the TrainerOptions it fills. An empty text means the line was
// accepted; any other text is the refusal, which Names searches for the options and bounds it has
// to mention. Most tests walk a table of cases, with a fresh TrainerOptions for each case so that
// nothing carries over, and Joined puts the failing line into the trace. One test goes a step
// further and passes the parsed options to ResolveParameters, because the bound it checks depends
// on the size of the network's sheet.
std::string Joined(const std::vector<std::string>& args)
{
    // The quotes keep empty words and blanks visible in a trace: {"--seed", " 1"} becomes '--seed'
    // ' 1', and an empty list gives an empty string.
    std::string joined;
    for (const auto& a : args)
        joined += "'" + a + "' ";
    return joined;
}

// Whether `message` names `option` as a word of its own: "--save" is not named by
// "--save-every".
bool Names(const std::string& message, const std::string& option)
{
    // A hit that fails the word test does not end the search; it resumes one character further on.
    // In "--save-every needs --save", the hit for "--save" at 0 is followed by a hyphen and is
    // passed over, and the one at 19 counts.
    for (std::size_t at = message.find(option); at != std::string::npos; at = message.find(option, at + 1)) {
        const std::size_t end = at + option.size();
        // A hyphen before the hit also rules it out, so "version" is not named by "--version", nor
        // "3" by "13". The cast is needed because isalnum is undefined for a negative char.
        const bool startsWord = at == 0 || !(std::isalnum(static_cast<unsigned char>(message[at - 1])) ||
                                             message[at - 1] == '-');
        // Any character but a letter, digit or hyphen ends the word, so an option followed by a
        // comma, a quote or '=' still counts, while "64" is not named by "640".
        const bool endsWord = end == message.size() ||
                              !(std::isalnum(static_cast<unsigned char>(message[end])) || message[end] == '-');
        if (startsWord && endsWord)
            return true;
    }
    return false;
}
}  // namespace

TEST(TrainerOptions, Defaults)
{
    TrainerOptions options;
    EXPECT_EQ(ParseTrainerOptions({}, options), "");
    // The flag, not the value, tells whether a seed was asked for: 0 is itself a seed that can be
    // given, as the cases of AcceptedValues show.
    EXPECT_FALSE(options.seedGiven);
    EXPECT_EQ(options.steps, 1000);
    EXPECT_EQ(options.dir, ".");
    EXPECT_EQ(options.dumpWeights, "");
    EXPECT_FALSE(options.exportField);
    EXPECT_FALSE(options.helpWanted);
    EXPECT_FALSE(options.versionWanted);
}

TEST(TrainerOptions, AcceptedValues)
{
    // The seed is compared only when seedGiven is set, and fieldRow and fieldCol only when field
    // is; elsewhere their zeros just fill the row.
    struct Case {
        std::vector<std::string> args;
        bool seedGiven;
        std::uint32_t seed;
        int steps;
        std::string dir, dump;
        bool field;
        int fieldRow, fieldCol;
    };
    // 4294967295 is 2^32 - 1, the largest value the 32-bit seed holds. Read as octal, "010" would
    // give 8 and "0100" would give 64, not the 10 and 100 expected here. In the row with "--dir"
    // "--steps", the second word is used up as the path, so the step count stays at 1000.
    const Case cases[] = {
        {{"--seed", "0"}, true, 0u, 1000, ".", "", false, 0, 0},
        {{"--seed", "4294967295"}, true, 4294967295u, 1000, ".", "", false, 0, 0},
        {{"--steps", "0"}, false, 0u, 0, ".", "", false, 0, 0},
        {{"--steps", "20", "--seed", "1"}, true, 1u, 20, ".", "", false, 0, 0},
        {{"--dir", "runs/a", "--dump-weights", "w.bin"}, false, 0u, 1000, "runs/a", "w.bin", false, 0, 0},
        {{"--rf", "71", "0"}, false, 0u, 1000, ".", "", true, 71, 0},
        {{"--rf", "0", "71", "--steps", "3"}, false, 0u, 3, ".", "", true, 0, 71},
        {{"--seed", "007"}, true, 7u, 1000, ".", "", false, 0, 0},
        // Decimal, whatever the leading zeros: not octal.
        {{"--seed", "010", "--steps", "0100"}, true, 10u, 100, ".", "", false, 0, 0},
        // A later value of a repeated option replaces the earlier one.
        {{"--steps", "3", "--steps", "5"}, false, 0u, 5, ".", "", false, 0, 0},
        {{"--rf", "1", "2", "--rf", "3", "4"}, false, 0u, 1000, ".", "", true, 3, 4},
        // Paths are taken as given, even when they look like an option or a list.
        {{"--dir", "--steps", "--dump-weights", "[a,b]"}, false, 0u, 1000, "--steps", "[a,b]", false, 0, 0},
        {{"--steps=7"}, false, 0u, 7, ".", "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TrainerOptions options;
        // ASSERT leaves the whole test at the first refused line, since the fields of a refused
        // line would tell nothing; the cases after it are then not run.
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

// Every option reaches its own field.
TEST(TrainerOptions, EachOptionSetsItsOwnField)
{
    TrainerOptions options;
    // The numbers and file names all differ, so two options that wrote to each other's fields
    // would show up. The line has to be one the parser accepts: --save-every comes with --save,
    // and --seed is left out because it is refused beside --load.
    ASSERT_EQ(ParseTrainerOptions({"--load", "in.korvel", "--steps", "11", "--threads", "3", "--dir", "d",
                                   "--save", "out.korvel", "--save-every", "5", "--measure-every", "7",
                                   "--metrics", "m.json", "--map", "last.png", "--first-map", "first.png",
                                   "--unit-table", "units.csv", "--pictures", "pics", "--dump-weights", "w.bin", "--rf", "12", "34"},
                                  options),
              "");
    EXPECT_FALSE(options.seedGiven);
    EXPECT_EQ(options.load, "in.korvel");
    EXPECT_EQ(options.steps, 11);
    EXPECT_EQ(options.threads, 3);
    EXPECT_EQ(options.dir, "d");
    EXPECT_EQ(options.save, "out.korvel");
    EXPECT_EQ(options.saveEvery, 5);
    EXPECT_EQ(options.measureEvery, 7);
    EXPECT_EQ(options.metrics, "m.json");
    EXPECT_EQ(options.mapPicture, "last.png");
    EXPECT_EQ(options.firstMapPicture, "first.png");
    EXPECT_EQ(options.unitTable, "units.csv");
    EXPECT_EQ(options.pictures, "pics");
    EXPECT_EQ(options.dumpWeights, "w.bin");
    EXPECT_TRUE(options.exportField);
    EXPECT_EQ(options.fieldRow, 12);
    EXPECT_EQ(options.fieldCol, 34);
    EXPECT_FALSE(options.helpWanted);
    EXPECT_FALSE(options.versionWanted);
}

// A table run's row, and its directory: run-N unless --dir says otherwise.
TEST(TrainerOptions, TableAndRow)
{
    struct Case {
        std::vector<std::string> args;
        std::string table;
        int row;
        std::string dir;
    };
    // The directory is made from the row's number, not its text, so "007" gives run-7, and with
    // --row repeated it follows the last one. An explicit "--dir ." equals the default yet still
    // beats run-3, so the parser has to tell a given directory from an untouched one.
    const Case cases[] = {
        {{}, "", 0, "."},
        {{"--table", "t.csv", "--row", "3"}, "t.csv", 3, "run-3"},
        {{"--row", "12", "--table", "sweep/t.csv"}, "sweep/t.csv", 12, "run-12"},
        {{"--table", "t.csv", "--row", "007"}, "t.csv", 7, "run-7"},
        {{"--table", "t.csv", "--row", "3", "--dir", "d"}, "t.csv", 3, "d"},
        {{"--dir", ".", "--table", "t.csv", "--row", "3"}, "t.csv", 3, "."},
        {{"--table", "t.csv", "--row", "1", "--row", "2"}, "t.csv", 2, "run-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TrainerOptions options;
        ASSERT_EQ(ParseTrainerOptions(c.args, options), "");
        EXPECT_EQ(options.table, c.table);
        EXPECT_EQ(options.row, c.row);
        EXPECT_EQ(options.dir, c.dir);
        EXPECT_TRUE(options.tableSettings.empty()) << "the table is read later, by ApplyParameterTable";
        EXPECT_FALSE(options.seedGiven);
    }
}

// Each refusal names what it refuses: the option, or the argument that is not one.
TEST(TrainerOptions, RejectedArguments)
{
    // Every word in named has to occur in the refusal. Besides options, it can hold the bound that
    // was broken or the offending value in its quotes.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> named;
    };
    // Several rows sit one step past a limit: 4294967296 is 2^32, and 2147483648 is one more than
    // the largest int. The 23-digit seed does not fit 64 bits either, so a reader that wrapped
    // around would be caught. In "--rf 1 2 3" the option takes two words and the third is refused
    // as a stray argument. Options that exclude each other, such as --seed and --load, are tried
    // in both orders.
    const Case cases[] = {
        {{"--bogus"}, {"--bogus"}},
        {{"seed"}, {"seed"}},
        {{"--seed"}, {"--seed"}},
        {{"--seed", "4294967296"}, {"--seed", "4294967295"}},
        {{"--seed", "-1"}, {"--seed"}},
        {{"--seed", "1x"}, {"--seed"}},
        {{"--seed", ""}, {"--seed"}},
        {{"--seed", " 1"}, {"--seed"}},
        {{"--seed", "0x10"}, {"--seed"}},
        {{"--seed", "99999999999999999999999"}, {"--seed"}},
        {{"--steps", "-1"}, {"--steps"}},
        {{"--steps", "+5"}, {"--steps"}},
        {{"--steps", "1.5"}, {"--steps"}},
        {{"--steps", "2147483648"}, {"--steps", "2147483647"}},
        {{"--steps"}, {"--steps"}},
        {{"--steps", "x", "--steps", "5"}, {"--steps"}},  // a later value does not hide a bad one
        {{"--threads", "0"}, {"--threads"}},
        {{"--measure-every", "0"}, {"--measure-every"}},
        {{"--save-every", "0", "--save", "net.korvel"}, {"--save-every"}},
        {{"--dir"}, {"--dir"}},
        {{"--dir", ""}, {"--dir"}},
        {{"--map", ""}, {"--map"}},
        {{"--unit-table", ""}, {"--unit-table"}},
        {{"--pictures", ""}, {"--pictures"}},
        {{"--metrics="}, {"--metrics"}},
        {{"--selectivity-scale", "0"}, {"--selectivity-scale"}},
        {{"--selectivity-scale", "1.5"}, {"--selectivity-scale"}},
        {{"--selectivity-scale", "x"}, {"--selectivity-scale"}},
        // The scale is a whole number from 1 up.
        {{"--scale", "2.5"}, {"--scale", "\"2.5\""}},
        {{"--scale", "0"}, {"--scale", "\"0\""}},
        {{"--scale", "-1"}, {"--scale"}},
        {{"--scale", "x"}, {"--scale", "\"x\""}},
        {{"--scale", "65"}, {"--scale", "64"}},  // beyond MaxScale = 512 / 8
        {{"--scale", "2", "--load", "net.korvel"}, {"--scale", "--load"}},
        {{"--rf"}, {"--rf"}},
        {{"--rf", "5"}, {"--rf"}},
        {{"--rf", "512", "0"}, {"--rf", "511"}},  // off the largest sheet
        {{"--rf", "0", "512"}, {"--rf", "511"}},
        {{"--rf", "-1", "0"}, {"--rf"}},
        {{"--rf", "a", "b"}, {"--rf"}},
        {{"--steps", "3", "--rf", "20"}, {"--rf"}},
        {{"--rf", "1", "2", "3"}, {"3"}},
        {{"--seed", "1", "--load", "net.korvel"}, {"--seed", "--load"}},
        {{"--load", "net.korvel", "--seed", "1"}, {"--seed", "--load"}},
        {{"--save-every", "5"}, {"--save-every", "--save"}},
        {{"--save-every", "5", "--dump-weights", "w.bin"}, {"--save-every", "--save"}},
        {{"--version=0"}, {"version"}},  // a flag takes no value; this one must not run training
        {{"--help=1"}, {"help"}},
        {{"--table", "t.csv"}, {"--table", "--row"}},
        {{"--row", "2"}, {"--row", "--table"}},
        {{"--table", "t.csv", "--row", "0"}, {"--row"}},
        {{"--table", "t.csv", "--row", "-1"}, {"--row"}},
        {{"--table", "t.csv", "--row", "x"}, {"--row"}},
        {{"--table", "t.csv", "--row"}, {"--row"}},
        {{"--table", "", "--row", "1"}, {"--table"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TrainerOptions options;
        const std::string problem = ParseTrainerOptions(c.args, options);
        // With an empty text there is nothing to search for names, so the test stops here.
        ASSERT_NE(problem, "");
        for (const std::string& name : c.named)
            EXPECT_TRUE(Names(problem, name)) << "\"" << problem << "\" does not name " << name;
        // A refused line must not count as a request either; this matters most for "--version=0"
        // and "--help=1".
        EXPECT_FALSE(options.helpWanted);
        EXPECT_FALSE(options.versionWanted);
    }
}

// Help and version win over anything else on the line, and leave every other field at its
// default, so that nothing else is done.
// --rf names a unit of the network's own sheet: CortexSize after --scale and --set.
TEST(TrainerOptions, TheReceptiveFieldUnitLiesOnTheNetworksSheet)
{
    // The bounds follow from the side of the sheet, with indices counted from 0: a side of 72
    // allows 0 to 71, --scale 2 doubles it to 144 and allows up to 143, and CortexSize=48 allows
    // up to 47. Row and column are each tried past the edge.
    const struct {
        std::vector<std::string> args;
        bool accepted;
    } cases[] = {
        {{"--rf", "71", "71"}, true},
        {{"--rf", "72", "0"}, false},
        {{"--rf", "0", "72"}, false},
        {{"--scale", "2", "--rf", "143", "143"}, true},  // 144 a side
        {{"--scale", "2", "--rf", "144", "0"}, false},
        {{"--set", "CortexSize=48", "--rf", "47", "0"}, true},
        {{"--set", "CortexSize=48", "--rf", "0", "48"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TrainerOptions options;
        // Parsing succeeds even for the rows marked as not accepted: the parser holds --rf to 511,
        // the last index of the largest sheet, and does not yet compare it with this network's
        // size.
        ASSERT_EQ(ParseTrainerOptions(c.args, options), "");
        Parameters resolved;
        // The refusal follows the parser's convention, empty for success, so its emptiness can be
        // compared directly with accepted.
        const std::string refusal = ResolveParameters(options, DefaultParameters, false, resolved);
        EXPECT_EQ(refusal.empty(), c.accepted) << refusal;
        if (!c.accepted) {
            EXPECT_TRUE(Names(refusal, "--rf")) << refusal;
        }
    }
}

TEST(TrainerOptions, HelpAndVersionAreRequestsNotErrors)
{
    struct Case {
        std::vector<std::string> args;
        bool help, version;
    };
    // The request wins wherever it stands: in "--steps x -h" the bad value comes before it, in
    // "--help --bogus" the unknown option comes after it. It also overrides pairs that would be
    // refused for not fitting together, such as --seed with --load.
    const Case cases[] = {
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"--version"}, false, true},
        {{"--steps", "5", "--rf", "3", "4", "--help"}, true, false},
        {{"--help", "--bogus"}, true, false},
        {{"--steps", "x", "-h"}, true, false},
        {{"--seed", "1", "--load", "net.korvel", "--help"}, true, false},
        {{"--save-every", "5", "--version"}, false, true},
        {{"--dir", "d", "--version", "--steps", "-1"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TrainerOptions options;
        ASSERT_EQ(ParseTrainerOptions(c.args, options), "");
        EXPECT_EQ(options.helpWanted, c.help);
        EXPECT_EQ(options.versionWanted, c.version);
        // These are the defaults even for lines that give valid values ahead of the request:
        // "--steps 5 --rf 3 4 --help" must leave 1000 steps and no field export.
        EXPECT_EQ(options.steps, 1000);
        EXPECT_FALSE(options.seedGiven);
        EXPECT_EQ(options.dir, ".");
        EXPECT_EQ(options.load, "");
        EXPECT_EQ(options.saveEvery, 0);
        EXPECT_FALSE(options.exportField);
    }
}

// The usage text shows only options that the parser knows.
TEST(TrainerOptions, UsageNamesOnlyKnownOptions)
{
    std::set<std::string> named;
    const std::string usage = TrainerUsage;
    // An option is picked up only where a blank stands right before its hyphen. In " --seed N" the
    // blank is at 0 and the next stop character at 7, so six characters from 1 are taken:
    // "--seed". If no stop character follows, end is npos and substr takes the rest of the text.
    // The set drops repeats.
    for (std::size_t at = usage.find(" -"); at != std::string::npos; at = usage.find(" -", at + 1)) {
        const std::size_t end = usage.find_first_of(" ,)]\n", at + 1);
        named.insert(usage.substr(at + 1, end - at - 1));
    }
    // This list is kept by hand: a new option needs an entry here, or its absence from the usage
    // goes unnoticed. It also makes the test fail if the scan above finds nothing.
    for (const char* option : {"--seed", "--load", "--steps", "--threads", "--dir", "--save", "--save-every",
                               "--measure-every", "--metrics", "--unit-table", "--map", "--first-map", "--pictures",
                               "--dump-weights", "--rf", "--table", "--row", "--params", "--set", "-h", "--help",
                               "--version", "--check", "--selectivity-scale", "--sheet-table", "--scale"})
        EXPECT_EQ(named.count(option), 1u) << option << " is missing from the usage";
    // Each option is tried alone, without a value, so a refusal is fine as long as it is about
    // that option, as with "--seed". The words "not expected" are taken as the mark of an unknown
    // argument and must stay in step with the parser's wording.
    for (const std::string& option : named) {
        TrainerOptions options;
        const std::string problem = ParseTrainerOptions({option}, options);
        EXPECT_EQ(problem.find("not expected"), std::string::npos) << option << ": " << problem;
        EXPECT_TRUE(problem.empty() || Names(problem, option)) << option << ": " << problem;
    }
}

// --set keeps every setting in the order given, split at its first '='; --params names the
// file. Names and values are the trainer's to check, not the parser's.
TEST(TrainerOptions, SettingsKeepTheirOrder)
{
    using Settings = std::vector<std::pair<std::string, std::string>>;
    // Unlike the other options, a repeated --set does not replace the earlier one: A=1 and A=2
    // both stay, while the second --params wins. In "--set=GammaExc=0.5" the first '=' ends the
    // option and the next one splits name from value; in "Name=a=b" the value keeps its own '='.
    // An empty value is accepted.
    const struct {
        std::vector<std::string> args;
        Settings settings;
        std::string paramsFile;
    } cases[] = {
        {{}, {}, ""},
        {{"--set", "GammaInh=0.7"}, {{"GammaInh", "0.7"}}, ""},
        {{"--set", "B=2", "--set", "A=1"}, {{"B", "2"}, {"A", "1"}}, ""},
        {{"--set", "A=1", "--steps", "3", "--set", "A=2", "--set", "C=3"}, {{"A", "1"}, {"A", "2"}, {"C", "3"}}, ""},
        {{"--set=GammaExc=0.5"}, {{"GammaExc", "0.5"}}, ""},
        {{"--set", "Name=a=b"}, {{"Name", "a=b"}}, ""},
        {{"--set", "Unknown=x"}, {{"Unknown", "x"}}, ""},
        {{"--set", "GammaExc="}, {{"GammaExc", ""}}, ""},
        {{"--params", "p.toml", "--set", "A=1"}, {{"A", "1"}}, "p.toml"},
        {{"--params", "a.toml", "--params", "b.toml"}, {}, "b.toml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        TrainerOptions options;
        ASSERT_EQ(ParseTrainerOptions(c.args, options), "");
        // Comparing the whole vectors checks order, number and duplicates at once.
        EXPECT_EQ(options.settings, c.settings);
        EXPECT_EQ(options.paramsFile, c.paramsFile);
        EXPECT_TRUE(options.tableSettings.empty());
    }
}

TEST(TrainerOptions, SettingsWithoutNameOrValueAreRefused)
{
    // A setting needs an '=' and a name before it, so "GammaExc" and "=0.5" are refused, although
    // "GammaExc=" passes in the test above. The first word of each line is the option that the
    // refusal has to name.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--set"}, {"--set", "GammaExc"}, {"--set", "=0.5"}, {"--set", ""}, {"--params"}, {"--params", ""}}) {
        SCOPED_TRACE(Joined(args));
        TrainerOptions options;
        const std::string problem = ParseTrainerOptions(args, options);
        EXPECT_NE(problem, "");
        EXPECT_TRUE(Names(problem, args[0])) << problem;
    }
}

// A result file named without a path goes into the run's directory (run-N with a table);
// a path given still wins.
TEST(TrainerOptions, BareResultFlagsNameFilesInTheDirectory)
{
    // The member pointer lets one table check string fields of different options. Each row looks
    // at one field, which is why the line with --map and --first-map appears twice.
    struct Case {
        std::vector<std::string> args;
        std::string TrainerOptions::*field;
        std::string expected;
    };
    // A flag counts as bare when the line ends or another option follows, so "--unit-table --steps
    // 3" does not take "--steps" as its path, whereas --dir would. The directory is applied once
    // the whole line is known: "--metrics --dir d" gives d/metrics.json although --dir comes
    // later. --pictures gets the directory itself, not a file in it.
    const Case cases[] = {
        {{"--dir", "d", "--metrics"}, &TrainerOptions::metrics, "d/metrics.json"},
        {{"--metrics", "--dir", "d"}, &TrainerOptions::metrics, "d/metrics.json"},
        {{"--unit-table", "--steps", "3"}, &TrainerOptions::unitTable, "./units.csv"},
        {{"--dir", "d", "--sheet-table"}, &TrainerOptions::sheetTable, "d/sheet-units.csv"},
        {{"--dir", "d", "--save"}, &TrainerOptions::save, "d/net.korvel"},
        {{"--dir", "d", "--map", "--first-map"}, &TrainerOptions::firstMapPicture, "d/first-map.png"},
        {{"--dir", "d", "--map", "--first-map"}, &TrainerOptions::mapPicture, "d/map.png"},
        {{"--dir", "d", "--dump-weights"}, &TrainerOptions::dumpWeights, "d/weights.bin"},
        {{"--dir", "d", "--pictures"}, &TrainerOptions::pictures, "d"},
        {{"--table", "t.csv", "--row", "4", "--metrics"}, &TrainerOptions::metrics, "run-4/metrics.json"},
        {{"--dir", "d", "--metrics", "m.json"}, &TrainerOptions::metrics, "m.json"},
    };
    for (const Case& c : cases) {
        TrainerOptions options;
        ASSERT_EQ(ParseTrainerOptions(c.args, options), "") << c.args[0];
        // The dot binds tighter than .*, so c.field is read first and then picks the member of
        // options.
        EXPECT_EQ(options.*c.field, c.expected) << c.args[0] << " " << c.args.back();
    }
}
