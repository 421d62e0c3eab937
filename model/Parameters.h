// The model's parameters as data: every number a network is constructed and trained with,
// by name, with its default, read from text and checked as a whole. The defaults give
// the network of the model's definition; a run records the set it used (params.toml, the
// metrics, its snapshots).
#pragma once

#include <span>
#include <string>
#include <type_traits>
#include <string_view>
#include <variant>
#include <vector>

#include "model/Constants.h"

class KORVEL;

namespace korvel {

// What PresentRandomInput puts on the right retina.
enum class RightEyeInput {
    Dark = 0,         // nothing: RetinaRight stays zero and no extra number is drawn
    Same = 1,         // the left eye's spot
    Independent = 2,  // a presentation of its own, drawn after the left eye's
    Off = 3,          // the OFF channel of the left eye's source (needs InputFilter dog)
};

// What a presentation paints on the left retina.
enum class InputKind {
    Spots = 0,   // SpotCount oriented Gaussian spots, each cell the largest of their values
    Noise = 1,   // one uniform draw per cell
    Images = 2,  // a patch of a picture of the InputImages folder
};

// What the retina and thalamus do to the painted source before the retinas show it.
enum class InputFilterKind {
    None = 0,                   // the retinas show the source
    DifferenceOfGaussians = 1,  // ON (and OFF) channels of a difference of Gaussians
};

// How a unit's afferent weights are normalised after learning.
enum class AfferentNormalisationRule {
    PerEye = 0,  // each eye's window divided by its own sum
    Joint = 1,   // both eyes' windows divided by one sum: the eyes compete for the unit
};

// The inputs a network is trained on: the kind, the filter and the normalisation rule.
// The defaults are one spot, no filter and per-eye normalisation.
struct InputParameters {
    InputKind Input = InputKind::Spots;
    int SpotCount = 1;                  // spots per presentation, 1 … MaxSpotCount
    std::string InputImages;            // folder of the left eye's pictures (Input images)
    std::string InputImagesRight;       // folder of their right-eye partners; empty for none
    InputFilterKind InputFilter = InputFilterKind::None;
    double FilterCentreSigma = 1.0;     // retina cells; the Gaussians are exp(−r² / (2σ²))
    double FilterSurroundSigma = 3.0;   // retina cells, wider than the centre
    double InputGain = 4.0;             // factor of the filtered channels
    AfferentNormalisationRule AfferentNormalisation = AfferentNormalisationRule::PerEye;
    bool operator==(const InputParameters&) const = default;
};

inline constexpr int MaxSpotCount = 16;

// The constants of the five schedules of the step count t (KORVEL::AfferentRate …): a rate
// is Start − (t × Slope) × ScheduleScale, a threshold (t × Slope) × ScheduleScale + Start,
// in double. InhRate is InhRateValue, a float, whatever t is.
struct ScheduleConstants {
    double AfferentRateStart = 0.007;
    double AfferentRateSlope = 0.0055;
    double ExcRateStart = 0.002;
    double ExcRateSlope = 0.001;
    double LowerThresholdStart = 0.1;
    double LowerThresholdSlope = 0.14;
    double UpperThresholdStart = 0.65;
    double UpperThresholdSlope = 0.17;
    double ScheduleScale = 5e-5;
    float InhRateValue = 0.00025f;
    bool operator==(const ScheduleConstants&) const = default;
};

// The sheet sizes' limits, cortex and retina cells per side.
inline constexpr int MinCortexSize = 8;
inline constexpr int MaxCortexSize = 512;
inline constexpr int MinRetinaSize = 4;
inline constexpr int MaxRetinaSize = 256;
// The largest factor of ScaledParameters that can give a cortex within the limits.
inline constexpr int MaxScale = MaxCortexSize / MinCortexSize;

// The default map margin of a cortex of `cortexSize` units per side: a quarter of it
// (integer division), DefaultMapMargin for the default size.
constexpr int DefaultMapMarginFor(int cortexSize) { return cortexSize / 4; }
static_assert(DefaultMapMarginFor(CortexSide) == DefaultMapMargin);

// Everything a network is constructed and trained with, and the margin of the maps
// measured of it. The sheet sizes default to the array extents of Constants.h. MapMargin
// follows CortexSize while it is at its default: SetParameter on CortexSize moves a margin
// that is DefaultMapMarginFor the old size to DefaultMapMarginFor the new one (so
// CortexSize = 144 alone gives a margin of 36), and leaves any other margin as it is.
// Outputs write the margin's value, never the rule.
struct Parameters {
    int CortexSize = CortexSide;      // cortex units per side, MinCortexSize … MaxCortexSize
    int RetinaSize = RetinaSide;      // retina cells per side, MinRetinaSize … MaxRetinaSize
    int MapMargin = DefaultMapMargin; // rows and columns a map leaves out at each border,
                                      // 0 … (CortexSize − 1) / 2
    float SigmaLong = 7.5f;  // long and short deviation of an input spot, retina cells
    float SigmaShort = 1.5f;
    float GammaExc = 0.9f;   // strength of lateral excitation and inhibition
    float GammaInh = 0.9f;
    int AffRadius = 6;       // afferent window radius, retina cells
    int SettlePasses = 4;    // passes of one settling, the first afferent-only
    int ExcRadius = 3;       // excitatory core radius, cortex cells
    int InhRadius = 7;       // lateral window radius, cortex cells
    ScheduleConstants schedule;
    RightEyeInput RightEye = RightEyeInput::Dark;
    InputParameters input;
    bool operator==(const Parameters&) const = default;
};

inline const Parameters DefaultParameters{};

// Calls visit(name, field) for every input parameter, in the order of the parameter file.
template <class In, class Visit>
void ForEachInputParameter(In& in, Visit&& visit)
{
    visit("Input", in.Input);
    visit("SpotCount", in.SpotCount);
    visit("InputImages", in.InputImages);
    visit("InputImagesRight", in.InputImagesRight);
    visit("InputFilter", in.InputFilter);
    visit("FilterCentreSigma", in.FilterCentreSigma);
    visit("FilterSurroundSigma", in.FilterSurroundSigma);
    visit("InputGain", in.InputGain);
    visit("AfferentNormalisation", in.AfferentNormalisation);
}

// Calls visit(name, field) for every parameter in the order of the parameter file, with
// field a float&, int&, double&, std::string& (a folder) or a word parameter's enum&
// (IsWordParameter; const for a const set).
template <class P, class Visit>
void ForEachParameter(P& p, Visit&& visit)
{
    visit("CortexSize", p.CortexSize);
    visit("RetinaSize", p.RetinaSize);
    visit("MapMargin", p.MapMargin);
    visit("SigmaLong", p.SigmaLong);
    visit("SigmaShort", p.SigmaShort);
    visit("GammaExc", p.GammaExc);
    visit("GammaInh", p.GammaInh);
    visit("AffRadius", p.AffRadius);
    visit("SettlePasses", p.SettlePasses);
    visit("ExcRadius", p.ExcRadius);
    visit("InhRadius", p.InhRadius);
    visit("AfferentRateStart", p.schedule.AfferentRateStart);
    visit("AfferentRateSlope", p.schedule.AfferentRateSlope);
    visit("ExcRateStart", p.schedule.ExcRateStart);
    visit("ExcRateSlope", p.schedule.ExcRateSlope);
    visit("LowerThresholdStart", p.schedule.LowerThresholdStart);
    visit("LowerThresholdSlope", p.schedule.LowerThresholdSlope);
    visit("UpperThresholdStart", p.schedule.UpperThresholdStart);
    visit("UpperThresholdSlope", p.schedule.UpperThresholdSlope);
    visit("ScheduleScale", p.schedule.ScheduleScale);
    visit("InhRateValue", p.schedule.InhRateValue);
    visit("RightEye", p.RightEye);
    ForEachInputParameter(p.input, visit);
}

// The parameters whose values are words: each enum value has one word.
template <class T>
inline constexpr bool IsWordParameter =
    std::is_same_v<T, RightEyeInput> || std::is_same_v<T, InputKind> || std::is_same_v<T, InputFilterKind> ||
    std::is_same_v<T, AfferentNormalisationRule>;

// Every value of a word parameter's enum with its word, in the order of the values.
template <class E>
struct WordChoice {
    E value;
    const char* word;
};
inline constexpr WordChoice<RightEyeInput> RightEyeWords[] = {{RightEyeInput::Dark, "dark"},
                                                              {RightEyeInput::Same, "same"},
                                                              {RightEyeInput::Independent, "independent"},
                                                              {RightEyeInput::Off, "off"}};
inline constexpr WordChoice<InputKind> InputKindWords[] = {
    {InputKind::Spots, "spots"}, {InputKind::Noise, "noise"}, {InputKind::Images, "images"}};
inline constexpr WordChoice<InputFilterKind> InputFilterWords[] = {{InputFilterKind::None, "none"},
                                                                   {InputFilterKind::DifferenceOfGaussians, "dog"}};
inline constexpr WordChoice<AfferentNormalisationRule> NormalisationWords[] = {
    {AfferentNormalisationRule::PerEye, "per-eye"}, {AfferentNormalisationRule::Joint, "joint"}};

// The word table of a word parameter's enum.
template <class E>
constexpr auto WordsOf()
{
    if constexpr (std::is_same_v<E, RightEyeInput>)
        return std::span(RightEyeWords);
    else if constexpr (std::is_same_v<E, InputKind>)
        return std::span(InputKindWords);
    else if constexpr (std::is_same_v<E, InputFilterKind>)
        return std::span(InputFilterWords);
    else
        return std::span(NormalisationWords);
}

// The word of a value ("" for a value outside the enum's).
template <class E>
const char* WordOf(E value)
{
    for (const auto& choice : WordsOf<E>())
        if (choice.value == value)
            return choice.word;
    return "";
}

// Every parameter name, in the order of ForEachParameter.
std::vector<std::string> ParameterNames();

// The word of a RightEye value ("dark", "same", "independent", "off").
inline const char* RightEyeWord(RightEyeInput eye) { return WordOf(eye); }

// Whether `name` is one of the sheet parameters (CortexSize, RetinaSize, MapMargin).
bool IsSheetParameter(std::string_view name);

// The names an output records for `p` (params.toml, the metrics): every parameter, the
// sheet parameters only where one of them departs from its default and the input
// parameters only where one of them departs from its default, so that a run with the
// default sheet and inputs records what runs recorded before they were parameters.
std::vector<std::string> WrittenParameterNames(const Parameters& p);

// Sets parameter `name` from decimal text: a float parameter becomes the float nearest the
// text and a double one the nearest double, each rounded once from the text; an integer
// is accepted for either. An int parameter takes a whole number only, RightEye one of its
// words. False, with a message naming the parameter, the value and what is allowed, for an
// unknown name, text that is no finite number of the kind, or a value outside the
// parameter's own range; `p` is then unchanged. Limits between parameters are left to
// CheckParameters, so that a set may pass through such states while it is edited.
bool SetParameter(Parameters& p, std::string_view name, std::string_view text, std::string& error);

// Why the set as a whole cannot run a network, or an empty string: the ranges of every
// parameter and the limits between them (radii within the sheets, the map margin within
// the cortex, thresholds).
std::string CheckParameters(const Parameters& p);

// The same network `k` times denser (k >= 1): the sheet sizes, the map margin, the radii
// and the spot deviations multiplied by k (a float becomes the float nearest the exact
// product), the learning rates' starts and slopes and InhRateValue divided by k² (rounded
// once). Everything else is `p`'s. The result is not checked.
Parameters ScaledParameters(const Parameters& p, int k);

// Whether a parameter changes a network's weight windows (the radii): such a parameter
// cannot change for a network that already exists (nor can the sheet parameters,
// ChangedSheet).
bool ShapesWeightWindows(std::string_view name);

// The first parameter that shapes the weight windows (ShapesWeightWindows) whose value in
// `wanted` differs from that in `current`, or an empty string when the radii are alike:
// a network drawn with `current` can run with `wanted` only then.
std::string ChangedRadius(const Parameters& current, const Parameters& wanted);

// The first sheet parameter (IsSheetParameter) whose value in `wanted` differs from that in
// `current`, or an empty string: a network and its first map exist for one sheet and margin.
std::string ChangedSheet(const Parameters& current, const Parameters& wanted);

// The parameter's value as text that SetParameter reads back to the same value: the
// shortest decimal of a float or double, a whole number, or a RightEye word.
std::string ParameterText(const Parameters& p, std::string_view name);

// A parameter's value as a number or word, for JSON and Python: an int parameter as it is,
// a float or double one as the double nearest its ParameterText (so a float 0.9 shows as
// 0.9, and reads back as the same float), RightEye as its word. Empty for an unknown name.
using ParameterValue = std::variant<std::monostate, int, double, std::string>;
ParameterValue ParameterValueOf(const Parameters& p, std::string_view name);

// The set as a TOML parameter file: a comment line, then `name = value` per parameter in
// the order of ForEachParameter (RightEye as a quoted word).
std::string ParametersToml(const Parameters& p);

// Reads a TOML parameter file's `name = value` lines into `p`, in the file's order, over
// what `p` holds. Each number is read from its own text in the file (SetParameter), not
// through the parser's double. False, with a message that names the file, on a file that
// cannot be read or parsed, a table or array, or any value SetParameter refuses.
bool ReadParameterFile(const std::string& path, Parameters& p, std::string& error);

// The parameters a network holds. The network holds no map margin: MapMargin is the
// default for its CortexSize (a run knows its own, Run::CurrentParameters).
Parameters ParametersOf(const KORVEL& net);
// Gives `net` the parameters of `p` that leave its weight windows as they are (all but the
// radii, which stay); the next step runs with them.
// Throws InputError (InputSource.h), changing nothing, when the pictures of `p` cannot be had.
void SetParametersKeepingWindows(KORVEL& net, const Parameters& p);

}  // namespace korvel
