// What makes the window readable: the step after Reset and loading, Return in the fields,
// the captions and tooltips, Clear overlay and the warnings of negative learning rates.
#include <QLabel>
#include <QtTest/QTest>

#include "WindowTesting.h"
#include "picture/MapPicture.h"

using namespace korvel;

namespace {
using WindowComforts = WindowTest;

// Builds a hook for onPump that clicks Stop once the model has reached `step`. The comparison is
// >= so that training still ends if no pump happens exactly at that step. `step` is captured by
// value, because the hook runs after this function has returned, and Model is tested first because
// it may be null.
std::function<void()> StopAtStep(int step)
{
    return [step] {
        if (Model && Model->StepCount >= step)
            Form1->Stop->click();
    };
}

TEST_F(WindowComforts, PanelZeroShowsTheStepOfTheNetworkAfterResetAndAfterLoading)
{
    onPump = StopAtStep(3);
    Form1->Start->click();
    // The click on Start returns only after training has ended, so the hook can be removed here
    // and the count is final.
    onPump = nullptr;
    chosenFile = "three.korvel";
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_S));
    ASSERT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Form1->sb->PanelText(0), QStringLiteral("#step: 3"));  // the step training reached
    // Reset between saving and loading takes the panel back to 0, so the 3 seen after Ctrl+O can
    // only have come from the file. Both shortcuts use the name in chosenFile.
    Form1->Reset->click();
    EXPECT_EQ(Form1->sb->PanelText(0), QStringLiteral("#step: 0"));
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_O));
    ASSERT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Model->StepCount, 3);
    EXPECT_EQ(Form1->sb->PanelText(0), QStringLiteral("#step: 3"));
}

// The corner pixel of the centre unit's cell, which Show Lat outlines in red.
QRgb CentreCellCorner()
{
    // The map leaves out MapMargin units on each side and spreads the others over 384 pixels, so
    // unit MapMargin starts at pixel 0 and unit c at (c - MapMargin) * s. If 48 units were shown,
    // for instance, s would be 8.
    const int c = Model->CortexSize / 2;
    const int s = 384 / (Model->CortexSize - 2 * MapMargin);
    return Form1->Map->Pixel((c - MapMargin) * s, (c - MapMargin) * s);
}

TEST_F(WindowComforts, ReturnInRangeShowsTheLateralWeights)
{
    // If the corner were red already, the check after the key press would prove nothing.
    ASSERT_NE(CentreCellCorner(), Colour::Red);
    Form1->Range->setFocus();
    QTest::keyClick(Form1->Range, Qt::Key_Return);
    EXPECT_EQ(CentreCellCorner(), Colour::Red);
    // As Show Lat itself: clicking it now draws the same outlines again, changing nothing.
    const QImage afterReturn = PictureOf(Form1->Map);
    Form1->ShowLat->click();
    EXPECT_EQ(PictureOf(Form1->Map), afterReturn);
}

TEST_F(WindowComforts, ReturnInEitherUnitFieldWritesTheReceptiveFieldAndSaysSo)
{
    struct FieldCase {
        QLineEdit* field;
        const char* row;
        const char* col;
        const char* notice;
    };
    const FieldCase cases[] = {
        {Form1->rf1, "7", "30", "Log RF wrote rf-l.log and rf-r.log: unit (7, 30)"},
        {Form1->rf2, "41", "3", "Log RF wrote rf-l.log and rf-r.log: unit (41, 3)"},
    };
    // The file is removed before each key press, so finding it again shows that this press wrote
    // it. The two cases use different units, so a notice left by the first cannot pass for the
    // second.
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.notice);
        std::filesystem::remove("rf-l.log");
        Form1->rf1->setText(QString::fromUtf8(c.row));
        Form1->rf2->setText(QString::fromUtf8(c.col));
        QTest::keyClick(c.field, Qt::Key_Return);
        EXPECT_NE(ReadFile("rf-l.log"), "<missing>");
        EXPECT_EQ(Form1->sb->PanelText(1).toStdString(), c.notice);
    }
    // A refused unit writes nothing; its message is the last notice.
    std::filesystem::remove("rf-l.log");
    // The column field still holds 3 from the last case, which gives unit (72, 3). One message in
    // all also shows that the two accepted units raised none.
    Form1->rf1->setText(QStringLiteral("72"));
    QTest::keyClick(Form1->rf1, Qt::Key_Return);
    EXPECT_EQ(ReadFile("rf-l.log"), "<missing>");
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Form1->sb->PanelText(1).toStdString(), messages[0]);
    // rfind with position 0 matches only at the start of the text, so this is a test for a prefix.
    EXPECT_EQ(messages[0].rfind("Unit (72, 3) is not on the sheet", 0), 0u) << messages[0];
}

