// The activity panel: a test pattern leaves the network exactly as it was, its retinas
// and settled activity are painted as the values they hold, it is refused during a
// computation, and the copy taken while training shows the last input.
#include <QtTest/QTest>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "WindowTesting.h"
#include "model/Random.h"
#include "model/Snapshot.h"
#include "picture/ColourScales.h"

using namespace korvel;

namespace {
using ActivityPanelTest = WindowTest;

// The result is a flat copy, row after row, so a later step or repaint of the sheet cannot change
// it. Callers index it as a * 24 + b for a retina and i * 72 + j for the activity.
std::vector<float> Cells(const korvel::Sheet& sheet) { return {sheet.Data(), sheet.Data() + sheet.Cells()}; }

// The first index runs along x and the second along y, because QImage::pixel takes x first. The
// pixel read is the middle of the cell: with 6-pixel cells, cell (2, 1) is read at (15, 9).
QRgb RetinaCell(const PictureView* view, int a, int b)
{
    constexpr int c = ActivityPanel::RetinaCellPixels;
    return view->Picture().pixel(a * c + c / 2, b * c + c / 2);
}

// The most active unit of `activity` (72 × 72, row-major), clearly active, is drawn lit:
// in its own colour, well above the dark end of the scale; a unit at 0 is drawn dark.
void ExpectTheMostActiveUnitLitAndASilentOneDark(const QImage& shown, const std::vector<float>& activity)
{
    // The vector must not be empty, since the maximum is dereferenced at once. A failed ASSERT
    // below leaves only this helper; the calling test goes on.
    const auto most = std::max_element(activity.begin(), activity.end());
    const auto silent = std::find(activity.begin(), activity.end(), 0.0f);
    ASSERT_GT(*most, 0.2f) << "no unit is clearly active";
    ASSERT_NE(silent, activity.end()) << "no unit is silent";
    auto cellAt = [&](std::vector<float>::const_iterator unit) {
        // This undoes the row-major index: unit 150 gives i = 2 and j = 6, which 3-pixel cells
        // draw around pixel (7, 19).
        const int i = static_cast<int>(unit - activity.begin()) / 72, j = static_cast<int>(unit - activity.begin()) % 72;
        constexpr int c = ActivityPanel::SheetCellPixels;
        return shown.pixel(i * c + c / 2, j * c + c / 2);
    };
    const QRgb dark = qRgb(68, 1, 84);  // the scale's colour of 0
    const QRgb lit = cellAt(most);
    EXPECT_EQ(lit, SequentialColour(*most));
    // Matching SequentialColour alone would also pass if the scale gave one dark colour for every
    // value, so brightness is checked on its own. qGray of (68, 1, 84) is 37, so the lit unit must
    // come out above 67.
    EXPECT_GT(qGray(lit), qGray(dark) + 30) << "activity " << *most << " drawn as " << std::hex << lit;
    EXPECT_EQ(cellAt(silent), dark);
}

TEST_F(ActivityPanelTest, ATestPatternLeavesTheNetworkExactlyAsItWas)
{
    // Training first, so that the retinas and both activity sheets hold something.
    onPump = [] {
        // Start's click returns only when the computation has ended, so Stop has to be clicked
        // from inside the pump.
        if (Model->StepCount >= 2)
            Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    // The same zero vector is passed here and after the patterns, so any difference between the
    // two encodings comes from the model. The sheets, the generator and the log are compared
    // separately.
    const std::vector<unsigned char> before = EncodeSnapshot(*Model, std::vector<float>(1296, 0.0f));
    const std::vector<float> left = Cells(Model->RetinaLeft);
    const std::vector<float> right = Cells(Model->RetinaRight);
    const std::vector<float> activity = Cells(Model->Activity);
    const std::vector<float> previous = Cells(Model->PrevActivity);
    const std::uint32_t generator = RandomState();
    const std::string log = RunLog();
    // If the activity were all zero here, a pattern that cleared the sheet would go unnoticed.
    ASSERT_NE(activity, std::vector<float>(activity.size(), 0.0f));

    Form1->ActivityView->Kind->setCurrentIndex(0);
    Form1->ActivityView->ShowPattern->click();
    Form1->ActivityView->Kind->setCurrentIndex(1);
    Form1->ActivityView->Angle->setValue(30);
    Form1->ActivityView->ShowPattern->click();
    ASSERT_TRUE(messages.empty());

    EXPECT_EQ(EncodeSnapshot(*Model, std::vector<float>(1296, 0.0f)), before);
    EXPECT_EQ(Cells(Model->RetinaLeft), left);
    EXPECT_EQ(Cells(Model->RetinaRight), right);
    EXPECT_EQ(Cells(Model->Activity), activity);
    EXPECT_EQ(Cells(Model->PrevActivity), previous);
    // A pattern that drew even one random number would alter the inputs of all later training.
    EXPECT_EQ(RandomState(), generator);
    EXPECT_EQ(Model->StepCount, 2);
    EXPECT_EQ(RunLog(), log);
}

TEST_F(ActivityPanelTest, TheGratingIsPaintedOnTheLeftEyeByItsFormulaWithTheRightEyeDark)
{
    struct GratingCase {
        double angleDegrees, period, phaseDegrees;
    };
    // At 0 degrees the sine vanishes and only b matters: with period 6 and phase 0, b = 0 gives 1
    // and b = 3 gives 0.5 + 0.5 * cos(pi) = 0. The oblique cases bring in both indices and a
    // phase.
    const GratingCase cases[] = {{0, 6, 0}, {30, 4, 90}, {112.5, 12, 200}};
    Form1->ActivityView->Kind->setCurrentIndex(1);
    for (const GratingCase& g : cases) {
        SCOPED_TRACE(g.angleDegrees);
        Form1->ActivityView->Angle->setValue(g.angleDegrees);
        Form1->ActivityView->Period->setValue(g.period);
        Form1->ActivityView->Phase->setValue(g.phaseDegrees);
        Form1->ActivityView->ShowPattern->click();
        // The angle is narrowed to float before its sine and cosine are taken, while the phase
        // stays double. Colours are compared for equality, so near the border between two colours
        // this rounding can decide the result.
        const double theta = static_cast<float>(g.angleDegrees * M_PI / 180);
        const double phase = g.phaseDegrees * M_PI / 180;
        for (int a = 0; a < 24; a += 5)
            for (int b = 0; b < 24; b += 3) {
                const float value =
                    static_cast<float>(0.5 + 0.5 * std::cos(2 * M_PI / g.period * (a * std::sin(theta) + b * std::cos(theta)) + phase));
                EXPECT_EQ(RetinaCell(Form1->ActivityView->LeftRetina, a, b), SequentialColour(value)) << a << "," << b;
                EXPECT_EQ(RetinaCell(Form1->ActivityView->RightRetina, a, b), SequentialColour(0.0)) << a << "," << b;
            }
    }
    EXPECT_TRUE(Form1->ActivityView->isVisible());
}

TEST_F(ActivityPanelTest, TheSpotAndItsSettledActivityAreWhatTheNetworkItselfGives)
{
    Form1->ActivityView->Kind->setCurrentIndex(0);
    Form1->ActivityView->Row->setValue(7);
    Form1->ActivityView->Col->setValue(15);
    Form1->ActivityView->Angle->setValue(45);
    Form1->ActivityView->ShowPattern->click();
    // Both pictures are taken before the model is painted below, so they hold what the panel
    // worked out by itself.
    const QImage leftShown = Form1->ActivityView->LeftRetina->Picture();
    const QImage activityShown = Form1->ActivityView->Activity->Picture();
    // The same spot painted and settled on the network itself (which this test may change).
    Model->PaintInput(7, 15, static_cast<float>(45 * M_PI / 180));
    // The panel's spot leaves the right eye dark, so the right retina is cleared to match. This
    // must come after PaintInput and before Settle, or the activity would settle on a different
    // input.
    std::memset(Model->RetinaRight.Data(), 0, Model->RetinaRight.Bytes());
    Model->Settle(Model->SettlePasses);
    for (int a = 0; a < 24; a += 2)
        for (int b = 0; b < 24; b += 3)
            EXPECT_EQ(leftShown.pixel(a * 6 + 3, b * 6 + 3), SequentialColour(Model->RetinaLeft[a][b])) << a << "," << b;
    for (int i = 0; i < 72; i += 5)
        for (int j = 0; j < 72; j += 7)
            EXPECT_EQ(activityShown.pixel(i * 3 + 1, j * 3 + 1), SequentialColour(Model->Activity[i][j])) << i << "," << j;
    // The loops above would also pass if both sides were silent everywhere; this makes sure that
    // there was activity to draw.
    ExpectTheMostActiveUnitLitAndASilentOneDark(activityShown, Cells(Model->Activity));
    EXPECT_TRUE(Form1->ActivityView->Source->text().startsWith(QStringLiteral("Test pattern: spot at (7, 15), 45.0°")));
}

TEST_F(ActivityPanelTest, ATestPatternIsRefusedDuringAComputation)
{
    bool asked = false;
    onPump = [&] {
        // The flag is set before the click, so the pattern is asked for once even if the pump runs
        // several times in step 1 or again from within the click.
        if (!asked && Form1->Computing() && Model->StepCount == 1) {
            asked = true;
            Form1->ActivityView->ShowPattern->click();
            EXPECT_EQ(Form1->ActivityView->Source->text(), QString());
        }
        if (Model->StepCount >= 2)
            Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_EQ(Model->StepCount, 2);
    // The refused request must neither end the run nor add to it: steps 0 and 1 are logged as
    // usual.
    EXPECT_EQ(IterationLines(RunLog()), (std::vector<std::string>{"step[0] started", "step[1] started"}));
    EXPECT_EQ(Form1->sb->PanelText(1), QStringLiteral("A test pattern waits: stop the computation first"));
}

TEST_F(ActivityPanelTest, WhileTrainingThePanelShowsACopyOfTheLastInputAndItsActivity)
{
    // A network whose first input lights some units fully (an input near the retina's edge
    // may light none clearly).
    RandomSeed(1);
    Form1->Reset->click();
    PressKey(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_A));
    ASSERT_TRUE(Form1->ActivityView->isVisible());
    // The sheets at the first pump after the first iteration; the map measured after
    // training paints test spots over the retina later.
    std::vector<float> retina, activity;
    onPump = [&] {
        // The sheets are copied once, before Stop is clicked in the same pump, so later painting
        // on the retina cannot replace them.
        if (Model->StepCount >= 1 && retina.empty()) {
            retina = Cells(Model->RetinaLeft);
            activity = Cells(Model->Activity);
        }
        if (Model->StepCount >= 1)
            Form1->Stop->click();
    };
    Form1->Start->click();
    onPump = nullptr;
    ASSERT_FALSE(retina.empty());
    // The first copy after an iteration is taken at once: the input of step 0.
    EXPECT_EQ(Form1->ActivityView->Source->text(), QStringLiteral("The input of step 0, settled"));
    for (int a = 0; a < 24; a += 3)
        for (int b = 0; b < 24; b += 4)
            EXPECT_EQ(RetinaCell(Form1->ActivityView->LeftRetina, a, b), SequentialColour(retina[a * 24 + b]));
    const QImage activityShown = Form1->ActivityView->Activity->Picture();
    for (int i = 0; i < 72; i += 9)
        for (int j = 0; j < 72; j += 4)
            EXPECT_EQ(activityShown.pixel(i * 3 + 1, j * 3 + 1), SequentialColour(activity[i * 72 + j]));
    ExpectTheMostActiveUnitLitAndASilentOneDark(activityShown, activity);
}

TEST_F(ActivityPanelTest, WhileTrainingBothRetinasShowTheInputAndTheRightOneSaysWhatItIs)
{
    // Two ways of filling the right retina are covered: an independent input for the right eye,
    // and the second channel of the difference-of-Gaussians filter. The caption has to tell them
    // apart.
    Parameters noise;
    noise.input.Input = InputKind::Noise;
    noise.RightEye = RightEyeInput::Independent;
    Parameters offChannel;
    offChannel.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
    offChannel.RightEye = RightEyeInput::Off;
    struct Case {
        Parameters p;
        QString caption;
    };
    const Case cases[] = {{noise, "Right retina: right eye"}, {offChannel, "Right retina: OFF channel"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        AcceptNextParameters(c.p);
        Form1->Reset->click();
        // Opened afresh, the panel copies the first iteration at once.
        if (Form1->ActivityView->isVisible())
            PressKey(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_A));
        // The shortcut toggles the panel. In the second case it is still open from the first, so
        // the press above closes it and this one opens it again; either way it ends open.
        PressKey(QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_A));
        ASSERT_TRUE(Form1->ActivityView->isVisible());
        std::vector<float> left, right;
        onPump = [&] {
            if (Model->StepCount >= 1 && left.empty()) {
                left = Cells(Model->RetinaLeft);
                right = Cells(Model->RetinaRight);
            }
            if (Model->StepCount >= 1)
                Form1->Stop->click();
        };
        Form1->Start->click();
        onPump = nullptr;
        ASSERT_FALSE(right.empty());
        // A dark right retina would match a dark picture and prove nothing about the copy.
        ASSERT_NE(right, std::vector<float>(right.size(), 0.0f)) << "the right retina holds an input";
        EXPECT_EQ(Form1->ActivityView->RightRetina->Caption(), c.caption);
        for (int a = 0; a < 24; a += 3)
            for (int b = 0; b < 24; b += 2) {
                EXPECT_EQ(RetinaCell(Form1->ActivityView->LeftRetina, a, b), SequentialColour(left[a * 24 + b]));
                EXPECT_EQ(RetinaCell(Form1->ActivityView->RightRetina, a, b), SequentialColour(right[a * 24 + b]));
            }
    }
}

TEST_F(ActivityPanelTest, APicturePatchShowsThePixelsOfThePatchOnTheLeftRetina)
{
    // 40 wide, 30 high: the patch's top row runs 0 … 6, its left column 0 … 16.
    auto grey = [](int row, int col) { return static_cast<unsigned char>((7 * row + 3 * col) % 256); };
    // Row and column have different weights, so a transposed patch shows: (1, 0) holds 7 and (0,
    // 1) holds 3.
    WritePgm("patch.pgm", 40, 30, grey);
    chosenFile = "patch.pgm";
    ActivityPanel& panel = *Form1->ActivityView;
    panel.ChoosePicture->click();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].use, FileUse::Open);
    for (const char* pattern : {"*.png", "*.jpg", "*.jpeg", "*.pgm", "*.ppm"})
        EXPECT_NE(fileRequests[0].filter.find(pattern), std::string::npos) << pattern;
    // The test never sets Kind itself; choosing a file must switch the panel to the picture
    // pattern.
    EXPECT_EQ(panel.Kind->currentIndex(), ActivityPanel::PictureIndex);
    // The patch is 24 cells on a side and must lie within the picture, so the last start is 30 -
    // 24 = 6 for rows and 40 - 24 = 16 for columns.
    EXPECT_EQ(panel.PatchRow->maximum(), 6);
    EXPECT_EQ(panel.PatchCol->maximum(), 16);

    panel.PatchRow->setValue(4);
    panel.PatchCol->setValue(11);
    panel.ShowPattern->click();
    ASSERT_TRUE(messages.empty());
    for (int a = 0; a < 24; ++a)
        for (int b = 0; b < 24; b += 5) {
            // Grey levels are scaled to 0 … 1. Cell (0, 0) takes the pixel at row 4, column 11: 28
            // + 33 = 61, and 61 / 255 is shown as 0.239216.
            const float value = static_cast<float>(grey(4 + a, 11 + b) / 255.0);
            // The point lies near the cell's corner, not its middle, so the value text must hold
            // away from the centre as well.
            const QPoint cell(a * ActivityPanel::RetinaCellPixels + 1, b * ActivityPanel::RetinaCellPixels + 1);
            EXPECT_EQ(panel.LeftRetina->ValueText(cell), QStringLiteral("retina (%1, %2): %3").arg(a).arg(b).arg(value, 0, 'g', 6));
            EXPECT_EQ(RetinaCell(panel.LeftRetina, a, b), SequentialColour(value)) << a << "," << b;
            EXPECT_EQ(RetinaCell(panel.RightRetina, a, b), SequentialColour(0.0)) << a << "," << b;
        }
    EXPECT_TRUE(panel.Source->text().startsWith(QStringLiteral("Test pattern: patch of patch.pgm at row 4, column 11")))
        << panel.Source->text().toStdString();

    // A file that cannot be read is reported in the message line; the form keeps its picture.
    WriteFile("broken.png", "no picture");
    chosenFile = "broken.png";
    panel.ChoosePicture->click();
    EXPECT_TRUE(Form1->sb->PanelText(1).contains(QStringLiteral("broken.png"))) << Form1->sb->PanelText(1).toStdString();
    // The failed load must leave the name and the limits of the earlier picture together, or the
    // row and column could point outside the picture still held.
    EXPECT_TRUE(panel.PictureName->text().startsWith(QStringLiteral("patch.pgm")));
    EXPECT_EQ(panel.PatchRow->maximum(), 6);
    EXPECT_TRUE(messages.empty());
}
}  // namespace
