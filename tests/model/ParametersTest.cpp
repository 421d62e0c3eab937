// Parameters as data: their names and defaults, values read from text (rounded once), the
// checks of a single value and of a whole set, and the TOML parameter file.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <variant>
#include <vector>

#include "model/Parameters.h"
#include "support/TemporaryDirectory.h"
#include <limits>
#include <type_traits>

using namespace korvel;

namespace {

// Bits are compared rather than values because == calls 0 and -0 equal and a NaN unequal to
// itself. Copying with memcpy is the defined way to read them; a pointer cast would break the
// aliasing rules.
std::uint32_t FloatBits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
std::uint64_t DoubleBits(double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The defaults, written out as the model defines them.
struct DefaultCase {
    const char* name;
    const char* text;  // as ParameterText writes it
};
// The rows stand in the order ParameterNames() returns, and most tests below loop over them, so a
// new parameter needs a row at its own place. The text must match to the character: ScheduleScale
// is "5e-05", not "5e-5", and FilterCentreSigma keeps its ".0" while whole-number parameters have
// no point.
const DefaultCase Defaults[] = {
    {"CortexSize", "72"},           {"RetinaSize", "24"},            {"MapMargin", "18"},
    {"SigmaLong", "7.5"},           {"SigmaShort", "1.5"},           {"GammaExc", "0.9"},
    {"GammaInh", "0.9"},            {"AffRadius", "6"},              {"SettlePasses", "4"},
    {"ExcRadius", "3"},             {"InhRadius", "7"},              {"AfferentRateStart", "0.007"},
    {"AfferentRateSlope", "0.0055"}, {"ExcRateStart", "0.002"},      {"ExcRateSlope", "0.001"},
    {"LowerThresholdStart", "0.1"}, {"LowerThresholdSlope", "0.14"}, {"UpperThresholdStart", "0.65"},
    {"UpperThresholdSlope", "0.17"}, {"ScheduleScale", "5e-05"},     {"InhRateValue", "0.00025"},
    {"RightEye", "dark"},             {"Input", "spots"},              {"SpotCount", "1"},
    {"InputImages", ""},              {"InputImagesRight", ""},        {"InputFilter", "none"},
    {"FilterCentreSigma", "1.0"},     {"FilterSurroundSigma", "3.0"},  {"InputGain", "4.0"},
    {"AfferentNormalisation", "per-eye"},
};

// The list of names is compared as a whole, so a missing, additional or swapped parameter fails
// here, even when each default text is right.
TEST(Parameters, NamesAndDefaultsInFileOrder)
{
    std::vector<std::string> names;
    for (const DefaultCase& c : Defaults) {
        names.push_back(c.name);
        EXPECT_EQ(ParameterText(DefaultParameters, c.name), c.text) << c.name;
    }
    EXPECT_EQ(ParameterNames(), names);
}

TEST(Parameters, DefaultsAreTheFloatsAndDoublesNearestTheDecimals)
{
    const Parameters& p = DefaultParameters;
    // Floats: 7.5 and 1.5 exactly; 0.9 is 0.89999998 (0x3f666666); 0.00025 is 0x3983126f.
    EXPECT_EQ(FloatBits(p.SigmaLong), 0x40f00000u);
    EXPECT_EQ(FloatBits(p.SigmaShort), 0x3fc00000u);
    EXPECT_EQ(FloatBits(p.GammaExc), 0x3f666666u);
    EXPECT_EQ(FloatBits(p.GammaInh), 0x3f666666u);
    EXPECT_EQ(FloatBits(p.schedule.InhRateValue), 0x3983126fu);
    // Doubles: the bits of the nearest double to each decimal.
    EXPECT_EQ(DoubleBits(p.schedule.AfferentRateStart), 0x3f7cac083126e979u);  // 0.007
    EXPECT_EQ(DoubleBits(p.schedule.ScheduleScale), 0x3f0a36e2eb1c432du);      // 5e-5
    EXPECT_EQ(DoubleBits(p.schedule.LowerThresholdStart), 0x3fb999999999999au);  // 0.1
    EXPECT_EQ(p.AffRadius, 6);
    EXPECT_EQ(p.InhRadius, 7);
    EXPECT_EQ(p.RightEye, RightEyeInput::Dark);
    // CheckParameters returns the fault as text, and an empty string means that the set passes.
    EXPECT_EQ(CheckParameters(p), "");
}

// 1 + 2^-24 lies halfway between the floats 1 and 1 + 2^-23 and is a double itself. The
// text just above it is nearer 1 + 2^-23; read through a double it would first become the
// halfway double and then round to the even float, 1.
constexpr const char* AboveHalfway = "1.00000005960464477539062501";

struct ReadCase {
    const char* name;
    const char* text;
    std::uint64_t bits;  // float bits for a float parameter, double bits for a double one, the value for an int
};
// No row sets CortexSize: that would move MapMargin along with it, and the check that only the
// named field changed would fail. RetinaSize "4" is accepted here although AffRadius is still 6,
// because SetParameter does not hold it against that radius; the limit between the two is
// CheckParameters' to find.
const ReadCase Reads[] = {
    {"GammaInh", "0.7", 0x3f333333u},
    {"SigmaLong", AboveHalfway, 0x3f800001u},
    {"SigmaShort", "5", 0x40a00000u},        // an integer where a float is asked
    {"GammaExc", "+0.5", 0x3f000000u},       // TOML's leading plus
    {"GammaExc", "-1e-1", 0xbdcccccdu},      // negative strengths are the model's to use
    {"UpperThresholdSlope", "0.2", 0x3fc999999999999au},
    {"ScheduleScale", "1", 0x3ff0000000000000u},  // an integer where a double is asked
    {"AfferentRateStart", "7E-3", 0x3f7cac083126e979u},
    {"InhRateValue", "0.001", 0x3a83126fu},
    {"AffRadius", "5", 5},
    {"AffRadius", "0", 0},
    {"AffRadius", "23", 23},
    {"InhRadius", "71", 71},
    {"SettlePasses", "1", 1},
    {"RetinaSize", "4", 4},
    {"RetinaSize", "256", 256},
    {"MapMargin", "0", 0},
    {"MapMargin", "35", 35},  // (72 − 1) / 2
};

// Finds a field by its name and widens its value to 64 bits, so that one column of ReadCase serves
// floats, doubles, whole numbers and enums. A name that matches nothing, or a field of another
// type such as text, gives 0; tests that need those fields compare texts or whole sets.
std::uint64_t FieldBits(const Parameters& p, const std::string& name)
{
    std::uint64_t bits = 0;
    ForEachParameter(p, [&](const char* field, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        // This return leaves only the lambda, so the visit goes on to the next parameter. The
        // comparison is of characters, since one side is a std::string.
        if (name != field)
            return;
        if constexpr (std::is_same_v<T, float>)
            bits = FloatBits(value);
        else if constexpr (std::is_same_v<T, double>)
            bits = DoubleBits(value);
        else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
            bits = static_cast<std::uint64_t>(value);
    });
    return bits;
}

TEST(Parameters, TextBecomesTheNearestValueRoundedOnce)
{
    for (const ReadCase& c : Reads) {
        SCOPED_TRACE(std::string(c.name) + " = " + c.text);
        // A fresh set for each row keeps one row's change from showing up as a second changed
        // field in the next.
        Parameters p;
        std::string error;
        ASSERT_TRUE(SetParameter(p, c.name, c.text, error)) << error;
        EXPECT_EQ(FieldBits(p, c.name), c.bits);
        // Only that field changed.
        for (const DefaultCase& d : Defaults) {
            // The named field is left out of the comparison, as its new value normally differs
            // from the default; all the others must still print their default text.
            if (std::string(d.name) != c.name) {
                EXPECT_EQ(ParameterText(p, d.name), d.text) << d.name;
            }
        }
    }
}

TEST(Parameters, WordParametersTakeTheirWords)
{
    const std::pair<const char*, RightEyeInput> words[] = {{"dark", RightEyeInput::Dark},
                                                           {"same", RightEyeInput::Same},
                                                           {"independent", RightEyeInput::Independent},
                                                           {"off", RightEyeInput::Off}};
    for (const auto& [word, eye] : words) {
        Parameters p;
        // Starts away from the default, Dark, so that reading "dark" has to write the field; from
        // a default set that row would pass even if nothing were stored.
        p.RightEye = RightEyeInput::Same;
        std::string error;
        ASSERT_TRUE(SetParameter(p, "RightEye", word, error)) << error;
        EXPECT_EQ(p.RightEye, eye) << word;
        EXPECT_EQ(ParameterText(p, "RightEye"), word);
    }
    struct OtherWord {
        const char* name;
        const char* word;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        // Each one looks at a differently typed enum field, which a single expected-value column
        // could not hold.
        bool (*holds)(const Parameters&);
    };
    const OtherWord others[] = {
        {"Input", "noise", [](const Parameters& p) { return p.input.Input == InputKind::Noise; }},
        {"Input", "images", [](const Parameters& p) { return p.input.Input == InputKind::Images; }},
        {"InputFilter", "dog",
         [](const Parameters& p) { return p.input.InputFilter == InputFilterKind::DifferenceOfGaussians; }},
        {"AfferentNormalisation", "joint",
         [](const Parameters& p) { return p.input.AfferentNormalisation == AfferentNormalisationRule::Joint; }},
    };
    for (const OtherWord& o : others) {
        Parameters p;
        std::string error;
        ASSERT_TRUE(SetParameter(p, o.name, o.word, error)) << error;
        EXPECT_TRUE(o.holds(p)) << o.name;
        EXPECT_EQ(ParameterText(p, o.name), o.word);
        // "Spots" with a capital is refused for all of these parameters, for Input too, whose word
        // is "spots": words are matched with their case.
        EXPECT_FALSE(SetParameter(p, o.name, "Spots", error)) << o.name;
        EXPECT_NE(error.find(" is one of "), std::string::npos) << error;
    }
}

// A refused value leaves the set as it was, and the message names the parameter, the
// value and what is allowed.
struct RefusalCase {
    const char* name;
    const char* text;
    const char* says;  // part of the message besides the name and the value
};
// The upper limits follow from the default sheets: 23 is RetinaSize - 1, 71 is CortexSize - 1 and
// 35 is (72 - 1) / 2 rounded down. If a default size changes, these rows change with it. "-0" is
// refused because the bound is strict and -0 is not greater than 0.
const RefusalCase Refusals[] = {
    {"Sigmalong", "7", "unknown parameter"},
    {"CortexSide", "72", "unknown parameter"},
    {"", "1", "unknown parameter"},
    {"GammaExc", "nan", "finite number"},
    {"GammaExc", "inf", "finite number"},
    {"GammaExc", "-inf", "finite number"},
    {"SigmaLong", "1e39", "finite number"},  // beyond the largest float
    {"ScheduleScale", "1e400", "finite number"},
    {"GammaExc", "", "finite number"},
    {"GammaExc", "0.9x", "finite number"},
    {"GammaExc", " 0.9", "finite number"},
    {"GammaExc", "++1", "finite number"},
    {"GammaExc", "0x1p3", "finite number"},
    {"SigmaLong", "0", "greater than 0"},
    {"SigmaLong", "-0", "greater than 0"},
    {"SigmaShort", "-1.5", "greater than 0"},
    {"SettlePasses", "0", "at least 1"},
    {"SettlePasses", "2.5", "whole number"},
    {"SettlePasses", "99999999999", "whole number"},
    {"AffRadius", "-1", "from 0 to 23"},
    {"AffRadius", "24", "from 0 to 23"},
    {"AffRadius", "6.0", "whole number"},
    {"ExcRadius", "-1", "from 0 to 71"},
    {"InhRadius", "72", "from 0 to 71"},
    {"ScheduleScale", "-5e-5", "at least 0"},
    {"CortexSize", "7", "from 8 to 512"},
    {"CortexSize", "513", "from 8 to 512"},
    {"RetinaSize", "3", "from 4 to 256"},
    {"RetinaSize", "24.0", "whole number"},
    {"MapMargin", "-1", "from 0 to 35"},
    {"MapMargin", "36", "from 0 to 35"},
    {"RightEye", "both", "dark, same, independent"},
    {"RightEye", "Dark", "dark, same, independent"},
    {"RightEye", "", "dark, same, independent"},
};

TEST(Parameters, RefusedValuesLeaveTheSetAndSayWhy)
{
    for (const RefusalCase& c : Refusals) {
        SCOPED_TRACE(std::string(c.name) + " = \"" + c.text + "\"");
        Parameters p;
        // One field away from its default shows the difference between a set left alone and a set
        // put back to its defaults; both would look the same in a default set.
        p.GammaInh = 0.7f;
        const Parameters before = p;
        std::string error;
        EXPECT_FALSE(SetParameter(p, c.name, c.text, error));
        EXPECT_TRUE(p == before);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        const std::string name = std::string(c.name), text = std::string(c.text);
        // For the row with an empty name this holds for any message, since an empty string is
        // found at position 0; that row rests on the check of its "says" text.
        EXPECT_NE(error.find(name), std::string::npos) << error;
        // A message about an unknown name need not repeat the value, so the quoted value is looked
        // for only in the other refusals.
        if (std::string(c.says) != "unknown parameter") {
            EXPECT_NE(error.find(std::string(1, '"').append(text).append(1, '"')), std::string::npos) << error;
        }
    }
}

// Limits between parameters, and the edges that pass.
struct SetCase {
    const char* label;
    // Writes the fields directly, past SetParameter. That allows values SetParameter would refuse,
    // such as a NaN, and it also means that MapMargin does not follow CortexSize, so rows that
    // change the cortex set the margin themselves.
    void (*change)(Parameters&);
    const char* says;  // empty: the set passes
};
// Edges are tested from both sides. The upper threshold must start strictly above the lower one,
// so 0.1 against 0.1 fails, while equal slopes of 0.14 pass. Limits follow the set's own sheets: a
// retina of 6 allows AffRadius up to 5, a cortex of 8 allows InhRadius up to 7, and a cortex of
// 512 allows a margin up to (512 - 1) / 2 = 255.
const SetCase Sets[] = {
    {"ExcRadius = InhRadius", [](Parameters& p) { p.ExcRadius = p.InhRadius = 5; }, ""},
    {"ExcRadius above InhRadius", [](Parameters& p) { p.ExcRadius = 8; }, "ExcRadius <= InhRadius"},
    {"ExcRadius 0", [](Parameters& p) { p.ExcRadius = 0; }, ""},
    {"widest windows", [](Parameters& p) { p.AffRadius = 23, p.ExcRadius = 71, p.InhRadius = 71; }, ""},
    {"upper start at the lower start", [](Parameters& p) { p.schedule.UpperThresholdStart = 0.1; },
     "upper threshold must start above"},
    {"upper start below the lower start", [](Parameters& p) { p.schedule.UpperThresholdStart = 0.05; },
     "upper threshold must start above"},
    {"equal slopes", [](Parameters& p) { p.schedule.UpperThresholdSlope = 0.14; }, ""},
    {"upper slope below the lower", [](Parameters& p) { p.schedule.UpperThresholdSlope = 0.13; },
     "rise at least as fast"},
    {"no schedule change", [](Parameters& p) { p.schedule.ScheduleScale = 0; }, ""},
    {"negative schedule scale", [](Parameters& p) { p.schedule.ScheduleScale = -1e-5; }, "at least 0"},
    {"a sigma of 0", [](Parameters& p) { p.SigmaShort = 0; }, "greater than 0"},
    {"a nan gamma", [](Parameters& p) { p.GammaInh = std::numeric_limits<float>::quiet_NaN(); }, "finite"},
    {"no settling", [](Parameters& p) { p.SettlePasses = 0; }, "at least 1"},
    {"an unknown eye", [](Parameters& p) { p.RightEye = static_cast<RightEyeInput>(4); },
     "dark, same, independent, off"},
    {"an unknown input", [](Parameters& p) { p.input.Input = static_cast<InputKind>(3); }, "spots, noise, images"},
    {"16 spots", [](Parameters& p) { p.input.SpotCount = 16; }, ""},
    {"17 spots", [](Parameters& p) { p.input.SpotCount = 17; }, "from 1 to 16"},
    {"pictures without a folder", [](Parameters& p) { p.input.Input = InputKind::Images; }, "needs InputImages"},
    {"a folder for spots", [](Parameters& p) { p.input.InputImages = "pictures"; }, "not Input = spots"},
    {"partners without pictures", [](Parameters& p) { p.input.InputImagesRight = "right"; }, "needs Input = images"},
    {"partners with a dark right eye",
     [](Parameters& p) {
         // Input and InputImages are both filled in so that the rules about them are met and the
         // right eye, still dark by default, is what remains to be refused.
         p.input.Input = InputKind::Images;
         p.input.InputImages = "left";
         p.input.InputImagesRight = "right";
     },
     "RightEye = same"},
    {"OFF channel without the filter", [](Parameters& p) { p.RightEye = RightEyeInput::Off; }, "InputFilter = dog"},
    {"OFF channel with the filter",
     [](Parameters& p) {
         p.RightEye = RightEyeInput::Off;
         p.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
     },
     ""},
    {"a surround as narrow as the centre",
     [](Parameters& p) {
         // The centre sigma keeps its default of 1.0, so this surround is equal to it and not
         // narrower: equality is already refused.
         p.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
         p.input.FilterSurroundSigma = 1.0;
     },
     "surround must be wider"},
    {"a sigma of 0 for the filter", [](Parameters& p) { p.input.FilterCentreSigma = 0; }, "greater than 0"},
    {"no gain", [](Parameters& p) { p.input.InputGain = 0; }, "greater than 0"},
    {"no map margin", [](Parameters& p) { p.MapMargin = 0; }, ""},
    {"the widest map margin", [](Parameters& p) { p.MapMargin = 35; }, ""},
    {"a margin past the middle", [](Parameters& p) { p.MapMargin = 36; }, "MapMargin must lie from 0 to 35"},
    {"an afferent window wider than a smaller retina",
     [](Parameters& p) { p.RetinaSize = 6, p.AffRadius = 6; }, "AffRadius must lie from 0 to 5"},
    {"a lateral window wider than a smaller cortex",
     [](Parameters& p) { p.CortexSize = 8, p.MapMargin = 2, p.InhRadius = 8; }, "InhRadius must lie from 0 to 7"},
    {"a larger cortex", [](Parameters& p) { p.CortexSize = 144, p.MapMargin = 36; }, ""},
    {"a retina larger than the cortex", [](Parameters& p) { p.CortexSize = 20, p.MapMargin = 5, p.RetinaSize = 30; },
     ""},
    {"the largest sheets", [](Parameters& p) { p.CortexSize = 512, p.MapMargin = 255, p.RetinaSize = 256; }, ""},
};

TEST(Parameters, WholeSetChecks)
{
    for (const SetCase& c : Sets) {
        SCOPED_TRACE(c.label);
        Parameters p;
        c.change(p);
        const std::string fault = CheckParameters(p);
        // An empty "says" needs a branch of its own: find("") succeeds in any string, so the other
        // branch would let a set with a fault pass as one without.
        if (*c.says == '\0')
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(c.says), std::string::npos) << fault;
    }
}

// The default margin is a quarter of the cortex, rounded down: 72 gives 18. While the margin has
// that value, a new CortexSize moves it; a margin set to something else stays.
TEST(Parameters, TheMapMarginFollowsTheCortexWhileAtItsDefault)
{
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, const char*>> settings;  // in order
        int margin;
    };
    // In "twice over" the first setting moves the margin to 144 / 4 = 36, which is again the
    // default for that cortex, so the second one moves it on to 100 / 4 = 25. A margin of 20 is
    // not 72 / 4 = 18 and so survives the larger cortex set after it.
    const Case cases[] = {
        {"a larger cortex alone", {{"CortexSize", "144"}}, 36},
        {"a smaller cortex alone", {{"CortexSize", "41"}}, 10},  // 41 / 4, rounded down
        {"twice over", {{"CortexSize", "144"}, {"CortexSize", "100"}}, 25},
        {"a margin of its own first", {{"MapMargin", "20"}, {"CortexSize", "144"}}, 20},
        {"a margin of its own after", {{"CortexSize", "144"}, {"MapMargin", "20"}}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Parameters p;
        std::string error;
        for (const auto& [name, text] : c.settings)
            ASSERT_TRUE(SetParameter(p, name, text, error)) << error;
        EXPECT_EQ(p.MapMargin, c.margin);
    }
}

// Sizes, margin, radii and sigmas are multiplied by the factor and the learning rates divided by
// its square, here 3 and 9. Strengths, thresholds, the schedule scale and the whole input group
// stay as they are.
TEST(Parameters, ScaledParametersMakeTheSameNetworkDenser)
{
    Parameters p;
    p.SigmaLong = 0.1f;  // 0x3dcccccd = 0.100000001490116…
    const Parameters thrice = ScaledParameters(p, 3);
    EXPECT_EQ(thrice.CortexSize, 216);
    EXPECT_EQ(thrice.RetinaSize, 72);
    EXPECT_EQ(thrice.MapMargin, 54);
    EXPECT_EQ(thrice.AffRadius, 18);
    EXPECT_EQ(thrice.ExcRadius, 9);
    EXPECT_EQ(thrice.InhRadius, 21);
    // 3 × 0.100000001490116… = 0.300000004470348…: 0.3f (0.300000011920929) lies 7.5e-9
    // away, the float below it (0.299999982118607) 2.2e-8; a float sum 0.1f + 0.1f + 0.1f
    // would round twice.
    EXPECT_EQ(FloatBits(thrice.SigmaLong), FloatBits(0.3f));
    // 1.5, 3 and 4.5 are all exact as floats, so no rounding enters and a plain comparison is
    // enough.
    EXPECT_EQ(thrice.SigmaShort, 4.5f);
    // Rates divided by 9: 0.00025f / 9 = 2.7777779e-5 as the nearest float (the neighbours
    // lie 1.0e-12 and 2.6e-12 away, this one 8.1e-13).
    EXPECT_EQ(FloatBits(thrice.schedule.InhRateValue), FloatBits(2.777777990559116e-05f));
    // The expected values are one double division each. Multiplying by a rounded 1.0 / 9 instead
    // could differ in the last bit and fail these exact comparisons.
    EXPECT_EQ(thrice.schedule.AfferentRateStart, 0.007 / 9);
    EXPECT_EQ(thrice.schedule.AfferentRateSlope, 0.0055 / 9);
    EXPECT_EQ(thrice.schedule.ExcRateStart, 0.002 / 9);
    EXPECT_EQ(thrice.schedule.ExcRateSlope, 0.001 / 9);
    // What does not depend on the grain stays.
    EXPECT_EQ(thrice.GammaExc, p.GammaExc);
    EXPECT_EQ(thrice.SettlePasses, p.SettlePasses);
    EXPECT_EQ(thrice.schedule.LowerThresholdStart, p.schedule.LowerThresholdStart);
    EXPECT_EQ(thrice.schedule.ScheduleScale, p.schedule.ScheduleScale);
    // The filter sigmas and the spot count belong to this group, so they are not scaled with the
    // sheets.
    EXPECT_TRUE(thrice.input == p.input);
    // A factor of 1 must give back the same set exactly, without any rounding on the way.
    EXPECT_TRUE(ScaledParameters(p, 1) == p);
    // The scaled set must itself be usable: radius 18 stays below the retina's 72, radius 21 below
    // the cortex's 216, and margin 54 within (216 - 1) / 2 = 107.
    EXPECT_EQ(CheckParameters(thrice), "");
}

TEST(ParameterFile, SheetParametersAreWrittenOnlyAwayFromTheirDefaults)
{
    const auto written = [](void (*change)(Parameters&)) {
        Parameters p;
        change(p);
        return ParametersToml(p);
    };
    const std::string defaults = written([](Parameters&) {});
    EXPECT_EQ(defaults.find("CortexSize"), std::string::npos);
    EXPECT_EQ(defaults.find("MapMargin"), std::string::npos);
    // Any one of them departing writes all three, first, the margin's value included.
    for (auto change : {+[](Parameters& p) { p.MapMargin = 10; }, +[](Parameters& p) { p.RetinaSize = 30; }}) {
        // The unary plus before each lambda in the list turns it into a function pointer. Two
        // lambdas have two different types, and the list could not be deduced without a common
        // one.
        Parameters p;
        change(p);
        const std::string text = ParametersToml(p);
        // rfind with position 0 can only match at the very start, so this asks whether the text
        // begins with these lines. CortexSize coming before MapMargin matters to a reader that
        // applies them in turn: the margin would otherwise be set first and might then move with
        // the cortex.
        EXPECT_EQ(text.rfind("# korvel parameters: name = value\nCortexSize = 72\nRetinaSize = " +
                                 std::to_string(p.RetinaSize) + "\nMapMargin = " + std::to_string(p.MapMargin) +
                                 "\nSigmaLong = 7.5\n",
                             0),
                  0u)
            << text;
    }
}

TEST(Parameters, OnlyTheRadiiShapeTheWeightWindows)
{
    for (const DefaultCase& c : Defaults) {
        const std::string name = c.name;
        // Comparing the two truth values tests both directions: the three radii must answer true
        // and every other name in the table false.
        EXPECT_EQ(ShapesWeightWindows(name), name == "AffRadius" || name == "ExcRadius" || name == "InhRadius")
            << name;
    }
}

// A change of any one radius is found, whichever it is; a change of anything else is not.
TEST(Parameters, ChangedRadiusNamesTheFirstRadiusThatDiffers)
{
    // The last row sets AffRadius to 6, its default: what counts is a different value, not that
    // the parameter was set.
    const struct {
        const char* setting;
        const char* value;
        const char* found;
    } cases[] = {
        {"AffRadius", "5", "AffRadius"}, {"ExcRadius", "2", "ExcRadius"}, {"InhRadius", "9", "InhRadius"},
        {"GammaInh", "0.7", ""},         {"SettlePasses", "2", ""},       {"RightEye", "same", ""},
        {"AffRadius", "6", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " = " + c.value);
        Parameters wanted = DefaultParameters;
        std::string error;
        ASSERT_TRUE(SetParameter(wanted, c.setting, c.value, error)) << error;
        EXPECT_EQ(ChangedRadius(DefaultParameters, wanted), c.found);
        // The answer does not depend on which of the two sets comes first.
        EXPECT_EQ(ChangedRadius(wanted, DefaultParameters), c.found);
    }
    Parameters both = DefaultParameters;
    // InhRadius is assigned first on purpose of the check below: the name found must come from the
    // order of the parameters, not from the order of the changes.
    both.InhRadius = 8;
    both.AffRadius = 4;
    EXPECT_EQ(ChangedRadius(DefaultParameters, both), "AffRadius");  // in the file's order
}

// A float shows as its shortest decimal, not as the double it widens to.
TEST(Parameters, ValuesForJsonAndPythonAreTheShortestDecimals)
{
    Parameters p = DefaultParameters;
    p.GammaInh = 0.7f;
    p.RightEye = RightEyeInput::Independent;
    // The float 0.7f widens to about 0.699999988, so a plain cast to double would not equal 0.7.
    // The value has to come by way of the shortest decimal that names the float.
    EXPECT_EQ(std::get<double>(ParameterValueOf(p, "GammaInh")), 0.7);
    // Guards the check two lines up: if 0.7 and the widened 0.7f were equal, that check could not
    // tell the two conversions apart.
    EXPECT_NE(0.7, static_cast<double>(0.7f));
    EXPECT_EQ(std::get<double>(ParameterValueOf(p, "InhRateValue")), 0.00025);
    EXPECT_EQ(std::get<double>(ParameterValueOf(p, "ScheduleScale")), 5e-5);
    EXPECT_EQ(std::get<int>(ParameterValueOf(p, "InhRadius")), 7);
    EXPECT_EQ(std::get<std::string>(ParameterValueOf(p, "RightEye")), "independent");
    // An unknown name gives the empty alternative of the variant, not an error or a zero that
    // could pass for a value.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(ParameterValueOf(p, "NoSuchName")));
    // Every float and double reads back as itself.
    for (const DefaultCase& c : Defaults) {
        const ParameterValue value = ParameterValueOf(p, c.name);
        // Whole numbers and words are held as other alternatives, for which get_if returns null,
        // so only floats and doubles take the way back through text.
        if (const double* number = std::get_if<double>(&value)) {
            Parameters back = DefaultParameters;
            std::string error;
            char text[32];
            // Seventeen significant digits are enough to bring any double back exactly. GammaInh
            // goes out as 0.69999999999999996 and is read as the float nearest to it, which is
            // 0.7f again. The longest such text, with sign, point and exponent, fits in 32
            // characters.
            std::snprintf(text, sizeof text, "%.17g", *number);
            ASSERT_TRUE(SetParameter(back, c.name, text, error)) << error;
            EXPECT_EQ(ParameterText(back, c.name), ParameterText(p, c.name)) << c.name;
        }
    }
}

// ---- The parameter file ------------------------------------------------------------------

TEST(ParameterFile, DefaultsAreWrittenAsThisText)
{
    // The text has neither the three sheet parameters nor anything after RightEye: the input
    // group, too, is missing from the file of a default set.
    EXPECT_EQ(ParametersToml(DefaultParameters),
              "# korvel parameters: name = value\n"
              "SigmaLong = 7.5\nSigmaShort = 1.5\nGammaExc = 0.9\nGammaInh = 0.9\n"
              "AffRadius = 6\nSettlePasses = 4\nExcRadius = 3\nInhRadius = 7\n"
              "AfferentRateStart = 0.007\nAfferentRateSlope = 0.0055\nExcRateStart = 0.002\nExcRateSlope = 0.001\n"
              "LowerThresholdStart = 0.1\nLowerThresholdSlope = 0.14\nUpperThresholdStart = 0.65\n"
              "UpperThresholdSlope = 0.17\nScheduleScale = 5e-05\nInhRateValue = 0.00025\nRightEye = \"dark\"\n");
}

class ParameterFileTest : public ::testing::Test {
protected:
    // Each call replaces the same p.toml, so a test can hold only one file at a time. The unnamed
    // stream is destroyed at the end of its statement, which flushes and closes the file before
    // the path is returned. Binary mode keeps the line ends as given.
    std::string Write(const std::string& text)
    {
        const std::string path = (dir_.Path() / "p.toml").string();
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    TemporaryDirectory dir_;
};

TEST_F(ParameterFileTest, WrittenSetsReadBackBitForBit)
{
    Parameters p;
    p.SigmaLong = 1.0000001f;   // a float whose shortest text has 8 digits
    p.GammaInh = 0.7f;
    p.InhRadius = 30;
    // A margin away from 18 also brings the sheet parameters into the file, so their way through
    // text is tested as well.
    p.MapMargin = 10;
    // The sum is one double above the one nearest to 0.3 and needs all 17 digits; a writer that
    // shortened it to 0.3 would be found out by the bits.
    p.schedule.UpperThresholdSlope = 0.1 + 0.2;  // 0.30000000000000004
    p.schedule.InhRateValue = 3e-38f;
    p.RightEye = RightEyeInput::Independent;
    // Starts from the defaults, so each value that differs in p has to come from the file.
    Parameters read;
    std::string error;
    ASSERT_TRUE(ReadParameterFile(Write(ParametersToml(p)), read, error)) << error;
    for (const DefaultCase& c : Defaults)
        EXPECT_EQ(FieldBits(read, c.name), FieldBits(p, c.name)) << c.name;
    // FieldBits gives 0 for text fields, so the comparison of the whole sets is what covers them.
    EXPECT_TRUE(read == p);
}

TEST_F(ParameterFileTest, ValuesAreReadFromTheirOwnTextOverWhatTheSetHolds)
{
    Parameters p;
    p.GammaExc = 0.5f;  // not in the file: stays
    std::string error;
    // The lines use forms that TOML allows and a bare number reader may not: a comment after a
    // value, an underscore between digits (1_0e-5 is 10e-5, or 1e-4), a whole number for a float,
    // and a single-quoted string.
    ASSERT_TRUE(ReadParameterFile(Write("# a comment\n"
                                        "SigmaLong = " + std::string(AboveHalfway) + "  # read once from the text\n"
                                        "AffRadius = 5\n"
                                        "GammaInh = 7e-1\n"
                                        "ScheduleScale = 1_0e-5\n"
                                        "SigmaShort = 2\n"
                                        "RightEye = 'same'\n"),
                                  p, error))
        << error;
    // Fails with 0x3f800000, the float 1, if the parser's double is rounded to a float instead of
    // the file's own characters being read.
    EXPECT_EQ(FloatBits(p.SigmaLong), 0x3f800001u);
    EXPECT_EQ(p.AffRadius, 5);
    EXPECT_EQ(FloatBits(p.GammaInh), 0x3f333333u);
    EXPECT_EQ(p.schedule.ScheduleScale, 1e-4);
    EXPECT_EQ(p.SigmaShort, 2.0f);
    EXPECT_EQ(p.RightEye, RightEyeInput::Same);
    EXPECT_EQ(p.GammaExc, 0.5f);
}

struct FileRefusal {
    const char* label;
    const char* text;
    const char* says;
};
const FileRefusal FileRefusals[] = {
    {"not TOML", "SigmaLong 7.5\n", "not a TOML parameter file"},
    {"a duplicate key", "GammaExc = 1\nGammaExc = 2\n", "not a TOML parameter file"},
    {"an unknown name", "GammaExc = 1\nGamma = 2\n", "unknown parameter \"Gamma\""},
    {"a table", "[network]\nGammaExc = 1\n", "needs a number"},
    {"an array", "GammaExc = [1, 2]\n", "needs a number"},
    {"a boolean", "GammaExc = true\n", "needs a number"},
    {"a quoted number", "GammaExc = \"0.9\"\n", "not a quoted string"},
    {"nan", "GammaExc = nan\n", "finite number"},
    {"infinity", "SigmaLong = +inf\n", "finite number"},
    {"a hexadecimal integer", "AffRadius = 0x5\n", "whole number"},
    {"a float radius", "AffRadius = 5.0\n", "whole number"},
    {"a radius beyond the retina", "AffRadius = 24\n", "from 0 to 23"},
    {"an unknown eye", "RightEye = \"both\"\n", "dark, same, independent"},
    {"a bare eye word", "RightEye = same\n", "not a TOML parameter file"},
};

TEST_F(ParameterFileTest, RefusedFilesNameTheFileAndLeaveTheSet)
{
    for (const FileRefusal& c : FileRefusals) {
        SCOPED_TRACE(c.label);
        Parameters p;
        // 0.25 is neither the default 0.9 nor a value in any of the files, so both a reset and a
        // half-applied file would show in the comparison with the copy.
        p.GammaExc = 0.25f;
        const Parameters before = p;
        std::string error;
        const std::string path = Write(c.text);
        EXPECT_FALSE(ReadParameterFile(path, p, error));
        EXPECT_TRUE(p == before);
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
}

// A file that cannot be opened is an error that names the path, not an empty file that would leave
// the defaults in force and report success.
TEST_F(ParameterFileTest, AMissingFileIsRefused)
{
    Parameters p;
    std::string error;
    EXPECT_FALSE(ReadParameterFile((dir_.Path() / "none.toml").string(), p, error));
    EXPECT_NE(error.find("none.toml"), std::string::npos) << error;
    EXPECT_TRUE(p == DefaultParameters);
}

}  // namespace
