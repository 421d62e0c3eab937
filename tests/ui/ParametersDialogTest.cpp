// The parameter dialog: its fields hold a set and read it back, OK refuses what the model
// refuses and keeps the old set, parameter files open and save through it, Reset builds
// the next network with the set it accepted, and the note of the parameters that differ
// from the defaults.
#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <filesystem>

#include "WindowTesting.h"
#include "model/OutputFile.h"
#include "ui/EventPump.h"
#include "ui/ParametersDialog.h"

using namespace korvel;

namespace {

// A set with every parameter away from its default.
Parameters EveryParameterChanged()
{
    // Starts from the defaults, and p.input keeps them. The changed values still obey the rules
    // between parameters: ExcRadius 2 is not above InhRadius 9, and the upper threshold starts at
    // 0.7, above 0.05, and rises by 0.2, faster than 0.1.
    Parameters p;
    p.SigmaLong = 6.25f;
    p.SigmaShort = 2.0f;
    p.GammaExc = 0.8f;
    p.GammaInh = 0.7f;
    p.AffRadius = 5;
    p.SettlePasses = 3;
    p.ExcRadius = 2;
    p.InhRadius = 9;
    p.schedule.AfferentRateStart = 0.008;
    p.schedule.AfferentRateSlope = 0.005;
    p.schedule.ExcRateStart = 0.003;
    p.schedule.ExcRateSlope = 0.002;
    p.schedule.LowerThresholdStart = 0.05;
    p.schedule.LowerThresholdSlope = 0.1;
    p.schedule.UpperThresholdStart = 0.7;
    p.schedule.UpperThresholdSlope = 0.2;
    p.schedule.ScheduleScale = 1e-4;
    p.schedule.InhRateValue = 0.0003f;
    p.RightEye = RightEyeInput::Independent;
    p.MapMargin = 10;  // the sheet sizes stay the defaults
    return p;
}

Parameters WithGammaInh(float gamma)
{
    Parameters p;
    p.GammaInh = gamma;
    return p;
}

// Finds the first button whose text matches exactly, including the ellipsis character in texts
// such as "Open…". It returns null when none matches, and the callers here use the result without
// a check.
QPushButton* ButtonOf(QWidget& dialog, const QString& text)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == text)
            return button;
    return nullptr;
}

using DialogTest = WindowTestBase;

}  // namespace

// ---- Fields ------------------------------------------------------------------------------

// Scale by K puts the same network K times denser into the fields, a set OK takes.
TEST_F(DialogTest, ScaleByKPutsTheDenserNetworkIntoTheFields)
{
    ParametersDialog dialog(DefaultParameters, nullptr);
    dialog.SetFieldText("GammaExc", QStringLiteral("0.5"));  // the fields are scaled, not the set given
    dialog.ScaleFactor()->setValue(2);
    ButtonOf(dialog, QStringLiteral("Scale by K"))->click();
    // With K = 2 lengths double: CortexSize goes from 72 to 144 and SigmaLong from 7.5 to 15.0.
    // The learning rates are divided by K * K = 4, while the gammas and thresholds keep their
    // values.
    const std::pair<const char*, const char*> fields[] = {
        {"CortexSize", "144"},  {"RetinaSize", "48"},   {"MapMargin", "36"},
        {"AffRadius", "12"},    {"ExcRadius", "6"},     {"InhRadius", "14"},
        {"SigmaLong", "15.0"},  {"SigmaShort", "3.0"},  {"GammaExc", "0.5"},
        {"AfferentRateStart", "0.00175"},  // 0.007 / 4
        {"ExcRateSlope", "0.00025"},       // 0.001 / 4
        {"InhRateValue", "6.25e-05"},      // 0.00025 / 4
        {"LowerThresholdStart", "0.1"},
    };
    for (const auto& [name, text] : fields)
        EXPECT_EQ(dialog.FieldText(name).toStdString(), text) << name;
    EXPECT_FALSE(dialog.Message().contains(QStringLiteral("refuses"))) << dialog.Message().toStdString();

    // One unreadable field stops the whole scaling. CortexSize stays at 144 instead of going to
    // 288, and the message names the field at fault.
    dialog.SetFieldText("SigmaLong", QStringLiteral("x"));
    ButtonOf(dialog, QStringLiteral("Scale by K"))->click();
    EXPECT_EQ(dialog.FieldText("CortexSize").toStdString(), "144");  // not scaled again
    EXPECT_TRUE(dialog.Message().contains(QStringLiteral("SigmaLong"))) << dialog.Message().toStdString();
}

