// Shared helpers of the model tests: a reference for the integer generator, one network
// per test process, dense copies of a unit's weight window, a counting message pump and
// the window table of named units.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "model/Korvelmodel.h"

namespace korveltest {

// ---- The integer generator, written out independently of the model ----------------

constexpr std::uint32_t LcgMultiplier = 1103515245u;
constexpr std::uint32_t LcgIncrement = 12345u;

inline std::uint32_t LcgNext(std::uint32_t state) { return state * LcgMultiplier + LcgIncrement; }
// The value a draw returns once the state has been advanced to `state`.
inline int LcgValue(std::uint32_t state) { return static_cast<int>((state >> 16) & 0x7fffu); }
// The state one step before `state`.
std::uint32_t LcgPrevious(std::uint32_t state);
// A generator state whose next draws are `values` (at most two are searched for; a
// third and later value are only checked), or nothing when no state gives them.
std::optional<std::uint32_t> StateBefore(const std::vector<int>& values);
// The state `draws` draws after `state`.
std::uint32_t StateAfter(std::uint32_t state, int draws);

// ---- One network per process ------------------------------------------------------

constexpr std::uint32_t SharedSeed = 1;

// The process's network, built from SharedSeed. Every call resets what tests may change freely: both retinas,
// both activity sheets, StepCount 0, LogStream null, the parameters other than the radii
// to their defaults, the default message pump. Weights
// are rebuilt only when a test has announced, with WeightsChanged(), that it wrote some.
KORVEL& Network();
// Announces that the current test writes weights (call it before writing).
void WeightsChanged();
// Rebuilds the network now, from the generator state `state` (no seeding in between),
// and returns it. Marks the weights as changed unless `state` is SharedSeed's state.
KORVEL& RebuildNetworkFromState(std::uint32_t state);

inline std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A 64-bit fingerprint of `size` bytes (not cryptographic; fast).
std::uint64_t Fingerprint(const void* data, std::size_t size);
// Fingerprint of the network's sheets, weights and the fields before LogStream (the
// parameters and StepCount).
std::uint64_t NetworkFingerprint(const KORVEL& net);

// ---- Weight windows as dense grids -----------------------------------------------------

// Unit (row, col)'s window of `weights` copied into a grid of the whole source, `side`
// cells a side (24 for a retina, 72 for the sheet), row-major: element a · side + b is
// the weight from source cell (a, b), +0 outside the window.
std::vector<float> DenseWindow(const korvel::WindowWeights& weights, int row, int col, int side);
// Sets every weight of unit (row, col)'s window to `value`.
void FillWindow(korvel::WindowWeights& weights, int row, int col, float value);
// Sets every weight of every window to `value`.
void FillAllWindows(korvel::WindowWeights& weights, float value);

// ---- A counting message pump -----------------------------------------------------------

// Installs a hook that counts its calls, starting from 0; TearDown of ModelTest restores
// the default.
void CountPumps();
long PumpCount();

// ---- Windows of named units, as the sheet geometry defines them -------------------------

struct Range {
    int first;
    int last;
    int Size() const { return last - first + 1; }
    bool Contains(int x) const { return first <= x && x <= last; }
};

struct WindowCase {
    int row, col;
    Range affRows, affCols;  // retina rows and columns of the afferent window
    Range latRows, latCols;  // cortex rows and columns of the lateral window
    int core, ring;          // positions in the excitatory core and the inhibitory ring
};
const std::vector<WindowCase>& WindowCases();
std::string ToString(const WindowCase& unit);

// Chebyshev distance of source (k, l) from unit (r, c): core up to 3, ring 4 to 7.
inline int Distance(int r, int c, int k, int l)
{
    const int dr = k > r ? k - r : r - k;
    const int dc = l > c ? l - c : c - l;
    return dr > dc ? dr : dc;
}

// ---- Fixture -------------------------------------------------------------------------

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override { net = &Network(); }
    void TearDown() override { korvel::InstallMessagePump(nullptr); }
    KORVEL* net = nullptr;
};

// A temporary file for a log, read back as text.
class TemporaryStream {
public:
    TemporaryStream();
    ~TemporaryStream();
    FILE* Stream() const { return stream_; }
    std::string Contents() const;

private:
    FILE* stream_;
};

}  // namespace korveltest
