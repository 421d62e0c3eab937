// The orientation map of a network whose preferred orientations the test chooses: where
// each unit's cell lies, its grey and line, the white strips, the selectivity block, and
// the first map kept in FirstMap.
#include <cstdio>

#include "WindowTesting.h"

using namespace korvel;

namespace {
// The test angle chosen for unit (row, col); it differs from that of (col, row) off the
// diagonal, so a transposed map shows.
int ChosenAngle(int row, int col) { return (5 * row + 7 * col) % 24; }

// Gives each of the 36 by 36 units from 18 to 53 a known preferred angle, so the tests can work
// out every cell without training.
class OrientationMap : public WindowTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, since the loop below dereferences Model.
        WindowTest::SetUp();
        for (int r = 18; r < 54; ++r)
            for (int c = 18; c < 54; ++c)
                MakeUnitPrefer(*Model, r, c, ChosenAngle(r, c));
    }
};

TEST_F(OrientationMap, EachUnitsCellLiesAtRowAlongXAndColumnAlongYInItsAnglesGrey)
{
    // Whatever was drawn before is cleared.
    Canvas& canvas = Form1->Map->GetCanvas();
    // Red covers the whole 384 by 384 picture, so a pixel the map fails to repaint matches neither
    // the line nor the grey in the checks below.
    canvas.SetBrushColour(Colour::Red);
    canvas.Rectangle(0, 0, 384, 384);
    Form1->TestSelectivity(Model->CortexSize);
    for (int r = 18; r < 54; ++r) {
        for (int c = 18; c < 54; ++c) {
            SCOPED_TRACE(testing::Message() << "unit " << r << "," << c);
            const AngleLook& look = AngleTable[ChosenAngle(r, c)];
            // Rows run along x and columns along y: unit (20, 30) has its cell's left edge at (20
            // - 18) * 10 = 20 and its top at (30 - 18) * 10 = 120.
            const int left = (r - 18) * 10;
            const int top = (c - 18) * 10;
            int linePixels = 0;
            for (int y = top; y < top + 10; ++y) {
                for (int x = left; x < left + 10; ++x) {
                    const QRgb pixel = Form1->Map->Pixel(x, y);
                    if (pixel == look.line)
                        ++linePixels;
                    else
                        ASSERT_EQ(pixel, Colour::Grey(look.grey)) << x << "," << y;
                }
            }
            // The line keeps clear of the cell's border.
            EXPECT_EQ(Form1->Map->Pixel(left, top), Colour::Grey(look.grey));
            EXPECT_EQ(Form1->Map->Pixel(left + 9, top + 9), Colour::Grey(look.grey));
            // The number of pixels in the line varies with its angle, so the test accepts 5 or 6.
            EXPECT_GE(linePixels, 5);
            EXPECT_LE(linePixels, 6);
        }
    }
}

TEST_F(OrientationMap, FirstCellHasAYellowHorizontalLineEndingBeforeXTwo)
{
    // The expected picture holds only for angle 0: (5 * 18 + 7 * 18) % 24 = 216 % 24 = 0. The
    // check fails first if ChosenAngle is changed.
    ASSERT_EQ(ChosenAngle(18, 18), 0);
    Form1->TestSelectivity(Model->CortexSize);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(Form1->Map->Pixel(x, y), y == 5 && x >= 3 && x <= 8 ? Colour::Yellow : Colour::Black)
                << x << "," << y;
}

TEST_F(OrientationMap, StripsBeyondTheCellsStayWhite)
{
    Form1->TestSelectivity(Model->CortexSize);
    for (int y = 0; y < 384; ++y) {
        for (int x = 0; x < 384; ++x) {
            // The 36 cells of 10 pixels cover 360 of the 384, which leaves a strip 24 pixels wide
            // at the right and at the bottom.
            if (x >= 360 || y >= 360) {
                ASSERT_EQ(Form1->Map->Pixel(x, y), Colour::White) << x << "," << y;
            }
        }
    }
    // The last unit's cell ends at (359, 359).
    EXPECT_EQ(Form1->Map->Pixel(359, 359), Colour::Grey(AngleTable[ChosenAngle(53, 53)].grey));
}

