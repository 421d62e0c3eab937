// Units side by side: the layout shared by the fast response and learning kernels.
//
// A unit's net input and each of its group sums is a chain of float-rounded additions,
// each waiting for the one before, so a core that follows one chain at a time mostly
// waits. The fast kernels therefore take a group of GroupUnits neighbouring units of one
// sheet row and advance their chains together, one window position at a time, four units
// to a block of lanes (LaneMath.h). Lane by lane the operations and their order are the
// reference's for that unit; the lanes only share the instructions.
//
// Two ways of filling the blocks of a group (col0 … col0 + GroupUnits − 1):
//
// - Lateral blocks: block b holds units col0 + 4b … col0 + 4b + 3. At window position d
//   their sources are four neighbouring cells of one sheet row, so PrevActivity (or
//   Activity) is one contiguous load.
// - Afferent blocks: block b holds units col0 + b + UnitsPerCentre·i, i = 0 … 3. Where
//   the cortex is three times as wide as the retina (the default sizes and every scale of
//   them), these are one unit per retinal centre, and their retinal centres are four
//   neighbouring retina columns: the retina at window position d is one contiguous load,
//   the same for every block. At other sizes the lanes' retinal centres follow no such
//   pattern, and the retina is first gathered lane by lane in the weights' order, once
//   for each group column of the sheet (LaneRetina).
//
// A sheet row whose width is not a multiple of GroupUnits ends with a group that overlaps
// the one before it (GroupsOf): the units they share are computed twice, from the same
// inputs to the same values, so each group may write them.
//
// A lane's weights at consecutive positions of a window row are consecutive floats; the
// kernels read four positions of the four lanes of a block and transpose them.
//
// The sheet's edges: where a lane's window is clipped, the kernels still walk the
// unclipped width, and at a position outside the window the lane's term is made zero: the
// input there is read from a zero border around the sheet or retina (see Frame), and the
// weight from a zero-filled copy of the lane's window row. A zero term changes a sum only
// in the sign of a zero (−0 + +0 is +0), and the sign of a zero sum never changes a
// non-zero sum (±0 + x is x). So a sum agrees with the reference's bit for bit, or both
// are zero, of either sign. Each kernel checks that such a difference cannot show: the
// response through Sigmoid, which must map both zeros alike; a group sum as a divisor,
// where both zeros are "zero". And a zero term needs finite factors, also checked.
//
// Memory: a group's windows lie in some 500 short rows spread over the weight sets, too
// far apart for the processor to fetch them ahead by itself. Each sweep therefore asks for
// the rows of the next group (Lookahead) a share at a time while it computes the current
// one, so that the lines arrive in time instead of one after another as the terms need
// them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/Korvelmodel.h"
#include "model/Parallel.h"
#include "LaneMath.h"
#include "ThreadPool.h"

