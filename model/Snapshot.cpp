#include "model/Snapshot.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <zlib.h>

#include "model/MapMetrics.h"
#include "model/OutputFile.h"
#include "model/WeightDump.h"
#include "model/WeightWalk.h"

namespace korvel {

namespace {
constexpr char Magic[8] = {'K', 'O', 'R', 'V', 'E', 'L', 'S', 'N'};
constexpr int MapSide = korvel::DefaultMapSide;
constexpr std::size_t WeightFloats = WeightDumpFloats;
constexpr std::size_t SheetFloats = 2u * korvel::RetinaSide * korvel::RetinaSide + 2u * korvel::CortexSide * korvel::CortexSide;
// magic, version, 4 float and 6 int parameters, step count, generator state
constexpr std::size_t HeaderBytes = 8 + 4 + 10 * 4 + 4 + 4;
constexpr std::size_t BodyBytes = HeaderBytes + 4 * (SheetFloats + WeightFloats + MapSide * MapSide);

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
    void Skip(std::size_t n) { at_ += n; }

private:
    const unsigned char* data_;
    std::size_t at_ = 0;
};

// Visits every float of the state in file order; `f` takes a float reference.
template <class Net, class Visit>
void VisitState(Net& net, Visit&& f)
{
    for (auto& row : net.RetinaLeft) for (auto& v : row) f(v);
    for (auto& row : net.RetinaRight) for (auto& v : row) f(v);
    for (auto& row : net.Activity) for (auto& v : row) f(v);
    for (auto& row : net.PrevActivity) for (auto& v : row) f(v);
    korvel::VisitWindowWeights(net, [&](const korvel::WeightPosition&, auto& w) { f(w); });
}

std::uint32_t Checksum(const unsigned char* data, std::size_t size)
{
    return static_cast<std::uint32_t>(crc32(0L, data, static_cast<uInt>(size)));
}
}  // namespace

std::size_t SnapshotSize() { return BodyBytes + 4; }

namespace {
// Why a first map cannot be saved, or empty when it can.
std::string FirstMapFault(const std::vector<float>& firstMap)
{
    if (firstMap.size() == MapSide * MapSide)
        return {};
    return "the first map holds " + std::to_string(firstMap.size()) + " angles, not " +
           std::to_string(MapSide * MapSide);
}
}  // namespace

std::vector<unsigned char> EncodeSnapshot(const KORVEL& net, const std::vector<float>& firstMap)
{
    // A missing angle must not be saved as 0, which the reader would take as horizontal.
    if (const std::string fault = FirstMapFault(firstMap); !fault.empty())
        throw std::invalid_argument(fault);
    Writer out;
    out.bytes.reserve(SnapshotSize());
    out.bytes.insert(out.bytes.end(), Magic, Magic + sizeof Magic);
    out.U32(SnapshotFormatVersion);
    for (float p : {net.SigmaLong, net.SigmaShort, net.GammaExc, net.GammaInh}) out.F32(p);
    for (int p : {net.CortexSize, net.RetinaSize, net.AffRadius, net.SettlePasses, net.ExcRadius, net.InhRadius})
        out.I32(p);
    out.I32(net.StepCount);
    out.U32(RandomState());
    VisitState(net, [&](const float& v) { out.F32(v); });
    for (float angle : firstMap)
        out.F32(angle);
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
    Reader in(data);
    in.Skip(sizeof Magic);
    const std::uint32_t version = in.U32();
    if (version != SnapshotFormatVersion) {
        error = "snapshot format version " + std::to_string(version) + ", this program reads version " +
                std::to_string(SnapshotFormatVersion);
        return false;
    }
    // Parameters are compared bit for bit: a network of other parameters is another model.
    const korvel::NetworkParameters& p = korvel::DefaultParameters;
    const float floats[] = {p.SigmaLong, p.SigmaShort, p.GammaExc, p.GammaInh};
    const std::int32_t ints[] = {korvel::CortexSide, korvel::RetinaSide, p.AffRadius, p.SettlePasses, p.ExcRadius, p.InhRadius};
    for (float expected : floats) {
        const float got = in.F32();
        if (std::memcmp(&got, &expected, sizeof got) != 0) {
            error = "snapshot written for other sheet sizes or parameters";
            return false;
        }
    }
    for (std::int32_t expected : ints) {
        if (in.I32() != expected) {
            error = "snapshot written for other sheet sizes or parameters";
            return false;
        }
    }
    if (in.I32() < 0) {
        error = "damaged snapshot (negative step count)";
        return false;
    }
    if (size < SnapshotSize()) {
        error = "truncated snapshot";
        return false;
    }
    if (size > SnapshotSize()) {
        error = "damaged snapshot (trailing bytes)";
        return false;
    }
    Reader tail(data + BodyBytes);
    if (tail.U32() != Checksum(data, BodyBytes)) {
        error = "damaged snapshot (checksum mismatch)";
        return false;
    }
    // The first map is painted from these values: each must be one of the test angles.
    Reader map(data + BodyBytes - 4 * MapSide * MapSide);
    for (int i = 0; i < MapSide * MapSide; ++i) {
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

std::vector<float> RestoreSnapshot(const Snapshot& snapshot, KORVEL& net)
{
    Reader in(snapshot.bytes.data());
    in.Skip(HeaderBytes - 8);
    net.StepCount = in.I32();
    SetRandomState(in.U32());
    VisitState(net, [&](float& v) { v = in.F32(); });
    std::vector<float> firstMap(MapSide * MapSide);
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
    // Read at most one byte more than a snapshot holds: enough to tell a longer file.
    std::vector<unsigned char> bytes(SnapshotSize() + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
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
                       std::string& error)
{
    error = FirstMapFault(firstMap);
    if (!error.empty())
        return false;
    const std::vector<unsigned char> bytes = EncodeSnapshot(net, firstMap);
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
