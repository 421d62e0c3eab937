#include "model/Snapshot.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

#include "model/MapMetrics.h"
#include "model/NetworkMemory.h"
#include "model/OutputFile.h"
#include "model/Parameters.h"
#include "model/WeightDump.h"
#include "model/WeightWalk.h"

namespace korvel {

namespace {
constexpr char Magic[8] = {'K', 'O', 'R', 'V', 'E', 'L', 'S', 'N'};
// magic, version, 4 float and 6 int parameters, step count, generator state
constexpr std::size_t HeaderBytes = 8 + 4 + 10 * 4 + 4 + 4;
// version 2: 9 double schedule constants, InhRateValue (float) and RightEye (int)
constexpr std::size_t ParameterRecordBytes = 9 * 8 + 4 + 4;
// version 3: Input, SpotCount, InputFilter, AfferentNormalisation (int), FilterCentreSigma,
// FilterSurroundSigma, InputGain (double), then InputImages and InputImagesRight, each
// as its length in bytes (uint32) and its bytes
constexpr std::size_t InputRecordFixedBytes = 4 * 4 + 3 * 8 + 4 + 4;
// version 4: CortexSize, RetinaSize, MapMargin (int), after the input record
constexpr std::size_t SheetRecordBytes = 3 * 4;

// Side of the first map of a network of `p`.
int MapSideOf(const Parameters& p) { return p.CortexSize - 2 * p.MapMargin; }

// Floats of the sheets: both retinas, the activity and the previous activity.
std::size_t SheetFloats(const Parameters& p)
{
    const std::size_t retina = p.RetinaSize, cortex = p.CortexSize;
    return 2 * retina * retina + 2 * cortex * cortex;
}

// Bytes before the input record (version 3), or before the checksum (versions 1 and 2).
std::size_t FixedBodyBytes(std::uint32_t version, const Parameters& p)
{
    const std::size_t mapSide = MapSideOf(p);
    return HeaderBytes + 4 * (SheetFloats(p) + WindowWeightCount(p) + mapSide * mapSide) +
           (version >= 2 ? ParameterRecordBytes : 0);
}

std::size_t InputRecordBytes(const InputParameters& in)
{
    return InputRecordFixedBytes + in.InputImages.size() + in.InputImagesRight.size();
}

class Writer {
public:
    std::vector<unsigned char> bytes;
    void U32(std::uint32_t v)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<unsigned char>(v >> shift));
    }
    void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
    void F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(bits);
    }
    void F64(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        U32(static_cast<std::uint32_t>(bits));
        U32(static_cast<std::uint32_t>(bits >> 32));
    }
};

// Reads only within the checked buffer: every caller has verified the length first.
class Reader {
public:
    explicit Reader(const unsigned char* data) : data_(data) {}
    std::uint32_t U32()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= static_cast<std::uint32_t>(data_[at_ + i]) << (8 * i);
        at_ += 4;
        return v;
    }
    std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
    float F32()
    {
        const std::uint32_t bits = U32();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    double F64()
    {
        const std::uint64_t low = U32();
        const std::uint64_t bits = low | static_cast<std::uint64_t>(U32()) << 32;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    void Skip(std::size_t n) { at_ += n; }

private:
    const unsigned char* data_;
    std::size_t at_ = 0;
};

// Visits every float of the state in file order; `f` takes a float reference.
template <class Net, class Visit>
void VisitState(Net& net, Visit&& f)
{
    auto cells = [&](auto& sheet) {
        for (std::size_t i = 0; i < sheet.Cells(); ++i)
            f(sheet.Data()[i]);
    };
    cells(net.RetinaLeft);
    cells(net.RetinaRight);
    cells(net.Activity);
    cells(net.PrevActivity);
    korvel::VisitWindowWeights(net, [&](const korvel::WeightPosition&, auto& w) { f(w); });
}

std::uint32_t Checksum(const unsigned char* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}
}  // namespace

