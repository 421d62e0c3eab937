// The fast response kernels: a pass over the sheet and settling.
//
// Why they equal the reference (ReferenceUnitResponse, ReferenceComputeSheet,
// ReferenceSettle):
//
// - Lanes (UnitLanes.h): every unit's net input is the reference's chain of terms in the
//   reference's order, s = float(s + term) after every single term, each term computed
//   with the reference's double operations: x·w for an afferent term, and for a lateral
//   one the form explained at Gammas below.
// - The afferent part once per Settle: a unit's afferent terms read only the retinas and
//   its afferent weights, which no pass changes. So the afferent chain of the first pass
//   is also the start of every later pass's chain; Settle keeps each unit's afferent sum
//   and continues from it with the lateral terms. For the same reason the lateral
//   window weights gathered by the first lateral pass serve the lateral passes after it.
//   (Nothing changes the network meanwhile: see FastKernels.h on pumping.)
// - The right eye: with RetinaRight all zero (either sign) and every AffRight weight of a
//   unit's window finite, each right term is a zero, which changes the sum at most in
//   the sign of a zero (UnitLanes.h); so these terms are skipped. Otherwise they are
//   computed.
// - Silent sources: a lateral term whose PrevActivity is ±0 and whose weight is finite is
//   a zero, which changes a sum at most in the sign of a zero. So a window row of a group
//   whose PrevActivity is all ±0 is skipped where its weights are checked finite.
// - Zeros: the sign of a zero net input is the only thing the edge handling, the
//   right-eye shortcut and the silent sources may change, and it cannot show as long as
//   Sigmoid gives the same bits for +0 and −0 (true unless LowerThreshold is exactly 0)
//   and the gammas are finite. Both are checked; otherwise the reference kernels run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "FastKernels.h"
#include "FreshPages.h"
#include "PackedWeights.h"
#include "model/Parallel.h"
#include "model/ResponseCurve.h"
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

bool Finite(float x) { return std::fabs(x) <= std::numeric_limits<float>::max(); }

// Which stretches of the sheet's rows are all zero: nonzero[k][c] counts the cells of
// row k before column c that are not ±0.
class ZeroCells {
public:
    void Fill(const Sheet& sheet)
    {
        cols_ = sheet.Cols();
        nonzero_.assign(static_cast<std::size_t>(sheet.Rows()) * (cols_ + 1), 0);
        for (int k = 0; k < sheet.Rows(); ++k) {
            int* counts = &nonzero_[static_cast<std::size_t>(k) * (cols_ + 1)];
            for (int c = 0; c < cols_; ++c)
                counts[c + 1] = counts[c] + (sheet[k][c] != 0.0f);
        }
    }
    // Whether cells first … last of row k (clipped to the sheet) are all ±0.
    bool AllZero(int k, int first, int last) const
    {
        const int* counts = &nonzero_[static_cast<std::size_t>(k) * (cols_ + 1)];
        return counts[std::min(last, cols_ - 1) + 1] == counts[std::max(first, 0)];
    }

private:
    int cols_ = 0;
    std::vector<int> nonzero_;
};

// What a pass reads besides the weights, prepared once by the calling thread in memory
// it keeps between calls (ThreadScratch).
struct PassInputs {
    RetinaFrame retinaLeft;
    RetinaFrame retinaRight;
    LaneRetina<double> laneLeft;   // the retinas as the afferent lanes read them
    LaneRetina<double> laneRight;
    SheetFrame prev;           // PrevActivity, for passes with lateral terms
    ZeroCells prevZero;        // where PrevActivity is ±0
    bool rightMayBeSkipped;    // RetinaRight all zero
    Sheet afferent;            // the afferent sums, which every lateral pass starts from
};

// Whether the fast kernels give the reference's responses for `net` (see the top).
bool ZerosCannotShow(const KORVEL& net)
{
    const double plus = net.Sigmoid(0.0f);
    const double minus = net.Sigmoid(-0.0f);
    return std::memcmp(&plus, &minus, sizeof plus) == 0 && Finite(net.GammaExc) && Finite(net.GammaInh);
}

