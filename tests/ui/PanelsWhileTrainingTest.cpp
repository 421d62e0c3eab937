// The unit inspector and the receptive-field grid asked for while training runs: painted
// between two iterations, from the weights of the step just reached, while training goes on.
#include <QApplication>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

#include "WindowTesting.h"
#include "picture/ColourScales.h"
#include "picture/RunPictures.h"

using namespace korvel;

namespace {
using PanelsWhileTraining = WindowTest;

// What the panels showed at one point between two iterations.
struct PanelsShown {
    int step = -1;  // the network's step then
    QString title;
    QString leftCaption;
    QImage left, right, grid;
    QString hover;  // the left weights' value text at cell (3, 5)
    int activeRow = -1, activeCol = -1;  // the grid's most active unit in the iteration just done
    float activity = 0;
};

// The largest |weight| of the afferent windows of unit (r, c), both eyes.
double AfferentLimit(int r, int c)
{
    double limit = 0;
    for (int a = Model->AffFirst(r); a <= Model->AffLast(r); ++a)
        for (int b = Model->AffFirst(c); b <= Model->AffLast(c); ++b)
            limit = std::max({limit, std::abs(static_cast<double>(Model->AffLeft[r][c][a][b])),
                              std::abs(static_cast<double>(Model->AffRight[r][c][a][b]))});
    return limit;
}

TEST_F(PanelsWhileTraining, TheyShowTheWeightsOfTheStepReachedAfterTheyWereAskedFor)
{
    constexpr int row = 30, col = 41;  // the inspected unit
    constexpr int every = 2;           // the grid's N: units 18, 20, … 52
    Form1->FieldGrid->Every->setValue(every);
    QAction* gridAction = Form1->MenuAction(QStringLiteral("Receptive-field grid"));
    ASSERT_NE(gridAction, nullptr);

    // At the first pump after each iteration (no weight is written between there and the
    // next iteration) the panels shown are checked once they follow an iteration whose
    // activity reached a sampled unit of the grid, so that its tile changed; until then
    // both panels are asked for again, as a click on a map cell and View ▸ Receptive-field
    // grid do, for the iteration to come.
    PanelsShown shown;
    int lastStep = -1;
    bool asked = false;
    onPump = [&] {
        if (!Form1->Computing() || Model->StepCount == lastStep || shown.step >= 0)
            return;
        lastStep = Model->StepCount;
        if (asked) {
            float most = 0;
            for (int r = 18; r <= 53; r += every)
                for (int c = 18; c <= 53; c += every)
                    if (Model->Activity[r][c] > most) {
                        most = Model->Activity[r][c];
                        shown.activeRow = r;
                        shown.activeCol = c;
                    }
            if (most > 0.2f) {
                shown.step = Model->StepCount;
                shown.activity = most;
                shown.title = Form1->Inspector->Title->text();
                shown.leftCaption = Form1->Inspector->LeftWeights->Caption();
                shown.left = Form1->Inspector->LeftWeights->Picture().copy();
                shown.right = Form1->Inspector->RightWeights->Picture().copy();
                shown.hover = Form1->Inspector->LeftWeights->ValueText(
                    {3 * UnitInspector::CellPixels + 4, 5 * UnitInspector::CellPixels + 4});
                shown.grid = Form1->FieldGrid->Grid->Picture().copy();
                Form1->Stop->click();
                return;
            }
        }
        if (Model->StepCount >= 40) {
            Form1->Stop->click();  // no such iteration: the test fails below
            return;
        }
        const QPoint p((row - 18) * 10 + 5, (col - 18) * 10 + 5);
        QMouseEvent press(QEvent::MouseButtonPress, p, Form1->Map->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(Form1->Map, &press);
        if (Form1->FieldGrid->isVisible())
            gridAction->trigger();  // closed, to be opened again
        gridAction->trigger();
        asked = true;
    };
    Form1->Start->click();
    onPump = nullptr;
    ASSERT_GE(shown.step, 1) << "no iteration within 40 steps lit a unit of the grid";
    // Stop between two iterations: the weights now are those of the step the panels showed.
    ASSERT_EQ(Model->StepCount, shown.step);

    // The inspector: the unit at that step, each afferent weight in its colour on the scale
    // of the unit's largest |weight|.
    EXPECT_EQ(shown.title.toStdString(),
              QStringLiteral("Unit (%1, %2) at step %3").arg(row).arg(col).arg(shown.step).toStdString());
    const double limit = AfferentLimit(row, col);
    EXPECT_EQ(shown.leftCaption.toStdString(),
              QStringLiteral("Left afferent weights (retina rows along x), key ±%1").arg(limit, 0, 'g', 4).toStdString());
    const int a0 = Model->AffFirst(row), b0 = Model->AffFirst(col);
    const int rows = Model->AffLast(row) - a0 + 1, cols = Model->AffLast(col) - b0 + 1;
    ASSERT_EQ(shown.left.width(), rows * UnitInspector::CellPixels);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const QPoint centre(i * UnitInspector::CellPixels + 4, j * UnitInspector::CellPixels + 4);
            ASSERT_EQ(shown.left.pixel(centre), DivergingColour(Model->AffLeft[row][col][a0 + i][b0 + j], limit))
                << i << "," << j;
            ASSERT_EQ(shown.right.pixel(centre), DivergingColour(Model->AffRight[row][col][a0 + i][b0 + j], limit))
                << i << "," << j;
        }
    EXPECT_EQ(shown.hover.toStdString(), QStringLiteral("retina (%1, %2): %3")
                                             .arg(a0 + 3)
                                             .arg(b0 + 5)
                                             .arg(static_cast<double>(Model->AffLeft[row][col][a0 + 3][b0 + 5]), 0, 'g', 6)
                                             .toStdString());

    // The grid: the tile of the unit that the iteration lit, each weight on the scale of the
    // largest |weight| of all sampled units.
    double gridLimit = 0;
    for (int r = 18; r <= 53; r += every)
        for (int c = 18; c <= 53; c += every)
            for (int a = Model->AffFirst(r); a <= Model->AffLast(r); ++a)
                for (int b = Model->AffFirst(c); b <= Model->AffLast(c); ++b)
                    gridLimit = std::max(gridLimit, std::abs(static_cast<double>(Model->AffLeft[r][c][a][b])));
    const int r = shown.activeRow, c = shown.activeCol;
    SCOPED_TRACE(QStringLiteral("tile of unit (%1, %2), activity %3").arg(r).arg(c).arg(shown.activity).toStdString());
    ASSERT_FALSE(shown.grid.isNull());
    const QPoint tile = MapOrigin + QPoint((r - 18) / every, (c - 18) / every) * ReceptiveFieldTilePitch;
    for (int a = Model->AffFirst(r); a <= Model->AffLast(r); ++a)
        for (int b = Model->AffFirst(c); b <= Model->AffLast(c); ++b) {
            const QPoint cell(a - Model->RetinalCentre(r) + Model->AffRadius, b - Model->RetinalCentre(c) + Model->AffRadius);
            ASSERT_EQ(shown.grid.pixel(tile + cell * ReceptiveFieldCellPixels + QPoint(2, 2)),
                      DivergingColour(Model->AffLeft[r][c][a][b], gridLimit))
                << a << "," << b;
        }
}
}  // namespace