std::uint32_t SnapshotVersionFor(const Parameters& parameters)
{
    const Parameters& d = DefaultParameters;
    if (parameters.CortexSize != d.CortexSize || parameters.RetinaSize != d.RetinaSize ||
        parameters.MapMargin != d.MapMargin)
        return 4;
    return parameters.input == DefaultParameters.input ? 2 : 3;
}

std::size_t SnapshotSize(const Parameters& parameters)
{
    const std::uint32_t version = SnapshotVersionFor(parameters);
    return FixedBodyBytes(version, parameters) + (version >= 3 ? InputRecordBytes(parameters.input) : 0) +
           (version >= 4 ? SheetRecordBytes : 0) + 4;
}

namespace {
// The parameters in the header of a snapshot of at least HeaderBytes: the four floats,
// the sheet sizes and the radii and passes, with the default margin for the sheet.
Parameters HeaderParameters(const unsigned char* data)
{
    Reader in(data);
    in.Skip(sizeof Magic + 4);
    Parameters p;
    p.SigmaLong = in.F32();
    p.SigmaShort = in.F32();
    p.GammaExc = in.F32();
    p.GammaInh = in.F32();
    p.CortexSize = in.I32();
    p.RetinaSize = in.I32();
    p.MapMargin = DefaultMapMarginFor(p.CortexSize);
    p.AffRadius = in.I32();
    p.SettlePasses = in.I32();
    p.ExcRadius = in.I32();
    p.InhRadius = in.I32();
    return p;
}

std::uint32_t Version(const unsigned char* data)
{
    Reader in(data + sizeof Magic);
    return in.U32();
}

// The parameter record of version 2, read into `p`; `fixed` is the snapshot's FixedBodyBytes.
void ReadParameterRecord(const unsigned char* data, std::size_t fixed, Parameters& p)
{
    Reader in(data + fixed - ParameterRecordBytes);
    ScheduleConstants& s = p.schedule;
    for (double* field : {&s.AfferentRateStart, &s.AfferentRateSlope, &s.ExcRateStart, &s.ExcRateSlope,
                          &s.LowerThresholdStart, &s.LowerThresholdSlope, &s.UpperThresholdStart,
                          &s.UpperThresholdSlope, &s.ScheduleScale})
        *field = in.F64();
    s.InhRateValue = in.F32();
    p.RightEye = static_cast<RightEyeInput>(in.I32());  // a value out of range fails CheckParameters
}

bool KnownVersion(std::uint32_t version) { return version >= 1 && version <= SnapshotFormatVersion; }

// The input record of version 3 at `at` (its FixedBodyBytes), within `size` bytes: read
// into `in`, its length into `bytes`. False when it runs past `size` or a folder is longer
// than a snapshot holds.
bool ReadInputRecord(const unsigned char* data, std::size_t size, std::size_t at, InputParameters& in,
                     std::size_t& bytes)
{
    if (size < at + InputRecordFixedBytes)
        return false;
    Reader record(data + at);
    in.Input = static_cast<InputKind>(record.I32());  // values out of range fail CheckParameters
    in.SpotCount = record.I32();
    in.InputFilter = static_cast<InputFilterKind>(record.I32());
    in.AfferentNormalisation = static_cast<AfferentNormalisationRule>(record.I32());
    in.FilterCentreSigma = record.F64();
    in.FilterSurroundSigma = record.F64();
    in.InputGain = record.F64();
    std::size_t next = at + InputRecordFixedBytes - 8;
    for (std::string* folder : {&in.InputImages, &in.InputImagesRight}) {
        Reader length(data + next);
        const std::size_t n = length.U32();
        if (n > MaxSnapshotFolderBytes || size < next + 4 + n + (folder == &in.InputImages ? 4 : 0))
            return false;
        folder->assign(reinterpret_cast<const char*>(data + next + 4), n);
        next += 4 + n;
    }
    bytes = next - at;
    return true;
}

// The sheet record of version 4: the last SheetRecordBytes before the checksum of a
// snapshot of `size` bytes (at least HeaderBytes + SheetRecordBytes + 4), read into `p`.
void ReadSheetRecord(const unsigned char* data, std::size_t size, Parameters& p)
{
    Reader in(data + size - 4 - SheetRecordBytes);
    p.CortexSize = in.I32();
    p.RetinaSize = in.I32();
    p.MapMargin = in.I32();
}

// The size of a snapshot whose header of HeaderBytes lies at `data`, or 0 when the header
// is not one of a snapshot this program reads; for versions 3 and 4 the largest it may
// have (for version 4 with a first map of the whole cortex).
std::size_t ExpectedSize(const unsigned char* data)
{
    const std::uint32_t version = Version(data);
    Parameters p = HeaderParameters(data);
    if (version >= 4)
        p.MapMargin = 0;
    if (std::memcmp(data, Magic, sizeof Magic) != 0 || !KnownVersion(version) || !CheckParameters(p).empty())
        return 0;
    return FixedBodyBytes(version, p) + (version >= 3 ? InputRecordFixedBytes + 2 * MaxSnapshotFolderBytes : 0) +
           (version >= 4 ? SheetRecordBytes : 0) + 4;
}

bool SameBits(const Parameters& a, const Parameters& b)
{
    bool same = true;
    ForEachParameter(a, [&](const char* name, const auto& value) {
        same = same && ParameterText(b, name) == ParameterText(a, name);
        (void)value;
    });
    return same;
}
}  // namespace

