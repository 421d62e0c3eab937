/*
 * Turns the parameter set into text and back, checks it, and moves it in and out of a network.
 * Almost everything runs through ForEachParameter, whose visitor picks its branch by the field's
 * type at compile time: word, folder string, or number. SetParameter is the one way in for text,
 * and ReadParameterFile feeds it each value of a TOML file. It checks a value only against its own
 * range; CheckParameters repeats those ranges and adds the limits between parameters, so it
 * belongs after the last edit and before a network is built.
 */
#include "model/Parameters.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cmath>
#include <fstream>
#include <sstream>
#include <type_traits>

#include <toml++/toml.h>

#include "model/Constants.h"
#include "model/Korvelmodel.h"

namespace korvel {

namespace {

// Puts quotes around the text without escaping anything, which suits messages and the fixed words
// of the word tables; folder names written to a file go through TomlString instead.
std::string Quoted(std::string_view text)
{
    std::string quoted(1, '"');
    quoted.append(text);
    quoted.push_back('"');
    return quoted;
}

// Text as a number of type T, rounded once from the text; a leading '+' is allowed.
template <class T>
bool ReadNumber(std::string_view text, T& value)
{
    // std::from_chars accepts a minus sign but no plus, so a leading plus is taken off here.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return false;
    const char* end = text.data() + text.size();
    std::from_chars_result result;
    if constexpr (std::is_integral_v<T>)
        result = std::from_chars(text.data(), end, value, 10);
    else
        result = std::from_chars(text.data(), end, value, std::chars_format::general);
    // The whole text must be used up: "3.5" read as an int stops at the point and is refused, as
    // is "12x". A number too large for T sets ec and is refused too.
    return result.ec == std::errc() && result.ptr == end;
}

// A message that `name` must lie from `low` to `high`.
std::string FromTo(const std::string& name, int low, int high)
{
    return name + " must lie from " + std::to_string(low) + " to " + std::to_string(high);
}

// The range of one parameter in the set `p` (whose other values are those of the radii's
// and margin's sheets): a message, or empty.
std::string OwnRange(std::string_view name, double value, const Parameters& p)
{
    const std::string n(name);
    if (name == "CortexSize" && (value < MinCortexSize || value > MaxCortexSize))
        return FromTo(n, MinCortexSize, MaxCortexSize);
    if (name == "RetinaSize" && (value < MinRetinaSize || value > MaxRetinaSize))
        return FromTo(n, MinRetinaSize, MaxRetinaSize);
    // The upper limit leaves at least one unit to measure: a cortex of 9 allows a margin of 4,
    // which keeps only row and column 4, and a cortex of 8 allows 3, which keeps 3 and 4.
    if (name == "MapMargin" && (value < 0 || value > (p.CortexSize - 1) / 2))
        return FromTo(n, 0, (p.CortexSize - 1) / 2) + " (CortexSize = " + std::to_string(p.CortexSize) + ")";
    if ((name == "SigmaLong" || name == "SigmaShort") && !(value > 0))
        return n + " must be greater than 0";
    if (name == "SettlePasses" && value < 1)
        return n + " must be at least 1";
    // The limit comes from the sheet size `p` holds at this moment, so the same radius can be
    // accepted or refused depending on whether RetinaSize was set before it.
    if (name == "AffRadius" && (value < 0 || value > p.RetinaSize - 1))
        return FromTo(n, 0, p.RetinaSize - 1);
    if ((name == "ExcRadius" || name == "InhRadius") && (value < 0 || value > p.CortexSize - 1))
        return FromTo(n, 0, p.CortexSize - 1);
    if (name == "ScheduleScale" && value < 0)
        return n + " must be at least 0 (the thresholds must not cross)";
    if (name == "SpotCount" && (value < 1 || value > MaxSpotCount))
        return n + " must lie from 1 to " + std::to_string(MaxSpotCount);
    if ((name == "FilterCentreSigma" || name == "FilterSurroundSigma" || name == "InputGain") && !(value > 0))
        return n + " must be greater than 0";
    return {};
}

// The words of a word parameter, "a, b, c".
template <class E>
std::string WordList()
{
    std::string list;
    for (const auto& choice : WordsOf<E>())
        list += (list.empty() ? "" : ", ") + std::string(choice.word);
    return list;
}

// A TOML basic string of `text`: quoted, with quotes, backslashes and control characters
// escaped.
std::string TomlString(std::string_view text)
{
    std::string quoted(1, '"');
    // The bytes are taken as unsigned so that those of UTF-8 names, 0x80 and above, are copied as
    // they are; as negative chars they would pass the test for control characters.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f) {
            // A backslash, the letter u, four hex digits and the terminating zero take seven
            // bytes.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", c);
            quoted += escape;
        } else {
            quoted.push_back(static_cast<char>(c));
        }
    }
    quoted.push_back('"');
    return quoted;
}