TEST_F(WindowComforts, FieldsAndMapsHaveCaptionsAndTooltipsThatOverlapNoControl)
{
    struct CaptionCase {
        QLabel* label;
        const char* text;
    };
    const CaptionCase captions[] = {
        {Form1->RangeLabel, "Threshold"},  {Form1->RowLabel, "Unit row"},
        {Form1->ColumnLabel, "Unit column"},       {Form1->FirstMapLabel, "First map (taken at Reset)"},
        {Form1->MapLabel, "Current map"},
    };
    const std::vector<QWidget*> controls = {Form1->Image1, Form1->FirstMap, Form1->Map,     Form1->Start,
                                            Form1->Stop,   Form1->Reset,    Form1->Range,   Form1->ShowLat,
                                            Form1->rf1,    Form1->rf2,      Form1->Button1, Form1->sb};
    for (const CaptionCase& c : captions) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.label->text().toStdString(), c.text);
        // geometry() is relative to the parent, so the overlap test below means something only
        // while label and controls share the block as parent.
        EXPECT_EQ(c.label->parentWidget(), Form1->Block);
        EXPECT_TRUE(c.label->isVisible());
        EXPECT_EQ(c.label->focusPolicy(), Qt::NoFocus);
        for (const QWidget* control : controls)
            EXPECT_FALSE(c.label->geometry().intersects(control->geometry())) << control->geometry().x();
    }
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one.
    for (const QWidget* described : {static_cast<QWidget*>(Form1->Range), static_cast<QWidget*>(Form1->rf1),
                                     static_cast<QWidget*>(Form1->rf2), static_cast<QWidget*>(Form1->FirstMap),
                                     static_cast<QWidget*>(Form1->Map)})
        EXPECT_FALSE(described->toolTip().isEmpty());
}

TEST_F(WindowComforts, ClearOverlayShowsTheLastMapWithoutTheOutlinesAndShowLatAddsThemAgain)
{
    const QImage plain = PictureOf(Form1->Map);
    Form1->Range->setText(QStringLiteral("0"));
    Form1->ShowLat->click();
    const QImage outlined = PictureOf(Form1->Map);
    // Were the two pictures equal, the check after Clear overlay would pass even if the action did
    // nothing.
    ASSERT_NE(outlined, plain);
    Form1->MenuAction(QStringLiteral("Clear overlay"))->trigger();
    EXPECT_EQ(PictureOf(Form1->Map), plain);
    // No training has run, so the log holds just the one map. Painting it here checks the cleared
    // picture against the logged values and not only against an earlier picture of the same
    // widget.
    const std::vector<std::vector<float>> maps = LogMaps(RunLog());
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_EQ(PictureOf(Form1->Map), PaintMapPicture(maps[0], MapMargin, Model->CortexSize));
    Form1->ShowLat->click();
    EXPECT_EQ(PictureOf(Form1->Map), outlined);
}

TEST_F(WindowComforts, ClearOverlayDuringAMeasurementLeavesTheMapAlone)
{
    // Puts outlines on the map first, so that a Clear overlay wrongly carried out during the
    // measurement would change the picture.
    Form1->ShowLat->click();
    bool cleared = false;
    QImage before;
    onPump = [&] {
        // `cleared` limits the hook to one attempt, and the check after the measurement fails if
        // no pump found the form computing.
        if (!cleared && Form1->Computing()) {
            cleared = true;
            before = PictureOf(Form1->Map);
            Form1->MenuAction(QStringLiteral("Clear overlay"))->trigger();
            EXPECT_EQ(PictureOf(Form1->Map), before);
        }
    };
    Form1->TestSelectivity(Model->CortexSize);
    EXPECT_TRUE(cleared);
}

// `kind` is the word looked for in panel 1, and `firstNegativeStep` the lowest step count at which
// that rate is below zero.
struct RateCase {
    const char* kind;
    int firstNegativeStep;
};

TEST_F(WindowComforts, PanelOneWarnsFromTheStepWhereALearningRateTurnsNegative)
{
    const RateCase cases[] = {{"afferent", 25455}, {"excitatory", 40001}};
    // The model's schedules turn negative exactly there.
    EXPECT_GE(Model->AfferentRate(25454), 0.0);
    EXPECT_LT(Model->AfferentRate(25455), 0.0);
    EXPECT_GE(Model->ExcRate(40000), 0.0);
    EXPECT_LT(Model->ExcRate(40001), 0.0);
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // Training starts two steps early so that both sides of the change are seen. For the
        // afferent rate it goes from 25453 to 25456: 25454 must not name the rate, 25455 and 25456
        // must.
        Model->StepCount = c.firstNegativeStep - 2;
        std::vector<std::pair<int, bool>> warned;  // step, whether panel 1 names the rate
        onPump = [&] {
            warned.emplace_back(Model->StepCount, Form1->sb->PanelText(1).contains(QString::fromUtf8(c.kind)));
            // StopAtStep returns a hook, which is called at once here. The panel is recorded
            // before that, so the last step is in the list too.
            StopAtStep(c.firstNegativeStep + 1)();
        };
        Form1->Start->click();
        onPump = nullptr;
        ASSERT_FALSE(warned.empty());
        for (const auto& [step, named] : warned) {
            if (step != warned.front().first) {  // the step set by hand shows once training checks it
                EXPECT_EQ(named, step >= c.firstNegativeStep) << "step " << step;
            }
        }
        // The warning is still in the panel after training has stopped.
        EXPECT_TRUE(Form1->sb->PanelText(1).contains(QStringLiteral("README")));
    }
}
}  // namespace