// Whether every AffRight weight in the afferent windows of the group's units is finite.
bool RightWeightsFinite(const KORVEL& net, Group group)
{
    const Bounds rows = AfferentBounds(net, group.row);
    bool finite = true;
    for (int col = group.col0; col < group.col0 + GroupUnits; ++col) {
        const Bounds cols = AfferentBounds(net, col);
        for (int a = rows.first; a <= rows.last; ++a)
            finite &= AllFinite(&net.AffRight[group.row][col][a][cols.first], cols.last - cols.first + 1);
    }
    return finite;
}

// The afferent sums of the units of `group`, by afferent blocks: the left term, then (if
// rightEye) the right term, at each position of the window. walk(terms) walks the
// group's afferent windows as WalkAfferentWindows does, from the weight stores or the
// packed set.
template <class Walk>
void AfferentSums(const KORVEL& net, const PassInputs& in, bool rightEye, Group group, const Walk& walk,
                  float (&sum)[GroupUnits])
{
    Floats4 s[GroupBlocks];
    for (Floats4& block : s)
        block = ZeroFloats();
    if (SlidingAfferent(net)) {
        // Every block reads the same inputs at a position: one load for the three.
        const int first = AfferentLaneFirst(net, group.col0, 0, 0);
        walk([&](int a, int width, ColumnsOf left, ColumnsOf right) {
            const double* xl = in.retinaLeft.At(a, first);
            const double* xr = in.retinaRight.At(a, first);
            Floats4 acc[GroupBlocks];
            for (int b = 0; b < GroupBlocks; ++b)
                acc[b] = s[b];
            for (int d = 0; d < width; ++d) {
                const Doubles4 xLeft = LoadDoubles(xl + d);
                for (int b = 0; b < GroupBlocks; ++b)
                    acc[b] = Round(Add(Widen(acc[b]), Mul(xLeft, Widen(left[d][b]))));
                if (rightEye) {
                    const Doubles4 xRight = LoadDoubles(xr + d);
                    for (int b = 0; b < GroupBlocks; ++b)
                        acc[b] = Round(Add(Widen(acc[b]), Mul(xRight, Widen(right[d][b]))));
                }
            }
            for (int b = 0; b < GroupBlocks; ++b)
                s[b] = acc[b];
        });
    } else {
        walk([&](int a, int width, ColumnsOf left, ColumnsOf right) {
            const LaneInputs<double> xl = in.laneLeft.Row(group, a);
            const LaneInputs<double> xr = in.laneRight.Row(group, a);
            Floats4 acc[GroupBlocks];
            for (int b = 0; b < GroupBlocks; ++b)
                acc[b] = s[b];
            for (int d = 0; d < width; ++d) {
                for (int b = 0; b < GroupBlocks; ++b)
                    acc[b] = Round(Add(Widen(acc[b]), Mul(LoadDoubles(xl.Of(b, d)), Widen(left[d][b]))));
                if (rightEye)
                    for (int b = 0; b < GroupBlocks; ++b)
                        acc[b] = Round(Add(Widen(acc[b]), Mul(LoadDoubles(xr.Of(b, d)), Widen(right[d][b]))));
            }
            for (int b = 0; b < GroupBlocks; ++b)
                s[b] = acc[b];
        });
    }
    for (int b = 0; b < GroupBlocks; ++b) {
        float lane[BlockLanes];
        StoreFloats(lane, s[b]);
        for (int i = 0; i < BlockLanes; ++i)
            sum[AfferentLaneUnit(group.col0, b, i) - group.col0] = lane[i];
    }
}