namespace korvel {

namespace lanes {

// The units over one retinal centre where the cortex is three times as wide as the retina
// (the default sizes and every scale of them): RetinalCentre(x) = x / UnitsPerCentre.
constexpr int UnitsPerCentre = 3;

constexpr int BlockLanes = 4;
constexpr int GroupBlocks = UnitsPerCentre;
constexpr int GroupUnits = BlockLanes * GroupBlocks;

// Window radii the kernels are laid out for; larger ones take the reference kernels.
constexpr int MaxRadius = 48;

// Largest buffer of lateral weights that settling keeps for its later passes, in bytes.
constexpr std::size_t KeptWeightsMaxBytes = 8u << 20;

// Unit of lane i of afferent block b, lateral block b.
inline int AfferentLaneUnit(int col0, int b, int i) { return col0 + b + UnitsPerCentre * i; }
inline int LateralLaneUnit(int col0, int b, int i) { return col0 + BlockLanes * b + i; }


// A group of units: (row, col0) … (row, col0 + GroupUnits − 1); row < 0 for none.
struct Group {
    int row;
    int col0;
    bool Exists() const { return row >= 0; }
};

// The groups across a sheet row `side` ≥ GroupUnits units wide: group k starts at column
// GroupUnits·k, except that the last starts at side − GroupUnits, overlapping the one
// before it where side is not a multiple of GroupUnits.
struct GroupsOf {
    int side;
    int PerRow() const { return (side + GroupUnits - 1) / GroupUnits; }
    int Col0(int k) const { return std::min(GroupUnits * k, side - GroupUnits); }
    // The place in its row of the group that starts at column col0.
    static int Index(int col0) { return (col0 + GroupUnits - 1) / GroupUnits; }
    // The first unit of the group at col0 that no group before it in the row holds.
    static int FirstOwnUnit(int col0) { return GroupUnits * Index(col0); }
};

// The groups that part `part` of `parts` computes, in order: its sheet rows part,
// part + parts, part + 2·parts …, each row's groups from left to right; or all of that
// backwards, so that a sweep may begin with the windows that the sweep before it read
// last, which the cache may still hold.
class PartGroups {
public:
    // The groups of a sheet `side` units wide.
    PartGroups(int side, int part, int parts, bool backward)
        : row_{side},
          perRow_(row_.PerRow()),
          part_(part),
          parts_(parts),
          backward_(backward),
          count_(part < side ? (side - part + parts - 1) / parts * perRow_ : 0)
    {
    }
    int Count() const { return count_; }
    // Group i of the sequence; none for i ≥ Count().
    Group At(int i) const
    {
        if (i >= count_)
            return Group{-1, 0};
        const int index = backward_ ? count_ - 1 - i : i;
        return Group{part_ + index / perRow_ * parts_, row_.Col0(index % perRow_)};
    }
    // Whether group i is the first of its row in the sequence.
    bool StartsRow(int i) const { return i % perRow_ == 0; }

private:
    GroupsOf row_;
    int perRow_;
    int part_;
    int parts_;
    bool backward_;
    int count_;
};

// Inclusive bounds of a window along one axis, clipped to a side of `size`; the same
// bounds as KORVEL's AffFirst/AffLast and LatFirst/LatLast.
struct Bounds {
    int first;
    int last;
};
inline Bounds Clip(int centre, int radius, int size)
{
    return {std::max(centre - radius, 0), std::min(centre + radius, size - 1)};
}
inline Bounds AfferentBounds(const KORVEL& net, int x)
{
    return Clip(net.RetinalCentre(x), net.AffRadius, net.RetinaSize);
}
inline Bounds LateralBounds(const KORVEL& net, int x) { return Clip(x, net.InhRadius, net.CortexSize); }

// Whether the fast kernels' layout holds: at least one group across a sheet row, and radii
// within what the frames hold.
inline bool LayoutApplies(int cortexSize, int affRadius, int inhRadius)
{
    return cortexSize >= GroupUnits && affRadius >= 0 && affRadius <= MaxRadius && inhRadius >= 0 &&
           inhRadius <= MaxRadius;
}
inline bool LayoutApplies(const KORVEL& net)
{
    return LayoutApplies(net.CortexSize, net.AffRadius, net.InhRadius) && net.ExcRadius >= 0;
}
// The columns that the groups of a sheet row hold, shared ones once for each group.
inline int PackedColumns(int cortexSize) { return GroupUnits * GroupsOf{cortexSize}.PerRow(); }

// Whether each afferent block's lanes lie over four neighbouring retinal centres, so that
// they read one contiguous stretch of a retina row (see the top).
inline bool SlidingAfferent(int cortexSize, int retinaSize) { return cortexSize == UnitsPerCentre * retinaSize; }
inline bool SlidingAfferent(const KORVEL& net) { return SlidingAfferent(net.CortexSize, net.RetinaSize); }

// Whether every cell of a sheet or retina is ±0; whether every cell is finite.
inline bool AllZero(const Sheet& sheet)
{
    bool zero = true;
    for (std::size_t i = 0; i < sheet.Cells(); ++i)
        zero &= sheet.Data()[i] == 0.0f;
    return zero;
}
inline bool AllFinite(const Sheet& sheet) { return AllFinite(sheet.Data(), static_cast<int>(sheet.Cells())); }

// A sheet or retina in doubles (or floats) with a zero border of MaxRadius cells at each
// side of every row, so that a lane may read the whole unclipped width of its window row.
template <class Cell>
class Frame {
public:
    // Takes the sheet's cells (the memory is kept from one fill to the next).
    void Fill(const Sheet& sheet)
    {
        stride_ = sheet.Cols() + 2 * MaxRadius;
        cells_.assign(static_cast<std::size_t>(sheet.Rows()) * stride_, Cell(0));
        for (int r = 0; r < sheet.Rows(); ++r)
            for (int c = 0; c < sheet.Cols(); ++c)
                cells_[static_cast<std::size_t>(r) * stride_ + MaxRadius + c] = sheet[r][c];
    }
    // Cell (r, c); c may lie up to MaxRadius outside the row.
    const Cell* At(int r, int c) const { return &cells_[static_cast<std::size_t>(r) * stride_ + MaxRadius + c]; }

private:
    int stride_ = 0;
    std::vector<Cell> cells_;
};
using RetinaFrame = Frame<double>;
using SheetFrame = Frame<double>;
using FloatRetinaFrame = Frame<float>;
using FloatSheetFrame = Frame<float>;

// The positions d (0 … width − 1) of a lane's window row that lie inside the clipped
// window, for a row whose unclipped first column is `first` on a sheet `size` wide.
struct Span {
    int lo;
    int hi;
    bool Whole(int width) const { return lo == 0 && hi == width - 1; }
};
inline Span ClipSpan(int first, int width, int size)
{
    return {std::max(0, -first), std::min(width - 1, size - 1 - first)};
}

// The retina column of position 0 of the afferent window rows of lane i of afferent block
// b of the group at col0 (it may lie outside the retina).
inline int AfferentLaneFirst(const KORVEL& net, int col0, int b, int i)
{
    return net.RetinalCentre(AfferentLaneUnit(col0, b, i)) - net.AffRadius;
}

// A window row's inputs as the lanes of a group's blocks read them: lane i of block b at
// position d reads at[blockStep·b + posStep·d + i].
template <class Cell>
struct LaneInputs {
    const Cell* at;
    int blockStep;
    int posStep;
    const Cell* Of(int b, int d) const { return at + blockStep * b + posStep * d; }
};

// The retina as the lanes of each group's afferent blocks read it, row by row. Where
// SlidingAfferent, the retina's frame read in place: every block reads the same stretch
// (blockStep 0), lane i at position d one column on from lane 0 (posStep 1). Otherwise
// the lanes' retinal centres follow no pattern, and every retina row is gathered once per
// fill for each group column of the sheet, in the order of the weights, [d][b][i]
// (blockStep BlockLanes, posStep GroupUnits): PerRow · RetinaSize · GroupUnits ·
// (2·AffRadius + 1) cells, kept from one fill to the next.
template <class Cell>
class LaneRetina {
public:
    // Reads the retina of `frame`, which must stay as it is while the lanes read it. Where
    // the retina is gathered (not SlidingAfferent), FillPart must then fill every part
    // (GatherLaneRetinas) before any Row is read.
    void Fill(const KORVEL& net, const Frame<Cell>& frame)
    {
        frame_ = &frame;
        sliding_ = SlidingAfferent(net);
        radius_ = net.AffRadius;
        width_ = 2 * net.AffRadius + 1;
        rows_ = net.RetinaSize;
        if (!sliding_)
            cells_.resize(static_cast<std::size_t>(GroupsOf{net.CortexSize}.PerRow()) * rows_ * GroupUnits * width_);
    }
    // Gathers the rows of group columns part, part + parts … (threads may fill the parts
    // side by side).
    void FillPart(const KORVEL& net, int part, int parts)
    {
        const GroupsOf groups{net.CortexSize};
        for (int k = part; k < groups.PerRow(); k += parts)
            for (int a = 0; a < rows_; ++a) {
                Cell* const row = &cells_[RowIndex(k, a)];
                for (int b = 0; b < GroupBlocks; ++b)
                    for (int i = 0; i < BlockLanes; ++i) {
                        const Cell* source = frame_->At(a, AfferentLaneFirst(net, groups.Col0(k), b, i));
                        for (int d = 0; d < width_; ++d)
                            row[d * GroupUnits + BlockLanes * b + i] = source[d];
                    }
            }
    }
    // The inputs of retina row a for the lanes of `group`.
    LaneInputs<Cell> Row(Group group, int a) const
    {
        if (sliding_)
            return {frame_->At(a, group.col0 / UnitsPerCentre - radius_), 0, 1};
        return {&cells_[RowIndex(GroupsOf::Index(group.col0), a)], BlockLanes, GroupUnits};
    }

