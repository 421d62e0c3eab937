/*
 * Moves the weights between the network's stores and the group-ordered set, and runs settling and
 * learning on whichever of the two can serve. Allocate fixes the row offsets, ForEachPosition
 * pairs each window position in the set with its stored weight, and both copy directions share
 * that pairing. packedCurrent_ and storesCurrent_ record which copy holds the latest weights, and
 * at least one of them stays true. Settle packs the set when it is stale; Learn uses the set only
 * while it is still current.
 */
#include "PackedWeights.h"

#include <algorithm>
#include <cstdlib>

#include "FastKernels.h"

namespace korvel {

using namespace lanes;

// Net is a template parameter so that one walk serves a const network (CopyIn) and a writable one
// (CopyOut). Units shared by two overlapping groups are visited once for each group, so in CopyOut
// the later group's copy is the one that stays in the stores.
template <class Net, class Visit>
void PackedWeights::ForEachPosition(Net& net, Group group, const Visit& visit) const
{
    const int affWidth = 2 * affRadius_ + 1, latWidth = 2 * inhRadius_ + 1;
    const int row = group.row;
    const Bounds affRows = Clip(Centre(row), affRadius_, retinaSide_);
    for (int eye = 0; eye < 2; ++eye) {
        auto& store = eye == 0 ? net.AffLeft : net.AffRight;
        float* block = Afferent(eye, group);
        for (int b = 0; b < GroupBlocks; ++b) {
            for (int i = 0; i < BlockLanes; ++i) {
                const int col = AfferentLaneUnit(group.col0, b, i);
                // Not clipped: positions count from where the full window would begin. With centre
                // 1 and radius 3, first is −2, so retina column 0 lands at position 2.
                const int first = Centre(col) - affRadius_;
                const Bounds cols = Clip(Centre(col), affRadius_, retinaSide_);
                for (int a = affRows.first; a <= affRows.last; ++a)
                    for (int c = cols.first; c <= cols.last; ++c)
                        visit(block[((a - affRows.first) * affWidth + c - first) * GroupUnits + BlockLanes * b + i],
                              store[row][col][a][c]);
            }
        }
    }
    const Bounds latRows = Clip(row, inhRadius_, side_);
    float* block = Lateral(group);
    for (int j = 0; j < GroupUnits; ++j) {
        const int col = group.col0 + j;
        const Bounds cols = Clip(col, inhRadius_, side_);
        for (int k = latRows.first; k <= latRows.last; ++k)
            for (int l = cols.first; l <= cols.last; ++l) {
                visit(block[((k - latRows.first) * latWidth + l - col + inhRadius_) * GroupUnits + j],
                      net.Lateral[row][col][k][l]);
            }
    }
}

void PackedWeights::Allocate(const KORVEL& net)
{
    side_ = net.CortexSize;
    retinaSide_ = net.RetinaSize;
    affRadius_ = net.AffRadius;
    inhRadius_ = net.InhRadius;
    const std::size_t affWidth = 2 * affRadius_ + 1, latWidth = 2 * inhRadius_ + 1;
    const std::size_t groupsPerRow = GroupsOf{side_}.PerRow();
    rows_.resize(side_);
    // Window rows cut off at the sheet's edges make blocks differ in size from row to row, so the
    // starts are running sums. With InhRadius 4, sheet row 0 has 5 lateral window rows and a block
    // of 5 · 9 · 12 = 540 floats; a row far from the edges has 9 · 9 · 12 = 972. `afferent` counts
    // one eye; both eyes share the offsets.
    std::size_t afferent = 0, lateral = 0;
    for (int row = 0; row < side_; ++row) {
        const Bounds affRows = Clip(Centre(row), affRadius_, retinaSide_);
        const Bounds latRows = Clip(row, inhRadius_, side_);
        RowBlocks& blocks = rows_[row];
        blocks.afferentStart = afferent;
        blocks.afferentBlock = static_cast<std::size_t>(affRows.last - affRows.first + 1) * affWidth * GroupUnits;
        blocks.lateralStart = lateral;
        blocks.lateralBlock = static_cast<std::size_t>(latRows.last - latRows.first + 1) * latWidth * GroupUnits;
        afferent += groupsPerRow * blocks.afferentBlock;
        lateral += groupsPerRow * blocks.lateralBlock;
    }
    const std::size_t floats = 2 * afferent + lateral;
    // An equal total keeps the old buffer with its old values, even if the layout differs; CopyIn
    // overwrites every float.
    if (floats != floats_)
        storage_.reset(new float[floats]);  // not value-initialised: no page is touched yet
    floats_ = floats;
    afferent_[0] = storage_.get();
    afferent_[1] = afferent_[0] + afferent;
    lateral_ = afferent_[1] + afferent;
    const std::size_t groups = groupsPerRow * side_;
    // Made anew even when storage_ is kept, so that no flag or sum outlives the weights it
    // described.
    rightFinite_ = std::make_unique<bool[]>(groups);
    lateralFinite_ = std::make_unique<bool[]>(groups);
    sums_ = std::make_unique<GroupSums[]>(groups);  // value-initialised: none known
}

// A row's groups lie end to end and each row starts where the last one ended, which lets a
// PageRelease advance through an array row by row.
std::span<float> PackedWeights::RowOf(int array, int row) const
{
    const RowBlocks& blocks = rows_[row];
    const std::size_t groupsPerRow = GroupsOf{side_}.PerRow();
    if (array < 2)
        return {afferent_[array] + blocks.afferentStart, groupsPerRow * blocks.afferentBlock};
    return {lateral_ + blocks.lateralStart, groupsPerRow * blocks.lateralBlock};
}

void PackedWeights::CopyIn(const KORVEL& net, bool release)
{
    Allocate(net);
    const WindowWeights* stores[3] = {&net.AffLeft, &net.AffRight, &net.Lateral};
    PageRelease released[3] = {PageRelease(stores[0]->Data()), PageRelease(stores[1]->Data()),
                               PageRelease(stores[2]->Data())};
    for (int row = 0; row < side_; ++row) {
        for (int array = 0; array < 3; ++array) {
            const std::span<float> floats = RowOf(array, row);
            // Asked for one row at a time, so that with `release` the set grows only as the source
            // shrinks.
            PopulatePages(floats.data(), floats.data() + floats.size());
            // Must come before the copy: ForEachPosition skips positions outside the clipped
            // windows, and these have to read as +0.
            std::fill(floats.begin(), floats.end(), 0.0f);
        }
        for (int k = 0; k < GroupsOf{side_}.PerRow(); ++k) {
            const Group group{row, GroupsOf{side_}.Col0(k)};
            ForEachPosition(net, group, [](float& packed, const float& stored) { packed = stored; });
            // Checks the whole block, after the copy; the zeros outside the windows are finite and
            // cannot change the answer.
            RightFinite(group) = AllFinite(Afferent(1, group), static_cast<int>(AfferentBlockFloats(row)));
            LateralFinite(group) = AllFinite(Lateral(group), static_cast<int>(LateralBlockFloats(row)));
        }
        // Only once all groups of the row are copied: an overlapping last group reads some units
        // again, and released weights are lost.
        if (release)
            for (int array = 0; array < 3; ++array) {
                const std::span<const float> done = stores[array]->OfUnitRow(row);
                released[array].UpTo(done.data() + done.size());
            }
    }
}

// const covers the members, not the floats behind storage_: with `release` those lose their
// values. The set must have been laid out before, since RowOf reads rows_.
void PackedWeights::CopyOut(KORVEL& net, bool release) const
{
    PageRelease released[3] = {PageRelease(RowOf(0, 0).data()), PageRelease(RowOf(1, 0).data()),
                               PageRelease(RowOf(2, 0).data())};
    for (int row = 0; row < side_; ++row) {
        for (int k = 0; k < GroupsOf{side_}.PerRow(); ++k)
            ForEachPosition(net, Group{row, GroupsOf{side_}.Col0(k)},
                            [](const float& packed, float& stored) { stored = packed; });
        if (release)
            for (int array = 0; array < 3; ++array) {
                const std::span<float> done = RowOf(array, row);
                released[array].UpTo(done.data() + done.size());
            }
    }
}

void PackedWeights::Pack(const KORVEL& net)
{
    CopyIn(net, false);
    packedCurrent_ = true;
}

void PackedWeights::Unpack(KORVEL& net) const { CopyOut(net, false); }

// The stores must be current on entry, or old weights are packed. Without holdBoth_ they have lost
// their pages afterwards, hence the flag.
void PackedWeights::MoveIn(KORVEL& net)
{
    CopyIn(net, !holdBoth_);
    packedCurrent_ = true;
    storesCurrent_ = holdBoth_;
}

void PackedWeights::MoveOut(KORVEL& net)
{
    CopyOut(net, !holdBoth_);
    storesCurrent_ = true;
    packedCurrent_ = holdBoth_;
}

void PackedWeights::ClearOutside(Group group)
{
    // Positions d of a row outside [span.lo, span.hi] of lane `lane` of a block with rows
    // of `width` positions.
    auto zeroOutside = [](float* block, int rows, int width, int lane, Span span) {
        for (int slot = 0; slot < rows; ++slot) {
            // The lane's position 0 in this window row; its next position is GroupUnits floats
            // further on.
            float* const row = block + static_cast<std::size_t>(slot) * width * GroupUnits + lane;
            for (int d = 0; d < span.lo; ++d)
                row[d * GroupUnits] = 0.0f;
            for (int d = span.hi + 1; d < width; ++d)
                row[d * GroupUnits] = 0.0f;
        }
    };
    const int affWidth = 2 * affRadius_ + 1, latWidth = 2 * inhRadius_ + 1;
    const Bounds affRows = Clip(Centre(group.row), affRadius_, retinaSide_);
    for (int b = 0; b < GroupBlocks; ++b)
        for (int i = 0; i < BlockLanes; ++i) {
            // The span is in window positions, both ends included. Centre 1 with radius 3 starts
            // the window at −2, so positions 0 and 1 are cleared.
            const Span span = ClipSpan(Centre(AfferentLaneUnit(group.col0, b, i)) - affRadius_, affWidth, retinaSide_);
            if (span.Whole(affWidth))
                continue;
            for (int eye = 0; eye < 2; ++eye)
                zeroOutside(Afferent(eye, group), affRows.last - affRows.first + 1, affWidth, BlockLanes * b + i, span);
        }
    const Bounds latRows = Clip(group.row, inhRadius_, side_);
    for (int j = 0; j < GroupUnits; ++j) {
        const Span span = ClipSpan(group.col0 + j - inhRadius_, latWidth, side_);
        if (!span.Whole(latWidth))
            zeroOutside(Lateral(group), latRows.last - latRows.first + 1, latWidth, j, span);
    }
}

void PackedWeights::MakeStoresCurrent(KORVEL& net)
{
    if (storesCurrent_)
        return;
    // The kernels still need the set, so it is copied without release and stays current along with
    // the stores.
    if (inKernels_) {
        Unpack(net);
        storesCurrent_ = true;
    } else {
        MoveOut(net);
    }
}

namespace {
// Marks the packed kernels at work on a set for as long as it lives.
class KernelsReading {
public:
    // The destructor clears the flag even when a kernel throws. It sets false rather than the
    // earlier value, so two guards on one flag must not nest.
    explicit KernelsReading(bool& flag) : flag_(flag) { flag_ = true; }
    ~KernelsReading() { flag_ = false; }
    KernelsReading(const KernelsReading&) = delete;
    KernelsReading& operator=(const KernelsReading&) = delete;

private:
    bool& flag_;
};

// Discards the stored weights; call it only while the packed set is current.
void ReleaseStores(const KORVEL& net)
{
    for (const WindowWeights* store : {&net.AffLeft, &net.AffRight, &net.Lateral})
        ReleasePages(store->Data(), store->Data() + store->Count());
}
}  // namespace

void PackedWeights::Settle(KORVEL& net, int passes)
{
    if (!PackedIterationApplies(net)) {
        MakeStoresCurrent(net);
        // Cleared after MakeStoresCurrent, because MoveOut sets this flag to true when both copies
        // are held.
        packedCurrent_ = false;
        net.Settle(passes);
        return;
    }
    if (!packedCurrent_ || !Fits(net)) {
        // A set laid out for other radii may hold the only current weights; they go back by its
        // old layout before MoveIn replaces it.
        MakeStoresCurrent(net);
        MoveIn(net);
    }
    const KernelsReading reading(inKernels_);
    PackedSettle(net, *this, passes);
}

void PackedWeights::Learn(KORVEL& net)
{
    // A stale set is not packed again for learning alone: after settling on the stores (one
    // thread with a pump hook) the kernels learn on the stores as well, and the set waits for
    // the next packed settling.
    if (packedCurrent_ && Fits(net)) {
        bool learned = false;
        {
            // The scope ends the guard before the fallback below, so that MakeStoresCurrent there
            // takes the MoveOut path instead of the one for running kernels.
            const KernelsReading reading(inKernels_);
            learned = PackedLearn(net, *this);
        }
        if (learned) {
            // Stores unpacked by a reader inside the kernels are now behind the set.
            if (storesCurrent_ && !holdBoth_)
                ReleaseStores(net);
            // Holds with holdBoth_ too: the stores then keep their pages, but their values are one
            // learning step old.
            storesCurrent_ = false;
            return;
        }
    }
    MakeStoresCurrent(net);
    // net.Learn changes only the stores, so the next settling has to pack again.
    packedCurrent_ = false;
    net.Learn();
}

// Learning follows settling, and the count rises last: with StepCount 5 the log line says step[5]
// and the count is 6 on return.
void PackedWeights::Iterate(KORVEL& net)
{
    if (net.LogStream)
        std::fprintf(net.LogStream, "step[%d] started\n", net.StepCount);
    Settle(net, net.SettlePasses);
    Learn(net);
    ++net.StepCount;
}

}  // namespace korvel
