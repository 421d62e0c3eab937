// The receptive-field grid: every Nth unit's left weights in one picture, each cell the
// shared scale's colour of its weight, N chosen in the panel.
#include <cmath>

#include "WindowTesting.h"
#include "picture/ColourScales.h"
#include "picture/RunPictures.h"

using namespace korvel;

namespace {
using ReceptiveFieldGrid = WindowTest;

// Checks the cells of tile (tileRow, tileCol) of the grid shown for every `every` units
// against the network's weights, on the scale of the largest |weight| of all sampled units.
void ExpectTileShowsTheWeights(int every, int tileRow, int tileCol)
{
    double limit = 0;
    for (int r = 18; r <= 53; r += every)
        for (int c = 18; c <= 53; c += every)
            for (int a = Model->AffFirst(r); a <= Model->AffLast(r); ++a)
                for (int b = Model->AffFirst(c); b <= Model->AffLast(c); ++b)
                    limit = std::max(limit, std::abs(static_cast<double>(Model->AffLeft[r][c][a][b])));
    const int r = 18 + tileRow * every, c = 18 + tileCol * every;
    const QImage grid = Form1->FieldGrid->Grid->Picture();
    const QPoint tile = MapOrigin + QPoint(tileRow, tileCol) * ReceptiveFieldTilePitch;
    for (int a = Model->AffFirst(r); a <= Model->AffLast(r); a += 2)
        for (int b = Model->AffFirst(c); b <= Model->AffLast(c); b += 3) {
            // Retina rows along x, columns along y, centred on the unit's retinal centre.
            const QPoint cell(a - Model->RetinalCentre(r) + Model->AffRadius, b - Model->RetinalCentre(c) + Model->AffRadius);
            const QPoint p = tile + cell * ReceptiveFieldCellPixels + QPoint(2, 2);
            EXPECT_EQ(grid.pixel(p), DivergingColour(Model->AffLeft[r][c][a][b], limit)) << a << "," << b;
        }
    EXPECT_EQ(Form1->FieldGrid->Grid->ValueText(tile + QPoint(30, 30)), QStringLiteral("unit (%1, %2)").arg(r).arg(c));
}

TEST_F(ReceptiveFieldGrid, EachTileCellIsItsWeightOnTheScaleSharedByAllTiles)
{
    struct EveryCase {
        int every;
        int tileRow, tileCol;  // a tile to check
    };
    Form1->MenuAction(QStringLiteral("Receptive-field grid"))->trigger();
    ASSERT_TRUE(Form1->FieldGrid->isVisible());
    EXPECT_EQ(Form1->FieldGrid->Every->value(), 6);
    for (const EveryCase& e : {EveryCase{6, 5, 2}, EveryCase{9, 3, 1}, EveryCase{4, 0, 8}}) {
        SCOPED_TRACE(e.every);
        Form1->FieldGrid->Every->setValue(e.every);
        ExpectTileShowsTheWeights(e.every, e.tileRow, e.tileCol);
    }
}

TEST_F(ReceptiveFieldGrid, ItFollowsTheNetworkAfterTrainingAndReset)
{
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_G));
    onPump = [] {
        if (Model->StepCount >= 3)
            Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    ExpectTileShowsTheWeights(6, 3, 3);
    Form1->Reset->click();  // new weights throughout
    ExpectTileShowsTheWeights(6, 2, 4);
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_G));
    EXPECT_FALSE(Form1->FieldGrid->isVisible());
}
}  // namespace
