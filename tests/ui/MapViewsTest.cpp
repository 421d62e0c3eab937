// The colour views over the right-hand map, their keys, Show Lat's outlines over them,
// "Save picture…" of what shows, and the unit under the mouse in status panels 2 and 3.
#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <cstring>
#include <numbers>

#include "WindowTesting.h"
#include "model/GratingMap.h"
#include "picture/ColourScales.h"
#include "picture/MapPicture.h"

using namespace korvel;

namespace {
// Units of the fixture and the test angle each is made to prefer.
struct PreferCase {
    int row, col, k;
};
// The map shows units 18 to 53 both ways, so (18, 18) is its first cell, while row 53 and column
// 53 are its last. A step of k is 7.5°: k = 5 is 37.5° and k = 23 is 172.5°.
const PreferCase Preferences[] = {{18, 18, 0}, {20, 31, 5}, {36, 36, 12}, {53, 40, 19}, {45, 53, 23}};

// Fixture with a few units of known preference, already measured, and a copy of the grey map to
// compare with after views have changed.
class MapViews : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        for (const PreferCase& c : Preferences)
            MakeUnitPrefer(*Model, c.row, c.col, c.k);
        // Measures after the preferences are planted, so that the maps and the log's latest entry
        // include them. This is the second spot map in the run log, which the count in the last
        // test relies on.
        Form1->TestSelectivity(Model->CortexSize);
        greyMap = PictureOf(Form1->Map);
    }

    // The centre pixel of unit (row, col)'s 10-pixel cell.
    static QPoint CellCentre(int row, int col) { return {(row - 18) * 10 + 5, (col - 18) * 10 + 5}; }
    // Reads the picture as the layer over the map shows it; the grey map underneath is read
    // separately through PictureOf(Form1->Map).
    static QRgb ShownAt(QPoint p) { return Form1->MapLayer->Shown().pixel(p); }
    static void Hover(ImageControl* picture, QPoint p)
    {
        // The event is delivered directly to the control and handled before sendEvent returns, so
        // the status panels can be read straight afterwards.
        QMouseEvent move(QEvent::MouseMove, p, picture->mapToGlobal(p), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(picture, &move);
    }

    QImage greyMap;
};

TEST_F(MapViews, TheSpotViewColoursEachCellByItsAngleAndLeavesTheGreyMapAsItWas)
{
    Form1->SetMapView(MapView::SpotColour);
    ASSERT_TRUE(Form1->MapLayer->Showing());
    for (const PreferCase& c : Preferences) {
        SCOPED_TRACE(c.k);
        const QPoint p = CellCentre(c.row, c.col);
        EXPECT_EQ(ShownAt(p), OrientationHue(AngleOfTestIndex(c.k)));
        // Every pixel of the cell, and nothing of the neighbouring cell's corner.
        EXPECT_EQ(ShownAt(p - QPoint(5, 5)), ShownAt(p + QPoint(4, 4)));
    }
    // Angle 0 is red, angle π/2 (k = 12) cyan: hue 2θ.
    EXPECT_EQ(ShownAt(CellCentre(18, 18)), qRgb(255, 0, 0));
    EXPECT_EQ(ShownAt(CellCentre(36, 36)), qRgb(0, 255, 255));
    EXPECT_EQ(PictureOf(Form1->Map), greyMap);
    // The grey map is also painted afresh from the log's latest spot map, which ties it to the
    // measured values and not just to the earlier copy.
    const std::vector<std::vector<float>> maps = LogMaps(RunLog());
    EXPECT_EQ(PictureOf(Form1->Map), PaintMapPicture(maps.back(), 18, 72));
}