template <class T>
std::string TypeText()
{
    if constexpr (std::is_same_v<T, int>)
        return "a whole number";
    else if constexpr (std::is_same_v<T, float>)
        return "a finite number (held as a float)";
    else
        return "a finite number (held as a double)";
}

// Without a precision argument std::to_chars gives the shortest text that reads back to the same
// value of the same type. The float 0.9f therefore gives "0.9", not the longer digits of its
// double value.
template <class T>
std::string ShortestText(T value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    if constexpr (!std::is_integral_v<T>) {
        // A float parameter written as a TOML float, not an integer.
        if (text.find_first_of(".e") == std::string::npos)
            text += ".0";
    }
    return text;
}
}  // namespace

std::vector<std::string> ParameterNames()
{
    std::vector<std::string> names;
    // The default set serves only to walk the fields; their values are not looked at.
    ForEachParameter(DefaultParameters, [&](const char* name, const auto&) { names.emplace_back(name); });
    return names;
}

bool IsSheetParameter(std::string_view name)
{
    return name == "CortexSize" || name == "RetinaSize" || name == "MapMargin";
}

std::vector<std::string> WrittenParameterNames(const Parameters& p)
{
    std::vector<std::string> names = ParameterNames();
    // The three sheet names are kept or dropped together: a changed MapMargin alone also records
    // CortexSize and RetinaSize. The input parameters below follow the same rule, while RightEye
    // lies outside `input` and is recorded whatever its value.
    if (p.CortexSize == DefaultParameters.CortexSize && p.RetinaSize == DefaultParameters.RetinaSize &&
        p.MapMargin == DefaultParameters.MapMargin)
        std::erase_if(names, [](const std::string& name) { return IsSheetParameter(name); });
    if (p.input == DefaultParameters.input) {
        ForEachInputParameter(p.input, [&](const char* name, const auto&) { std::erase(names, name); });
    }
    return names;
}

bool SetParameter(Parameters& p, std::string_view name, std::string_view text, std::string& error)
{
    // The old size is kept because the visitor overwrites p.CortexSize, and the margin rule after
    // it has to compare with the default for the old size.
    const int cortexSize = p.CortexSize;
    bool found = false;
    bool set = false;
    ForEachParameter(p, [&](const char* field, auto& value) {
        if (name != field)
            return;
        found = true;
        using T = std::remove_reference_t<decltype(value)>;
        const std::string what = std::string(name) + " = " + Quoted(text) + ": ";
        if constexpr (IsWordParameter<T>) {
            // Words match exactly, case included. `set` stays false when none matches, which is
            // what triggers the message listing the choices.
            for (const auto& choice : WordsOf<T>()) {
                if (text == choice.word) {
                    value = choice.value;
                    set = true;
                }
            }
            if (!set)
                error = what + std::string(name) + " is one of " + WordList<T>();
        } else if constexpr (std::is_same_v<T, std::string>) {
            // Folder text is taken unchecked, even when empty; whether it fits the chosen input is
            // decided in CheckInputParameters.
            value = std::string(text);
            set = true;
        } else {
            T number{};
            // std::from_chars also reads "inf" and "nan", so finiteness needs a test of its own,
            // and OwnRange then sees finite values only.
            if (!ReadNumber(text, number) || !std::isfinite(static_cast<double>(number))) {
                error = what + "needs " + TypeText<T>();
                return;
            }
            // The range is tested before the assignment, so a refused value leaves `p` as it was.
            if (const std::string range = OwnRange(name, static_cast<double>(number), p); !range.empty()) {
                error = what + range;
                return;
            }
            value = number;
            set = true;
        }
    });
    // The margin follows the cortex while it is at its default.
    if (set && name == "CortexSize" && p.MapMargin == DefaultMapMarginFor(cortexSize))
        p.MapMargin = DefaultMapMarginFor(p.CortexSize);
    // A known name with a bad value has already left its message in `error`, so only an unknown
    // name is reported here.
    if (!found) {
        std::string names;
        for (const std::string& known : ParameterNames())
            names += (names.empty() ? "" : ", ") + known;
        error = "unknown parameter " + Quoted(name) + " (the parameters are " + names + ")";
    }
    return set;
}