// A margin at the default of the cortex typed over follows it; one of its own stays.
TEST_F(DialogTest, TheMapMarginFieldFollowsATypedCortexSizeWhileAtItsDefault)
{
    // For the default cortex of 72 the margin's default is 18, and for 144 it is 36. The margin of
    // 20 is not the default for 72, so it counts as the user's own and stays.
    for (const auto& [margin, follows] : {std::pair{"18", "36"}, std::pair{"20", "20"}}) {
        ParametersDialog dialog(DefaultParameters, nullptr);
        dialog.SetFieldText("MapMargin", QString::fromUtf8(margin));
        auto* cortex = dialog.findChild<QLineEdit*>(QStringLiteral("CortexSize"));
        cortex->clear();
        // Keys arrive one at a time, so the field passes through empty, "1" and "14" before "144".
        // The margin must still follow after these partial sizes.
        QTest::keyClicks(cortex, QStringLiteral("144"));
        EXPECT_EQ(dialog.FieldText("MapMargin").toStdString(), follows) << margin;
    }
}

TEST_F(DialogTest, FieldsHoldASetAndReadItBack)
{
    // 0.1f has no exact decimal form, so the third set checks that a field's text carries enough
    // digits to give back the same float.
    for (const Parameters& set : {Parameters{}, EveryParameterChanged(), WithGammaInh(0.1f)}) {
        ParametersDialog dialog(set, nullptr);
        // None of the three sets has GammaInh 0.5, so a ReadFields that left its output untouched
        // would fail the comparison.
        Parameters read = WithGammaInh(0.5f);
        std::string error;
        ASSERT_TRUE(dialog.ReadFields(read, error)) << error;
        EXPECT_EQ(read, set);
        // Before OK, Result() is still the set the dialog was given.
        EXPECT_EQ(dialog.Result(), set);
    }
}

TEST_F(DialogTest, FieldsShowValuesAndDefaultsAsText)
{
    struct Case {
        const char* name;
        const char* value;         // in the fields of EveryParameterChanged()
        const char* defaultValue;  // shown beside it
    };
    // Whole values of a real parameter keep a decimal place, as in 2.0. Small ones take the
    // shorter of the plain and exponent forms: 3e-04 has five characters against six for 0.0003,
    // while 0.00025 and 2.5e-04 tie at seven and the plain form is used.
    const Case cases[] = {
        {"SigmaLong", "6.25", "7.5"},
        {"SigmaShort", "2.0", "1.5"},
        {"GammaInh", "0.7", "0.9"},
        {"AffRadius", "5", "6"},
        {"InhRadius", "9", "7"},
        {"ScheduleScale", "1e-04", "5e-05"},
        {"InhRateValue", "3e-04", "0.00025"},
        {"LowerThresholdStart", "0.05", "0.1"},
        {"RightEye", "independent", "dark"},
    };
    ParametersDialog dialog(EveryParameterChanged(), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialog.FieldText(c.name).toStdString(), c.value);
        EXPECT_EQ(dialog.DefaultText(c.name).toStdString(), c.defaultValue);
    }
}