namespace {
// Why a first map cannot be saved for `net` with `mapMargin`, or empty when it can.
std::string FirstMapFault(const KORVEL& net, const std::vector<float>& firstMap, int mapMargin)
{
    Parameters p = ParametersOf(net);
    std::string error;
    if (!SetParameter(p, "MapMargin", std::to_string(mapMargin), error))
        return error;
    const std::size_t angles = static_cast<std::size_t>(MapSideOf(p)) * MapSideOf(p);
    if (firstMap.size() == angles)
        return {};
    return "the first map holds " + std::to_string(firstMap.size()) + " angles, not " + std::to_string(angles);
}
}  // namespace

std::vector<unsigned char> EncodeSnapshot(const KORVEL& net, const std::vector<float>& firstMap, int mapMargin)
{
    // A missing angle must not be saved as 0, which the reader would take as horizontal.
    if (const std::string fault = FirstMapFault(net, firstMap, mapMargin); !fault.empty())
        throw std::invalid_argument(fault);
    Parameters parameters = ParametersOf(net);
    parameters.MapMargin = mapMargin;
    const std::uint32_t version = SnapshotVersionFor(parameters);
    const InputParameters& in = parameters.input;
    if (in.InputImages.size() > MaxSnapshotFolderBytes || in.InputImagesRight.size() > MaxSnapshotFolderBytes)
        throw std::invalid_argument("a picture folder's name is longer than a snapshot holds (" +
                                    std::to_string(MaxSnapshotFolderBytes) + " bytes)");
    Writer out;
    out.bytes.reserve(SnapshotSize(parameters));
    out.bytes.insert(out.bytes.end(), Magic, Magic + sizeof Magic);
    out.U32(version);
    for (float p : {net.SigmaLong, net.SigmaShort, net.GammaExc, net.GammaInh}) out.F32(p);
    for (int p : {net.CortexSize, net.RetinaSize, net.AffRadius, net.SettlePasses, net.ExcRadius, net.InhRadius})
        out.I32(p);
    out.I32(net.StepCount);
    out.U32(RandomState());
    VisitState(net, [&](const float& v) { out.F32(v); });
    for (float angle : firstMap)
        out.F32(angle);
    const ScheduleConstants& s = net.Schedule;
    for (double constant : {s.AfferentRateStart, s.AfferentRateSlope, s.ExcRateStart, s.ExcRateSlope,
                            s.LowerThresholdStart, s.LowerThresholdSlope, s.UpperThresholdStart,
                            s.UpperThresholdSlope, s.ScheduleScale})
        out.F64(constant);
    out.F32(s.InhRateValue);
    out.I32(static_cast<std::int32_t>(net.RightEye));
    if (version >= 3) {
        for (int word : {static_cast<int>(in.Input), in.SpotCount, static_cast<int>(in.InputFilter),
                         static_cast<int>(in.AfferentNormalisation)})
            out.I32(word);
        for (double value : {in.FilterCentreSigma, in.FilterSurroundSigma, in.InputGain})
            out.F64(value);
        for (const std::string* folder : {&in.InputImages, &in.InputImagesRight}) {
            out.U32(static_cast<std::uint32_t>(folder->size()));
            out.bytes.insert(out.bytes.end(), folder->begin(), folder->end());
        }
    }
    if (version >= 4)
        for (int size : {parameters.CortexSize, parameters.RetinaSize, parameters.MapMargin})
            out.I32(size);
    out.U32(Checksum(out.bytes.data(), out.bytes.size()));
    return out.bytes;
}

