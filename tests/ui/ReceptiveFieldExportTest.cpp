// The receptive-field export: the afferent window of a unit written to "rf-l.log" and
// "rf-r.log", and the texts and units it refuses.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/TestSupport.h"
#include "WindowTesting.h"
#include "model/OutputFile.h"

using namespace korvel;

namespace {
using korveltest::WindowCase;

// The file a correct export writes: `weights` of the unit over the retina rows and
// columns of its afferent window, "%5.3f " each, a line per row.
std::string Expected(const korvel::WindowWeights& weights, const WindowCase& unit)
{
    std::string text;
    for (int d = unit.affRows.first; d <= unit.affRows.last; ++d) {
        for (int l = unit.affCols.first; l <= unit.affCols.last; ++l) {
            char field[32];
            std::snprintf(field, sizeof field, "%5.3f ", static_cast<double>(weights[unit.row][unit.col][d][l]));
            text += field;
        }
        text += "\n";
    }
    return text;
}

int opens = 0;
FILE* CountingOpen(const char* path, const char* mode)
{
    ++opens;
    return std::fopen(path, mode);
}

class ReceptiveFieldExport : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        opens = 0;
        OpenFileHook = CountingOpen;
    }
    void TearDown() override
    {
        OpenFileHook = std::fopen;
        WindowTest::TearDown();
    }
    void Export(const char* row, const char* col)
    {
        Form1->rf1->setText(QString::fromUtf8(row));
        Form1->rf2->setText(QString::fromUtf8(col));
        Form1->Button1->click();
    }
};

// The unit (row, col) of the shared table of windows.
const WindowCase& Unit(int row, int col)
{
    for (const WindowCase& unit : korveltest::WindowCases())
        if (unit.row == row && unit.col == col)
            return unit;
    throw std::invalid_argument("no unit (" + std::to_string(row) + ", " + std::to_string(col) + ") in WindowCases()");
}

TEST_F(ReceptiveFieldExport, WritesTheAfferentWindowOfTheUnit)
{
    struct Spelling {
        std::string row, col;
        WindowCase unit;
    };
    // Every unit of the table, spelt plainly (corners and edges, rows and columns told
    // apart), and spelt with signs, which are allowed.
    std::vector<Spelling> spellings;
    for (const WindowCase& unit : korveltest::WindowCases())
        spellings.push_back({std::to_string(unit.row), std::to_string(unit.col), unit});
    spellings.push_back({"+36", "-0", Unit(36, 0)});
    spellings.push_back({"-0", "+71", Unit(0, 71)});
    // A negative weight takes six characters.
    Model->AffLeft[0][71][0][17] = -0.5f;
    for (const Spelling& c : spellings) {
        SCOPED_TRACE(testing::Message() << c.row << "," << c.col);
        Export(c.row.c_str(), c.col.c_str());
        EXPECT_EQ(ReadFile("rf-l.log"), Expected(Model->AffLeft, c.unit));
        EXPECT_EQ(ReadFile("rf-r.log"), Expected(Model->AffRight, c.unit));
    }
    EXPECT_TRUE(messages.empty());
    Export("0", "71");
    EXPECT_EQ(ReadFile("rf-l.log").substr(0, 7), "-0.500 ");
}

TEST_F(ReceptiveFieldExport, InitialTextsGiveThirteenLinesOfThirteenFields)
{
    Form1->Button1->click();
    for (const char* path : {"rf-l.log", "rf-r.log"}) {
        SCOPED_TRACE(path);
        const std::vector<std::string> lines = Lines(ReadFile(path));
        ASSERT_EQ(lines.size(), 13u);
        for (const std::string& line : lines)
            EXPECT_EQ(line.size(), 13u * 6) << line;
    }
}

struct RefusedCase {
    const char* row;
    const char* col;
    const char* shown;  // a part of the message
};

TEST_F(ReceptiveFieldExport, RefusedTextsAndUnitsLeaveExistingFilesUntouched)
{
    const RefusedCase cases[] = {
        {"abc", "20", "abc"}, {"20", "1.5", "1.5"}, {"", "20", "\"\""},   {"20", " 20", " 20"},
        {"2e1", "20", "2e1"}, {"-1", "20", "(-1, 20)"}, {"72", "20", "(72, 20)"}, {"20", "-1", "(20, -1)"},
        {"20", "72", "(20, 72)"}, {"2147483647", "0", "(2147483647, 0)"},
    };
    WriteFile("rf-l.log", "old left\n");
    WriteFile("rf-r.log", "old right\n");
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << c.row << "\",\"" << c.col << "\"");
        messages.clear();
        Export(c.row, c.col);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(c.shown), std::string::npos) << messages[0];
        EXPECT_EQ(opens, 0) << "no file was opened";
        EXPECT_EQ(ReadFile("rf-l.log"), "old left\n");
        EXPECT_EQ(ReadFile("rf-r.log"), "old right\n");
    }
}

TEST_F(ReceptiveFieldExport, EachExportReplacesTheFilesWhole)
{
    WriteFile("rf-l.log", std::string(5000, 'x'));
    WriteFile("rf-r.log", std::string(5000, 'y'));
    Export("0", "0");
    EXPECT_EQ(ReadFile("rf-l.log"), Expected(Model->AffLeft, Unit(0, 0)));
    EXPECT_EQ(ReadFile("rf-r.log"), Expected(Model->AffRight, Unit(0, 0)));
}
}  // namespace
