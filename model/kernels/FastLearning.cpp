// The fast learning kernel.
//
// Why it equals the reference (ReferenceLearn):
//
// - Units are independent: a unit's update reads the sheets, which Learn does not write,
//   and writes only its own weights. So units may be grouped and split over threads.
// - Group sums in lanes (UnitLanes.h): each of a unit's four group sums is the
//   reference's chain, sum = float(((rate·y)·x + w) + sum) after every position in the
//   reference's order; the lanes of a block, and the two chains of a lane (left and
//   right, core and ring), merely run side by side.
// - Edges: a lane's terms outside its clipped window are zeros, which can change a
//   group sum only in the sign of a zero (UnitLanes.h); a zero group sum of either sign
//   keeps the numerators undivided. The zero terms need a finite rate·y, checked per
//   group; a group of units with a non-finite one is learned unit by unit, as the
//   reference does.
// - Updates: each new weight is its numerator, recomputed in double as the reference
//   writes it, divided by the float group sum and rounded once. Keeping a numerator
//   undivided when the group sum is zero is the same as dividing it by 1, and dividing
//   by 1 leaves every double as it is: a group whose sum is 0 or 1 takes no division. A
//   row is written back only where a weight's bits change. Where the processor has AVX2,
//   rows run four positions to an instruction: the same operations on each lane.
// - Zero Hebbian terms in float: most units are silent (y = 0), so all their Hebbian
//   terms are zeros, and the right eye's are zeros for every unit while RetinaRight is
//   all zero. Where a group's every product rate·y·x is a zero (rate·y = ±0 with finite
//   inputs, or all inputs ±0 with rate·y finite in float), the product in float is the
//   same zero, the numerator zero + w is exact in float as in double, and a sum or
//   quotient of two floats rounds alike in float and in double (LaneMath.h). Such groups
//   are summed and updated in float lanes, eight weights to an instruction with AVX2.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "FastKernels.h"
#include "model/Parallel.h"
#include "PackedWeights.h"
#include "ReferenceKernels.h"
#include "ThreadPool.h"
#include "ThreadScratch.h"
#include "UnitLanes.h"

#if KORVEL_LANES_SSE2 && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace korvel {

using namespace lanes;

namespace {

struct Rates {
    double afferent;
    double excitatory;
    double inhibitory;
};

// Rows of one weight group: `rows` rows of `count` positions, the weights of row r at
// w + r·wStride and their inputs at x + r·xStride.
struct RowBlock {
    float* w;
    long wStride;
    const float* x;
    long xStride;
    int rows;
    int count;
};
// The update of a block of rows (EachRow of UpdateRow), and in float (of UpdateFloatRow).
using RowUpdate = void (*)(const RowBlock& block, double hebbian, double divisor);
using FloatRowUpdate = void (*)(const RowBlock& block, float hebbian, float divisor);

// Every row of `block` by the row update Row.
template <auto Row, class Factor>
void EachRow(const RowBlock& block, Factor hebbian, Factor divisor)
{
    for (int r = 0; r < block.rows; ++r)
        Row(block.w + r * block.wStride, block.x + r * block.xStride, block.count, hebbian, divisor);
}

// What Learn reads besides the weights, prepared once by the calling thread in memory it
// keeps between calls (ThreadScratch).
struct LearnInputs {
    RetinaFrame retinaLeft;
    RetinaFrame retinaRight;
    SheetFrame activity;
    FloatRetinaFrame retinaLeftFloat;
    FloatRetinaFrame retinaRightFloat;
    FloatSheetFrame activityFloat;
    // The retinas as the afferent lanes read them.
    LaneRetina<double> laneLeft, laneRight;
    LaneRetina<float> laneLeftFloat, laneRightFloat;
    bool retinasFinite;
    bool retinaRightZero;  // every RetinaRight cell ±0
    bool activityFinite;
    bool joint;  // AfferentNormalisation joint: one afferent sum over both eyes
    bool wide;   // WideVectorsInUse
    RowUpdate rows;
    FloatRowUpdate floatRows;
};

// The inputs of lateral window row k of a group's lanes: block b's four units are four
// neighbouring columns, from `first` on for block 0 (UnitLanes.h).
template <class Cell>
LaneInputs<Cell> LateralInputs(const Frame<Cell>& frame, int k, int first)
{
    return {frame.At(k, first), BlockLanes, 1};
}

// For each unit of a group, which of its groups have only zero products rate·y·x (see
// the top) and are therefore computed in float.
struct ZeroProducts {
    bool left;
    bool right;
    bool lateral;  // core and ring
};

// The divisor of a group whose float sum is `sum`.
double Divisor(float sum) { return sum == 0.0f ? 1.0 : static_cast<double>(sum); }

// The new value of a weight: its numerator recomputed in double as the reference writes
// it, divided by the group's divisor, rounded to float. A division by 1 leaves every double
// as it is, so a group whose sum is 1 (or 0) needs none.
inline Packed4 Updated(Doubles4 hebbian, Doubles4 divisor, bool divide, Packed4 inputs, Packed4 weights)
{
    const Doubles4 numerator = Add(Mul(hebbian, Widen(inputs)), Widen(weights));
    return Pack(Round(divide ? Div(numerator, divisor) : numerator));
}

// Rows of fewer than four positions, one position at a time.
void UpdateShortRow(float* w, const float* x, int count, double hebbian, double divisor)
{
    const Doubles4 h = Broadcast(hebbian);
    const Doubles4 d = Broadcast(divisor);
    for (int b = 0; b < count; ++b)
        StoreUpTo4(w + b, Updated(h, d, divisor != 1.0, LoadUpTo4(x + b, 1), LoadUpTo4(w + b, 1)), 1);
}

// A row, four positions at a time (a row of fewer by UpdateShortRow). A row whose length
// is not a multiple of four ends with four positions that overlap the ones before; they are
// computed first, from the old weights, and stored last, the overlapped positions getting
// the same values once more. Four positions are written back only if a weight's bits
// change: writing a float over the same bits changes nothing, and many groups are already
// normalised (sum exactly 1, no Hebbian term), so their memory is left unwritten.
void UpdateRow(float* w, const float* x, int count, double hebbian, double divisor)
{
    if (count < 4) {
        UpdateShortRow(w, x, count, hebbian, divisor);
        return;
    }
    const Doubles4 h = Broadcast(hebbian);
    const Doubles4 d = Broadcast(divisor);
    const bool divide = divisor != 1.0;
    const int tail = count - 4;
    const Packed4 tailOld = LoadUpTo4(w + tail, 4);
    const Packed4 tailNew = Updated(h, d, divide, LoadUpTo4(x + tail, 4), tailOld);
    for (int at = 0; at + 4 <= count; at += 4) {
        const Packed4 old = LoadUpTo4(w + at, 4);
        const Packed4 updated = Updated(h, d, divide, LoadUpTo4(x + at, 4), old);
        if (!SameBits(updated, old))
            StoreUpTo4(w + at, updated, 4);
    }
    if (count % 4 != 0 && !SameBits(tailNew, tailOld))
        StoreUpTo4(w + tail, tailNew, 4);
}

#if KORVEL_LANES_SSE2 && defined(__GNUC__)
// The same with four doubles to an instruction (AVX2), for processors that have it: the
// same IEEE operations on each lane, twice as many divisions per cycle.
__attribute__((target("avx2"))) __m128 UpdatedWide(__m256d hebbian, __m256d divisor, bool divide, const float* x,
                                                   __m128 old)
{
    __m256d numerator = _mm256_add_pd(_mm256_mul_pd(hebbian, _mm256_cvtps_pd(_mm_loadu_ps(x))), _mm256_cvtps_pd(old));
    if (divide)
        numerator = _mm256_div_pd(numerator, divisor);
    return _mm256_cvtpd_ps(numerator);
}

__attribute__((target("avx2"))) void UpdateRowWide(float* w, const float* x, int count, double hebbian,
                                                   double divisor)
{
    if (count < 4) {
        UpdateShortRow(w, x, count, hebbian, divisor);
        return;
    }
    const __m256d h = _mm256_set1_pd(hebbian);
    const __m256d d = _mm256_set1_pd(divisor);
    const bool divide = divisor != 1.0;
    const int tail = count - 4;
    const __m128 tailOld = _mm_loadu_ps(w + tail);
    const __m128 tailNew = UpdatedWide(h, d, divide, x + tail, tailOld);
    for (int at = 0; at + 4 <= count; at += 4) {
        const __m128 old = _mm_loadu_ps(w + at);
        const __m128 updated = UpdatedWide(h, d, divide, x + at, old);
        if (!SameBits(updated, old))
            _mm_storeu_ps(w + at, updated);
    }
    if (count % 4 != 0 && !SameBits(tailNew, tailOld))
        _mm_storeu_ps(w + tail, tailNew);
}

#endif

// The float form of Updated, for groups whose products are zeros.
inline Packed4 UpdatedFloat(Packed4 hebbian, Packed4 divisor, bool divide, Packed4 inputs, Packed4 weights)
{
    const Packed4 numerator = AddFloats(MulFloats(hebbian, inputs), weights);
    return divide ? DivFloats(numerator, divisor) : numerator;
}

// A row in float, four positions at a time as UpdateRow does; a row of fewer than
// four positions in one step, from the positions it has.
void UpdateFloatRow(float* w, const float* x, int count, float hebbian, float divisor)
{
    const Packed4 h = BroadcastFloat(hebbian);
    const Packed4 d = BroadcastFloat(divisor);
    const bool divide = divisor != 1.0f;
    if (count < 4) {
        const Packed4 old = LoadUpTo4(w, count);
        const Packed4 updated = UpdatedFloat(h, d, divide, LoadUpTo4(x, count), old);
        if (!SameBits(updated, old))
            StoreUpTo4(w, updated, count);
        return;
    }
    const int tail = count - 4;
    const Packed4 tailOld = LoadUpTo4(w + tail, 4);
    const Packed4 tailNew = UpdatedFloat(h, d, divide, LoadUpTo4(x + tail, 4), tailOld);
    for (int at = 0; at + 4 <= count; at += 4) {
        const Packed4 old = LoadUpTo4(w + at, 4);
        const Packed4 updated = UpdatedFloat(h, d, divide, LoadUpTo4(x + at, 4), old);
        if (!SameBits(updated, old))
            StoreUpTo4(w + at, updated, 4);
    }
    if (count % 4 != 0 && !SameBits(tailNew, tailOld))
        StoreUpTo4(w + tail, tailNew, 4);
}

#if KORVEL_LANES_SSE2 && defined(__GNUC__)
// The same eight positions at a time, for rows of eight or more.
__attribute__((target("avx2"))) __m256 UpdatedFloatWide(__m256 hebbian, __m256 divisor, bool divide, const float* x,
                                                        __m256 old)
{
    const __m256 numerator = _mm256_add_ps(_mm256_mul_ps(hebbian, _mm256_loadu_ps(x)), old);
    return divide ? _mm256_div_ps(numerator, divisor) : numerator;
}

__attribute__((target("avx2"))) bool SameBitsWide(__m256 a, __m256 b)
{
    return _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_castps_si256(a), _mm256_castps_si256(b))) == -1;
}

