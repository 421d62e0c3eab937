// The unit inspector: opened by a click on a map cell, its weight pictures held to the
// weights of small fixtures (colour, axes, negative weights), its tuning curves to the
// network's own responses, and a run that is the same whether or not it is open.
#include <QApplication>
#include <QMouseEvent>
#include <cmath>
#include <complex>
#include <functional>

#include "WindowTesting.h"
#include "model/Random.h"
#include "model/UnitTuning.h"
#include "picture/ColourScales.h"
#include "picture/UnitPictures.h"
#include "support/BorderSurface.h"

using namespace korvel;

namespace {
using UnitInspectorTest = WindowTest;

// Sends the press straight to the control, without a release or a real pointer. Rows run along x
// in cells of 10 pixels starting at unit 18, so unit (20, 31) is pressed at (24, 136). The offsets
// 4 and 6 keep the point off the cell's edges.
void ClickCell(ImageControl* picture, int row, int col)
{
    const QPoint p((row - 18) * 10 + 4, (col - 18) * 10 + 6);
    QMouseEvent press(QEvent::MouseButtonPress, p, picture->mapToGlobal(p), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(picture, &press);
}

// The colour at the centre of cell (i, j) of an inspector picture.
QRgb CellColour(const PictureView* view, int i, int j)
{
    // Index i runs along x and j along y. With cells of 8 pixels, cell (2, 5) is read at pixel
    // (20, 44), clear of its neighbours.
    constexpr int c = UnitInspector::CellPixels;
    return view->Picture().pixel(i * c + c / 2, j * c + c / 2);
}

TEST_F(UnitInspectorTest, AClickOnACellOfEitherMapOpensTheInspectorOnThatUnit)
{
    struct ClickCase {
        ImageControl* picture;
        int row, col;
    };
    EXPECT_FALSE(Form1->Inspector->isVisible());
    // The cases switch between the two maps and include units 18 and 53, the first and last that a
    // map shows, where an offset error in turning pixels into units would show.
    for (const ClickCase& c : {ClickCase{Form1->Map, 20, 31}, ClickCase{Form1->FirstMap, 47, 18},
                               ClickCase{Form1->Map, 53, 53}}) {
        ClickCell(c.picture, c.row, c.col);
        EXPECT_TRUE(Form1->Inspector->isVisible());
        EXPECT_EQ(Form1->Inspector->Row(), c.row);
        EXPECT_EQ(Form1->Inspector->Col(), c.col);
        EXPECT_EQ(Form1->Inspector->Title->text(), QStringLiteral("Unit (%1, %2) at step 0").arg(c.row).arg(c.col));
    }
    // View ▸ Inspector closes it and opens it again on the same unit.
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_I));
    EXPECT_FALSE(Form1->Inspector->isVisible());
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_I));
    EXPECT_TRUE(Form1->Inspector->isVisible());
    EXPECT_EQ(Form1->Inspector->Row(), 53);
}

TEST_F(UnitInspectorTest, ViewInspectorOpensOnTheCentreUnitFirst)
{
    // No unit has been clicked yet, so the inspector has to choose one: 36 is half of the sheet's
    // side of 72.
    Form1->MenuAction(QStringLiteral("Inspector"))->trigger();
    EXPECT_TRUE(Form1->Inspector->isVisible());
    EXPECT_EQ(Form1->Inspector->Row(), 36);
    EXPECT_EQ(Form1->Inspector->Col(), 36);
}