TEST_F(DialogTest, TypedTextBecomesTheNearestValueOfTheParametersKind)
{
    struct Case {
        const char* name;
        const char* text;
        // Compares with exact equality, because the text must become the very float or double that
        // the same literal gives in code.
        std::function<bool(const Parameters&)> holds;
    };
    // Spaces around a number, a leading plus sign and a whole number for a real parameter are all
    // accepted.
    const Case cases[] = {
        {"GammaInh", "0.7", [](const Parameters& p) { return p.GammaInh == 0.7f; }},
        {"GammaInh", "  0.7 ", [](const Parameters& p) { return p.GammaInh == 0.7f; }},
        {"SigmaLong", "8", [](const Parameters& p) { return p.SigmaLong == 8.0f; }},
        // 0.1 as a double, not the float 0.1f widened.
        {"LowerThresholdStart", "0.1", [](const Parameters& p) { return p.schedule.LowerThresholdStart == 0.1; }},
        {"LowerThresholdStart", "0.0999", [](const Parameters& p) { return p.schedule.LowerThresholdStart == 0.0999; }},
        {"ScheduleScale", "1e-4", [](const Parameters& p) { return p.schedule.ScheduleScale == 1e-4; }},
        {"InhRateValue", "0.0003", [](const Parameters& p) { return p.schedule.InhRateValue == 0.0003f; }},
        {"AffRadius", "5", [](const Parameters& p) { return p.AffRadius == 5; }},
        {"SettlePasses", "+2", [](const Parameters& p) { return p.SettlePasses == 2; }},
        {"RightEye", "same", [](const Parameters& p) { return p.RightEye == RightEyeInput::Same; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.text);
        ParametersDialog dialog(Parameters{}, nullptr);
        dialog.SetFieldText(c.name, QString::fromUtf8(c.text));
        Parameters read;
        std::string error;
        ASSERT_TRUE(dialog.ReadFields(read, error)) << error;
        EXPECT_TRUE(c.holds(read));
        // Every other parameter keeps its default.
        for (const std::string& name : ParameterNames()) {
            // The others are compared by their text, which works alike for numbers and words, so a
            // field that writes to the wrong parameter is found.
            if (name != c.name) {
                EXPECT_EQ(ParameterText(read, name), ParameterText(DefaultParameters, name)) << name;
            }
        }
    }
}

TEST_F(DialogTest, WordParametersOfferTheirWordsOnly)
{
    struct Case {
        const char* name;
        QStringList words;  // in the order of the enum's values
    };
    const Case cases[] = {
        {"RightEye", {"dark", "same", "independent", "off"}},
        {"Input", {"spots", "noise", "images"}},
        {"InputFilter", {"none", "dog"}},
        {"AfferentNormalisation", {"per-eye", "joint"}},
    };
    ParametersDialog dialog(Parameters{}, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dialog.FieldWords(c.name), c.words);
        EXPECT_EQ(dialog.FieldText(c.name), c.words.front()) << "the default is the first word";
        // The last word differs from the default first word, so a selection that did not happen
        // would show. It also leaves a known value for the refused word "both" to keep.
        dialog.SetFieldText(c.name, c.words.back());
        EXPECT_EQ(dialog.FieldText(c.name), c.words.back());
        dialog.SetFieldText(c.name, "both");
        EXPECT_EQ(dialog.FieldText(c.name), c.words.back()) << "a word not offered is not taken";
    }
    // A field for a number has no words to offer and gives an empty list.
    EXPECT_EQ(dialog.FieldWords("GammaInh"), QStringList());
}

TEST_F(DialogTest, TheInputWordsGoThroughTheFieldsIntoTheSetAndBack)
{
    ParametersDialog dialog(Parameters{}, nullptr);
    dialog.SetFieldText("Input", "noise");
    dialog.SetFieldText("InputFilter", "dog");
    dialog.SetFieldText("RightEye", "off");
    dialog.SetFieldText("AfferentNormalisation", "joint");
    dialog.SetFieldText("SpotCount", "3");
    dialog.SetFieldText("InputGain", "2.5");
    // accept() does the work of OK: it reads the fields, checks the set and only then puts it into
    // Result(). The assertion below prints the dialog's message if the set was refused.
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.Message().toStdString();
    Parameters expected;
    expected.input.Input = InputKind::Noise;
    expected.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
    expected.RightEye = RightEyeInput::Off;
    expected.input.AfferentNormalisation = AfferentNormalisationRule::Joint;
    expected.input.SpotCount = 3;
    expected.input.InputGain = 2.5;
    EXPECT_EQ(dialog.Result(), expected);

    // A dialog over that set shows the same words.
    ParametersDialog shown(expected, nullptr);
    EXPECT_EQ(shown.FieldText("Input"), "noise");
    EXPECT_EQ(shown.FieldText("InputFilter"), "dog");
    EXPECT_EQ(shown.FieldText("RightEye"), "off");
    EXPECT_EQ(shown.FieldText("AfferentNormalisation"), "joint");
    EXPECT_EQ(shown.DefaultText("InputFilter"), "none");

    // Saved and opened again, the file carries them.
    ASSERT_TRUE(dialog.SaveFile("inputs.toml")) << dialog.Message().toStdString();
    // Words are written in quotes. The file of a set whose input parameters are at their defaults
    // has no lines for them, as SaveWritesTheFieldsAsAParameterFile shows.
    EXPECT_NE(ReadFile("inputs.toml").find("InputFilter = \"dog\"\n"), std::string::npos);
    // Starts from the defaults, so equality with the expected set can come only from what the file
    // holds.
    ParametersDialog reopened(Parameters{}, nullptr);
    ASSERT_TRUE(reopened.OpenFile("inputs.toml")) << reopened.Message().toStdString();
    Parameters read;
    std::string error;
    ASSERT_TRUE(reopened.ReadFields(read, error)) << error;
    EXPECT_EQ(read, expected);
}

