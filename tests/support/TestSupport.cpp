/*
 * Supplies the model tests with a shared network, a reference random generator that runs both
 * ways, and hashes and copies of network data to compare. Network() rebuilds the weights only
 * while weightsChanged is set, but resets sheets and parameters on each call.
 * RebuildNetworkFromState sets that flag for a state other than SharedSeed, so its weights do not
 * reach the next test that calls Network().
 */
#include "TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>

using namespace korvel;

namespace korveltest {

std::uint32_t LcgPrevious(std::uint32_t state)
{
    // The multiplier is odd, so it has an inverse modulo 2^32 (Newton's iteration).
    std::uint32_t inverse = LcgMultiplier;
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each round
    // doubles them: 6, 12, 24, 48, which covers all 32 bits after four rounds.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - LcgMultiplier * inverse;
    // Undoes LcgNext in reverse order; unsigned arithmetic wraps, so a state below the increment
    // works too.
    return (state - LcgIncrement) * inverse;
}

std::optional<std::uint32_t> StateBefore(const std::vector<int>& values)
{
    if (values.empty())
        return std::nullopt;
    // The values depend on bits 16 … 30 of the state only, and bits below 31 evolve on
    // their own: fix bits 16 … 30 of the first advanced state and try its 65,536 low halves.
    for (std::uint32_t low = 0; low < 65536u; ++low) {
        std::uint32_t state = (static_cast<std::uint32_t>(values[0]) << 16) | low;
        bool matches = true;
        // Starts at 1 because values[0] is built into the state. With a single value, low = 0
        // matches at once.
        for (std::size_t i = 1; i < values.size() && matches; ++i) {
            state = LcgNext(state);
            matches = LcgValue(state) == values[i];
        }
        // The match is the state after the first draw, and a draw advances before it reads, so the
        // answer lies one step back.
        if (matches)
            return LcgPrevious((static_cast<std::uint32_t>(values[0]) << 16) | low);
    }
    return std::nullopt;
}

std::uint32_t StateAfter(std::uint32_t state, int draws)
{
    for (int i = 0; i < draws; ++i)
        state = LcgNext(state);
    return state;
}

namespace {
KORVEL* sharedNetwork = nullptr;
// True while the weights may differ from those built from SharedSeed.
bool weightsChanged = true;

// The shared network keeps its address: tests hold references to it across rebuilds.
void Build(std::uint32_t state)
{
    // Comes before the construction, which is to start from this state.
    SetRandomState(state);
    if (!sharedNetwork)
        sharedNetwork = new KORVEL;
    else
        *sharedNetwork = KORVEL();
}

void ResetSheets(KORVEL& net)
{
    net.RetinaLeft.Fill(0.0f);
    net.RetinaRight.Fill(0.0f);
    net.Activity.Fill(0.0f);
    net.PrevActivity.Fill(0.0f);
    net.StepCount = 0;
    net.LogStream = nullptr;
    // The parameters that tests may change without touching the weight windows.
    korvel::SetParametersKeepingWindows(net, korvel::DefaultParameters);
}

std::atomic<long> pumps{0};
void CountingPump() { ++pumps; }
}  // namespace

KORVEL& Network()
{
    InstallMessagePump(nullptr);
    if (!sharedNetwork || weightsChanged) {
        Build(SharedSeed);
        weightsChanged = false;
    }
    ResetSheets(*sharedNetwork);
    return *sharedNetwork;
}

void WeightsChanged() { weightsChanged = true; }

KORVEL& RebuildNetworkFromState(std::uint32_t state)
{
    Build(state);
    weightsChanged = state != SharedSeed;
    return *sharedNetwork;
}

// The size enters the start value, so zero-filled blocks of different lengths start apart. 20
// bytes are taken as two 8-byte words and four single bytes; the words make the result depend on
// the machine's byte order.
std::uint64_t Fingerprint(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ size;
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        // Multiplication carries differences only towards higher bits; the shift brings them back
        // down.
        hash ^= hash >> 29;
    }
    for (; i < size; ++i)
        hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    return hash;
}