TEST_F(UnitInspectorTest, AfferentTilesTakeTheScaleColourOfTheirWeightOnOneScaleWithTheMapsAxes)
{
    // Row and column differ, so a mix-up of the two would pick another unit and another window.
    const int r = 30, c = 40;
    const int a0 = Model->AffFirst(r), b0 = Model->AffFirst(c);
    const int rows = Model->AffLast(r) - a0 + 1, cols = Model->AffLast(c) - b0 + 1;
    double limit = 0;
    // The weight 0.01 · (3i − j) tells a cell from its mirror image: (2, 5) holds 0.01 and (5, 2)
    // holds 0.13. It is negative wherever j exceeds 3i. The limit is taken from the stored float,
    // so that the expected colours start from the same rounded values as the picture.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            // Rows and columns differ, and half the weights are negative.
            Model->AffLeft[r][c][a0 + i][b0 + j] = static_cast<float>(0.01 * (3 * i - j));
            Model->AffRight[r][c][a0 + i][b0 + j] = 0.0f;
            limit = std::max(limit, std::abs(static_cast<double>(Model->AffLeft[r][c][a0 + i][b0 + j])));
        }
    Model->AffRight[r][c][a0 + 2][b0 + 5] = -0.9f;  // the largest magnitude, of the right eye
    // With at most 24 retina rows the left weights stay below 0.7, so the right eye sets the limit
    // for both pictures. Left cells coloured on a scale of their own would fail the comparison
    // below.
    limit = std::max(limit, std::abs(static_cast<double>(-0.9f)));
    Form1->InspectUnit(r, c);
    const UnitInspector* inspector = Form1->Inspector;
    ASSERT_EQ(inspector->LeftWeights->Picture().width(), rows * UnitInspector::CellPixels);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) {
            const double w = Model->AffLeft[r][c][a0 + i][b0 + j];
            ASSERT_EQ(CellColour(inspector->LeftWeights, i, j), DivergingColour(w, limit))
                << i << "," << j;
        }
    // The one right weight: retina row a0 + 2 along x, column b0 + 5 along y, at full blue.
    EXPECT_EQ(CellColour(inspector->RightWeights, 2, 5), DivergingNegative);
    // The mirrored cell holds zero and must be white, which shows that the axes of the right
    // picture are not swapped.
    EXPECT_EQ(CellColour(inspector->RightWeights, 5, 2), Colour::White);
    // A negative left weight is drawn, on the blue side.
    const QRgb negative = CellColour(inspector->LeftWeights, 0, cols - 1);
    EXPECT_GT(qBlue(negative), qRed(negative));
    // Hovering names the retina cell and the weight.
    EXPECT_EQ(inspector->RightWeights->ValueText({2 * 8 + 1, 5 * 8 + 7}),
              QStringLiteral("retina (%1, %2): -0.9").arg(a0 + 2).arg(b0 + 5));
    // This point lies just below the last column's cells, which end at y = cols · 8, so there is
    // no weight to name.
    EXPECT_EQ(inspector->RightWeights->ValueText({2 * 8 + 1, cols * 8 + 2}), QString());  // the key
}

TEST_F(UnitInspectorTest, TheLateralCoreAndRingAreSignedHeatMapsEachOverItsOwnPart)
{
    const int r = 36, c = 36;
    const int k0 = Model->LatFirst(r), l0 = Model->LatFirst(c);
    const int side = Model->LatLast(r) - k0 + 1;
    // An even weight of 0.01 over the whole square gives core and ring the same background value,
    // so a difference in its colour between the two pictures can come only from their scales.
    for (int k = k0; k < k0 + side; ++k)
        for (int l = l0; l < l0 + side; ++l) {
            Model->Lateral[r][c][k][l] = 0.01f;
            Model->Lateral[r][c][k][l] = 0.01f;
        }
    Model->Lateral[r][c][r][c + 1] = 0.04f;  // the core's largest
    // Cell (0, 1) is negative while its mirror image (1, 0) is 0.01, so a ring picture with
    // swapped axes would show the two colours the wrong way round.
    Model->Lateral[r][c][k0][l0 + 1] = -0.02f;  // a negative weight in the ring's corner
    Model->Lateral[r][c][k0 + 1][l0] = 0.01f;
    // These guard the fixture: should the core's shape change so that either cell falls on the
    // other side, the test stops here and not at a puzzling colour.
    ASSERT_FALSE(Model->InCore(r, c, k0, l0 + 1));
    ASSERT_TRUE(Model->InCore(r, c, r, c + 1));
    Form1->InspectUnit(r, c);
    const UnitInspector* inspector = Form1->Inspector;
    EXPECT_EQ(CellColour(inspector->LateralCore, r - k0, c + 1 - l0), DivergingPositive);
    // The same weight of 0.01 is a quarter of the core's limit of 0.04 but half of the ring's
    // limit of 0.02. The two pictures therefore show it in different colours.
    EXPECT_EQ(CellColour(inspector->LateralCore, r - k0, c - l0), DivergingColour(0.01f, 0.04f));
    EXPECT_EQ(CellColour(inspector->LateralRing, 0, 1), DivergingNegative);
    EXPECT_EQ(CellColour(inspector->LateralRing, 1, 0), DivergingColour(0.01f, 0.02f));
    // Each part shows the other's cells as none of its own.
    EXPECT_EQ(CellColour(inspector->LateralCore, 0, 1), NoPartGrey);
    EXPECT_EQ(CellColour(inspector->LateralRing, r - k0, c - l0), NoPartGrey);
    EXPECT_EQ(inspector->LateralRing->Picture().width(), side * UnitInspector::CellPixels);
}