bool DecodeSnapshot(const unsigned char* data, std::size_t size, Snapshot& snapshot, std::string& error)
{
    if (size < sizeof Magic || std::memcmp(data, Magic, sizeof Magic) != 0) {
        error = "not a korvel snapshot";
        return false;
    }
    if (size < HeaderBytes) {
        error = "truncated snapshot";
        return false;
    }
    const std::uint32_t version = Version(data);
    if (!KnownVersion(version)) {
        error = "snapshot format version " + std::to_string(version) + ", this program reads versions 1 to " +
                std::to_string(SnapshotFormatVersion);
        return false;
    }
    Parameters p = HeaderParameters(data);
    if (version < 4 && (p.CortexSize != korvel::CortexSide || p.RetinaSize != korvel::RetinaSide)) {
        error = "snapshot written for other sheet sizes";
        return false;
    }
    if (version >= 4) {
        if (size < HeaderBytes + SheetRecordBytes + 4) {
            error = "truncated snapshot";
            return false;
        }
        Parameters sheet;
        ReadSheetRecord(data, size, sheet);
        if (sheet.CortexSize != p.CortexSize || sheet.RetinaSize != p.RetinaSize) {
            error = "damaged snapshot (its sheet record says CortexSize " + std::to_string(sheet.CortexSize) +
                    ", RetinaSize " + std::to_string(sheet.RetinaSize) + ", its header " +
                    std::to_string(p.CortexSize) + ", " + std::to_string(p.RetinaSize) + ")";
            return false;
        }
        p.MapMargin = sheet.MapMargin;
    }
    // Version 1 held the defaults only: compared bit for bit, as that version did.
    if (version == 1 && !SameBits(p, DefaultParameters)) {
        error = "snapshot written for other sheet sizes or parameters";
        return false;
    }
    // The radii set the length; they are checked before it is computed from them.
    const std::string radii = CheckParameters(p);
    if (!radii.empty()) {
        error = "damaged snapshot (parameters: " + radii + ")";
        return false;
    }
    Reader step(data + HeaderBytes - 8);
    if (step.I32() < 0) {
        error = "damaged snapshot (negative step count)";
        return false;
    }
    const std::size_t fixed = FixedBodyBytes(version, p);
    std::size_t inputBytes = 0;
    const std::size_t sheetBytes = version >= 4 ? SheetRecordBytes : 0;
    if (version >= 4 && (!ReadInputRecord(data, size, fixed, p.input, inputBytes) ||
                         size != fixed + inputBytes + sheetBytes + 4)) {
        error = "damaged snapshot (its length, " + std::to_string(size) + " bytes, disagrees with its sheet " +
                "record: CortexSize " + std::to_string(p.CortexSize) + ", RetinaSize " +
                std::to_string(p.RetinaSize) + ", MapMargin " + std::to_string(p.MapMargin) + ")";
        return false;
    }
    if (version == 3 && !ReadInputRecord(data, size, fixed, p.input, inputBytes)) {
        error = size < fixed + InputRecordFixedBytes ? "truncated snapshot" : "damaged snapshot (input record)";
        return false;
    }
    const std::size_t body = fixed + inputBytes + sheetBytes;
    if (size < body + 4) {
        error = "truncated snapshot";
        return false;
    }
    if (size > body + 4) {
        error = "damaged snapshot (trailing bytes)";
        return false;
    }
    Reader tail(data + body);
    if (tail.U32() != Checksum(data, body)) {
        error = "damaged snapshot (checksum mismatch)";
        return false;
    }
    if (version >= 2) {
        ReadParameterRecord(data, fixed, p);
        if (const std::string fault = CheckParameters(p); !fault.empty()) {
            error = "damaged snapshot (parameters: " + fault + ")";
            return false;
        }
    }
    // The first map is painted from these values: each must be one of the test angles.
    const int mapSide = MapSideOf(p);
    Reader map(data + fixed - (version >= 2 ? ParameterRecordBytes : 0) - 4 * mapSide * mapSide);
    for (int i = 0; i < mapSide * mapSide; ++i) {
        if (TestAngleIndex(map.F32()) < 0) {
            error = "damaged snapshot (its first map holds a value that is no test angle)";
            return false;
        }
    }
    snapshot.bytes.assign(data, data + size);
    return true;
}