__attribute__((target("avx2"))) void UpdateFloatRowWide(float* w, const float* x, int count, float hebbian,
                                                        float divisor)
{
    if (count < 8) {
        UpdateFloatRow(w, x, count, hebbian, divisor);
        return;
    }
    const __m256 h = _mm256_set1_ps(hebbian);
    const __m256 d = _mm256_set1_ps(divisor);
    const bool divide = divisor != 1.0f;
    const int tail = count - 8;
    const __m256 tailOld = _mm256_loadu_ps(w + tail);
    const __m256 tailNew = UpdatedFloatWide(h, d, divide, x + tail, tailOld);
    for (int at = 0; at + 8 <= count; at += 8) {
        const __m256 old = _mm256_loadu_ps(w + at);
        const __m256 updated = UpdatedFloatWide(h, d, divide, x + at, old);
        if (!SameBitsWide(updated, old))
            _mm256_storeu_ps(w + at, updated);
    }
    if (count % 8 != 0 && !SameBitsWide(tailNew, tailOld))
        _mm256_storeu_ps(w + tail, tailNew);
}

#endif

// The row updates of a learning step, in double and in float.
struct RowUpdates {
    RowUpdate rows;
    FloatRowUpdate floatRows;
};
constexpr RowUpdates NarrowRowUpdates{EachRow<UpdateRow, double>, EachRow<UpdateFloatRow, float>};

#if KORVEL_LANES_SSE2 && defined(__GNUC__)
constexpr RowUpdates WideRowUpdates{EachRow<UpdateRowWide, double>, EachRow<UpdateFloatRowWide, float>};

const RowUpdates& ChosenRowUpdates() { return WideVectorsInUse() ? WideRowUpdates : NarrowRowUpdates; }
#else
const RowUpdates& ChosenRowUpdates() { return NarrowRowUpdates; }
#endif

// The update of one weight group: weights[b] ← float((hebbian·inputs[b] + weights[b]) /
// divisor), row by row; in float where the group's products are zeros.
class GroupUpdate {
public:
    GroupUpdate(const LearnInputs& in, double hebbian, float sum, bool inFloat)
        : in_(in), hebbian_(hebbian), divisor_(Divisor(sum)), inFloat_(inFloat)
    {
    }
    // Positions [first, last] of `rows` rows: the weights of row r from weights + r·wStride
    // on (position first first), their inputs at inputs + r·xStride (position 0 first).
    void Rows(float* weights, long wStride, const float* inputs, long xStride, int rows, int first, int last) const
    {
        const RowBlock block{weights, wStride, inputs + first, xStride, rows, last - first + 1};
        if (rows <= 0 || block.count <= 0)
            return;
        if (inFloat_)
            in_.floatRows(block, static_cast<float>(hebbian_), static_cast<float>(divisor_));
        else
            in_.rows(block, hebbian_, divisor_);
    }

private:
    const LearnInputs& in_;
    double hebbian_;
    double divisor_;  // a float's value, or 1
    bool inFloat_;
};