namespace {
// The limits between the input parameters.
std::string CheckInputParameters(const Parameters& p)
{
    const InputParameters& in = p.input;
    // Two later rules depend on the filter: the OFF channel exists only with it, and the two
    // sigmas are compared only when it is on, so unfiltered sets may hold them in any order.
    const bool filtered = in.InputFilter == InputFilterKind::DifferenceOfGaussians;
    if (in.Input == InputKind::Images && in.InputImages.empty())
        return "Input = images needs InputImages, the folder of the pictures";
    if (in.Input != InputKind::Images && !in.InputImages.empty())
        return "InputImages is a folder for Input = images, not Input = " + std::string(WordOf(in.Input));
    if (!in.InputImagesRight.empty() && (in.Input != InputKind::Images || p.RightEye != RightEyeInput::Same))
        return "InputImagesRight (stereo partners) needs Input = images and RightEye = same";
    if (p.RightEye == RightEyeInput::Off && !filtered)
        return "RightEye = off shows the OFF channel and needs InputFilter = dog";
    if (filtered && !(in.FilterSurroundSigma > in.FilterCentreSigma))
        return "FilterSurroundSigma = " + ShortestText(in.FilterSurroundSigma) + ", FilterCentreSigma = " +
               ShortestText(in.FilterCentreSigma) + ": the surround must be wider than the centre";
    return {};
}
}  // namespace

// Returns the first fault found. The single ranges come first, in the order of ForEachParameter,
// because the comparisons after them rely on finite values within range.
std::string CheckParameters(const Parameters& p)
{
    std::string fault;
    ForEachParameter(p, [&](const char* name, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if constexpr (IsWordParameter<T>) {
            // WordOf gives an empty word for an enum value outside its table, which a cast from a
            // plain number could produce.
            if (fault.empty() && *WordOf(value) == '\0')
                fault = std::string(name) + ": one of " + WordList<T>();
        } else if constexpr (!std::is_same_v<T, std::string>) {
            // The visitor cannot stop the walk, so once a fault is found the remaining fields are
            // passed over to keep the first message.
            if (!fault.empty())
                return;
            const std::string what = std::string(name) + " = " + ShortestText(value) + ": ";
            if (!std::isfinite(static_cast<double>(value)))
                fault = what + "needs " + TypeText<T>();
            else if (const std::string range = OwnRange(name, static_cast<double>(value), p); !range.empty())
                fault = what + range;
        }
    });
    if (!fault.empty())
        return fault;
    // OwnRange has already held both radii between 0 and CortexSize - 1, so only their order is
    // left to test.
    if (p.ExcRadius > p.InhRadius)
        return "ExcRadius = " + std::to_string(p.ExcRadius) + ", InhRadius = " + std::to_string(p.InhRadius) +
               ": the radii need 0 <= ExcRadius <= InhRadius <= " + std::to_string(p.CortexSize - 1);
    const ScheduleConstants& s = p.schedule;
    // Together with the slope test below and ScheduleScale >= 0, this keeps the upper threshold
    // above the lower at every step. With the defaults the gap starts at 0.65 - 0.1 = 0.55; at t =
    // 20000, t × ScheduleScale is 1, the thresholds are 0.82 and 0.24, and the gap is 0.58.
    if (s.UpperThresholdStart <= s.LowerThresholdStart)
        return "UpperThresholdStart = " + ShortestText(s.UpperThresholdStart) +
               ", LowerThresholdStart = " + ShortestText(s.LowerThresholdStart) +
               ": the upper threshold must start above the lower one";
    if (s.UpperThresholdSlope < s.LowerThresholdSlope)
        return "UpperThresholdSlope = " + ShortestText(s.UpperThresholdSlope) +
               ", LowerThresholdSlope = " + ShortestText(s.LowerThresholdSlope) +
               ": the upper threshold must rise at least as fast as the lower one";
    fault = CheckInputParameters(p);
    return fault;
}