int SnapshotStepCount(const Snapshot& snapshot)
{
    Reader in(snapshot.bytes.data());
    in.Skip(HeaderBytes - 8);
    return in.I32();
}

Parameters SnapshotParameters(const Snapshot& snapshot)
{
    const unsigned char* data = snapshot.bytes.data();
    Parameters p = HeaderParameters(data);
    const std::uint32_t version = Version(data);
    if (version >= 4)
        ReadSheetRecord(data, snapshot.bytes.size(), p);
    const std::size_t fixed = FixedBodyBytes(version, p);
    if (version >= 2)
        ReadParameterRecord(data, fixed, p);
    std::size_t inputBytes = 0;
    if (version >= 3)
        ReadInputRecord(data, snapshot.bytes.size(), fixed, p.input, inputBytes);
    return p;
}

std::vector<float> RestoreSnapshot(const Snapshot& snapshot, KORVEL& net)
{
    const Parameters p = SnapshotParameters(snapshot);
    if (p.AffRadius != net.AffRadius || p.ExcRadius != net.ExcRadius || p.InhRadius != net.InhRadius)
        throw std::invalid_argument("the snapshot's network has other radii than the one it is restored into");
    SetParametersKeepingWindows(net, p);
    Reader in(snapshot.bytes.data());
    in.Skip(HeaderBytes - 8);
    net.StepCount = in.I32();
    SetRandomState(in.U32());
    VisitState(net, [&](float& v) { v = in.F32(); });
    std::vector<float> firstMap(static_cast<std::size_t>(MapSideOf(p)) * MapSideOf(p));
    for (float& angle : firstMap)
        angle = in.F32();
    return firstMap;
}

bool ReadSnapshotFile(const std::string& path, Snapshot& snapshot, std::string& error)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // The header says how long the snapshot is; read at most one byte more than that:
    // enough to tell a longer file. A header that says nothing is decoded as it is.
    std::vector<unsigned char> bytes(HeaderBytes);
    std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
    if (const std::size_t expected = got == HeaderBytes ? ExpectedSize(bytes.data()) : 0; expected > 0) {
        bytes.resize(expected + 1);
        got += std::fread(bytes.data() + HeaderBytes, 1, bytes.size() - HeaderBytes, file);
    }
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) {
        error = "cannot read " + path;
        return false;
    }
    if (!DecodeSnapshot(bytes.data(), got, snapshot, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool WriteSnapshotFile(const std::string& path, const KORVEL& net, const std::vector<float>& firstMap,
                       std::string& error, int mapMargin)
{
    error = FirstMapFault(net, firstMap, mapMargin);
    if (!error.empty())
        return false;
    const std::vector<unsigned char> bytes = EncodeSnapshot(net, firstMap, mapMargin);
    ReplacingFile file(path, "wb");
    if (!file.Stream()) {
        error = file.Error();
        return false;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file.Stream());
    if (!file.Commit()) {
        error = file.Error();
        return false;
    }
    return true;
}

}  // namespace korvel
