// A user whose locale writes numbers with a decimal comma (these cases run with
// LC_ALL=de_DE.UTF-8): the window reads and shows numbers with the comma, the files keep
// their decimal point.
#include <QLocale>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <locale.h>

#include "WindowTesting.h"
#include "ui/ParametersDialog.h"

using namespace korvel;

namespace {
// "%5.3f" under the German numeric conventions of the C library, or "" when the locale
// is not installed.
std::string GermanFormatted(double value)
{
    const locale_t german = newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
    if (!german)
        return "";
    const locale_t previous = uselocale(german);
    char text[32];
    std::snprintf(text, sizeof text, "%5.3f", value);
    uselocale(previous);
    freelocale(german);
    return text;
}

class CommaLocale : public WindowTestBase {
protected:
    void SetUp() override
    {
        WindowTestBase::SetUp();
        // The locale must really be there and in use, or these cases prove nothing.
        ASSERT_EQ(GermanFormatted(0.05), "0,050") << "de_DE.UTF-8 is not installed (make deps generates it)";
        ASSERT_EQ(std::string(std::setlocale(LC_CTYPE, nullptr)), "de_DE.UTF-8")
            << "the test does not run in the German locale";
        ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
        CreateForm();
    }
};

TEST_F(CommaLocale, NumbersOfTheCLibraryKeepTheDecimalPoint)
{
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), "C");
}

TEST_F(CommaLocale, RunLogAndReceptiveFieldFilesUseADecimalPoint)
{
    onPump = [] {
        if (Model->StepCount >= 1)
            Form1->Stop->click();
    };
    Form1->Start->click();
    Form1->Button1->click();
    const std::string log = RunLog();
    const std::vector<std::string> lines = Lines(log);
    ASSERT_EQ(lines.size(), 37u + 1 + 37);
    ExpectSelectivityBlock(lines, 0);
    ExpectSelectivityBlock(lines, 38);
    for (const char* path : {"rf-l.log", "rf-r.log"}) {
        const std::string rf = ReadFile(path);
        EXPECT_EQ(rf.find(','), std::string::npos) << path;
        EXPECT_EQ(rf.substr(1, 1), ".") << path;
    }
}

TEST_F(CommaLocale, RangeStartsWithACommaAndShowLatReadsIt)
{
    EXPECT_EQ(Form1->Range->text(), QStringLiteral("0,05"));
    for (int i = 29; i <= 43; ++i)
        for (int j = 29; j <= 43; ++j)
            Model->Lateral[36][36][i][j] = 0.0f;
    // The float nearest 0.05 lies above 0.05.
    Model->Lateral[36][36][30][30] = 0.05f;
    Form1->ShowLat->click();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Form1->Map->Pixel(120, 120), Colour::Yellow);
    EXPECT_EQ(Form1->Map->Pixel(180, 180), Colour::Red);
}

TEST_F(CommaLocale, PointAndGroupSeparatorsAreRefused)
{
    const QImage before = PictureOf(Form1->Map);
    for (const char* text : {"0.05", "1.000", "1.000,5"}) {
        SCOPED_TRACE(text);
        messages.clear();
        Form1->Range->setText(QString::fromUtf8(text));
        Form1->ShowLat->click();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find(text), std::string::npos);
        EXPECT_EQ(PictureOf(Form1->Map), before);
    }
}
}  // namespace

// The parameter dialog writes its values as the parameter files do, with a decimal point,
// and so do the files it saves; what it saves opens back to the same values.
TEST_F(CommaLocale, ParameterDialogAndItsFilesUseADecimalPoint)
{
    Parameters set;
    set.GammaInh = 0.7f;
    set.schedule.LowerThresholdStart = 0.05;
    ParametersDialog dialog(set, Model);
    EXPECT_EQ(dialog.FieldText("GammaInh"), "0.7");
    EXPECT_EQ(dialog.DefaultText("SigmaLong"), "7.5");
    EXPECT_EQ(dialog.CurrentText("GammaExc"), "0.9");
    ASSERT_TRUE(dialog.SaveFile("german.toml"));
    const std::string saved = ReadFile("german.toml");
    EXPECT_NE(saved.find("GammaInh = 0.7\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("LowerThresholdStart = 0.05\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find(','), std::string::npos) << saved;
    ParametersDialog reopened(Parameters{}, nullptr);
    ASSERT_TRUE(reopened.OpenFile("german.toml"));
    Parameters read;
    std::string error;
    ASSERT_TRUE(reopened.ReadFields(read, error)) << error;
    EXPECT_EQ(read, set);
}