TEST_F(DialogTest, AFolderChosenLandsInItsFieldAndInTheAcceptedSet)
{
    std::filesystem::create_directory("pictures");
    // Both sides are at least the retina's 24 cells, so OK can accept this picture. At this size
    // row * 5 + col fits in a byte.
    WritePgm("pictures/a.pgm", 30, 26, [](int row, int col) { return static_cast<unsigned char>(row * 5 + col); });
    const std::string folder = (std::filesystem::current_path() / "pictures").string();
    ParametersDialog dialog(Parameters{}, nullptr);
    chosenFile = folder;
    auto* choose = dialog.findChild<QPushButton*>(QStringLiteral("InputImagesChoose"));
    ASSERT_NE(choose, nullptr);
    choose->click();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].use, FileUse::Folder);
    EXPECT_EQ(dialog.FieldText("InputImages").toStdString(), folder);

    // Cancelling the chooser leaves the field as it was.
    chosenFile.clear();
    choose->click();
    EXPECT_EQ(dialog.FieldText("InputImages").toStdString(), folder);

    // Choosing a folder does not by itself make pictures the input; the Input word is set
    // separately before OK.
    dialog.SetFieldText("Input", "images");
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << dialog.Message().toStdString();
    EXPECT_EQ(dialog.Result().input.Input, InputKind::Images);
    EXPECT_EQ(dialog.Result().input.InputImages, folder);
}

TEST_F(DialogTest, OkRefusesPicturesThatCannotBeHadNamingTheFolderOrFile)
{
    std::filesystem::create_directory("small");
    WritePgm("small/tiny.pgm", 30, 20, [](int, int) { return 0; });  // under the retina's 24
    struct Case {
        const char* folder;
        const char* named;
    };
    // A missing folder is named itself. A folder that exists but holds too small a picture leads
    // to a message naming that picture's file.
    const Case cases[] = {{"gone-pictures", "gone-pictures"}, {"small", "tiny.pgm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ParametersDialog dialog(Parameters{}, nullptr);
        dialog.SetFieldText("Input", "images");
        dialog.SetFieldText("InputImages", QString::fromUtf8(c.folder));
        dialog.accept();
        // Rejected is 0, which is also a QDialog's result before it finishes, so this says that
        // accept() did not go through.
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.Result(), DefaultParameters);
        const std::string message = dialog.Message().toStdString();
        EXPECT_NE(message.find("Not accepted"), std::string::npos) << message;
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
    }
}

// ---- OK and Cancel -----------------------------------------------------------------------

TEST_F(DialogTest, OkRefusesASetTheModelRefusesAndKeepsTheOldSet)
{
    struct Case {
        const char* name;
        const char* text;
        const char* allowed;  // what the message says is allowed
    };
    // Several cases sit right at a limit. Radii must stay below the sheet size, 24 for the retina
    // and 72 for the cortex. The upper threshold's start of 0.1 equals the lower one's, which is
    // not above it; its slope of 0.13 is less than the lower one's 0.14; ExcRadius 8 exceeds
    // InhRadius 7.
    const Case cases[] = {
        {"GammaInh", "abc", "finite number"},
        {"GammaExc", "nan", "finite number"},
        {"InhRateValue", "inf", "finite number"},
        {"SigmaLong", "0", "greater than 0"},
        {"SigmaShort", "-1.5", "greater than 0"},
        {"SettlePasses", "0", "at least 1"},
        {"SettlePasses", "2.5", "whole number"},
        {"AffRadius", "24", "from 0 to 23"},
        {"AffRadius", "-1", "from 0 to 23"},
        {"InhRadius", "72", "from 0 to 71"},
        {"ExcRadius", "8", "ExcRadius <= InhRadius"},
        {"UpperThresholdStart", "0.1", "upper threshold must start above"},
        {"UpperThresholdSlope", "0.13", "rise at least as fast"},
        {"ScheduleScale", "-1e-5", "at least 0"},
        {"GammaInh", "", "finite number"},
    };
    // GammaInh 0.8 is not the default, so falling back to the defaults after a refusal would be
    // noticed.
    const Parameters before = WithGammaInh(0.8f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.text);
        ParametersDialog dialog(before, nullptr);
        dialog.SetFieldText(c.name, QString::fromUtf8(c.text));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_EQ(dialog.Result(), before);
        const std::string message = dialog.Message().toStdString();
        EXPECT_NE(message.find(c.name), std::string::npos) << message;
        EXPECT_NE(message.find(c.text), std::string::npos) << message;
        EXPECT_NE(message.find(c.allowed), std::string::npos) << message;

        // Mended, the same dialog accepts.
        dialog.SetFieldText(c.name, QString::fromStdString(ParameterText(before, c.name)));
        // Changes one more value, so that the second accept has a visible effect on Result(). It
        // must follow the line above, because in the GammaExc case that line has just put the old
        // value back into the same field.
        dialog.SetFieldText("GammaExc", "0.6");
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Result().GammaExc, 0.6f);
        EXPECT_EQ(dialog.Result().GammaInh, 0.8f);
    }
}