TEST_F(UnitInspectorTest, TheSpotCurveIsTheUnitsResponseToEachTestSpotAndNothingOfTheNetworkChanges)
{
    const int r = 25, c = 44;
    MakeUnitPrefer(*Model, r, c, 8);
    // Puts a known input on the retina, so that the copies below have something to lose if the
    // inspector left one of its own test spots there.
    Model->PaintInput(3, 3, 0.3f);  // the network's retina as training would leave it
    const std::vector<float> retina(&Model->RetinaLeft[0][0], &Model->RetinaLeft[0][0] + 24 * 24);
    const std::vector<float> activity(&Model->Activity[0][0], &Model->Activity[0][0] + 72 * 72);
    Form1->InspectUnit(r, c);
    // These comparisons must come before the loop below, which paints test spots on the network's
    // retina itself.
    EXPECT_EQ(std::vector<float>(&Model->RetinaLeft[0][0], &Model->RetinaLeft[0][0] + 24 * 24), retina);
    EXPECT_EQ(std::vector<float>(&Model->Activity[0][0], &Model->Activity[0][0] + 72 * 72), activity);
    const std::array<double, TestAngleCount> tuning = SpotTuning(*Model, r, c);
    double largest = 0;
    for (int k = 0; k < TestAngleCount; ++k) {
        SCOPED_TRACE(k);
        Model->PaintInput(Model->RetinalCentre(r), Model->RetinalCentre(c), AngleOfTestIndex(k));
        // The comparison is exact, so the tuning has to come from the same arithmetic as the
        // network's own response, not from a close approximation.
        EXPECT_EQ(tuning[static_cast<std::size_t>(k)], Model->UnitResponse(false, r, c));
        largest = std::max(largest, tuning[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(std::max_element(tuning.begin(), tuning.end()) - tuning.begin(), 8);
    // Bar k rises round(80 · response / largest) pixels from the bottom.
    const QImage bars = Form1->Inspector->SpotCurve->Picture();
    for (int k = 0; k < TestAngleCount; ++k) {
        // A response half as large as the largest gives a bar of 40 pixels: row 40 is its top and
        // row 39 is the first white one.
        const int height = static_cast<int>(std::lround(80 * tuning[static_cast<std::size_t>(k)] / largest));
        const int x = k * UnitInspector::BarPixels + 3;
        if (height > 0) {
            EXPECT_EQ(bars.pixel(x, 80 - height), OrientationHue(k * 3.141592653589793 / 24)) << k;
        }
        // The tallest bar fills all 80 rows, and the row above it would be −1, outside the
        // picture.
        if (height < 80) {
            EXPECT_EQ(bars.pixel(x, 79 - height), Colour::White) << k;
        }
    }
}

TEST_F(UnitInspectorTest, TheGratingCurveIsTheAmplitudeAtThePreferredPeriod)
{
    const int r = 40, c = 22;
    MakeUnitPrefer(*Model, r, c, 3);
    Form1->InspectUnit(r, c);
    const GratingAmplitudes amplitudes = MeasureGratingAmplitudes(*Model, r, c);
    // The preferred period: the largest amplitude of any angle, the smaller period on a tie.
    int best = 0;
    // The strict comparison keeps the earlier period when two peaks are equal. The result is
    // worked out here from the full table and then held against what GratingTuningOf chooses by
    // itself.
    for (int p = 1; p < GratingPeriodCount; ++p)
        if (*std::max_element(amplitudes[p].begin(), amplitudes[p].end()) >
            *std::max_element(amplitudes[best].begin(), amplitudes[best].end()))
            best = p;
    const GratingTuning tuning = GratingTuningOf(*Model, r, c);
    EXPECT_EQ(tuning.period, GratingPeriods[best]);
    EXPECT_EQ(tuning.amplitudes, amplitudes[best]);
    EXPECT_TRUE(Form1->Inspector->GratingCurve->Caption().endsWith(QStringLiteral("%1 retina cells").arg(GratingPeriods[best])));
}

// The grating curve against the amplitudes written out here from their definition
// (GratingMap.h): A_k(P) = |Σ w(a, b) · exp(i · 2π/P · (a·sin θ_k + b·cos θ_k))| over the
// unit's left window, P* the period of the largest amplitude (the smaller on a tie).
TEST_F(UnitInspectorTest, TheGratingCurveShowsTheAmplitudesOfThePreferredPeriod)
{
    struct GratingCurveCase {
        const char* name;
        int row, col;
        std::function<void(int row, int col)> weights;  // sets the unit's left window
        int period;  // the preferred period those weights must have; 0: any
    };
    // The weight is a function of absolute retina positions, not of positions within the window.
    // Where a grating's phase starts does not matter to the test, as an amplitude is the magnitude
    // of a complex sum.
    auto fillWindow = [](int r, int c, const std::function<double(int a, int b)>& weight) {
        for (int a = Model->AffFirst(r); a <= Model->AffLast(r); ++a)
            for (int b = Model->AffFirst(c); b <= Model->AffLast(c); ++b)
                Model->AffLeft[r][c][a][b] = static_cast<float>(weight(a, b));
    };
    const double pi = 3.141592653589793;
    const GratingCurveCase cases[] = {
        {"a spot at 22.5 degrees", 40, 22, [](int r, int c) { MakeUnitPrefer(*Model, r, c, 3); }, 0},
        {"a grating of period 8 at 60 degrees", 27, 45,
         [&](int r, int c) {
             fillWindow(r, c, [&](int a, int b) {
                 // The weights run from 0 to 0.02, so none is negative. 60 degrees is test angle 8
                 // (8 · 7.5) and 8 is one of the test periods, so the peak must fall on that
                 // period.
                 return 0.01 + 0.01 * std::cos(2 * pi / 8 * (a * std::sin(pi / 3) + b * std::cos(pi / 3)));
             });
         },
         8},
        {"the network's own weights", 33, 33, [](int, int) {}, 0},
    };
    for (const GratingCurveCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.weights(c.row, c.col);
        // The periods are written out here, so a change to the program's own list makes this test
        // fail and does not move its expectation along.
        const int periods[] = {4, 6, 8, 12};
        double amplitude[4][24];
        int best = 0;
        // Starting below zero makes the first period win its comparison even if its amplitudes are
        // all zero. After that only a strictly larger peak replaces it, which leaves the smaller
        // period on a tie.
        double bestPeak = -1;
        // The gratings see the window less its border surface.
        std::vector<double> window;
        for (int a = Model->AffFirst(c.row); a <= Model->AffLast(c.row); ++a)
            for (int b = Model->AffFirst(c.col); b <= Model->AffLast(c.col); ++b)
                window.push_back(Model->AffLeft[c.row][c.col][a][b]);
        // The window is passed as one flat list, row by row, with its two side lengths. The sum
        // below reads the result through a running index, so its loops must visit a and b in the
        // same order as the ones that filled the list.
        const std::vector<double> u =
            LessBorderSurface(window, Model->AffLast(c.row) - Model->AffFirst(c.row) + 1,
                              Model->AffLast(c.col) - Model->AffFirst(c.col) + 1);
        for (int p = 0; p < 4; ++p) {
            double peak = 0;
            for (int k = 0; k < 24; ++k) {
                const double theta = k * pi / 24;
                std::complex<double> z = 0;
                std::size_t n = 0;
                for (int a = Model->AffFirst(c.row); a <= Model->AffLast(c.row); ++a)
                    for (int b = Model->AffFirst(c.col); b <= Model->AffLast(c.col); ++b)
                        z += u[n++] * std::polar(1.0, 2 * pi / periods[p] * (a * std::sin(theta) + b * std::cos(theta)));
                amplitude[p][k] = std::abs(z);
                peak = std::max(peak, amplitude[p][k]);
            }
            if (peak > bestPeak) {
                best = p;
                bestPeak = peak;
            }
        }
        if (c.period != 0) {
            EXPECT_EQ(periods[best], c.period);
        }
        Form1->InspectUnit(c.row, c.col);
        const PictureView* curve = Form1->Inspector->GratingCurve;
        EXPECT_EQ(curve->Caption().toStdString(),
                  QStringLiteral("Grating amplitudes at the preferred period, %1 retina cells").arg(periods[best]).toStdString());
        const QImage bars = curve->Picture();
        // The size is asserted before any pixel is read, so that the loop below stays inside the
        // picture.
        ASSERT_EQ(bars.size(), QSize(24 * UnitInspector::BarPixels, UnitInspector::CurveHeight));
        for (int k = 0; k < 24; ++k) {
            SCOPED_TRACE(k);
            // Hovering bar k names its angle and amplitude (six significant digits).
            const QString text = curve->ValueText({k * UnitInspector::BarPixels + 2, 40});
            const QString prefix = QStringLiteral("%1°: ").arg(k * 7.5, 0, 'f', 1);
            ASSERT_TRUE(text.startsWith(prefix)) << text.toStdString();
            // Six significant digits can be off by up to 5 parts in a million, so the text is
            // compared within a relative 1e-5 and not exactly.
            EXPECT_NEAR(text.mid(prefix.size()).toDouble(), amplitude[best][k], 1e-5 * amplitude[best][k]);
            // Bar k rises round(80 · A_k / largest) pixels; nearly at a half, the rounding could go either way.
            const double exact = 80 * amplitude[best][k] / bestPeak;
            // An exact height of 39.5 could be drawn as 39 or 40 pixels after a tiny difference in
            // the sums. Such a bar skips the pixel checks, but its hover text has been checked
            // already.
            if (std::abs(exact - std::floor(exact) - 0.5) < 1e-6)
                continue;
            const int height = static_cast<int>(std::lround(exact));
            const int x = k * UnitInspector::BarPixels + 3;
            if (height > 0) {
                EXPECT_EQ(bars.pixel(x, 80 - height), OrientationHue(k * pi / 24));
            }
            if (height < 80) {
                EXPECT_EQ(bars.pixel(x, 79 - height), Colour::White);
            }
        }
    }
}

TEST_F(UnitInspectorTest, ItFollowsTheNetworkAfterResetAndTraining)
{
    Form1->InspectUnit(30, 30);
    // Holds the picture of the untrained weights, for comparison with the one shown after Reset.
    const QImage before = Form1->Inspector->LeftWeights->Picture();
    onPump = [] {
        if (Model->StepCount >= 2)
            Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    EXPECT_EQ(Form1->Inspector->Title->text(), QStringLiteral("Unit (30, 30) at step 2"));
    const WeightGrid left = AfferentGrid(*Model, 30, 30, true);
    const WeightGrid right = AfferentGrid(*Model, 30, 30, false);
    // The limit covers both eyes, as in the inspector, so the left cell is compared on the scale
    // it was painted with.
    const double limit = LargestMagnitude({&left, &right});
    EXPECT_EQ(CellColour(Form1->Inspector->LeftWeights, 4, 7), DivergingColour(left.At(4, 7), limit));
    Form1->Reset->click();
    EXPECT_EQ(Form1->Inspector->Title->text(), QStringLiteral("Unit (30, 30) at step 0"));
    EXPECT_NE(Form1->Inspector->LeftWeights->Picture(), before);
}

// What one run leaves behind. Two runs count as the same when all three agree: the records
// written, one unit's left weights and the left retina's last input.
struct RunOutcome {
    std::string log;
    std::vector<float> weights;
    std::vector<float> retina;
};

TEST_F(UnitInspectorTest, OpeningItDuringTrainingChangesNothingOfTheRun)
{
    std::vector<RunOutcome> outcomes;
    // The first pass never opens the inspector and serves as the reference for the second.
    for (const bool inspect : {false, true}) {
        // Reset does not seed the generator, so the seed has to be set before it: both passes then
        // draw the same first network and the same training inputs.
        RandomSeed(1234);
        Form1->Inspector->hide();
        Form1->Reset->click();
        bool opened = false;
        onPump = [&] {
            // Opens the inspector once, from a pump inside the second iteration, while the network
            // is in the middle of its work. Anything the inspector's measurements left changed
            // would carry into the rest of the run.
            if (inspect && !opened && Model->StepCount == 1) {
                opened = true;
                Form1->InspectUnit(33, 29);
            }
            if (Model->StepCount >= 3)
                Form1->Stop->click();
        };
        Form1->Start->click();
        onPump = nullptr;
        // Makes sure that the second pass really opened the inspector. Without this check, two
        // runs that both went without it would agree and prove nothing.
        EXPECT_EQ(opened, inspect);
        EXPECT_EQ(Form1->Inspector->isVisible(), inspect);
        // Must be collected before the next pass, whose Reset starts a new log and replaces the
        // network.
        outcomes.push_back({RunLog(), std::vector<float>(&Model->AffLeft[33][29][0][0], &Model->AffLeft[33][29][0][0] + 24 * 24),
                            std::vector<float>(&Model->RetinaLeft[0][0], &Model->RetinaLeft[0][0] + 24 * 24)});
    }
    EXPECT_EQ(outcomes[0].log, outcomes[1].log);
    EXPECT_EQ(outcomes[0].weights, outcomes[1].weights);
    EXPECT_EQ(outcomes[0].retina, outcomes[1].retina);
}

TEST_F(UnitInspectorTest, EachPictureSavesAsPngFromItsMenu)
{
    Form1->InspectUnit(36, 36);
    struct SaveCase {
        PictureView* view;
        const char* file;
    };
    for (const SaveCase& c : {SaveCase{Form1->Inspector->LeftWeights, "left.png"},
                              SaveCase{Form1->Inspector->LateralRing, "ring.png"},
                              SaveCase{Form1->Inspector->SpotCurve, "spots.png"}}) {
        SCOPED_TRACE(c.file);
        chosenFile = c.file;
        // The picture's menu: the one "Save PNG…" among the actions of its labels.
        QAction* save = nullptr;
        // The action is found through the labels inside the view, by its visible text, so renaming
        // the menu entry makes the assertion below fail.
        for (QLabel* label : c.view->findChildren<QLabel*>())
            for (QAction* action : label->actions())
                if (action->text() == QString::fromUtf8("Save PNG…"))
                    save = action;
        ASSERT_NE(save, nullptr);
        save->trigger();
        const QImage saved(QString::fromUtf8(c.file));
        ASSERT_FALSE(saved.isNull());
        // An image read from a PNG may have another pixel format than the one painted, and QImage
        // can count images of different formats as unequal. Converting both to RGB32 leaves just
        // the colours to compare.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), c.view->Picture().convertToFormat(QImage::Format_RGB32));
    }
    EXPECT_TRUE(messages.empty());
}
}  // namespace