// With k = 2 the defaults give AffRadius 12, SigmaLong 15 and, divided by 4, AfferentRateStart
// 0.00175. MapMargin is multiplied like the other lengths, not derived again from the new cortex,
// so a margin chosen by hand keeps its proportion. The limits of the sheet sizes are not applied
// here, so the result needs CheckParameters.
Parameters ScaledParameters(const Parameters& p, int k)
{
    Parameters scaled = p;
    for (int* size : {&scaled.CortexSize, &scaled.RetinaSize, &scaled.MapMargin, &scaled.AffRadius,
                      &scaled.ExcRadius, &scaled.InhRadius})
        *size *= k;
    // A float times a whole number up to MaxCortexSize is exact in double; one rounding.
    for (float* sigma : {&scaled.SigmaLong, &scaled.SigmaShort})
        *sigma = static_cast<float>(static_cast<double>(*sigma) * k);
    const double area = static_cast<double>(k) * k;
    ScheduleConstants& s = scaled.schedule;
    for (double* rate : {&s.AfferentRateStart, &s.AfferentRateSlope, &s.ExcRateStart, &s.ExcRateSlope})
        *rate /= area;
    // InhRateValue is a float, unlike the other rates, so it is divided in double and rounded once
    // on the way back.
    s.InhRateValue = static_cast<float>(static_cast<double>(s.InhRateValue) / area);
    return scaled;
}

bool ShapesWeightWindows(std::string_view name)
{
    return name == "AffRadius" || name == "ExcRadius" || name == "InhRadius";
}

// Comparing texts works for every field type and misses no difference, since ParameterText gives
// different numbers different texts. When several radii differ, the first in parameter order is
// named.
std::string ChangedRadius(const Parameters& current, const Parameters& wanted)
{
    for (const std::string& name : ParameterNames())
        if (ShapesWeightWindows(name) && ParameterText(wanted, name) != ParameterText(current, name))
            return name;
    return {};
}

std::string ChangedSheet(const Parameters& current, const Parameters& wanted)
{
    for (const std::string& name : ParameterNames())
        if (IsSheetParameter(name) && ParameterText(wanted, name) != ParameterText(current, name))
            return name;
    return {};
}

ParameterValue ParameterValueOf(const Parameters& p, std::string_view name)
{
    // The variant starts as std::monostate, which is what an unknown name returns.
    ParameterValue result;
    ForEachParameter(p, [&](const char* field, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if (name != field)
            return;
        if constexpr (IsWordParameter<T>) {
            result = std::string(WordOf(value));
        } else if constexpr (std::is_same_v<T, std::string>) {
            result = value;
        } else if constexpr (std::is_same_v<T, int>) {
            result = value;
        } else {
            double number = 0;
            // Going through the text makes the float 0.9f come out as the double 0.9; a direct
            // conversion would show 0.8999999761581421.
            ReadNumber(ShortestText(value), number);
            result = number;
        }
    });
    return result;
}

std::string ParameterText(const Parameters& p, std::string_view name)
{
    std::string text;
    ForEachParameter(p, [&](const char* field, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if (name != field)
            return;
        if constexpr (IsWordParameter<T>)
            text = WordOf(value);
        else if constexpr (std::is_same_v<T, std::string>)
            text = value;
        else
            text = ShortestText(value);
    });
    return text;
}

std::string ParametersToml(const Parameters& p)
{
    std::string text = "# korvel parameters: name = value\n";
    // Names left out stand for defaults, so the file restores the same set when read over
    // DefaultParameters; read over another set, it leaves that set's values in those places.
    const std::vector<std::string> written = WrittenParameterNames(p);
    ForEachParameter(p, [&](const char* name, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if (std::find(written.begin(), written.end(), name) == written.end())
            return;
        text += std::string(name) + " = ";
        if constexpr (IsWordParameter<T>)
            text += Quoted(WordOf(value));
        else if constexpr (std::is_same_v<T, std::string>)
            text += TomlString(value);
        else
            text += ShortestText(value);
        text += '\n';
    });
    return text;
}

namespace {
// The text of a value in the file, from its first character to its last (toml++ keeps
// where each value lies, counting lines and columns from 1).
std::string SourceText(const std::vector<std::string>& lines, const toml::source_region& where)
{
    if (where.begin.line == 0 || where.begin.line > lines.size() || where.end.line != where.begin.line)
        return {};
    const std::string& line = lines[where.begin.line - 1];
    const std::size_t first = where.begin.column - 1;
    if (first >= line.size())
        return {};
    std::size_t last = line.size();
    // The end column is taken as one past the value. In "SigmaLong = 7.5" the value begins at
    // column 13 and ends at 16, so first is 12, last is 15 and three characters are cut out.
    // Without a usable end the rest of the line is taken.
    if (where.end.column > where.begin.column)
        last = std::min<std::size_t>(where.end.column - 1, line.size());
    std::string text = line.substr(first, last - first);
    // TOML allows underscores between digits; the number is the same without them.
    std::erase(text, '_');
    // The file is read in binary mode, so a line ending of CR LF leaves a '\r' behind when the
    // value reaches to the end of its line.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.pop_back();
    return text;
}
}  // namespace