    // The bytes of the kernels' lane retinas at these sizes: settling's two in double,
    // learning's two in double and two in float; none where SlidingAfferent.
    static std::size_t KernelsBytes(int cortexSize, int retinaSize, int affRadius)
    {
        if (SlidingAfferent(cortexSize, retinaSize))
            return 0;
        const std::size_t cells = static_cast<std::size_t>(PackedColumns(cortexSize)) * retinaSize * (2 * affRadius + 1);
        return cells * (4 * sizeof(double) + 2 * sizeof(float));
    }

private:
    std::size_t RowIndex(int k, int a) const
    {
        return (static_cast<std::size_t>(k) * rows_ + a) * GroupUnits * width_;
    }
    const Frame<Cell>* frame_ = nullptr;
    bool sliding_ = true;
    int radius_ = 0, width_ = 0, rows_ = 0;
    std::vector<Cell> cells_;
};

// Gathers lane retinas after their Fill, where they are gathered: every part of each on the
// pool's threads, group columns side by side.
template <class... Retinas>
void GatherLaneRetinas(const KORVEL& net, Retinas&... retinas)
{
    if (SlidingAfferent(net))
        return;
    const int threads = ComputeThreads();
    RunParts(threads, [&](int part) { (retinas.FillPart(net, part, threads), ...); });
}

// The window rows of the four lanes of a block: lane i's row starts at `start[i]` (its
// unclipped first column, which may lie outside the array where the lane is clipped).
// A clipped lane's row is copied into a zero-filled buffer, so that every row can be
// read over the whole width.
class BlockRows {
public:
    static constexpr int MaxWidth = 2 * MaxRadius + 1 + 3;