TEST_F(OrientationMap, SelectivityBlockHoldsTheAnglesOneLinePerUnitRow)
{
    const std::string before = RunLog();
    Form1->TestSelectivity(Model->CortexSize);
    const std::string log = RunLog();
    ASSERT_EQ(log.compare(0, before.size(), before), 0) << "the block is appended";
    std::string expected = "Selectivity testing\n";
    for (int r = 18; r < 54; ++r) {
        for (int c = 18; c < 54; ++c) {
            char field[16];
            // Each field takes six characters, five for the number and one space, and the space
            // also follows the last field of a row.
            std::snprintf(field, sizeof field, "%5.3f ", static_cast<double>(AngleOfTestIndex(ChosenAngle(r, c))));
            expected += field;
        }
        expected += "\n";
    }
    EXPECT_EQ(log.substr(before.size()), expected);
}

TEST_F(OrientationMap, TestAnglesPrintAsTheirThreeDecimals)
{
    Form1->TestSelectivity(Model->CortexSize);
    const std::vector<std::string> lines = Lines(RunLog());
    // The block is one heading and 36 unit rows, 37 lines in all. Its rows end the log, so row 18
    // is the 36th line from the end.
    ASSERT_GE(lines.size(), 37u);
    const std::string& row18 = lines[lines.size() - 36];
    // Units of row 18 whose chosen angles are k = 0, 1, 2, 22 and 23.
    const struct {
        int col;
        int k;
        const char* text;
    } cases[] = {{18, 0, "0.000 "}, {25, 1, "0.131 "}, {32, 2, "0.262 "}, {28, 22, "2.880 "}, {35, 23, "3.011 "}};
    for (const auto& c : cases) {
        ASSERT_EQ(ChosenAngle(18, c.col), c.k);
        // Fields are six characters wide, so column 25 starts at 6 * (25 - 18) = 42.
        EXPECT_EQ(row18.substr(6 * (c.col - 18), 6), c.text) << "column " << c.col;
    }
}

TEST_F(OrientationMap, MapGrowsCellByCellWhileTheWindowHandlesEvents)
{
    bool sawPartialMap = false;
    onPump = [&] {
        // Pixel (0, 0) belongs to the first unit's cell and (350, 350) is the top left corner of
        // the last one's. One pump that finds the first painted and the last still white proves
        // the map is drawn in stages; the flag then stays set.
        const bool firstDone = Form1->Map->Pixel(0, 0) != Colour::White;
        const bool lastDone = Form1->Map->Pixel(350, 350) != Colour::White;
        sawPartialMap = sawPartialMap || (firstDone && !lastDone);
    };
    Form1->TestSelectivity(Model->CortexSize);
    EXPECT_TRUE(sawPartialMap);
}

using FirstMapCopy = WindowTest;

TEST_F(FirstMapCopy, EqualsMapAfterResetAndStaysThroughTraining)
{
    // The picture is taken before training, so that the later comparison shows whether training
    // touched FirstMap.
    const QImage first = PictureOf(Form1->FirstMap);
    EXPECT_EQ(first, PictureOf(Form1->Map));
    EXPECT_NE(first.pixel(0, 0), Colour::White) << "a map was painted";
    onPump = [] {
        if (Model->StepCount >= 1)
            Form1->Stop->click();
    };
    Form1->Start->click();
    EXPECT_EQ(Model->StepCount, 1);
    EXPECT_EQ(PictureOf(Form1->FirstMap), first);

    // StepCount is still 1 here, so the hook would click Stop again during the Reset. After Reset,
    // FirstMap must equal the new network's map.
    onPump = nullptr;
    Form1->Reset->click();
    EXPECT_EQ(PictureOf(Form1->FirstMap), PictureOf(Form1->Map));
}
}  // namespace