// The Hebbian factors rate·y of the lanes of a group's blocks, in double and in float,
// and which blocks compute in float: those whose four lanes all have zero products.
struct BlockFactors {
    Doubles4 hebbian[GroupBlocks];
    Packed4 hebbianFloat[GroupBlocks];
    bool inFloat[GroupBlocks];
};

// The group sums of a group's three blocks of lanes, one chain per lane: sum =
// float(((hebbian · input) + weight) + sum) after each position. In float where every
// block's products are zeros (the same values; see the top), else in double. The three
// blocks' chains advance side by side in registers, so that one addition's latency hides
// behind the others'.
class BlockSums {
public:
    // Sums that compute in float if `inFloat`, with AVX2 in double if `wide`.
    BlockSums(bool inFloat, bool wide) : inFloat_(inFloat), wide_(wide)
    {
        for (int b = 0; b < GroupBlocks; ++b) {
            float_[b] = ZeroPacked();
            double_[b] = ZeroFloats();
        }
    }
    // Whether every block of `factors` has only zero products.
    static bool AllInFloat(const BlockFactors& factors)
    {
        return std::all_of(factors.inFloat, factors.inFloat + GroupBlocks, std::identity());
    }
    // Adds positions d0 ≤ d < d1 of a window row: weight w[d][b] of block b, its inputs
    // x.Of(b, d) (xf in float), its factor from `factors`.
    void AddRow(const BlockFactors& factors, ColumnsOf w, LaneInputs<double> x, LaneInputs<float> xf, int d0, int d1)
    {
        if (inFloat_) {
            Packed4 s0 = float_[0], s1 = float_[1], s2 = float_[2];
            const Packed4 h0 = factors.hebbianFloat[0], h1 = factors.hebbianFloat[1], h2 = factors.hebbianFloat[2];
            for (int d = d0; d < d1; ++d) {
                s0 = AddFloats(AddFloats(MulFloats(h0, LoadUpTo4(xf.Of(0, d), 4)), w[d][0]), s0);
                s1 = AddFloats(AddFloats(MulFloats(h1, LoadUpTo4(xf.Of(1, d), 4)), w[d][1]), s1);
                s2 = AddFloats(AddFloats(MulFloats(h2, LoadUpTo4(xf.Of(2, d), 4)), w[d][2]), s2);
            }
            float_[0] = s0, float_[1] = s1, float_[2] = s2;
        } else if (wide_) {
            AddRowWide(factors, w, x, d0, d1);
        } else {
            Floats4 s0 = double_[0], s1 = double_[1], s2 = double_[2];
            const Doubles4 h0 = factors.hebbian[0], h1 = factors.hebbian[1], h2 = factors.hebbian[2];
            for (int d = d0; d < d1; ++d) {
                s0 = Round(Add(Add(Mul(h0, LoadDoubles(x.Of(0, d))), Widen(w[d][0])), Widen(s0)));
                s1 = Round(Add(Add(Mul(h1, LoadDoubles(x.Of(1, d))), Widen(w[d][1])), Widen(s1)));
                s2 = Round(Add(Add(Mul(h2, LoadDoubles(x.Of(2, d))), Widen(w[d][2])), Widen(s2)));
            }
            double_[0] = s0, double_[1] = s1, double_[2] = s2;
        }
    }
    // The sums into sum[unit(b, i)] for lane i of block b.
    template <class LaneUnit>
    void Store(float (&sum)[GroupUnits], const LaneUnit& unit) const
    {
        for (int b = 0; b < GroupBlocks; ++b) {
            float lane[BlockLanes];
            if (inFloat_)
                StoreUpTo4(lane, float_[b], 4);
            else
                StoreFloats(lane, double_[b]);
            for (int i = 0; i < BlockLanes; ++i)
                sum[unit(b, i)] = lane[i];
        }
    }

private:
#if KORVEL_LANES_SSE2 && defined(__GNUC__)
    // AddRow in double with four doubles to an instruction: lane for lane the same
    // operations.
    __attribute__((target("avx2"))) void AddRowWide(const BlockFactors& factors, ColumnsOf w, LaneInputs<double> x,
                                                    int d0, int d1)
    {
        __m128 s[GroupBlocks];
        __m256d h[GroupBlocks];
        for (int b = 0; b < GroupBlocks; ++b) {
            s[b] = Pack(double_[b]);
            h[b] = _mm256_set_m128d(factors.hebbian[b].hi, factors.hebbian[b].lo);
        }
        for (int d = d0; d < d1; ++d)
            for (int b = 0; b < GroupBlocks; ++b) {
                const __m256d term = _mm256_add_pd(_mm256_mul_pd(h[b], _mm256_loadu_pd(x.Of(b, d))),
                                                   _mm256_cvtps_pd(w[d][b]));
                s[b] = _mm256_cvtpd_ps(_mm256_add_pd(term, _mm256_cvtps_pd(s[b])));
            }
        for (int b = 0; b < GroupBlocks; ++b) {
            float lanes[BlockLanes];
            _mm_storeu_ps(lanes, s[b]);
            double_[b] = LoadFloats(lanes);
        }
    }
#else
    void AddRowWide(const BlockFactors&, ColumnsOf, LaneInputs<double>, int, int) {}
#endif

    bool inFloat_;
    bool wide_;
    Packed4 float_[GroupBlocks];
    Floats4 double_[GroupBlocks];
};