TEST_F(DialogTest, CancelKeepsTheSetAndOkTakesTheEditedOne)
{
    Parameters next = WithGammaInh(0.8f);
    // The callback has to be arranged first, because EditNextParameters does not return until the
    // dialog is closed, and the callback is what closes it.
    WithOpenDialog([](ParametersDialog& dialog) {
        dialog.SetFieldText("GammaInh", "0.3");
        dialog.reject();
    });
    // The set passed in is also the output: false means it was left alone, true that it now holds
    // the accepted fields.
    EXPECT_FALSE(EditNextParameters(nullptr, nullptr, next));
    EXPECT_EQ(next, WithGammaInh(0.8f));

    WithOpenDialog([](ParametersDialog& dialog) {
        dialog.SetFieldText("GammaInh", "0.3");
        dialog.SetFieldText("RightEye", "same");
        // Clicks the real OK button instead of calling accept(), so the button's connection is
        // tested too.
        dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_TRUE(EditNextParameters(nullptr, nullptr, next));
    Parameters expected = WithGammaInh(0.3f);
    expected.RightEye = RightEyeInput::Same;
    EXPECT_EQ(next, expected);
}

// ---- Files -------------------------------------------------------------------------------

TEST_F(DialogTest, OpenReadsAFileOverTheDefaults)
{
    // Covers a comment on a line of its own, one after a value, an exponent and a quoted word.
    WriteFile("sweep.toml",
              "# inhibition study\n"
              "GammaInh = 0.7   # weaker\n"
              "AffRadius = 5\n"
              "ScheduleScale = 1e-4\n"
              "RightEye = \"same\"\n");
    Parameters start;
    start.SigmaLong = 8.0f;  // not in the file: back to its default
    ParametersDialog dialog(start, nullptr);
    chosenFile = "sweep.toml";
    ButtonOf(dialog, QStringLiteral("Open…"))->click();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].use, FileUse::Open);
    EXPECT_NE(fileRequests[0].filter.find("*.toml"), std::string::npos);

    Parameters expected;
    // Everything the file does not name is expected at its default, so SigmaLong must go from 8.0
    // back to 7.5.
    expected.GammaInh = 0.7f;
    expected.AffRadius = 5;
    expected.schedule.ScheduleScale = 1e-4;
    expected.RightEye = RightEyeInput::Same;
    Parameters read;
    std::string error;
    ASSERT_TRUE(dialog.ReadFields(read, error)) << error;
    EXPECT_EQ(read, expected);
    EXPECT_EQ(dialog.Message(), "");
}