// The lateral terms in one form: s = float(s + (g·w)·activity) with g = GammaExc at core
// positions and g = −GammaInh at ring positions. For the ring this is the reference's
// s − (GammaInh·w)·activity exactly: negating a factor negates the rounded product, and
// x − y is by definition x + (−y). (A NaN keeps its bits through it: a product with a NaN
// factor is that NaN.) The products g·w are exact in double, since both factors are floats.
//
// Settling runs several lateral passes over the same weights. The first of them keeps the
// weights of each group's windows, lane by lane in the order the terms use them, in a
// packed buffer (about 4.7 MB with the default radii); the later passes read them from
// there as one contiguous stream instead of gathering them from the weight sets again.
class KeptWeights {
public:
    // A buffer for the window weights of every group of the sheet, or none when it is not
    // `wanted` or the windows are too wide for it to be worth its memory.
    KeptWeights(const KORVEL& net, bool wanted)
        : side_(net.CortexSize),
          width_(2 * net.InhRadius + 1),
          perRow_(GroupsOf{side_}.PerRow()),
          finite_(static_cast<std::size_t>(side_) * perRow_, 0)
    {
        const std::size_t size = static_cast<std::size_t>(side_) * PackedColumns(side_) * width_ * width_;
        if (!wanted || size * sizeof(float) > KeptWeightsMaxBytes)
            return;
        weights_ = buffer_->Get(size);
    }
    KeptWeights(const KeptWeights&) = delete;
    KeptWeights& operator=(const KeptWeights&) = delete;
    bool Exists() const { return weights_ != nullptr; }
    // Group `group`'s weights: window row t, position d, lane j at [(t·width + d)·GroupUnits + j].
    float* Of(Group group) const
    {
        return weights_ + GroupIndex(group) * GroupUnits * width_ * width_;
    }
    // Whether group `group`'s kept weights are all finite.
    void SetFinite(Group group, bool finite) { finite_[GroupIndex(group)] = finite; }
    bool Finite(Group group) const { return finite_[GroupIndex(group)] != 0; }

private:
    std::size_t GroupIndex(Group group) const
    {
        return static_cast<std::size_t>(group.row) * perRow_ + GroupsOf::Index(group.col0);
    }
    // The calling thread's buffer, kept from one Settle to the next.
    ThreadScratch<ScratchFloats> buffer_;
    int side_;
    int width_;
    int perRow_;
    float* weights_ = nullptr;
    std::vector<unsigned char> finite_;
};

// The lateral gammas as the terms use them (see above).
struct Gammas {
    Doubles4 core;
    Doubles4 ring;
    explicit Gammas(const KORVEL& net)
        : core(Broadcast(net.GammaExc)), ring(Broadcast(-static_cast<double>(net.GammaInh)))
    {
    }
};

// Adds the terms of positions d0 ≤ d < d1 of one lateral window row to the sums `s`:
// w[d][b] are the weights of the lanes of block b, prev the row's PrevActivity from the
// lanes' position 0 of block 0.
inline void LateralStretch(Doubles4 gamma, const Packed4 (*w)[GroupBlocks], const double* prev, int d0, int d1,
                           Floats4 (&s)[GroupBlocks])
{
    Floats4 acc[GroupBlocks];
    for (int b = 0; b < GroupBlocks; ++b)
        acc[b] = s[b];
    for (int d = d0; d < d1; ++d)
        for (int b = 0; b < GroupBlocks; ++b)
            acc[b] = Round(Add(Widen(acc[b]), Mul(Mul(gamma, Widen(w[d][b])), LoadDoubles(prev + BlockLanes * b + d))));
    for (int b = 0; b < GroupBlocks; ++b)
        s[b] = acc[b];
}

// Whether PrevActivity is ±0 wherever positions d0 ≤ d < d1 of window row k of the
// units of `group` lie: at columns first + d0 … first + GroupUnits − 1 + d1 − 1.
bool SilentStretch(const PassInputs& in, int k, int first, int d0, int d1)
{
    return in.prevZero.AllZero(k, first + d0, first + GroupUnits - 1 + d1 - 1);
}

// Continues the sums of the units of `group`, by lateral blocks, with the lateral terms,
// reading the weights from the weight sets; if `keep` is given, stores the weights there
// as KeptWeights lays them out. Returns whether the group's window weights are all finite.
bool LateralSums(const KORVEL& net, const PassInputs& in, Group group, float* keep, Lookahead& ahead,
                 float (&sum)[GroupUnits])
{
    const Gammas gammas(net);
    const int width = 2 * net.InhRadius + 1;
    const int first = group.col0 - net.InhRadius;
    const int firstRow = LateralBounds(net, group.row).first;
    Floats4 s[GroupBlocks];
    for (int b = 0; b < GroupBlocks; ++b)
        s[b] = LoadFloats(&sum[BlockLanes * b]);
    bool finite = true;
    WalkLateralWindows(net, group, ahead, [&](int k, int d0, int d1, bool inCore, ColumnsOf w) {
        if (keep) {
            float* kept = keep + static_cast<std::size_t>(k - firstRow) * width * GroupUnits;
            for (int d = d0; d < d1; ++d)
                for (int b = 0; b < GroupBlocks; ++b)
                    StoreUpTo4(kept + d * GroupUnits + BlockLanes * b, w[d][b], 4);
        }
        const bool stretchFinite = AllFinite(reinterpret_cast<const float*>(&w[d0][0]), (d1 - d0) * GroupUnits);
        finite &= stretchFinite;
        if (!(stretchFinite && SilentStretch(in, k, first, d0, d1)))
            LateralStretch(inCore ? gammas.core : gammas.ring, w, in.prev.At(k, first), d0, d1, s);
    });
    for (int b = 0; b < GroupBlocks; ++b)
        StoreFloats(&sum[BlockLanes * b], s[b]);
    return finite;
}