// Left and right afferent group sums of the units of `group`, by afferent blocks.
// walk(terms) walks the group's afferent windows with both eyes, as WalkAfferentWindows
// does, from the weight stores or the packed set. Not Joint: only the eyes asked for
// (sumLeft, sumRight) are read and summed; the other's sums are left as they are.
// Joint: one sum over both eyes, left before right at each position, given as both the
// left and the right sum; a block computes it in float only where both eyes' products are
// zeros.
template <bool Joint, class Walk>
void AfferentGroupSums(const LearnInputs& in, const BlockFactors& left,
                       const BlockFactors& right, Group group, const Walk& walk, float (&leftSum)[GroupUnits],
                       float (&rightSum)[GroupUnits], bool sumLeft = true, bool sumRight = true)
{
    auto laneUnit = [&](int b, int i) { return AfferentLaneUnit(group.col0, b, i) - group.col0; };
    if constexpr (!Joint) {
        BlockSums leftSums(BlockSums::AllInFloat(left), in.wide), rightSums(BlockSums::AllInFloat(right), in.wide);
        walk([&](int a, int width, ColumnsOf wl, ColumnsOf wr) {
            if (sumLeft)
                leftSums.AddRow(left, wl, in.laneLeft.Row(group, a), in.laneLeftFloat.Row(group, a), 0, width);
            if (sumRight)
                rightSums.AddRow(right, wr, in.laneRight.Row(group, a), in.laneRightFloat.Row(group, a), 0, width);
        });
        if (sumLeft)
            leftSums.Store(leftSum, laneUnit);
        if (sumRight)
            rightSums.Store(rightSum, laneUnit);
        return;
    }
    Floats4 l[GroupBlocks];
    Packed4 lf[GroupBlocks];
    for (int b = 0; b < GroupBlocks; ++b) {
        l[b] = ZeroFloats();
        lf[b] = ZeroPacked();
    }
    walk([&](int a, int width, ColumnsOf wl, ColumnsOf wr) {
        const LaneInputs<double> xl = in.laneLeft.Row(group, a);
        const LaneInputs<double> xr = in.laneRight.Row(group, a);
        const LaneInputs<float> xlf = in.laneLeftFloat.Row(group, a);
        const LaneInputs<float> xrf = in.laneRightFloat.Row(group, a);
        Floats4 ld[GroupBlocks];
        Packed4 lfl[GroupBlocks];
        for (int b = 0; b < GroupBlocks; ++b)
            ld[b] = l[b];
        for (int b = 0; b < GroupBlocks; ++b)
            lfl[b] = lf[b];
        for (int d = 0; d < width; ++d) {
            for (int b = 0; b < GroupBlocks; ++b) {
                if (left.inFloat[b] && right.inFloat[b]) {
                    lfl[b] = AddFloats(AddFloats(MulFloats(left.hebbianFloat[b], LoadUpTo4(xlf.Of(b, d), 4)), wl[d][b]),
                                       lfl[b]);
                    lfl[b] = AddFloats(AddFloats(MulFloats(right.hebbianFloat[b], LoadUpTo4(xrf.Of(b, d), 4)), wr[d][b]),
                                       lfl[b]);
                } else {
                    ld[b] = Round(Add(Add(Mul(left.hebbian[b], LoadDoubles(xl.Of(b, d))), Widen(wl[d][b])), Widen(ld[b])));
                    ld[b] = Round(Add(Add(Mul(right.hebbian[b], LoadDoubles(xr.Of(b, d))), Widen(wr[d][b])), Widen(ld[b])));
                }
            }
        }
        for (int b = 0; b < GroupBlocks; ++b)
            l[b] = ld[b];
        for (int b = 0; b < GroupBlocks; ++b)
            lf[b] = lfl[b];
    });
    for (int b = 0; b < GroupBlocks; ++b) {
        float lane[BlockLanes];
        if (left.inFloat[b] && right.inFloat[b])
            StoreUpTo4(lane, lf[b], 4);
        else
            StoreFloats(lane, l[b]);
        for (int i = 0; i < BlockLanes; ++i)
            leftSum[laneUnit(b, i)] = rightSum[laneUnit(b, i)] = lane[i];
    }
}

// Core and ring group sums of the units of `group`, by lateral blocks, in float where
// every block's core and ring products are zeros (exc.inFloat). walk(terms) walks the
// group's lateral windows as WalkLateralWindows does.
template <class Walk>
void LateralGroupSums(const KORVEL& net, const LearnInputs& in, const BlockFactors& exc, const BlockFactors& inh,
                      Group group, const Walk& walk, float (&coreSum)[GroupUnits], float (&ringSum)[GroupUnits])
{
    const int first = group.col0 - net.InhRadius;
    const bool inFloat = BlockSums::AllInFloat(exc);
    BlockSums core(inFloat, in.wide), ring(inFloat, in.wide);
    walk([&](int k, int d0, int d1, bool inCore, ColumnsOf w) {
        (inCore ? core : ring)
            .AddRow(inCore ? exc : inh, w, LateralInputs(in.activity, k, first), LateralInputs(in.activityFloat, k, first),
                    d0, d1);
    });
    auto laneUnit = [](int b, int i) { return BlockLanes * b + i; };
    core.Store(coreSum, laneUnit);
    ring.Store(ringSum, laneUnit);
}

// Divides every weight group of unit (row, col) by its sum, from the recomputed numerators.
void UpdateUnit(KORVEL& net, const LearnInputs& in, const Rates& rates, int row, int col, ZeroProducts zero,
                float leftSum, float rightSum, float coreSum, float ringSum)
{
    const double y = net.Activity[row][col];
    const GroupUpdate left(in, rates.afferent * y, leftSum, zero.left);
    const GroupUpdate right(in, rates.afferent * y, rightSum, zero.right);
    const GroupUpdate core(in, rates.excitatory * y, coreSum, zero.lateral);
    const GroupUpdate ring(in, rates.inhibitory * y, ringSum, zero.lateral);
    const Bounds affRows = AfferentBounds(net, row), affCols = AfferentBounds(net, col);
    const int affCount = affRows.last - affRows.first + 1, affWidth = affCols.last - affCols.first + 1;
    const int retina = net.RetinaSize, sheet = net.CortexSize;
    left.Rows(&net.AffLeft[row][col][affRows.first][affCols.first], affWidth, net.RetinaLeft[affRows.first], retina,
              affCount, affCols.first, affCols.last);
    right.Rows(&net.AffRight[row][col][affRows.first][affCols.first], affWidth, net.RetinaRight[affRows.first], retina,
               affCount, affCols.first, affCols.last);
    // The lateral window in three bands of rows: above the core rows, the core rows (ring,
    // core, ring), below them. Each weight's update reads only itself and its group's
    // sum, so the order does not matter.
    const Bounds latRows = LateralBounds(net, row), latCols = LateralBounds(net, col);
    const Bounds coreRows = Clip(row, net.ExcRadius, sheet), coreCols = Clip(col, net.ExcRadius, sheet);
    const int first = latCols.first, last = latCols.last;
    const int coreFirst = std::max(first, coreCols.first), coreLast = std::min(last, coreCols.last);
    const int bandFirst = std::max(latRows.first, coreRows.first), bandLast = std::min(latRows.last, coreRows.last);
    const int latWidth = last - first + 1;
    auto ringRows = [&](int k0, int k1, int l0, int l1) {
        if (k1 >= k0 && l1 >= l0)
            ring.Rows(&net.Lateral[row][col][k0][l0], latWidth, net.Activity[k0], sheet, k1 - k0 + 1, l0, l1);
    };
    ringRows(latRows.first, bandFirst - 1, first, last);
    ringRows(bandFirst, bandLast, first, coreFirst - 1);
    core.Rows(&net.Lateral[row][col][bandFirst][coreFirst], latWidth, net.Activity[bandFirst], sheet,
              bandLast - bandFirst + 1, coreFirst, coreLast);
    ringRows(bandFirst, bandLast, coreLast + 1, last);
    ringRows(bandLast + 1, latRows.last, first, last);
}