namespace {
// Whether parameter `name` takes a number, and whether it takes text (a word or a
// folder); neither for an unknown name.
bool TakesNumber(std::string_view name)
{
    bool number = false;
    ForEachParameter(DefaultParameters, [&](const char* field, const auto& value) {
        using T = std::remove_cvref_t<decltype(value)>;
        if (name == field)
            number = !IsWordParameter<T> && !std::is_same_v<T, std::string>;
    });
    return number;
}
bool TakesText(std::string_view name)
{
    const std::vector<std::string> names = ParameterNames();
    // TakesNumber is false for an unknown name as well, so the name has to be looked up too.
    // Unknown names thus pass both kind checks in ReadParameterFile and get SetParameter's message
    // with the list of names.
    return !TakesNumber(name) && std::find(names.begin(), names.end(), name) != names.end();
}
}  // namespace

bool ReadParameterFile(const std::string& path, Parameters& p, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read parameter file " + path;
        return false;
    }
    std::stringstream content;
    content << file.rdbuf();
    const std::string text = content.str();
    toml::table table;
    try {
        table = toml::parse(text, path);
    } catch (const toml::parse_error& failure) {
        std::ostringstream where;
        where << failure.source().begin.line;
        error = path + ":" + where.str() + ": not a TOML parameter file: " + std::string(failure.description());
        return false;
    }
    // The parser holds a number as a double or a 64-bit integer. The lines are kept so that each
    // number can be cut from its own text and rounded only once, to the type of its field.
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        lines.push_back(line);

    // Values go into a copy, and `p` is replaced only after the last one is accepted, so a failure
    // at any entry leaves the caller's set whole.
    Parameters read = p;
    for (const auto& [key, node] : table) {
        const std::string name(key.str());
        const std::string at = path + ":" + std::to_string(node.source().begin.line) + ": ";
        std::string value;
        if (const toml::value<std::string>* word = node.as_string())
            value = word->get();
        else if (node.is_number())
            value = SourceText(lines, node.source());
        else {
            error = at + name + ": needs a number or, for a word or a folder, a quoted string";
            return false;
        }
        // SetParameter sees only text and would accept "7.5" from a quoted string, so the kind of
        // the TOML value is checked before the call.
        if (node.is_string() && TakesNumber(name)) {
            error = at + name + " = " + Quoted(value) + ": needs a number, not a quoted string";
            return false;
        }
        if (node.is_number() && TakesText(name)) {
            error = at + name + " = " + value + ": needs a quoted string";
            return false;
        }
        if (!SetParameter(read, name, value, error)) {
            error = at + error;
            return false;
        }
    }
    p = read;
    return true;
}

// The result can be edited and compared with another set through ChangedRadius and ChangedSheet,
// but its margin comes from the rule, so a margin chosen by hand has to be put back by the caller.
Parameters ParametersOf(const KORVEL& net)
{
    Parameters p;
    p.CortexSize = net.CortexSize;
    p.RetinaSize = net.RetinaSize;
    p.MapMargin = DefaultMapMarginFor(net.CortexSize);
    p.SigmaLong = net.SigmaLong;
    p.SigmaShort = net.SigmaShort;
    p.GammaExc = net.GammaExc;
    p.GammaInh = net.GammaInh;
    p.AffRadius = net.AffRadius;
    p.SettlePasses = net.SettlePasses;
    p.ExcRadius = net.ExcRadius;
    p.InhRadius = net.InhRadius;
    p.schedule = net.Schedule;
    p.RightEye = net.RightEye;
    p.input = net.Input;
    return p;
}

// The sheet sizes and MapMargin of `p` are passed over as well as the radii, and the input source
// is requested for the network's own RetinaSize. ChangedRadius and ChangedSheet tell whether `p`
// differs in a value that is not applied here.
void SetParametersKeepingWindows(KORVEL& net, const Parameters& p)
{
    std::shared_ptr<const InputSource> source = SharedInputSource(p, net.RetinaSize);  // may throw: first
    net.SigmaLong = p.SigmaLong;
    net.SigmaShort = p.SigmaShort;
    net.GammaExc = p.GammaExc;
    net.GammaInh = p.GammaInh;
    net.SettlePasses = p.SettlePasses;
    net.Schedule = p.schedule;
    net.RightEye = p.RightEye;
    net.Input = p.input;
    net.Source = std::move(source);
}

}  // namespace korvel