// The same terms with the weights kept by an earlier pass, which are all `finite` or not.
void KeptLateralSums(const KORVEL& net, const PassInputs& in, Group group, const float* kept, bool finite,
                     float (&sum)[GroupUnits])
{
    const Gammas gammas(net);
    const int width = 2 * net.InhRadius + 1;
    const int first = group.col0 - net.InhRadius;
    const Bounds rows = LateralBounds(net, group.row);
    Floats4 s[GroupBlocks];
    for (int b = 0; b < GroupBlocks; ++b)
        s[b] = LoadFloats(&sum[BlockLanes * b]);
    for (int k = rows.first; k <= rows.last; ++k, kept += width * GroupUnits) {
        if (finite && SilentStretch(in, k, first, 0, width))
            continue;
        const auto w = reinterpret_cast<ColumnsOf>(kept);
        ForEachStretch(net, group.row, k, [&](int d0, int d1, bool inCore) {
            LateralStretch(inCore ? gammas.core : gammas.ring, w, in.prev.At(k, first), d0, d1, s);
        });
    }
    for (int b = 0; b < GroupBlocks; ++b)
        StoreFloats(&sum[BlockLanes * b], s[b]);
}

#if KORVEL_LANES_SSE2 && defined(__GNUC__)
// KeptLateralSums for two neighbouring groups of a sheet row at once, with four doubles to
// an instruction (AVX2), for processors that have it. Lane for lane the same operations
// in the same order; the point is the number of chains: each term waits for the sum
// before it, and the six blocks of two groups give the processor six independent chains
// to interleave where one group gives three. A window row is skipped only where both
// groups may skip it; computing the zero terms of the other is what the reference does.
namespace wide {

// float(sum + (gamma·w)·prev), lane by lane, for the four lanes at w and prev.
__attribute__((target("avx2"))) inline __m128 AddLateralTerm(__m128 sum, __m256d gamma, const float* w,
                                                              const double* prev)
{
    const __m256d product = _mm256_mul_pd(_mm256_mul_pd(gamma, _mm256_cvtps_pd(_mm_loadu_ps(w))), _mm256_loadu_pd(prev));
    return _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(sum), product));
}

// Positions d0 ≤ d < d1 of one window row of the groups: weights wa and wb, PrevActivity
// from prev (group a's lanes' position 0; group b's lie `apart` columns further on).
__attribute__((target("avx2"))) inline void LateralStretches(__m256d gamma, const float* wa, const float* wb,
                                                              const double* prev, int apart, int d0, int d1,
                                                              __m128 (&a)[GroupBlocks], __m128 (&b)[GroupBlocks])
{
    __m128 a0 = a[0], a1 = a[1], a2 = a[2], b0 = b[0], b1 = b[1], b2 = b[2];
    const double* prevB = prev + apart;
    for (int d = d0; d < d1; ++d) {
        const float* atA = wa + d * GroupUnits;
        const float* atB = wb + d * GroupUnits;
        a0 = AddLateralTerm(a0, gamma, atA, prev + d);
        b0 = AddLateralTerm(b0, gamma, atB, prevB + d);
        a1 = AddLateralTerm(a1, gamma, atA + BlockLanes, prev + BlockLanes + d);
        b1 = AddLateralTerm(b1, gamma, atB + BlockLanes, prevB + BlockLanes + d);
        a2 = AddLateralTerm(a2, gamma, atA + 2 * BlockLanes, prev + 2 * BlockLanes + d);
        b2 = AddLateralTerm(b2, gamma, atB + 2 * BlockLanes, prevB + 2 * BlockLanes + d);
    }
    a[0] = a0, a[1] = a1, a[2] = a2, b[0] = b0, b[1] = b1, b[2] = b2;
}