TEST_F(MapViews, TheKeysRunAlongXBelowTheCells)
{
    struct KeyCase {
        MapView view;
        int x, y;  // a pixel of the key
        QRgb colour;
    };
    // The key is 360 pixels wide for 180°, and column x has the colour of its middle: x = 180
    // gives 180.5 / 360 of 180°, or 90.25°. In the grating key the second argument falls from 1 at
    // row 364 to 0 at row 379, so row 369 has 1 − 5/15 = 0.67. The dominance key runs from −1 to
    // 1: column 0 has 2 · 0.5 / 360 − 1 = −0.997.
    const KeyCase keys[] = {
        {MapView::SpotColour, 0, 364, OrientationHue(std::numbers::pi * 0.5 / 360)},
        {MapView::SpotColour, 180, 370, OrientationHue(std::numbers::pi * 180.5 / 360)},
        {MapView::SpotColour, 359, 379, OrientationHue(std::numbers::pi * 359.5 / 360)},
        {MapView::GratingColour, 90, 364, OrientationHue(std::numbers::pi * 90.5 / 360, 1.0)},
        {MapView::GratingColour, 90, 379, OrientationHue(std::numbers::pi * 90.5 / 360, 0.0)},
        {MapView::GratingColour, 270, 369, OrientationHue(std::numbers::pi * 270.5 / 360, 1.0 - 5.0 / 15)},
        {MapView::Selectivity, 0, 372, SequentialColour(0.5 / 360)},
        {MapView::Selectivity, 359, 372, SequentialColour(359.5 / 360)},
        {MapView::OcularDominance, 0, 372, DivergingColour(2 * 0.5 / 360 - 1, 1)},
        {MapView::OcularDominance, 359, 372, DivergingColour(2 * 359.5 / 360 - 1, 1)},
        {MapView::Selectivity, 200, 362, Colour::White},  // the gap between cells and key
        {MapView::Selectivity, 370, 100, Colour::White},  // right of the cells
    };
    for (const KeyCase& k : keys) {
        // Packs both coordinates into one number for the failure message: pixel (180, 370) is
        // traced as 180370.
        SCOPED_TRACE(k.x * 1000 + k.y);
        Form1->SetMapView(k.view);
        EXPECT_EQ(ShownAt({k.x, k.y}), k.colour);
    }
}

TEST_F(MapViews, TheGratingViewsShowPreferenceWithSelectivityAndSelectivityAlone)
{
    const GratingMap map = MeasureGratingMap(*Model, 18);
    // The views scale selectivity by the largest on the map, so the expected colours need the
    // maximum over all 36 × 36 units shown, not just the planted ones.
    double largest = 0;
    for (int row = 18; row < 54; ++row)
        for (int col = 18; col < 54; ++col)
            largest = std::max(largest, MeasureGratingResponse(*Model, row, col).selectivity);
    // The largest value is a divisor below.
    ASSERT_GT(largest, 0.0);
    for (const PreferCase& c : Preferences) {
        SCOPED_TRACE(c.k);
        const GratingResponse unit = MeasureGratingResponse(*Model, c.row, c.col);
        Form1->SetMapView(MapView::GratingColour);
        EXPECT_EQ(ShownAt(CellCentre(c.row, c.col)), OrientationHue(unit.preference, unit.selectivity / largest));
        Form1->SetMapView(MapView::Selectivity);
        EXPECT_EQ(ShownAt(CellCentre(c.row, c.col)), SequentialColour(unit.selectivity / largest));
    }
    ASSERT_NE(Form1->Grating(), nullptr);
    // The measurement held by the window carries the step it was taken at; equality here means it
    // belongs to the current weights.
    EXPECT_EQ(Form1->Grating()->step, Model->StepCount);
    Form1->SetMapView(MapView::Grey);
    EXPECT_FALSE(Form1->MapLayer->Showing());
    EXPECT_EQ(PictureOf(Form1->Map), greyMap);
}

TEST_F(MapViews, ShowLatOutlinesShowOverEveryViewAndClearOverlayRemovesThem)
{
    // One strong weight in the core: only its cell is outlined at this threshold.
    ASSERT_TRUE(Model->InCore(36, 36, 36, 37));
    for (int k = 0; k < 72; ++k)
        for (int l = 0; l < 72; ++l) {
            Model->Lateral[36][36][k][l] = 0.001f;
            Model->Lateral[36][36][k][l] = 0.001f;
        }
    Model->Lateral[36][36][36][37] = 0.9f;
    Form1->Range->setText(QStringLiteral("0.5"));
    // Rows run along x and columns along y, so the centre cell starts at (180, 180) and unit (36,
    // 37) lies directly below it, at (180, 190).
    const QPoint centreCorner((36 - 18) * 10, (36 - 18) * 10);
    for (const MapView view : {MapView::SpotColour, MapView::GratingColour, MapView::Selectivity}) {
        SCOPED_TRACE(static_cast<int>(view));
        Form1->SetMapView(view);
        // Taken before Show Lat draws: this is the corner pixel of unit (36, 37), to be outlined
        // and later restored, and the next line reads that of (36, 38), which must stay as it is.
        const QRgb under = ShownAt(centreCorner + QPoint(0, 10));
        const QRgb beside = ShownAt(centreCorner + QPoint(0, 20));
        Form1->ShowLat->click();
        EXPECT_EQ(ShownAt(centreCorner), Colour::Red);
        // The cell of the strong weight is outlined in yellow, the next one is not.
        EXPECT_EQ(ShownAt(centreCorner + QPoint(0, 10)), Colour::Yellow);
        // The opposite corner, (189, 199), shows that the outline spans the whole 10-pixel cell.
        EXPECT_EQ(ShownAt(centreCorner + QPoint(9, 19)), Colour::Yellow);
        EXPECT_EQ(ShownAt(centreCorner + QPoint(0, 20)), beside);
        // Show Lat draws on the grey map as it always did.
        EXPECT_EQ(Form1->Map->Pixel(centreCorner.x(), centreCorner.y()), Colour::Red);
        // Clearing also readies the next pass, whose reference pixels must be read without an
        // outline on them.
        Form1->MenuAction(QStringLiteral("Clear overlay"))->trigger();
        EXPECT_EQ(ShownAt(centreCorner + QPoint(0, 10)), under);
        EXPECT_EQ(PictureOf(Form1->Map), greyMap);
    }
}

