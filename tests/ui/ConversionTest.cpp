// The strict conversions of edit-field texts.
#include <QLocale>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "ui/Conversions.h"
#include "ui/Exception.h"

using namespace korvel;

namespace {
// Runs StrToInt and StrToFloat over tables of texts in which a case holds either the exact number
// expected or an empty optional, meaning that ConversionError must be thrown. Float cases also
// pick one of the two locales here, so the same text can be accepted under one and refused under
// the other. The last two tests check FloatToStr under both locales and that the error's message
// contains the refused text.
const QLocale Point(QLocale::English, QLocale::UnitedStates);
const QLocale Comma(QLocale::German, QLocale::Germany);

struct IntCase {
    const char* text;
    std::optional<int> value;  // none: refused
};

class IntegerText : public ::testing::TestWithParam<IntCase> {};

TEST_P(IntegerText, AcceptsAnOptionalSignAndDigitsOnly)
{
    const IntCase& c = GetParam();
    // Asks whether the optional holds a number, not whether that number is nonzero: the case "0"
    // holds 0 and takes the equality branch.
    if (c.value)
        EXPECT_EQ(StrToInt(QString::fromUtf8(c.text)), *c.value);
    else
        EXPECT_THROW(StrToInt(QString::fromUtf8(c.text)), ConversionError);
}

// The smallest int is written -2147483647 - 1 because the literal 2147483648 does not fit an int.
// One step beyond the largest int, 2147483648, must be refused rather than wrapped or clamped.
INSTANTIATE_TEST_SUITE_P(Cases, IntegerText,
                         ::testing::Values(IntCase{"20", 20}, IntCase{"0", 0}, IntCase{"+7", 7}, IntCase{"-1", -1},
                                           IntCase{"007", 7}, IntCase{"2147483647", 2147483647},
                                           IntCase{"-2147483648", -2147483647 - 1}, IntCase{"2147483648", {}},
                                           IntCase{"99999999999999999999", {}}, IntCase{"", {}}, IntCase{"+", {}},
                                           IntCase{"-", {}}, IntCase{" 20", {}}, IntCase{"20 ", {}},
                                           IntCase{"2 0", {}}, IntCase{"1.5", {}}, IntCase{"1,000", {}},
                                           IntCase{"0x10", {}}, IntCase{"1e3", {}}, IntCase{"abc", {}},
                                           IntCase{"--1", {}}, IntCase{"\xd9\xa3", {}}));

struct FloatCase {
    const char* text;
    bool commaLocale;
    std::optional<double> value;  // none: refused
};

class FloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P(FloatText, AcceptsANumberInTheLocaleWithBlanksAroundAndNoGroupSeparators)
{
    const FloatCase& c = GetParam();
    const QLocale& locale = c.commaLocale ? Comma : Point;
    // Compared exactly, without a tolerance: "0.05" must give the same double as the literal 0.05.
    if (c.value)
        EXPECT_EQ(StrToFloat(QString::fromUtf8(c.text), locale), *c.value);
    else
        EXPECT_THROW(StrToFloat(QString::fromUtf8(c.text), locale), ConversionError);
}

// With group separators allowed, "1.000" in the comma locale would read as 1000, so its refusal
// keeps a mistyped decimal point from changing a value a thousandfold. 1e999 is well formed but
// exceeds the range of a double.
INSTANTIATE_TEST_SUITE_P(
    Cases, FloatText,
    ::testing::Values(FloatCase{"0.05", false, 0.05}, FloatCase{"0,05", true, 0.05}, FloatCase{" 0.05 ", false, 0.05},
                      FloatCase{"-1", false, -1.0}, FloatCase{"+2.5", false, 2.5}, FloatCase{"1e-3", false, 0.001},
                      FloatCase{"1000", true, 1000.0}, FloatCase{".5", false, 0.5},
                      // The other locale's separator, group separators, and anything extra.
                      FloatCase{"0,05", false, {}}, FloatCase{"0.05", true, {}}, FloatCase{"1.000", true, {}},
                      FloatCase{"1,000", false, {}}, FloatCase{"1.000,5", true, {}}, FloatCase{"", false, {}},
                      FloatCase{" ", false, {}}, FloatCase{"0.05x", false, {}}, FloatCase{"abc", false, {}},
                      FloatCase{"0.0.5", false, {}}, FloatCase{"inf", false, {}}, FloatCase{"nan", false, {}},
                      FloatCase{"1e999", false, {}}));

TEST(FloatTextShown, UsesTheLocaleDecimalSeparator)
{
    EXPECT_EQ(FloatToStr(0.05, Point), QStringLiteral("0.05"));
    EXPECT_EQ(FloatToStr(0.05, Comma), QStringLiteral("0,05"));
}

TEST(ConversionMessage, NamesTheText)
{
    try {
        StrToFloat(QStringLiteral("abc"), Point);
        // Reached only if nothing was thrown; without it the test would pass with its one check
        // skipped.
        FAIL() << "no exception";
    } catch (const ConversionError& e) {
        EXPECT_NE(e.Message().find("abc"), std::string::npos) << e.Message();
    }
}
}  // namespace