// Groups a = `group` and b = `next`, the group after it in its row, their kept weights and
// whether those are all finite, their sums.
__attribute__((target("avx2"))) void KeptLateralSumsOfTwo(const KORVEL& net, const PassInputs& in, Group group,
                                                          const float* keptA, bool finiteA, float (&sumA)[GroupUnits],
                                                          Group next, const float* keptB, bool finiteB,
                                                          float (&sumB)[GroupUnits])
{
    const int apart = next.col0 - group.col0;
    const __m256d core = _mm256_set1_pd(net.GammaExc);
    const __m256d ring = _mm256_set1_pd(-static_cast<double>(net.GammaInh));
    const int width = 2 * net.InhRadius + 1;
    const int first = group.col0 - net.InhRadius;
    const Bounds rows = LateralBounds(net, group.row);
    __m128 a[GroupBlocks], b[GroupBlocks];
    for (int block = 0; block < GroupBlocks; ++block) {
        a[block] = _mm_loadu_ps(&sumA[BlockLanes * block]);
        b[block] = _mm_loadu_ps(&sumB[BlockLanes * block]);
    }
    const std::size_t rowFloats = static_cast<std::size_t>(width) * GroupUnits;
    for (int k = rows.first; k <= rows.last; ++k, keptA += rowFloats, keptB += rowFloats) {
        if (finiteA && finiteB && SilentStretch(in, k, first, 0, width + apart))
            continue;
        const RowStretches stretches = StretchesOf(net, group.row, k);
        for (int i = 0; i < stretches.count; ++i) {
            const Stretch& stretch = stretches.at[i];
            LateralStretches(stretch.inCore ? core : ring, keptA, keptB, in.prev.At(k, first), apart, stretch.d0,
                             stretch.d1, a, b);
        }
    }
    for (int block = 0; block < GroupBlocks; ++block) {
        _mm_storeu_ps(&sumA[BlockLanes * block], a[block]);
        _mm_storeu_ps(&sumB[BlockLanes * block], b[block]);
    }
}

// The terms of one window position of two neighbouring groups for one eye, sum =
// float(sum + x·w) lane by lane: weights wa and wb, inputs from x (group a's lanes;
// group b's lie `apart` retina columns further on).
__attribute__((target("avx2"))) inline void AfferentTerms(__m128 (&a)[GroupBlocks], __m128 (&b)[GroupBlocks],
                                                           const float* wa, const float* wb, const double* x,
                                                           int apart)
{
    const __m256d xa = _mm256_loadu_pd(x), xb = _mm256_loadu_pd(x + apart);
    for (int block = 0; block < GroupBlocks; ++block) {
        const __m256d termA = _mm256_mul_pd(xa, _mm256_cvtps_pd(_mm_loadu_ps(wa + BlockLanes * block)));
        const __m256d termB = _mm256_mul_pd(xb, _mm256_cvtps_pd(_mm_loadu_ps(wb + BlockLanes * block)));
        a[block] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(a[block]), termA));
        b[block] = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_cvtps_pd(b[block]), termB));
    }
}

// The afferent sums of blocks s into sum, unit by unit.
__attribute__((target("avx2"))) inline void StoreAfferentSums(const __m128 (&s)[GroupBlocks], Group group,
                                                               float (&sum)[GroupUnits])
{
    for (int block = 0; block < GroupBlocks; ++block) {
        float lane[BlockLanes];
        _mm_storeu_ps(lane, s[block]);
        for (int i = 0; i < BlockLanes; ++i)
            sum[AfferentLaneUnit(group.col0, block, i) - group.col0] = lane[i];
    }
}