// The four group sums of unit (row, col), computed as the reference does.
void UnitSums(const KORVEL& net, const Rates& rates, int row, int col, float& leftSum, float& rightSum,
              float& coreSum, float& ringSum)
{
    const double y = net.Activity[row][col];
    leftSum = rightSum = coreSum = ringSum = 0.0f;
    const bool joint = net.Input.AfferentNormalisation == AfferentNormalisationRule::Joint;
    for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a) {
        for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b) {
            leftSum = static_cast<float>(((rates.afferent * y) * net.RetinaLeft[a][b] + net.AffLeft[row][col][a][b]) + leftSum);
            float& right = joint ? leftSum : rightSum;
            right = static_cast<float>(((rates.afferent * y) * net.RetinaRight[a][b] + net.AffRight[row][col][a][b]) + right);
        }
    }
    if (joint)
        rightSum = leftSum;
    for (int k = net.LatFirst(row); k <= net.LatLast(row); ++k) {
        for (int l = net.LatFirst(col); l <= net.LatLast(col); ++l) {
            if (net.InCore(row, col, k, l))
                coreSum = static_cast<float>(((rates.excitatory * y) * net.Activity[k][l] + net.Lateral[row][col][k][l]) + coreSum);
            else
                ringSum = static_cast<float>(((rates.inhibitory * y) * net.Activity[k][l] + net.Lateral[row][col][k][l]) + ringSum);
        }
    }
}

bool Finite(double x) { return std::fabs(x) <= std::numeric_limits<double>::max(); }

bool FiniteInFloat(double x) { return std::fabs(static_cast<float>(x)) <= std::numeric_limits<float>::max(); }

// Which groups of a unit with Hebbian factors (afferent, excitatory, inhibitory) have only
// zero products: a zero factor with finite inputs, or (right eye) zero inputs with a
// factor that stays finite in float.
ZeroProducts ZeroProductsOf(const LearnInputs& in, double afferent, double excitatory, double inhibitory)
{
    const bool left = afferent == 0.0 && in.retinasFinite;
    return {left, left || (in.retinaRightZero && FiniteInFloat(afferent)),
            excitatory == 0.0 && inhibitory == 0.0 && in.activityFinite};
}

// Block b's lanes of `factor`, for lane units unit(b, i), and whether they are all zero.
template <class LaneUnit>
BlockFactors FactorsOf(const double (&factor)[GroupUnits], const bool (&zero)[GroupUnits], const LaneUnit& unit)
{
    BlockFactors blocks;
    for (int b = 0; b < GroupBlocks; ++b) {
        double lane[BlockLanes];
        float laneFloat[BlockLanes];
        blocks.inFloat[b] = true;
        for (int i = 0; i < BlockLanes; ++i) {
            const int j = unit(b, i);
            lane[i] = factor[j];
            laneFloat[i] = static_cast<float>(factor[j]);
            blocks.inFloat[b] &= zero[j];
        }
        blocks.hebbian[b] = LoadDoubles(lane);
        blocks.hebbianFloat[b] = LoadUpTo4(laneFloat, 4);
    }
    return blocks;
}

// Learns the units of `group`, asking for the next group's windows as it goes: a step in
// each window row of the sums and one after each unit's update.
void LearnGroup(KORVEL& net, const LearnInputs& in, const Rates& rates, Group group, Lookahead& ahead)
{
    const int row = group.row, col0 = group.col0;
    double hebbianAff[GroupUnits], hebbianExc[GroupUnits], hebbianInh[GroupUnits];
    ZeroProducts zero[GroupUnits];
    bool leftZero[GroupUnits], rightZero[GroupUnits], lateralZero[GroupUnits];
    bool finite = true;
    for (int j = 0; j < GroupUnits; ++j) {
        const double y = net.Activity[row][col0 + j];
        hebbianAff[j] = rates.afferent * y;
        hebbianExc[j] = rates.excitatory * y;
        hebbianInh[j] = rates.inhibitory * y;
        finite &= Finite(hebbianAff[j]) && Finite(hebbianExc[j]) && Finite(hebbianInh[j]);
        zero[j] = ZeroProductsOf(in, hebbianAff[j], hebbianExc[j], hebbianInh[j]);
        leftZero[j] = zero[j].left;
        rightZero[j] = zero[j].right;
        lateralZero[j] = zero[j].lateral;
    }

    float leftSum[GroupUnits], rightSum[GroupUnits], coreSum[GroupUnits], ringSum[GroupUnits];
    if (finite) {
        auto afferentLane = [col0](int b, int i) { return AfferentLaneUnit(col0, b, i) - col0; };
        auto lateralLane = [col0](int b, int i) { return LateralLaneUnit(col0, b, i) - col0; };
        auto walk = [&](const auto& terms) { WalkAfferentWindows(net, group, true, ahead, terms); };
        const BlockFactors left = FactorsOf(hebbianAff, leftZero, afferentLane);
        const BlockFactors right = FactorsOf(hebbianAff, rightZero, afferentLane);
        if (in.joint)
            AfferentGroupSums<true>(in, left, right, group, walk, leftSum, rightSum);
        else
            AfferentGroupSums<false>(in, left, right, group, walk, leftSum, rightSum);
        LateralGroupSums(net, in, FactorsOf(hebbianExc, lateralZero, lateralLane),
                         FactorsOf(hebbianInh, lateralZero, lateralLane), group,
                         [&](const auto& terms) { WalkLateralWindows(net, group, ahead, terms); }, coreSum, ringSum);
    } else {
        for (int j = 0; j < GroupUnits; ++j)
            UnitSums(net, rates, row, col0 + j, leftSum[j], rightSum[j], coreSum[j], ringSum[j]);
    }
    // A group that overlaps the one before it (GroupsOf) leaves the units they share to it:
    // their weights have already learned.
    for (int j = 0; j < GroupUnits; ++j) {
        if (col0 + j >= GroupsOf::FirstOwnUnit(col0))
            UpdateUnit(net, in, rates, row, col0 + j, zero[j], leftSum[j], rightSum[j], coreSum[j], ringSum[j]);
        ahead.Step();
    }
}

// The divisors of a group's four-lane blocks, lane by lane: Divisor(sum) in double, and
// the float sum (1 for a zero sum) for blocks computed in float.
struct BlockDivisors {
    Doubles4 inDouble[GroupBlocks];
    Packed4 inFloat[GroupBlocks];
    bool divide[GroupBlocks];  // some lane's divisor is not 1
};

template <class LaneUnit>
BlockDivisors DivisorsOf(const float (&sum)[GroupUnits], const LaneUnit& unit)
{
    BlockDivisors blocks;
    for (int b = 0; b < GroupBlocks; ++b) {
        double lane[BlockLanes];
        float laneFloat[BlockLanes];
        blocks.divide[b] = false;
        for (int i = 0; i < BlockLanes; ++i) {
            const float groupSum = sum[unit(b, i)];
            lane[i] = Divisor(groupSum);
            laneFloat[i] = groupSum == 0.0f ? 1.0f : groupSum;
            blocks.divide[b] |= laneFloat[i] != 1.0f;
        }
        blocks.inDouble[b] = LoadDoubles(lane);
        blocks.inFloat[b] = LoadUpTo4(laneFloat, 4);
    }
    return blocks;
}