    // weights: the flat weight set; start[i]: index of lane i's position 0;
    // span[i]: lane i's positions inside its window.
    void Set(const float* weights, const std::ptrdiff_t (&start)[BlockLanes], const Span (&span)[BlockLanes], int width)
    {
        for (int i = 0; i < BlockLanes; ++i) {
            if (span[i].Whole(width)) {
                rows_[i] = weights + start[i];
            } else {
                std::fill(copies_[i], copies_[i] + MaxWidth, 0.0f);
                std::memcpy(copies_[i] + span[i].lo, weights + (start[i] + span[i].lo),
                            sizeof(float) * (span[i].hi - span[i].lo + 1));
                rows_[i] = copies_[i];
            }
        }
    }
    // Positions d0 … d0 + n − 1 (n ≤ 4) of the four lanes, position by position.
    void Columns(int d0, int n, Packed4 (&out)[4]) const
    {
        const float* const rows[BlockLanes] = {rows_[0] + d0, rows_[1] + d0, rows_[2] + d0, rows_[3] + d0};
        Transpose(rows, n, out);
    }

private:
    const float* rows_[BlockLanes];
    float copies_[BlockLanes][MaxWidth];
};

// One window row of every block of a group, position by position: at[d][b] holds
// position d of the four lanes of block b.
struct RowColumns {
    Packed4 at[BlockRows::MaxWidth][GroupBlocks];