// PackedAfferentSums for two neighbouring groups of a sheet row at once, as above: `group`
// and `next`, the group after it in its row; only where SlidingAfferent. The right terms
// are computed for both where either needs them: for the other they are zero terms, which
// the reference computes too.
__attribute__((target("avx2"))) void PackedAfferentSumsOfTwo(const KORVEL& net, const PackedWeights& packed,
                                                             const PassInputs& in, Group group, Group next,
                                                             bool rightEye, float (&sumA)[GroupUnits],
                                                             float (&sumB)[GroupUnits])
{
    const int width = 2 * net.AffRadius + 1;
    const int first = AfferentLaneFirst(net, group.col0, 0, 0);
    const int apart = (next.col0 - group.col0) / UnitsPerCentre;
    const Bounds rows = AfferentBounds(net, group.row);
    __m128 a[GroupBlocks], b[GroupBlocks];
    for (int block = 0; block < GroupBlocks; ++block)
        a[block] = b[block] = _mm_setzero_ps();
    for (int r = rows.first; r <= rows.last; ++r) {
        const std::size_t at = static_cast<std::size_t>(r - rows.first) * width * GroupUnits;
        const double* xl = in.retinaLeft.At(r, first);
        const double* xr = in.retinaRight.At(r, first);
        const float* la = packed.Afferent(0, group) + at;
        const float* lb = packed.Afferent(0, next) + at;
        const float* ra = packed.Afferent(1, group) + at;
        const float* rb = packed.Afferent(1, next) + at;
        for (int d = 0; d < width; ++d) {
            AfferentTerms(a, b, la + d * GroupUnits, lb + d * GroupUnits, xl + d, apart);
            if (rightEye)
                AfferentTerms(a, b, ra + d * GroupUnits, rb + d * GroupUnits, xr + d, apart);
        }
    }
    StoreAfferentSums(a, group, sumA);
    StoreAfferentSums(b, next, sumB);
}

}  // namespace wide
#else
namespace wide {  // never called: WideVectorsInUse() is false without the SSE2 lanes
void KeptLateralSumsOfTwo(const KORVEL&, const PassInputs&, Group, const float*, bool, float (&)[GroupUnits], Group,
                          const float*, bool, float (&)[GroupUnits])
{
}
void PackedAfferentSumsOfTwo(const KORVEL&, const PackedWeights&, const PassInputs&, Group, Group, bool,
                             float (&sumA)[GroupUnits], float (&sumB)[GroupUnits])
{
    std::fill(sumA, sumA + GroupUnits, 0.0f);
    std::fill(sumB, sumB + GroupUnits, 0.0f);
}
}  // namespace wide
#endif

void GroupAfferentSums(const KORVEL& net, const PassInputs& in, Group group, Lookahead& ahead,
                       float (&sum)[GroupUnits])
{
    const bool rightEye = !(in.rightMayBeSkipped && RightWeightsFinite(net, group));
    AfferentSums(net, in, rightEye, group,
                 [&](const auto& terms) { WalkAfferentWindows(net, group, rightEye, ahead, terms); }, sum);
}

// The same from the packed set.
void PackedAfferentSums(const KORVEL& net, const PackedWeights& packed, const PassInputs& in, Group group,
                        float (&sum)[GroupUnits])
{
    const bool rightEye = !(in.rightMayBeSkipped && packed.RightFinite(group));
    AfferentSums(net, in, rightEye, group, [&](const auto& terms) { WalkPackedAfferent(net, packed, group, terms); },
                 sum);
}

void StoreResponses(KORVEL& net, Group group, const float (&sum)[GroupUnits])
{
    const ResponseCurve response(net);
    for (int j = 0; j < GroupUnits; ++j)
        net.Activity[group.row][group.col0 + j] = static_cast<float>(response(sum[j]));
}

// Runs compute(group, ahead) for every group of the sheet, with `ahead` holding the plan
// of the group after it: plan(group, ahead) adds that group's windows, to be asked for
// over `steps` steps of the computation. With one thread the groups go row by row,
// pumping once for each unit of a group before computing the group; with more, rows are
// split over the threads (PartGroups), the calling thread pumping once at the start of
// each of its rows. `backward` reverses the order (see PartGroups).
template <class Plan, class Compute>
void ForEachGroup(const KORVEL& net, bool backward, int steps, const Plan& plan, const Compute& compute)
{
    const int threads = ComputeThreads();
    auto run = [&](int part) {
        const PartGroups groups(net.CortexSize, part, threads, backward);
        Lookahead ahead;
        ahead.Begin(1);
        plan(groups.At(0), ahead);
        for (int i = 0; i < groups.Count(); ++i) {
            if (threads > 1 && part == 0 && groups.StartsRow(i))
                PumpMessages();
            ahead.Begin(steps);
            plan(groups.At(i + 1), ahead);
            if (threads == 1)
                for (int j = 0; j < GroupUnits; ++j)
                    PumpMessages();
            compute(groups.At(i), ahead);
        }
    };
    if (threads == 1)
        run(0);
    else
        RunParts(threads, run);
}