#if KORVEL_LANES_SSE2 && defined(__GNUC__)
// The float part of UpdatePackedRow where every block is in float, with AVX2: blocks 0 and
// 1 of a position (eight neighbouring lanes) in one register, block 2 in another; lane for
// lane the same operations. The inputs of blocks 0 and 1 are one load of eight where
// blockStep is 4, the same four twice where it is 0.
__attribute__((target("avx2"))) void UpdateFloatBlocksWide(float* w, LaneInputs<float> xf, int d0, int d1,
                                                           const BlockFactors& factors, const BlockDivisors& divisors,
                                                           Packed4& mark, Packed4 (&sums)[GroupBlocks])
{
    const __m256 h01 = _mm256_set_m128(factors.hebbianFloat[1], factors.hebbianFloat[0]);
    const __m256 q01 = _mm256_set_m128(divisors.inFloat[1], divisors.inFloat[0]);
    const __m128 h2 = factors.hebbianFloat[2], q2 = divisors.inFloat[2];
    const __m256i exponent = _mm256_set1_epi32(0x7F800000);
    __m256 s01 = _mm256_set_m128(sums[1], sums[0]);
    __m128 s2 = sums[2];
    __m256 m01 = _mm256_setzero_ps();
    __m128 m2 = mark;
    for (int d = d0; d < d1; ++d) {
        float* const lanes = w + d * GroupUnits;
        const __m256 x01 = xf.blockStep == BlockLanes ? _mm256_loadu_ps(xf.Of(0, d))
                                                     : _mm256_broadcast_ps(reinterpret_cast<const __m128*>(xf.Of(0, d)));
        const __m256 old01 = _mm256_loadu_ps(lanes);
        const __m256 new01 = _mm256_div_ps(_mm256_add_ps(_mm256_mul_ps(h01, x01), old01), q01);
        const __m256i bits = _mm256_and_si256(_mm256_castps_si256(new01), exponent);
        m01 = _mm256_or_ps(m01, _mm256_castsi256_ps(_mm256_cmpeq_epi32(bits, exponent)));
        s01 = _mm256_add_ps(new01, s01);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_castps_si256(new01), _mm256_castps_si256(old01))) != -1)
            _mm256_storeu_ps(lanes, new01);
        const __m128 old2 = _mm_loadu_ps(lanes + 2 * BlockLanes);
        const __m128 new2 = _mm_div_ps(_mm_add_ps(_mm_mul_ps(h2, _mm_loadu_ps(xf.Of(2, d))), old2), q2);
        m2 = MarkNonFinite(m2, new2);
        s2 = _mm_add_ps(new2, s2);
        if (!SameBits(new2, old2))
            _mm_storeu_ps(lanes + 2 * BlockLanes, new2);
    }
    sums[0] = _mm256_castps256_ps128(s01);
    sums[1] = _mm256_extractf128_ps(s01, 1);
    sums[2] = s2;
    mark = _mm_or_ps(m2, _mm_or_ps(_mm256_castps256_ps128(m01), _mm256_extractf128_ps(m01, 1)));
}
#else
void UpdateFloatBlocksWide(float*, LaneInputs<float>, int, int, const BlockFactors&, const BlockDivisors&, Packed4&,
                           Packed4 (&)[GroupBlocks])
{
}
#endif

#if KORVEL_LANES_SSE2 && defined(__GNUC__)
// The double part of UpdatePackedRow for one block with four doubles to an instruction
// (AVX2): lane for lane the same operations.
__attribute__((target("avx2"))) void UpdateDoubleBlockWide(float* lanes, LaneInputs<double> x, int b, int d0, int d1,
                                                           Doubles4 hebbian, Doubles4 divisor, bool divide,
                                                           Packed4& mark, Packed4& sum)
{
    const __m256d h = _mm256_set_m128d(hebbian.hi, hebbian.lo);
    const __m256d q = _mm256_set_m128d(divisor.hi, divisor.lo);
    Packed4 m = mark, s = sum;
    for (int d = d0; d < d1; ++d) {
        float* const at = lanes + d * GroupUnits;
        const __m128 old = _mm_loadu_ps(at);
        __m256d updated = _mm256_add_pd(_mm256_mul_pd(h, _mm256_loadu_pd(x.Of(b, d))), _mm256_cvtps_pd(old));
        if (divide)
            updated = _mm256_div_pd(updated, q);
        const __m128 rounded = _mm256_cvtpd_ps(updated);
        m = MarkNonFinite(m, rounded);
        s = _mm_add_ps(rounded, s);
        if (!SameBits(rounded, old))
            _mm_storeu_ps(at, rounded);
    }
    mark = m;
    sum = s;
}
#else
void UpdateDoubleBlockWide(float*, LaneInputs<double>, int, int, int, Doubles4, Doubles4, bool, Packed4&, Packed4&) {}
#endif

// Updates positions d0 ≤ d < d1 of one window row of a packed block (w[d·GroupUnits +
// 4b + i] for lane i of block b): each weight becomes its numerator, hebbian · input +
// weight, divided by its lane's divisor, as Updated and UpdatedFloat compute it (a
// division by 1 changes no value, so lanes with a zero sum may share the division, and a
// block in double whose four divisors are 1 takes none). The inputs of block b at position d are
// x.Of(b, d) (and xf in float). Four lanes are stored only where a bit changes.
// Every new value that is infinite or NaN is marked in `marks` (MarkNonFinite), and each
// is added to its lane's float sum in `sums` (new value + sum, the order of the group sums).
// Blocks in double run with AVX2 if `wide`.