    // Positions [first, last] (and up to three beyond, to complete a group of four).
    void Load(const BlockRows (&rows)[GroupBlocks], int width, int first, int last)
    {
        for (int d0 = first; d0 <= last; d0 += 4) {
            const int n = std::min(4, width - d0);
            for (int b = 0; b < GroupBlocks; ++b) {
                Packed4 column[4];
                rows[b].Columns(d0, n, column);
                for (int e = 0; e < 4; ++e)
                    at[d0 + e][b] = column[e];
            }
        }
    }
};

// The window rows of the group after the current one, asked for while the current group
// computes: the plan lists their cache lines, and each Step of the current group's
// computation asks for the next share of them. Spread out, the requests keep the memory
// system busy without filling its queues, which would stall the computation; all at once,
// they would. Only hints: no value depends on them.
class Lookahead {
public:
    // Starts a plan, to be asked for over `steps` calls of Step. Whatever is left of the
    // previous plan is asked for first.
    void Begin(int steps)
    {
        Finish();
        runs_ = 0;
        rows_ = 0;
        steps_ = std::max(steps, 1);
        perStep_ = 0;
    }
    // Adds `count` rows of `width` floats (at most two cache lines) at base[start + r·stride].
    void AddRows(const float* base, long start, long stride, int count, int width)
    {
        if (runs_ == Capacity) {
            Issue(Run{base + start, stride, width - 1, count}, count);
            return;
        }
        run_[runs_++] = Run{base + start, stride, width - 1, count};
        rows_ += count;
    }
    // Asks for the next share of the plan.
    void Step()
    {
        if (perStep_ == 0)
            perStep_ = (rows_ + steps_ - 1) / steps_;
        int rows = perStep_;
        while (rows > 0 && next_ < runs_) {
            Run& run = run_[next_];
            const int now = std::min(rows, run.count);
            Issue(run, now);
            run.first += now * run.stride;
            run.count -= now;
            rows -= now;
            next_ += run.count == 0;
        }
    }
    // Asks for the rest of the plan.
    void Finish()
    {
        for (; next_ < runs_; ++next_)
            Issue(run_[next_], run_[next_].count);
        runs_ = next_ = 0;
    }

private:
    struct Run {
        const float* first;
        long stride;
        int last;  // width − 1
        int count;
    };
    static constexpr int Capacity = 256;
    static void Issue(const Run& run, int rows)
    {
        for (int r = 0; r < rows; ++r) {
            __builtin_prefetch(run.first + r * run.stride);
            __builtin_prefetch(run.first + r * run.stride + run.last);
        }
    }
    Run run_[Capacity];
    int runs_ = 0;
    int next_ = 0;
    int rows_ = 0;
    int steps_ = 1;
    int perStep_ = 0;
};

// Adds the afferent windows (both eyes) of every unit of `group` to the plan.
inline void PlanAfferentWindows(Lookahead& ahead, const KORVEL& net, Group group)
{
    if (!group.Exists())
        return;
    const Bounds rows = AfferentBounds(net, group.row);
    for (int col = group.col0; col < group.col0 + GroupUnits; ++col) {
        const Bounds cols = AfferentBounds(net, col);
        const long start = net.AffLeft.WindowStart(group.row, col);
        const int width = cols.last - cols.first + 1;
        ahead.AddRows(net.AffLeft.Data(), start, width, rows.last - rows.first + 1, width);
        ahead.AddRows(net.AffRight.Data(), start, width, rows.last - rows.first + 1, width);
    }
}

// Adds the lateral windows of every unit of `group` to the plan.
inline void PlanLateralWindows(Lookahead& ahead, const KORVEL& net, Group group)
{
    if (!group.Exists())
        return;
    const Bounds rows = LateralBounds(net, group.row);
    for (int col = group.col0; col < group.col0 + GroupUnits; ++col) {
        const Bounds cols = LateralBounds(net, col);
        const int width = cols.last - cols.first + 1;
        ahead.AddRows(net.Lateral.Data(), net.Lateral.WindowStart(group.row, col), width, rows.last - rows.first + 1,
                      width);
    }
}

// Position d of the four lanes of each block b of a group, at [d][b].
using ColumnsOf = const Packed4 (*)[GroupBlocks];

// Calls terms(a, width, left, right) for every row a of the afferent windows of `group`,
// rows ascending: left[d][b] and right[d][b] (d = 0 … width − 1, width = 2·AffRadius + 1)
// are the AffLeft and AffRight weights of the lanes of afferent block b at position d of
// the row (right only when `withRight`). Lane i of block b's position d lies at retina
// column AfferentLaneFirst(net, col0, b, i) + d. The terms of a row take its positions
// in ascending order. Each row's weights are read before the terms of the
// row above it run, so that their memory latency hides behind those terms; and each row
// takes one step of `ahead`.
template <class Terms>
void WalkAfferentWindows(const KORVEL& net, Group group, bool withRight, Lookahead& ahead, const Terms& terms)
{
    const int width = 2 * net.AffRadius + 1;
    int first[GroupBlocks][BlockLanes];
    Span span[GroupBlocks][BlockLanes];
    for (int b = 0; b < GroupBlocks; ++b)
        for (int i = 0; i < BlockLanes; ++i) {
            first[b][i] = AfferentLaneFirst(net, group.col0, b, i);
            span[b][i] = ClipSpan(first[b][i], width, net.RetinaSize);
        }
    const Bounds rows = AfferentBounds(net, group.row);
    BlockRows leftRows[GroupBlocks], rightRows[GroupBlocks];
    RowColumns left[2], right[2];
    auto load = [&](int a, int slot) {
        for (int b = 0; b < GroupBlocks; ++b) {
            std::ptrdiff_t start[BlockLanes];
            for (int i = 0; i < BlockLanes; ++i)
                start[i] = net.AffLeft.Index(group.row, AfferentLaneUnit(group.col0, b, i), a, first[b][i]);
            leftRows[b].Set(net.AffLeft.Data(), start, span[b], width);
            if (withRight)
                rightRows[b].Set(net.AffRight.Data(), start, span[b], width);
        }
        left[slot].Load(leftRows, width, 0, width - 1);
        if (withRight)
            right[slot].Load(rightRows, width, 0, width - 1);
    };
    load(rows.first, 0);
    for (int a = rows.first; a <= rows.last; ++a) {
        const int slot = (a - rows.first) & 1;
        if (a < rows.last)
            load(a + 1, slot ^ 1);
        ahead.Step();
        terms(a, width, left[slot].at, right[slot].at);
    }
}

// The stretches of lateral window row k of the units of a group in sheet row `row`, in
// ascending order: positions d0 ≤ d < d1 of the row that all lie in the units' excitatory
// core (inCore) or all in the ring.
struct Stretch {
    int d0;
    int d1;
    bool inCore;
};
struct RowStretches {
    Stretch at[3];
    int count;
};
inline RowStretches StretchesOf(const KORVEL& net, int row, int k)
{
    const int radius = net.InhRadius;
    const int width = 2 * radius + 1;
    const int coreFirst = std::max(radius - net.ExcRadius, 0), coreLast = std::min(radius + net.ExcRadius, width - 1);
    if (std::abs(k - row) <= net.ExcRadius)
        return {{{0, coreFirst, false}, {coreFirst, coreLast + 1, true}, {coreLast + 1, width, false}}, 3};
    return {{{0, width, false}}, 1};
}

// Calls stretch(d0, d1, inCore) for each of StretchesOf(net, row, k).
template <class Visit>
void ForEachStretch(const KORVEL& net, int row, int k, const Visit& stretch)
{
    const RowStretches stretches = StretchesOf(net, row, k);
    for (int i = 0; i < stretches.count; ++i)
        stretch(stretches.at[i].d0, stretches.at[i].d1, stretches.at[i].inCore);
}

// Calls terms(k, d0, d1, inCore, w) for every row k of the lateral windows of `group`,
// rows ascending, and the stretches of the row (ForEachStretch; d = 0 … 2·InhRadius):
// w[d][b] holds position d of the lanes of lateral block b. A lane's position d lies at sheet column
// col0 + 4b + i − InhRadius + d. Rows are read one ahead, and take one step of `ahead`
// each, as above.
template <class Terms>
void WalkLateralWindows(const KORVEL& net, Group group, Lookahead& ahead, const Terms& terms)
{
    const int radius = net.InhRadius;
    const int width = 2 * radius + 1;
    Span span[GroupBlocks][BlockLanes];
    for (int b = 0; b < GroupBlocks; ++b)
        for (int i = 0; i < BlockLanes; ++i)
            span[b][i] = ClipSpan(LateralLaneUnit(group.col0, b, i) - radius, width, net.CortexSize);
    const Bounds rows = LateralBounds(net, group.row);
    BlockRows rowsOf[GroupBlocks];
    RowColumns at[2];
    auto load = [&](int k, int slot) {
        for (int b = 0; b < GroupBlocks; ++b) {
            std::ptrdiff_t start[BlockLanes];
            for (int i = 0; i < BlockLanes; ++i) {
                const int col = LateralLaneUnit(group.col0, b, i);
                start[i] = net.Lateral.Index(group.row, col, k, col - radius);
            }
            rowsOf[b].Set(net.Lateral.Data(), start, span[b], width);
        }
        at[slot].Load(rowsOf, width, 0, width - 1);
    };
    load(rows.first, 0);
    for (int k = rows.first; k <= rows.last; ++k) {
        const int slot = (k - rows.first) & 1;
        if (k < rows.last)
            load(k + 1, slot ^ 1);
        ahead.Step();
        ForEachStretch(net, group.row, k, [&](int d0, int d1, bool inCore) { terms(k, d0, d1, inCore, at[slot].at); });
    }
}

}  // namespace lanes

}  // namespace korvel