// Runs one(group) for every group of the sheet as ForEachGroup does, without a plan; or,
// where `wide`, two(group, next) for the groups of each row in twos (a group at an even
// place and its right neighbour), and one(group) for a row's last group where it has no
// neighbour.
template <class One, class Two>
void ForEachGroupInTwos(const KORVEL& net, bool wide, const One& one, const Two& two)
{
    auto noPlan = [](Group, Lookahead&) {};
    const GroupsOf row{net.CortexSize};
    ForEachGroup(net, false, 1, noPlan, [&](Group group, Lookahead&) {
        const int k = GroupsOf::Index(group.col0);
        if (!wide)
            one(group);
        else if (k % 2 == 1)
            return;  // computed with the group before it
        else if (k + 1 < row.PerRow())
            two(group, Group{group.row, row.Col0(k + 1)});
        else
            one(group);
    });
}

void PrepareAfferentInputs(const KORVEL& net, PassInputs& in)
{
    in.retinaLeft.Fill(net.RetinaLeft);
    in.retinaRight.Fill(net.RetinaRight);
    in.laneLeft.Fill(net, in.retinaLeft);
    in.laneRight.Fill(net, in.retinaRight);
    GatherLaneRetinas(net, in.laneLeft, in.laneRight);
    in.rightMayBeSkipped = AllZero(net.RetinaRight);
}

}  // namespace

bool PumpNeedsReferenceKernels() { return ComputeThreads() == 1 && InstalledMessagePump() != nullptr; }

void FastComputeSheet(KORVEL& net, bool lateral)
{
    if (!LayoutApplies(net) || !ZerosCannotShow(net) || PumpNeedsReferenceKernels()) {
        ReferenceComputeSheet(net, lateral);
        return;
    }
    const ThreadScratch<PassInputs> scratch;
    PassInputs& in = *scratch;
    PrepareAfferentInputs(net, in);
    if (lateral) {
        in.prev.Fill(net.PrevActivity);
        in.prevZero.Fill(net.PrevActivity);
    }
    const int steps = 2 * net.AffRadius + 1 + (lateral ? 2 * net.InhRadius + 1 : 0);
    ForEachGroup(
        net, false, steps,
        [&](Group group, Lookahead& ahead) {
            PlanAfferentWindows(ahead, net, group);
            if (lateral)
                PlanLateralWindows(ahead, net, group);
        },
        [&](Group group, Lookahead& ahead) {
            float sum[GroupUnits];
            GroupAfferentSums(net, in, group, ahead, sum);
            if (lateral)
                LateralSums(net, in, group, nullptr, ahead, sum);
            StoreResponses(net, group, sum);
        });
}

void FastSettle(KORVEL& net, int passes)
{
    if (passes <= 0)
        return;
    if (!LayoutApplies(net) || !ZerosCannotShow(net) || PumpNeedsReferenceKernels()) {
        ReferenceSettle(net, passes);
        return;
    }
    const ThreadScratch<PassInputs> scratch;
    PassInputs& in = *scratch;
    PrepareAfferentInputs(net, in);
    if (in.afferent.Rows() != net.CortexSize)
        in.afferent = Sheet(net.CortexSize, net.CortexSize);
    Sheet& afferent = in.afferent;
    // Learn sweeps forwards. The afferent pass and the first lateral pass, which read the
    // weight sets, sweep backwards: the afferent pass begins with the windows that Learn
    // read last, and Learn begins with the windows that the lateral pass read last, which
    // the cache may still hold.
    ForEachGroup(net, true, 2 * net.AffRadius + 1,
                 [&](Group group, Lookahead& ahead) { PlanAfferentWindows(ahead, net, group); },
                 [&](Group group, Lookahead& ahead) {
                     float sum[GroupUnits];
                     GroupAfferentSums(net, in, group, ahead, sum);
                     std::memcpy(&afferent[group.row][group.col0], sum, sizeof sum);
                     StoreResponses(net, group, sum);
                 });
    KeptWeights kept(net, passes > 2);
    for (int pass = 1; pass < passes; ++pass) {
        net.PrevActivity.CopyFrom(net.Activity);
        in.prev.Fill(net.PrevActivity);
        in.prevZero.Fill(net.PrevActivity);
        const bool keep = pass == 1 && kept.Exists();
        const bool fromKept = pass > 1 && kept.Exists();
        auto plan = [&](Group group, Lookahead& ahead) {
            if (!fromKept)
                PlanLateralWindows(ahead, net, group);
        };
        ForEachGroup(net, !fromKept, 2 * net.InhRadius + 1, plan, [&](Group group, Lookahead& ahead) {
            float sum[GroupUnits];
            std::memcpy(sum, &afferent[group.row][group.col0], sizeof sum);
            if (fromKept) {
                KeptLateralSums(net, in, group, kept.Of(group), kept.Finite(group), sum);
            } else {
                const bool finite = LateralSums(net, in, group, keep ? kept.Of(group) : nullptr, ahead, sum);
                if (keep)
                    kept.SetFinite(group, finite);
            }
            StoreResponses(net, group, sum);
        });
    }
}