void UpdatePackedRow(float* w, LaneInputs<double> x, LaneInputs<float> xf, int d0, int d1, const BlockFactors& factors, const BlockDivisors& divisors, Packed4& marks,
                     Packed4 (&sums)[GroupBlocks], bool wide)
{
    // Sums and marks stay in registers through a row: kept in memory, each position would
    // wait for the store of the one before.
    Packed4 mark = marks;
    if (factors.inFloat[0] && factors.inFloat[1] && factors.inFloat[2]) {
        // Every block in float, the usual case: the blocks of a position side by side, so
        // that their divisions overlap. Every block divides: a lane's divisor is 1 where
        // it takes none, and a quotient by 1 is the numerator (a NaN numerator is already
        // quiet, being a sum).
        if (wide) {
            UpdateFloatBlocksWide(w, xf, d0, d1, factors, divisors, mark, sums);
            marks = mark;
            return;
        }
        Packed4 sum0 = sums[0], sum1 = sums[1], sum2 = sums[2];
        auto update = [&](float* lanes, int b, const float* input, Packed4& sum) {
            const Packed4 old = LoadUpTo4(lanes, 4);
            const Packed4 updated = DivFloats(AddFloats(MulFloats(factors.hebbianFloat[b], LoadUpTo4(input, 4)), old),
                                              divisors.inFloat[b]);
            mark = MarkNonFinite(mark, updated);
            sum = AddFloats(updated, sum);
            if (!SameBits(updated, old))
                StoreUpTo4(lanes, updated, 4);
        };
        for (int d = d0; d < d1; ++d) {
            float* const lanes = w + d * GroupUnits;
            update(lanes, 0, xf.Of(0, d), sum0);
            update(lanes + BlockLanes, 1, xf.Of(1, d), sum1);
            update(lanes + 2 * BlockLanes, 2, xf.Of(2, d), sum2);
        }
        sums[0] = sum0;
        sums[1] = sum1;
        sums[2] = sum2;
        marks = mark;
        return;
    }
    for (int b = 0; b < GroupBlocks; ++b) {
        float* const lanes = w + BlockLanes * b;
        Packed4 sum = sums[b];
        if (factors.inFloat[b]) {
            const Packed4 hebbian = factors.hebbianFloat[b], divisor = divisors.inFloat[b];
            for (int d = d0; d < d1; ++d) {
                const Packed4 old = LoadUpTo4(lanes + d * GroupUnits, 4);
                const Packed4 updated = DivFloats(AddFloats(MulFloats(hebbian, LoadUpTo4(xf.Of(b, d), 4)), old), divisor);
                mark = MarkNonFinite(mark, updated);
                sum = AddFloats(updated, sum);
                if (!SameBits(updated, old))
                    StoreUpTo4(lanes + d * GroupUnits, updated, 4);
            }
        } else if (wide) {
            UpdateDoubleBlockWide(lanes, x, b, d0, d1, factors.hebbian[b], divisors.inDouble[b], divisors.divide[b], mark,
                                  sum);
        } else {
            const Doubles4 hebbian = factors.hebbian[b], divisor = divisors.inDouble[b];
            const bool divide = divisors.divide[b];
            for (int d = d0; d < d1; ++d) {
                const Packed4 old = LoadUpTo4(lanes + d * GroupUnits, 4);
                Doubles4 updated = Add(Mul(hebbian, LoadDoubles(x.Of(b, d))), Widen(old));
                if (divide)
                    updated = Div(updated, divisor);
                const Packed4 rounded = Pack(Round(updated));
                mark = MarkNonFinite(mark, rounded);
                sum = AddFloats(rounded, sum);
                if (!SameBits(rounded, old))
                    StoreUpTo4(lanes + d * GroupUnits, rounded, 4);
            }
        }
        sums[b] = sum;
    }
    marks = mark;
}

void PrepareLearnInputs(const KORVEL& net, LearnInputs& in)
{
    in.retinaLeft.Fill(net.RetinaLeft);
    in.retinaRight.Fill(net.RetinaRight);
    in.activity.Fill(net.Activity);
    in.retinaLeftFloat.Fill(net.RetinaLeft);
    in.retinaRightFloat.Fill(net.RetinaRight);
    in.activityFloat.Fill(net.Activity);
    in.laneLeft.Fill(net, in.retinaLeft);
    in.laneRight.Fill(net, in.retinaRight);
    in.laneLeftFloat.Fill(net, in.retinaLeftFloat);
    in.laneRightFloat.Fill(net, in.retinaRightFloat);
    GatherLaneRetinas(net, in.laneLeft, in.laneRight, in.laneLeftFloat, in.laneRightFloat);
    in.retinasFinite = AllFinite(net.RetinaLeft) && AllFinite(net.RetinaRight);
    in.retinaRightZero = AllZero(net.RetinaRight);
    in.activityFinite = AllFinite(net.Activity);
    in.joint = net.Input.AfferentNormalisation == AfferentNormalisationRule::Joint;
    in.wide = WideVectorsInUse();
}