std::uint64_t NetworkFingerprint(const KORVEL& net)
{
    // The fields one by one: the bytes between them (padding) are not the network's.
    const float floats[] = {net.SigmaLong, net.SigmaShort, net.GammaExc, net.GammaInh};
    const int ints[] = {net.CortexSize, net.RetinaSize, net.AffRadius, net.SettlePasses,
                        net.StepCount,  net.ExcRadius,  net.InhRadius};
    std::uint64_t hash = Fingerprint(floats, sizeof floats) * 0x100000001B3ull ^ Fingerprint(ints, sizeof ints);
    // Multiplying before each xor makes the order of the parts count. Bits are compared, not
    // values: +0 and -0 give different prints.
    auto add = [&](const float* data, std::size_t count) {
        hash = hash * 0x100000001B3ull ^ Fingerprint(data, count * sizeof(float));
    };
    for (const korvel::Sheet* sheet : {&net.RetinaLeft, &net.RetinaRight, &net.Activity, &net.PrevActivity})
        add(sheet->Data(), sheet->Cells());
    for (const korvel::WindowWeights* weights : {&net.AffLeft, &net.AffRight, &net.Lateral})
        add(weights->Data(), weights->Count());
    return hash;
}

std::vector<float> DenseWindow(const korvel::WindowWeights& weights, int row, int col, int side)
{
    // `side` must be greater than the last row and column of the window, or the copy would write
    // outside the grid. With side 24, source cell (2, 3) goes to element 2 · 24 + 3 = 51.
    std::vector<float> grid(static_cast<std::size_t>(side) * side, 0.0f);
    const korvel::WindowSpan rows = weights.Along(row), cols = weights.Along(col);
    for (int a = rows.first; a <= rows.last; ++a)
        for (int b = cols.first; b <= cols.last; ++b)
            grid[static_cast<std::size_t>(a) * side + b] = weights[row][col][a][b];
    return grid;
}

// Neither this nor FillAllWindows sets weightsChanged; the test must call WeightsChanged() itself.
void FillWindow(korvel::WindowWeights& weights, int row, int col, float value)
{
    const korvel::WindowSpan rows = weights.Along(row), cols = weights.Along(col);
    for (int a = rows.first; a <= rows.last; ++a)
        for (int b = cols.first; b <= cols.last; ++b)
            weights[row][col][a][b] = value;
}

void FillAllWindows(korvel::WindowWeights& weights, float value)
{
    std::fill(weights.Data(), weights.Data() + weights.Count(), value);
}

void CountPumps()
{
    pumps = 0;
    InstallMessagePump(CountingPump);
}

long PumpCount() { return pumps; }

// Unit (2, 3) as an example: its lateral window has rows 0 … 9 and columns 0 … 10, 110 positions.
// The core has rows 0 … 5 and columns 0 … 6, which makes 42, and leaves 68 for the ring.
const std::vector<WindowCase>& WindowCases()
{
    // Retina rows and columns under cortex row x are x / 3 ± 6, clipped to 0 … 23;
    // lateral windows are x ± 7 clipped to 0 … 71, the core the part within ± 3.
    static const std::vector<WindowCase> cases = {
        {0, 0, {0, 6}, {0, 6}, {0, 7}, {0, 7}, 16, 48},
        {36, 36, {6, 18}, {6, 18}, {29, 43}, {29, 43}, 49, 176},
        {71, 71, {17, 23}, {17, 23}, {64, 71}, {64, 71}, 16, 48},
        {0, 71, {0, 6}, {17, 23}, {0, 7}, {64, 71}, 16, 48},
        {71, 0, {17, 23}, {0, 6}, {64, 71}, {0, 7}, 16, 48},
        {20, 20, {0, 12}, {0, 12}, {13, 27}, {13, 27}, 49, 176},
        {2, 3, {0, 6}, {0, 7}, {0, 9}, {0, 10}, 42, 68},
        {36, 0, {6, 18}, {0, 6}, {29, 43}, {0, 7}, 28, 92},
        {70, 1, {17, 23}, {0, 6}, {63, 71}, {0, 8}, 25, 56},
        {35, 53, {5, 17}, {11, 23}, {28, 42}, {46, 60}, 49, 176},
    };
    return cases;
}

std::string ToString(const WindowCase& unit)
{
    return "unit (" + std::to_string(unit.row) + ", " + std::to_string(unit.col) + ")";
}

TemporaryStream::TemporaryStream() : stream_(std::tmpfile()) {}

// tmpfile gives null on failure, hence the check; closing the stream also deletes the file.
TemporaryStream::~TemporaryStream()
{
    if (stream_)
        std::fclose(stream_);
}

std::string TemporaryStream::Contents() const
{
    std::fflush(stream_);
    // The position serves as the length, so it must stand at the end of the file, as it does after
    // writing.
    const long end = std::ftell(stream_);
    std::string text(static_cast<std::size_t>(end), '\0');
    std::rewind(stream_);
    const std::size_t got = std::fread(text.data(), 1, text.size(), stream_);
    text.resize(got);
    // Back to the end, so that later writes append; C also requires a positioning call between
    // reading and writing.
    std::fseek(stream_, 0, SEEK_END);
    return text;
}

}  // namespace korveltest