bool PackedIterationApplies(const KORVEL& net)
{
    return LayoutApplies(net) && ZerosCannotShow(net) && !PumpNeedsReferenceKernels();
}

// FastSettle with every weight read from the packed set: the afferent pass, then each
// lateral pass as FastSettle's passes from kept weights (the packed lateral block has the
// kept weights' layout).
void PackedSettle(KORVEL& net, const PackedWeights& packed, int passes)
{
    if (passes <= 0)
        return;
    const bool wide = WideVectorsInUse();
    const ThreadScratch<PassInputs> scratch;
    PassInputs& in = *scratch;
    PrepareAfferentInputs(net, in);
    if (in.afferent.Rows() != net.CortexSize)
        in.afferent = Sheet(net.CortexSize, net.CortexSize);
    Sheet& afferent = in.afferent;
    // With AVX2 the groups of a row go in twos (ForEachGroupInTwos), where their inputs are
    // read in place.
    ForEachGroupInTwos(
        net, wide && SlidingAfferent(net),
        [&](Group group) {
            float sum[GroupUnits];
            PackedAfferentSums(net, packed, in, group, sum);
            std::memcpy(&afferent[group.row][group.col0], sum, sizeof sum);
            StoreResponses(net, group, sum);
        },
        [&](Group group, Group next) {
            float sum[GroupUnits], nextSum[GroupUnits];
            const bool rightEye = !(in.rightMayBeSkipped && packed.RightFinite(group) && packed.RightFinite(next));
            wide::PackedAfferentSumsOfTwo(net, packed, in, group, next, rightEye, sum, nextSum);
            std::memcpy(&afferent[group.row][group.col0], sum, sizeof sum);
            std::memcpy(&afferent[next.row][next.col0], nextSum, sizeof nextSum);
            StoreResponses(net, group, sum);
            StoreResponses(net, next, nextSum);
        });
    for (int pass = 1; pass < passes; ++pass) {
        net.PrevActivity.CopyFrom(net.Activity);
        in.prev.Fill(net.PrevActivity);
        in.prevZero.Fill(net.PrevActivity);
        ForEachGroupInTwos(
            net, wide,
            [&](Group group) {
                float sum[GroupUnits];
                std::memcpy(sum, &afferent[group.row][group.col0], sizeof sum);
                KeptLateralSums(net, in, group, packed.Lateral(group), packed.LateralFinite(group), sum);
                StoreResponses(net, group, sum);
            },
            [&](Group group, Group next) {
                float sum[GroupUnits], nextSum[GroupUnits];
                std::memcpy(sum, &afferent[group.row][group.col0], sizeof sum);
                std::memcpy(nextSum, &afferent[next.row][next.col0], sizeof nextSum);
                wide::KeptLateralSumsOfTwo(net, in, group, packed.Lateral(group), packed.LateralFinite(group), sum,
                                           next, packed.Lateral(next), packed.LateralFinite(next), nextSum);
                StoreResponses(net, group, sum);
                StoreResponses(net, next, nextSum);
            });
    }
}

}  // namespace korvel