// LearnGroup on the packed set: the same group sums from the packed blocks, then every
// weight of the blocks updated in its lanes, then the positions outside the windows
// cleared where a divisor may have changed them (PackedWeights::ClearOutside), the finite
// flags set from the new values and the new sums kept.
// Every Hebbian factor must be finite.
void LearnPackedGroup(const KORVEL& net, PackedWeights& packed, const LearnInputs& in, const Rates& rates,
                      Group group)
{
    const int row = group.row, col0 = group.col0;
    double hebbianAff[GroupUnits], hebbianExc[GroupUnits], hebbianInh[GroupUnits];
    bool leftZero[GroupUnits], rightZero[GroupUnits], lateralZero[GroupUnits];
    for (int j = 0; j < GroupUnits; ++j) {
        const double y = net.Activity[row][col0 + j];
        hebbianAff[j] = rates.afferent * y;
        hebbianExc[j] = rates.excitatory * y;
        hebbianInh[j] = rates.inhibitory * y;
        const ZeroProducts zero = ZeroProductsOf(in, hebbianAff[j], hebbianExc[j], hebbianInh[j]);
        leftZero[j] = zero.left;
        rightZero[j] = zero.right;
        lateralZero[j] = zero.lateral;
    }
    auto afferentLane = [col0](int b, int i) { return AfferentLaneUnit(col0, b, i) - col0; };
    auto lateralLane = [col0](int b, int i) { return LateralLaneUnit(col0, b, i) - col0; };
    const BlockFactors left = FactorsOf(hebbianAff, leftZero, afferentLane);
    const BlockFactors right = FactorsOf(hebbianAff, rightZero, afferentLane);
    const BlockFactors exc = FactorsOf(hebbianExc, lateralZero, lateralLane);
    const BlockFactors inh = FactorsOf(hebbianInh, lateralZero, lateralLane);

    // A weight group whose units' products are all zeros sums to what learning left: the
    // kept sums, where known, save reading its weights twice.
    PackedWeights::GroupSums& kept = packed.SumsOf(group);
    const bool keptLeft = kept.known && std::all_of(leftZero, leftZero + GroupUnits, std::identity());
    const bool keptRight = kept.known && std::all_of(rightZero, rightZero + GroupUnits, std::identity());
    const bool keptLateral = kept.known && std::all_of(lateralZero, lateralZero + GroupUnits, std::identity());
    float leftSum[GroupUnits], rightSum[GroupUnits], coreSum[GroupUnits], ringSum[GroupUnits];
    std::copy_n(kept.left, GroupUnits, leftSum);
    std::copy_n(kept.right, GroupUnits, rightSum);
    std::copy_n(kept.core, GroupUnits, coreSum);
    std::copy_n(kept.ring, GroupUnits, ringSum);
    auto walk = [&](const auto& terms) { WalkPackedAfferent(net, packed, group, terms); };
    if (in.joint)
        AfferentGroupSums<true>(in, left, right, group, walk, leftSum, rightSum);
    else if (!keptLeft || !keptRight)
        AfferentGroupSums<false>(in, left, right, group, walk, leftSum, rightSum, !keptLeft, !keptRight);
    if (!keptLateral)
        LateralGroupSums(net, in, exc, inh, group,
                         [&](const auto& terms) { WalkPackedLateral(net, packed, group, terms); }, coreSum, ringSum);

    const BlockDivisors leftDivisors = DivisorsOf(leftSum, afferentLane);
    const BlockDivisors rightDivisors = DivisorsOf(rightSum, afferentLane);
    const BlockDivisors coreDivisors = DivisorsOf(coreSum, lateralLane);
    const BlockDivisors ringDivisors = DivisorsOf(ringSum, lateralLane);

    const int affWidth = 2 * net.AffRadius + 1;
    const Bounds affRows = AfferentBounds(net, row);
    Packed4 leftMarks = ZeroPacked(), rightMarks = ZeroPacked(), lateralMarks = ZeroPacked();
    Packed4 newLeft[GroupBlocks], newRight[GroupBlocks], newCore[GroupBlocks], newRing[GroupBlocks];
    for (int b = 0; b < GroupBlocks; ++b)
        newLeft[b] = newRight[b] = newCore[b] = newRing[b] = ZeroPacked();
    for (int a = affRows.first; a <= affRows.last; ++a) {
        const std::size_t at = static_cast<std::size_t>(a - affRows.first) * affWidth * GroupUnits;
        UpdatePackedRow(packed.Afferent(0, group) + at, in.laneLeft.Row(group, a), in.laneLeftFloat.Row(group, a), 0,
                        affWidth, left, leftDivisors, leftMarks, newLeft, in.wide);
        UpdatePackedRow(packed.Afferent(1, group) + at, in.laneRight.Row(group, a), in.laneRightFloat.Row(group, a), 0,
                        affWidth, right, rightDivisors, rightMarks, newRight, in.wide);
    }
    const int latWidth = 2 * net.InhRadius + 1;
    const int latFirst = col0 - net.InhRadius;
    const Bounds latRows = LateralBounds(net, row);
    for (int k = latRows.first; k <= latRows.last; ++k) {
        float* const w = packed.Lateral(group) + static_cast<std::size_t>(k - latRows.first) * latWidth * GroupUnits;
        ForEachStretch(net, row, k, [&](int d0, int d1, bool inCore) {
            UpdatePackedRow(w, LateralInputs(in.activity, k, latFirst), LateralInputs(in.activityFloat, k, latFirst),
                            d0, d1, inCore ? exc : inh, inCore ? coreDivisors : ringDivisors, lateralMarks,
                            inCore ? newCore : newRing, in.wide);
        });
    }
    // A position outside a unit's window holds +0 and reads an input of the frames' zero
    // border, so its numerator is +0, which stays +0 unless divided by a negative or NaN
    // divisor.
    auto mayTurnZeros = [](const float (&sum)[GroupUnits]) {
        return std::any_of(sum, sum + GroupUnits, [](float groupSum) { return !(groupSum >= 0.0f); });
    };
    if (mayTurnZeros(leftSum) || mayTurnZeros(rightSum) || mayTurnZeros(coreSum) || mayTurnZeros(ringSum))
        packed.ClearOutside(group);
    // Marks from positions outside the windows only make a flag false that might be
    // true, which costs the settling's shortcuts, never a value.
    packed.RightFinite(group) = !AnyMarked(rightMarks);
    packed.LateralFinite(group) = !AnyMarked(lateralMarks);

    // The new weights' sums, for the next learning step. The positions outside the windows
    // added zeros (their inputs are the frames' zero borders), which leave a sum as it is
    // up to the sign of a zero sum, and any zero sum is no divisor (UnitLanes.h). Not kept
    // where a new weight is not finite, nor for a joint sum, which interleaves the eyes.
    kept.known = !in.joint && !AnyMarked(leftMarks) && !AnyMarked(rightMarks) && !AnyMarked(lateralMarks);
    for (int b = 0; b < GroupBlocks; ++b) {
        float laneLeft[BlockLanes], laneRight[BlockLanes];
        StoreUpTo4(laneLeft, newLeft[b], 4);
        StoreUpTo4(laneRight, newRight[b], 4);
        StoreUpTo4(&kept.core[BlockLanes * b], newCore[b], 4);
        StoreUpTo4(&kept.ring[BlockLanes * b], newRing[b], 4);
        for (int i = 0; i < BlockLanes; ++i) {
            kept.left[afferentLane(b, i)] = laneLeft[i];
            kept.right[afferentLane(b, i)] = laneRight[i];
        }
    }
}

}  // namespace

bool PackedLearn(KORVEL& net, PackedWeights& packed)
{
    if (!LayoutApplies(net))
        return false;
    const Rates rates{net.AfferentRate(net.StepCount), net.ExcRate(net.StepCount), net.InhRate(net.StepCount)};
    for (std::size_t i = 0; i < net.Activity.Cells(); ++i) {
        const float y = net.Activity.Data()[i];
        if (!(Finite(rates.afferent * y) && Finite(rates.excitatory * y) && Finite(rates.inhibitory * y)))
            return false;
    }
    const ThreadScratch<LearnInputs> scratch;
    LearnInputs& in = *scratch;
    PrepareLearnInputs(net, in);
    const int threads = ComputeThreads();
    RunParts(threads, [&](int part) {
        const PartGroups groups(net.CortexSize, part, threads, false);
        for (int i = 0; i < groups.Count(); ++i)
            LearnPackedGroup(net, packed, in, rates, groups.At(i));
    });
    return true;
}


void FastLearn(KORVEL& net)
{
    if (!LayoutApplies(net)) {
        ReferenceLearn(net);
        return;
    }
    const Rates rates{net.AfferentRate(net.StepCount), net.ExcRate(net.StepCount), net.InhRate(net.StepCount)};
    const ThreadScratch<LearnInputs> scratch;
    LearnInputs& in = *scratch;
    PrepareLearnInputs(net, in);
    const RowUpdates& updates = ChosenRowUpdates();
    in.rows = updates.rows;
    in.floatRows = updates.floatRows;
    // Rows split over the threads (PartGroups), forwards; each thread asks for a group's
    // windows while it learns the group before.
    const int threads = ComputeThreads();
    const int steps = 2 * net.AffRadius + 1 + 2 * net.InhRadius + 1 + GroupUnits;
    auto plan = [&](Group group, Lookahead& ahead) {
        PlanAfferentWindows(ahead, net, group);
        PlanLateralWindows(ahead, net, group);
    };
    RunParts(threads, [&](int part) {
        const PartGroups groups(net.CortexSize, part, threads, false);
        Lookahead ahead;
        ahead.Begin(1);
        plan(groups.At(0), ahead);
        for (int i = 0; i < groups.Count(); ++i) {
            ahead.Begin(steps);
            plan(groups.At(i + 1), ahead);
            LearnGroup(net, in, rates, groups.At(i), ahead);
        }
    });
}

}  // namespace korvel
