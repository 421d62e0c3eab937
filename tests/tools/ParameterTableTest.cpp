// The parameter table of a sweep (--table FILE --row N), read in process.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"
#include "tools/ParameterTable.h"
#include "tools/TrainerOptions.h"

using namespace korvel;

namespace {
using Settings = std::vector<std::pair<std::string, std::string>>;
}

// The table is passed as text, so no file is needed. The seed column is taken out and turned into
// a number; the other columns stay pairs of name and text.
TEST(ParameterTable, ReadsTheRowsSettingsInColumnOrderAndItsSeed)
{
    // Without a seed column `seed` is 0, the value expected in a fresh ParameterRow.
    struct Case {
        const char* what;
        std::string text;
        int row;
        Settings settings;
        bool seedGiven;
        std::uint32_t seed;
    };
    // The largest seed here is 2^32 - 1, the top of std::uint32_t. "010" must give 10, where an
    // octal reading would give 8. InhRadius stands before ExcRadius in one header and must stay
    // there, so sorted settings would fail.
    const Case cases[] = {
        {"seed among the columns", "SigmaLong,seed,GammaInh\n7.5,3,0.9\n8,4,0.7\n", 2,
         {{"SigmaLong", "8"}, {"GammaInh", "0.7"}}, true, 4u},
        {"the first row is the line after the header", "SigmaLong,seed,GammaInh\n7.5,3,0.9\n8,4,0.7\n", 1,
         {{"SigmaLong", "7.5"}, {"GammaInh", "0.9"}}, true, 3u},
        {"no seed column", "AffRadius,RightEye\n5,same\n6,independent\n", 2,
         {{"AffRadius", "6"}, {"RightEye", "independent"}}, false, 0u},
        {"a seed alone", "seed\n0\n4294967295\n", 2, {}, true, 4294967295u},
        {"a decimal seed, not octal", "seed,SettlePasses\n010,4\n", 1, {{"SettlePasses", "4"}}, true, 10u},
        {"blanks around fields, CRLF ends, blank lines at the end", " seed , GammaExc \r\n 7 ,\t0.8 \r\n\r\n  \n", 1,
         {{"GammaExc", "0.8"}}, true, 7u},
        {"no final newline", "InhRadius,ExcRadius\n7,3\n8,2", 2, {{"InhRadius", "8"}, {"ExcRadius", "2"}}, false, 0u},
        {"values are texts, checked elsewhere", "SigmaShort\n1e-1\n", 1, {{"SigmaShort", "1e-1"}}, false, 0u},
        {"a column named like the seed but not it", "Seed\n5\n", 1, {{"Seed", "5"}}, false, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new row for each case, so that no setting or seed carries over from the case before.
        ParameterRow row;
        // An empty string means success. ASSERT leaves the whole test on failure, as the fields
        // below would then tell nothing.
        ASSERT_EQ(ParseParameterTableRow(c.text, c.row, row), "");
        EXPECT_EQ(row.settings, c.settings);
        EXPECT_EQ(row.seedGiven, c.seedGiven);
        EXPECT_EQ(row.seed, c.seed);
    }
}

// A broken table is refused whichever row is asked for, so that all runs of a sweep agree;
// the message names the line and what is wrong, and the result is left alone.
TEST(ParameterTable, RefusesMalformedTables)
{
    struct Case {
        std::string text;
        int row;
        std::vector<std::string> named;  // each must appear in the message
    };
    const Case cases[] = {
        {"", 1, {"no header"}},
        {"\n \n", 1, {"no header"}},
        {"a,,b\n1,2,3\n", 1, {"line 1", "column 2 has no name"}},
        {",a\n1,2\n", 1, {"line 1", "column 1 has no name"}},
        {"a,b,a\n1,2,3\n", 1, {"line 1", "a appears twice"}},
        {"seed,seed\n1,2\n", 1, {"seed appears twice"}},
        {"\"a\",b\n1,2\n", 1, {"line 1", "quoted"}},
        {"a,b\n1\n", 1, {"line 2 (row 1)", "1 fields, the header 2"}},
        {"a,b\n1,2,3\n", 1, {"line 2 (row 1)", "3 fields, the header 2"}},
        {"a,b\n1,2\n1,2,\n", 1, {"line 3 (row 2)", "3 fields"}},  // another row than the one asked for
        {"a,b\n1, \n", 1, {"line 2 (row 1)", "no value for b"}},
        {"a\n1\n\n2\n", 3, {"line 3 (row 2)", "no value for a"}},  // a blank line inside
        {"a\n\"1\"\n", 1, {"line 2", "quoted"}},
        {"a\n1\n", 2, {"1 row", "no row 2"}},
        {"a\n1\n2\n", 3, {"2 rows", "no row 3"}},
        {"a\n", 1, {"0 rows", "no row 1"}},
        {"a\n1\n", 0, {"no row 0"}},
        {"seed\n-1\n", 1, {"line 2", "seed", "\"-1\""}},
        {"seed\n4294967296\n", 1, {"seed", "4294967295"}},
        {"seed\n1.5\n", 1, {"seed", "\"1.5\""}},
        {"seed\n0x10\n", 1, {"seed"}},
        {"a,seed\n1,2\n3,x\n", 1, {"line 3 (row 2)", "\"x\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("row " + std::to_string(c.row) + " of \"" + c.text + "\"");
        ParameterRow row;
        // Filled beforehand, since an empty list could not show whether a refusal had cleared it.
        row.settings = {{"untouched", "1"}};
        const std::string problem = ParseParameterTableRow(c.text, c.row, row);
        ASSERT_NE(problem, "");
        // Phrases are looked for one by one, so the message may order and join them freely.
        for (const std::string& phrase : c.named)
            EXPECT_NE(problem.find(phrase), std::string::npos) << "\"" << problem << "\" does not say " << phrase;
        EXPECT_EQ(row.settings, (Settings{{"untouched", "1"}}));
        EXPECT_FALSE(row.seedGiven);
    }
}

// The row's seed is the run's unless --seed is on the command line; the settings go to
// tableSettings; a seed column does not go with --load.
TEST(ParameterTable, ApplyFillsTheOptions)
{
    // Lives to the end of the test, so both tables are there for each case. Nothing writes
    // missing.csv, which gives the case of an unreadable table.
    TemporaryDirectory dir;
    const std::string withSeed = (dir / "seeded.csv").string(), withoutSeed = (dir / "plain.csv").string();
    WriteText(withSeed, "GammaInh,seed\n0.7,21\n0.8,22\n");
    WriteText(withoutSeed, "GammaInh\n0.7\n0.8\n");
    struct Case {
        std::vector<std::string> args;
        std::string problem;  // a phrase of the refusal; empty: accepted
        bool seedGiven;
        std::uint32_t seed;
        Settings settings;
    };
    // Row 1 of the seeded table holds seed 21, yet --seed 5 gives 5 and --seed 0 gives 0: what
    // counts is that the option is present, not that its value differs from zero. --seed 3 alone
    // shows that options without a table pass unchanged. With --load the same kind of row is
    // accepted or refused by its seed column alone.
    const Case cases[] = {
        {{"--table", withSeed, "--row", "2"}, "", true, 22u, {{"GammaInh", "0.8"}}},
        {{"--table", withSeed, "--row", "1", "--seed", "5"}, "", true, 5u, {{"GammaInh", "0.7"}}},
        {{"--seed", "0", "--table", withSeed, "--row", "1"}, "", true, 0u, {{"GammaInh", "0.7"}}},
        {{"--table", withoutSeed, "--row", "2"}, "", false, 0u, {{"GammaInh", "0.8"}}},
        {{"--table", withoutSeed, "--row", "2", "--seed", "9"}, "", true, 9u, {{"GammaInh", "0.8"}}},
        {{"--table", withoutSeed, "--row", "1", "--load", "net.korvel"}, "", false, 0u, {{"GammaInh", "0.7"}}},
        {{"--seed", "3"}, "", true, 3u, {}},
        {{"--table", withSeed, "--row", "1", "--load", "net.korvel"}, "--load", false, 0u, {}},
        {{"--table", withSeed, "--row", "3"}, "no row 3", false, 0u, {}},
        {{"--table", (dir / "missing.csv").string(), "--row", "1"}, "cannot read", false, 0u, {}},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        TrainerOptions options;
        // Must succeed for the refused cases as well: their command lines are well formed, and the
        // problem shows only when ApplyParameterTable looks at the table.
        ASSERT_EQ(ParseTrainerOptions(c.args, options), "");
        const std::string problem = ApplyParameterTable(options);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "");
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            // The message must hold the path as given in the options, so that a failed run tells
            // which table it was.
            EXPECT_NE(problem.find(options.table), std::string::npos) << problem << " does not name the table";
        }
        // Checked after a refusal too: a refused table must leave seedGiven false and
        // tableSettings empty.
        EXPECT_EQ(options.seedGiven, c.seedGiven);
        // Without a given seed the value of options.seed is left open.
        if (c.seedGiven) {
            EXPECT_EQ(options.seed, c.seed);
        }
        EXPECT_EQ(options.tableSettings, c.settings);
    }
}