TEST_F(DialogTest, AFileRefusedLeavesTheFieldsAsTheyWere)
{
    struct Case {
        const char* content;
        const char* named;  // what the message names
    };
    // In turn: an unknown name, text for a number, a fraction for a whole number, a value out of
    // range, an unknown word, a line that cannot be parsed and a section. The line that cannot be
    // parsed is reported by the file's name.
    const Case cases[] = {
        {"Bogus = 1\n", "Bogus"},
        {"GammaInh = \"0.7\"\n", "GammaInh"},
        {"AffRadius = 2.5\n", "AffRadius"},
        {"SigmaLong = 0\n", "SigmaLong"},
        {"RightEye = \"left\"\n", "RightEye"},
        {"GammaInh = \n", "odd.toml"},
        {"[section]\nGammaInh = 0.7\n", "section"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        WriteFile("odd.toml", c.content);
        // GammaInh starts at 0.8, neither the default 0.9 nor the 0.7 in some of the files, so
        // both a reset to the defaults and a partly applied file would show.
        const Parameters start = WithGammaInh(0.8f);
        ParametersDialog dialog(start, nullptr);
        EXPECT_FALSE(dialog.OpenFile("odd.toml"));
        EXPECT_NE(dialog.Message().toStdString().find(c.named), std::string::npos) << dialog.Message().toStdString();
        Parameters read;
        std::string error;
        ASSERT_TRUE(dialog.ReadFields(read, error)) << error;
        EXPECT_EQ(read, start);
    }
    ParametersDialog dialog(Parameters{}, nullptr);
    EXPECT_FALSE(dialog.OpenFile("missing.toml"));
    EXPECT_NE(dialog.Message().toStdString().find("missing.toml"), std::string::npos);
}

TEST_F(DialogTest, AFileOkWouldRefuseOpensWithTheReasonShown)
{
    // 8 is a valid ExcRadius by itself but exceeds the default InhRadius of 7. A file that breaks
    // only such a rule between parameters still opens, so the user can mend either field, whereas
    // a value outside its own range, such as SigmaLong 0, refuses the file.
    WriteFile("crossed.toml", "ExcRadius = 8\n");
    ParametersDialog dialog(Parameters{}, nullptr);
    EXPECT_TRUE(dialog.OpenFile("crossed.toml"));
    EXPECT_EQ(dialog.FieldText("ExcRadius"), "8");
    EXPECT_NE(dialog.Message().toStdString().find("ExcRadius <= InhRadius"), std::string::npos);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(DialogTest, SaveWritesTheFieldsAsAParameterFile)
{
    ParametersDialog dialog(Parameters{}, nullptr);
    dialog.SetFieldText("GammaInh", "0.7");
    dialog.SetFieldText("AffRadius", "5");
    dialog.SetFieldText("ScheduleScale", "1e-4");
    dialog.SetFieldText("RightEye", "independent");
    chosenFile = "saved.toml";
    ButtonOf(dialog, QStringLiteral("Save…"))->click();
    ASSERT_EQ(fileRequests.size(), 1u);
    EXPECT_EQ(fileRequests[0].use, FileUse::Save);
    EXPECT_EQ(fileRequests[0].suffix, "toml");
    // The lines follow a fixed parameter order, whatever order the fields were set in. Model
    // values are written even at their defaults, as SigmaLong is, but the sheet sizes, the map
    // margin and the input parameters, all at their defaults here, have no lines.
    EXPECT_EQ(ReadFile("saved.toml"),
              "# korvel parameters: name = value\n"
              "SigmaLong = 7.5\n"
              "SigmaShort = 1.5\n"
              "GammaExc = 0.9\n"
              "GammaInh = 0.7\n"
              "AffRadius = 5\n"
              "SettlePasses = 4\n"
              "ExcRadius = 3\n"
              "InhRadius = 7\n"
              "AfferentRateStart = 0.007\n"
              "AfferentRateSlope = 0.0055\n"
              "ExcRateStart = 0.002\n"
              "ExcRateSlope = 0.001\n"
              "LowerThresholdStart = 0.1\n"
              "LowerThresholdSlope = 0.14\n"
              "UpperThresholdStart = 0.65\n"
              "UpperThresholdSlope = 0.17\n"
              "ScheduleScale = 1e-04\n"
              "InhRateValue = 0.00025\n"
              "RightEye = \"independent\"\n");

    // What was saved opens back to the same set.
    ParametersDialog reopened(WithGammaInh(0.2f), nullptr);
    ASSERT_TRUE(reopened.OpenFile("saved.toml"));
    Parameters saved;
    Parameters read;
    std::string error;
    // The comparison is between the fields of both dialogs, so it also covers the parameters that
    // the file leaves out.
    ASSERT_TRUE(dialog.ReadFields(saved, error)) << error;
    ASSERT_TRUE(reopened.ReadFields(read, error)) << error;
    EXPECT_EQ(read, saved);
}

TEST_F(DialogTest, SaveWritesNothingForARefusedSetOrAFailedWrite)
{
    struct Case {
        const char* field;
        const char* text;
        bool failOpen;      // the file cannot be created
        const char* named;  // what the message names
    };
    // The first set breaks the range of one value. The second starts the upper threshold at 0.05,
    // below the lower one's 0.1. The third is a valid set, so its save fails only because the file
    // cannot be opened.
    const Case cases[] = {
        {"SigmaLong", "-1", false, "SigmaLong"},
        {"UpperThresholdStart", "0.05", false, "UpperThresholdStart"},
        {"GammaInh", "0.7", true, "kept.toml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        WriteFile("kept.toml", "GammaInh = 0.5\n");
        ParametersDialog dialog(Parameters{}, nullptr);
        dialog.SetFieldText(c.field, QString::fromUtf8(c.text));
        if (c.failOpen)
            OpenFileHook = [](const char*, const char*) -> FILE* {
                // A failing fopen reports its reason through errno, so the replacement sets it
                // before returning null.
                errno = EACCES;
                return nullptr;
            };
        EXPECT_FALSE(dialog.SaveFile("kept.toml"));
        // The hook is global and would make later writes fail as well, so the real fopen is put
        // back right after the call.
        OpenFileHook = std::fopen;
        EXPECT_NE(dialog.Message().toStdString().find(c.named), std::string::npos) << dialog.Message().toStdString();
        EXPECT_EQ(ReadFile("kept.toml"), "GammaInh = 0.5\n");
        // Besides the old content staying whole, no partial or temporary file may be left beside
        // it.
        EXPECT_EQ(DirectoryEntries(), std::vector<std::string>{"kept.toml"});
    }
}

// ---- The note of differing parameters ----------------------------------------------------

TEST_F(DialogTest, NoteNamesTheParametersThatDifferFromTheDefaults)
{
    Parameters inhibition;
    inhibition.GammaInh = 0.7f;
    inhibition.AffRadius = 5;
    Parameters eyes;
    eyes.RightEye = RightEyeInput::Independent;
    eyes.schedule.ScheduleScale = 1e-4;
    eyes.SigmaLong = 8.0f;
    Parameters nearDefault;
    nearDefault.schedule.LowerThresholdStart = 0.1f;  // the float 0.1, not the double
    struct Case {
        Parameters p;
        const char* note;
    };
    // The note follows the order of the parameters, not of the assignments: eyes sets RightEye
    // first, yet SigmaLong leads its note. The float 0.1 widened to double is 0.10000000149011612,
    // which differs from the double 0.1, so it is listed with all its digits.
    const Case cases[] = {
        {Parameters{}, ""},
        {inhibition, "parameters: GammaInh 0.7, AffRadius 5"},
        {eyes, "parameters: SigmaLong 8.0, ScheduleScale 1e-04, RightEye independent"},
        {nearDefault, "parameters: LowerThresholdStart 0.10000000149011612"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParametersNote(c.p).toStdString(), c.note);
}

// ---- In the window -----------------------------------------------------------------------

TEST_F(WindowTest, ResetBuildsTheNextNetworkWithTheParametersOfTheDialog)
{
    ASSERT_EQ(Model->GammaInh, 0.9f);
    // With the default radius of 6 the weight six cells from the centre is in use. This makes the
    // later check of a window ending at 5 a real change.
    ASSERT_NE(Model->AffLeft[36][36][Model->RetinalCentre(36) + 6][Model->RetinalCentre(36)], 0.0f);
    std::string currentShown;
    bool resetEnabled = true;
    WithOpenDialog([&](ParametersDialog& dialog) {
        // The button's state can be seen only while the dialog is open, so it is stored here and
        // checked once EditParameters has returned.
        resetEnabled = Form1->Reset->isEnabled();
        currentShown = dialog.CurrentText("GammaInh").toStdString();
        dialog.SetFieldText("GammaInh", "0.7");
        dialog.SetFieldText("AffRadius", "5");
        dialog.accept();
    });
    Form1->EditParameters();
    EXPECT_FALSE(resetEnabled) << "the dialog counts as a computation";
    EXPECT_TRUE(Form1->Reset->isEnabled());
    EXPECT_EQ(currentShown, "0.9");
    // OK in the dialog only stores the set for the next network.
    EXPECT_EQ(Form1->NextParameters().GammaInh, 0.7f);
    // The current network keeps its parameters until Reset.
    EXPECT_EQ(Model->GammaInh, 0.9f);
    EXPECT_EQ(Model->AffRadius, 6);

    Form1->ResetClick(Form1);
    // Reset builds a new network, so everything below reads through Model again and keeps nothing
    // from the old one.
    ASSERT_NE(Model, nullptr);
    EXPECT_EQ(Model->GammaInh, 0.7f);
    EXPECT_EQ(Model->AffRadius, 5);
    // The afferent window ends 5 retina cells from the unit's retinal centre, not 6.
    const int centre = Model->RetinalCentre(36);
    EXPECT_EQ(Model->AffLeft.Along(36).last, centre + 5);
    EXPECT_NE(Model->AffLeft[36][36][centre + 5][centre], 0.0f);
    EXPECT_EQ(Model->GammaExc, 0.9f);
    // Reads the set back from the network itself, so the note tells what was built and not merely
    // what was typed.
    EXPECT_EQ(ParametersNote(ParametersOf(*Model)), "parameters: GammaInh 0.7, AffRadius 5");
    EXPECT_TRUE(Form1->sb->PanelText(1).endsWith(QStringLiteral("parameters: GammaInh 0.7, AffRadius 5")))
        << Form1->sb->PanelText(1).toStdString();

    // The dialog now shows the new network's parameters as current, and a cancelled edit
    // changes nothing for the next Reset.
    WithOpenDialog([&](ParametersDialog& dialog) {
        currentShown = dialog.CurrentText("AffRadius").toStdString();
        dialog.SetFieldText("GammaInh", "0.2");
        dialog.reject();
    });
    Form1->EditParameters();
    EXPECT_EQ(currentShown, "5");
    // Still the 0.7 accepted earlier, not the 0.2 typed into the cancelled dialog.
    EXPECT_EQ(Form1->NextParameters().GammaInh, 0.7f);

    // Back to the defaults through File ▸ Parameters… (Ctrl+P): the note goes.
    WithOpenDialog([&](ParametersDialog& dialog) {
        dialog.SetFieldText("GammaInh", "0.9");
        dialog.SetFieldText("AffRadius", "6");
        dialog.accept();
    });
    // The shortcut opens the dialog through the menu command, where the earlier edits called
    // EditParameters directly.
    PressKey(QKeyCombination(Qt::CTRL, Qt::Key_P));
    Form1->ResetClick(Form1);
    EXPECT_EQ(Model->AffRadius, 6);
    EXPECT_FALSE(Form1->sb->PanelText(1).contains(QStringLiteral("parameters:")))
        << Form1->sb->PanelText(1).toStdString();
}

TEST_F(WindowTest, TheDialogShowsTheCurrentNetworksParametersOrNone)
{
    // Without a network there is nothing current to show, so the text is empty.
    ParametersDialog dialog(Parameters{}, nullptr);
    EXPECT_EQ(dialog.CurrentText("GammaInh"), "");
    // Written straight into the network, 0.55 is neither a default nor a value of the set being
    // edited, so it can reach the dialog only from Model.
    Model->GammaInh = 0.55f;
    ParametersDialog withNetwork(Parameters{}, Model);
    EXPECT_EQ(withNetwork.CurrentText("GammaInh"), "0.55");
    EXPECT_EQ(withNetwork.CurrentText("RightEye"), "dark");
}

TEST_F(WindowTest, TheDialogIsRefusedDuringAComputation)
{
    bool opened = false;
    // The returned timer is kept because, if all goes well, no dialog opens and the test has to
    // remove it itself.
    QTimer* watch = WithOpenDialog([&](ParametersDialog& dialog) {
        opened = true;
        dialog.reject();
    });
    bool asked = false;
    onPump = [&] {
        // Events are pumped repeatedly during the Reset; the dialog is asked for at the first pump
        // only.
        if (asked)
            return;
        asked = true;
        Form1->EditParameters();
    };
    Form1->ResetClick(Form1);
    onPump = nullptr;
    EXPECT_TRUE(asked);
    EXPECT_FALSE(opened);
    // The timer is then still waiting, and its callback refers to the local variable opened.
    // Deleting it keeps the callback from running after this test has ended.
    if (!opened)
        delete watch;
}

TEST_F(WindowTest, ClosingTheWindowCancelsAnOpenDialogThenCloses)
{
    bool dialogClosed = false;
    WithOpenDialog([&](ParametersDialog& dialog) {
        dialog.SetFieldText("GammaInh", "0.3");
        // EditParameters is still running beneath this callback, so the window cannot go at once:
        // close() cancels the dialog and leaves its own closing for later.
        Form1->close();
        dialogClosed = !dialog.isVisible();
    });
    Form1->EditParameters();
    EXPECT_TRUE(dialogClosed);
    EXPECT_TRUE(Form1->CloseDeferred());
    // The 0.3 typed before the close is dropped, as with Cancel.
    EXPECT_EQ(Form1->NextParameters(), DefaultParameters);
    // The postponed close is carried out when events are next handled, so visibility is checked
    // only after this call.
    ProcessPendingEvents();
    EXPECT_FALSE(Form1->isVisible()) << "the deferred close was carried out";
}