TEST_F(MapViews, SavePictureWritesTheViewThatShows)
{
    struct SaveCase {
        MapView view;
        const char* file;
    };
    for (const SaveCase& c : {SaveCase{MapView::Grey, "grey.png"}, SaveCase{MapView::SpotColour, "spot.png"},
                              SaveCase{MapView::Selectivity, "selectivity.png"}}) {
        SCOPED_TRACE(c.file);
        Form1->SetMapView(c.view);
        chosenFile = c.file;
        PickFromPictureMenu(Form1->Map, QStringLiteral("Save picture…"));
        const QImage saved(QString::fromUtf8(c.file));
        ASSERT_FALSE(saved.isNull());
        // In the grey view the map itself is saved; in the others it is the layer's picture.
        const QImage expected = c.view == MapView::Grey ? greyMap : Form1->MapLayer->Shown();
        // A picture read back from a file may have another pixel format, and images of different
        // formats do not compare equal, so both are converted first.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), expected.convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(MapViews, TheOcularDominanceViewShowsWhichEyeDrivesEachUnit)
{
    // A unit with no right-eye weights answers only the left eye: (0 − L)/(0 + L) = −1; one
    // with no left-eye weights +1; one whose eyes have the same weights 0.
    std::ranges::fill(Model->AffRight.OfUnit(25, 25), 0.0f);
    std::ranges::fill(Model->AffLeft.OfUnit(30, 40), 0.0f);
    // With the left weights copied to the right, both eyes drive the unit alike and the ratio is 0
    // whatever the weights are.
    std::ranges::copy(Model->AffLeft.OfUnit(44, 22), Model->AffRight.OfUnit(44, 22).begin());
    // Chosen only after the weights are changed, because the expected colours are those of the
    // changed weights.
    Form1->SetMapView(MapView::OcularDominance);
    ASSERT_TRUE(Form1->MapLayer->Showing());
    EXPECT_EQ(ShownAt(CellCentre(25, 25)), DivergingColour(-1, 1));
    EXPECT_EQ(ShownAt(CellCentre(30, 40)), DivergingColour(1, 1));
    EXPECT_EQ(ShownAt(CellCentre(44, 22)), DivergingColour(0, 1));
    EXPECT_EQ(PictureOf(Form1->Map), greyMap);
}

TEST_F(MapViews, TheViewMenuChecksTheViewShownAndItsKeysChooseIt)
{
    struct MenuCase {
        Qt::Key key;
        const char* text;
        MapView view;
    };
    // Grey comes last, so that its key has a coloured view to switch off.
    const MenuCase cases[] = {{Qt::Key_2, "Spot map in colour", MapView::SpotColour},
                              {Qt::Key_4, "Selectivity map", MapView::Selectivity},
                              {Qt::Key_3, "Grating map in colour", MapView::GratingColour},
                              {Qt::Key_5, "Ocular dominance map", MapView::OcularDominance},
                              {Qt::Key_1, "Grey map", MapView::Grey}};
    for (const MenuCase& c : cases) {
        SCOPED_TRACE(c.text);
        PressKey(QKeyCombination(Qt::CTRL, c.key));
        EXPECT_EQ(Form1->CurrentMapView(), c.view);
        EXPECT_TRUE(Form1->MenuAction(QString::fromUtf8(c.text))->isChecked());
        EXPECT_EQ(Form1->MapLayer->Showing(), c.view != MapView::Grey);
    }
}

TEST_F(MapViews, HoveringACellOfEitherMapNamesTheUnitItsSpotAngleAndOnceMeasuredItsGrating)
{
    const PreferCase& c = Preferences[1];  // unit (20, 31), angle 5·7.5°
    for (ImageControl* picture : {Form1->FirstMap, Form1->Map}) {
        // The cell of (20, 31) covers x 20 to 29 and y 130 to 139. The offset moves the mouse from
        // its centre (25, 135) to (28, 131), still inside, so a hit away from the centre is tested
        // too.
        Hover(picture, CellCentre(c.row, c.col) + QPoint(3, -4));
        EXPECT_EQ(Form1->sb->PanelText(2), QStringLiteral("Unit (20, 31): spot 37.5°"));
        // No grating view has been chosen yet, so there is no grating measurement to report.
        EXPECT_EQ(Form1->sb->PanelText(3), QString());
        Hover(picture, {365, 20});  // off the cells
        EXPECT_EQ(Form1->sb->PanelText(2), QString());
    }
    // Choosing this view brings the grating measurement that panel 3 then reports, even when the
    // mouse is over the other map.
    Form1->SetMapView(MapView::GratingColour);
    Hover(Form1->FirstMap, CellCentre(c.row, c.col));
    const GratingResponse unit = MeasureGratingResponse(*Model, c.row, c.col);
    char expected[64];
    std::snprintf(expected, sizeof expected, "Grating %.1f°, selectivity %.3f", unit.preference * 180 / std::numbers::pi,
                  unit.selectivity);
    EXPECT_EQ(Form1->sb->PanelText(3).toStdString(), expected);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(Form1->FirstMap, &leave);
    EXPECT_EQ(Form1->sb->PanelText(2), QString());
    EXPECT_EQ(Form1->sb->PanelText(3), QString());
}

TEST_F(MapViews, AfterTrainingTheGratingViewShowsAGratingMeasurementOfTheTrainedWeights)
{
    // Chosen before training, so a measurement of step 0 already exists and would be noticed below
    // if it were still in use.
    Form1->SetMapView(MapView::Selectivity);
    // Runs while training handles events and clicks Stop once a step is done; the click on Start
    // below returns after the run has ended.
    onPump = [] {
        if (Model->StepCount >= 1)
            Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    ASSERT_NE(Form1->Grating(), nullptr);
    EXPECT_EQ(Form1->Grating()->step, 1);
    ASSERT_TRUE(Form1->MapLayer->Showing());
    // Training changes the weights and with them the largest selectivity, so the scale is computed
    // again.
    double largest = 0;
    for (int row = 18; row < 54; ++row)
        for (int col = 18; col < 54; ++col)
            largest = std::max(largest, MeasureGratingResponse(*Model, row, col).selectivity);
    EXPECT_EQ(ShownAt(CellCentre(44, 27)), SequentialColour(MeasureGratingResponse(*Model, 44, 27).selectivity / largest));
}

TEST_F(MapViews, TrainingMeasuresTheViewAgainAndLeavesTheGreyPicturesAlone)
{
    Form1->SetMapView(MapView::SpotColour);
    onPump = [] {
        if (Model->StepCount >= 2)
            Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    const std::vector<std::vector<float>> maps = LogMaps(RunLog());
    ASSERT_EQ(maps.size(), 3u);  // Reset, the fixture's measurement, after training
    EXPECT_EQ(PictureOf(Form1->Map), PaintMapPicture(maps.back(), 18, 72));
    // The left map still shows the first measurement, the one made at Reset, while the right one
    // follows the latest.
    EXPECT_EQ(PictureOf(Form1->FirstMap), PaintMapPicture(maps.front(), 18, 72));
    // Samples 6 × 8 cells, with the first and last row and column among them. The log's map is
    // stored row by row, 36 to a row: i = 7, j = 5 is entry 257, unit (25, 23).
    for (int i = 0; i < 36; i += 7)
        for (int j = 0; j < 36; j += 5)
            EXPECT_EQ(ShownAt(CellCentre(18 + i, 18 + j)), OrientationHue(maps.back()[static_cast<std::size_t>(i * 36 + j)]));
}
}  // namespace
