// The packed working set of the fast kernels: every unit's weight windows laid out in the
// order the kernels read them, held in place of the network's weight stores
// (WindowWeights.h) while the kernels train.
//
// Why: the kernels compute twelve neighbouring units side by side (UnitLanes.h), and in
// the stores the rows of those units' windows lie a whole window apart, so each window row
// of a group is gathered from twelve places. Packed, a group's windows lie together in the
// lanes' order, about 10.5 MB at the default sizes, read (and written) front to back.
//
// Layout, by groups of GroupUnits units of one sheet row (UnitLanes.h), sheet row after
// sheet row, the groups of a row in column order (GroupsOf: a last group that overlaps
// the one before it holds its own copy of the units they share):
// - each eye's afferent windows: a block of (window rows of the row) · (2·AffRadius + 1)
//   · GroupUnits floats; window row a at slot a − AffFirst(row), position d of that row
//   at lane 4b + i for the unit of afferent block b, lane i (unit col0 + b +
//   UnitsPerCentre·i, retina column AfferentLaneFirst + d);
// - the lateral windows: a block of (window rows of the row) · (2·InhRadius + 1)
//   · GroupUnits floats; window row k at slot k − LatFirst(row), position d at lane j for
//   unit col0 + j (sheet column col0 + j − InhRadius + d), core and ring in one sweep.
// A row of a block is therefore the kernels' ColumnsOf: [position][block] of four lanes.
// Positions outside a unit's clipped window hold +0 (the kernels' zero terms); only the
// window rows inside the source have slots, so the set is about 1.1 times the stores.
//
// One copy held at a time: the run moves the weights between the stores and the set
// (MoveIn, MoveOut below), row after row, giving the pages of the rows already copied
// back to the system, so a run never holds both copies whole. The copy that is not current
// then holds no pages (its values are unspecified) until it is written again. Where the
// stores are read after every iteration (HoldBothCopies), both are kept instead.
//
// THE RULE: where the weight stores and the packed set are brought together. It is kept
// by korvel::Run, the only owner of a packed set outside the kernels' tests:
// - The weight stores are the network's published state. Every reader outside the kernels
//   reads them through Run::Weights(), which makes them current first (MakeStoresCurrent);
//   the run's own readers (Save, the measurements) do the same. Unpacking inside a pump is
//   safe: settling reads only the packed set, and unpacking writes only the weight stores;
//   inside the kernels it keeps the set's pages (the kernels are still reading them).
// - Only the packed kernels (Settle and Learn below) write the packed set; packing for
//   them leaves the weight stores without their pages until the next MakeStoresCurrent.
// - Every write to the stored weights from outside the kernels goes through
//   Run::EditWeights (or a Run weight view, for the Python module), which makes them
//   current before the write and calls StoresWritten after it: the packed set is then stale
//   and is packed again from the weight stores by the next settling. A change of the
//   network's radii does the same by itself (the old windows are unpacked first).
// - Where the packed kernels cannot run (one thread with a pump hook, a layout or
//   parameters that the fast kernels leave to the reference ones, a Hebbian factor that
//   is not finite), the weight stores are made current and the kernels run on them; the
//   packed set is then stale, and learning does not pack it again on its own.
// Not after every iteration: unpacking takes about 3 ms, and an iteration that unpacks
// every time takes three to four times as long as one that does not, since the
// scattered writes also push the packed set out of the cache (korvel-bench:
// UnpackWeights, IterationUnpackingEach). On demand it costs once per reader's visit;
// at the end of Train once per call.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "FreshPages.h"
#include "model/Korvelmodel.h"
#include "UnitLanes.h"

namespace korvel {

class PackedWeights {
public:
    // One training iteration of `net` (log line, settling, learning, StepCount + 1) with
    // the same bytes as KORVEL::Iterate, on the packed set where the packed kernels apply.
    void Iterate(KORVEL& net);
    // KORVEL::Settle and KORVEL::Learn of `net`, the same way (Iterate is the log line,
    // Settle, Learn and StepCount + 1).
    void Settle(KORVEL& net, int passes);
    void Learn(KORVEL& net);
    // Makes the weight stores of `net` hold the current weights; outside the kernels the
    // set then gives its pages back and is packed again by the next settling.
    void MakeStoresCurrent(KORVEL& net);
    // Whether packing and unpacking keep the source's pages (false: one copy at a time).
    void HoldBothCopies(bool hold) { holdBoth_ = hold; }
    // The weight stores of the network may have been written: the packed set is stale. Call
    // MakeStoresCurrent before writing them, or the writer works on old weights.
    void StoresWritten()
    {
        storesCurrent_ = true;
        packedCurrent_ = false;
    }

    // ---- For the packed kernels and their tests ---------------------------------------
    // Copies every window weight of `net` into the set, laid out for net's sizes and radii.
    void Pack(const KORVEL& net);
    // Copies the set back into the window positions of `net`'s weight stores (nothing
    // else of them is written), for the sizes and radii it was packed with.
    void Unpack(KORVEL& net) const;
    // Pack and Unpack that give the source's pages back row by row as they are copied:
    // afterwards only the destination holds the weights (unless HoldBothCopies).
    void MoveIn(KORVEL& net);
    void MoveOut(KORVEL& net);

    int GroupIndex(lanes::Group group) const
    {
        return group.row * lanes::GroupsOf{side_}.PerRow() + lanes::GroupsOf::Index(group.col0);
    }
    // Group `group`'s afferent block of the left (eye 0) or right (eye 1) eye.
    float* Afferent(int eye, lanes::Group group) const
    {
        return afferent_[eye] + rows_[group.row].afferentStart +
               lanes::GroupsOf::Index(group.col0) * rows_[group.row].afferentBlock;
    }
    // Group `group`'s lateral block.
    float* Lateral(lanes::Group group) const
    {
        return lateral_ + rows_[group.row].lateralStart +
               lanes::GroupsOf::Index(group.col0) * rows_[group.row].lateralBlock;
    }
    // Floats of the afferent block (one eye) and of the lateral block of a group of sheet
    // row `row`.
    std::size_t AfferentBlockFloats(int row) const { return rows_[row].afferentBlock; }
    std::size_t LateralBlockFloats(int row) const { return rows_[row].lateralBlock; }
    // Floats of the whole set.
    std::size_t Floats() const { return floats_; }
    // Whether every weight of the group's right afferent block, or of its lateral block,
    // is finite; set by Pack and by the learning kernel. False may also mean "not known"
    // (the kernels then compute every term).
    bool& RightFinite(lanes::Group group) { return rightFinite_[GroupIndex(group)]; }
    bool& LateralFinite(lanes::Group group) { return lateralFinite_[GroupIndex(group)]; }
    bool RightFinite(lanes::Group group) const { return rightFinite_[GroupIndex(group)]; }
    bool LateralFinite(lanes::Group group) const { return lateralFinite_[GroupIndex(group)]; }
    // Sets the positions of the group's blocks that lie outside its units' clipped
    // windows back to +0.
    void ClearOutside(lanes::Group group);

    // The float sums of a group's weights as the learning kernel last wrote them, unit
    // col0 + j at [j], each summed in the order in which learning sums a group (UnitLanes.h):
    // the sums that learning would find next for a group of units whose Hebbian products
    // are all zeros, so that it need not read the weights twice for them. `known` is false
    // until the learning kernel writes them, and again once anything else writes the set
    // (Pack, MoveIn).
    struct GroupSums {
        float left[lanes::GroupUnits];
        float right[lanes::GroupUnits];
        float core[lanes::GroupUnits];
        float ring[lanes::GroupUnits];
        bool known;
    };
    GroupSums& SumsOf(lanes::Group group) { return sums_[GroupIndex(group)]; }

private:
    // Whether the set is laid out for net's sizes and radii.
    bool Fits(const KORVEL& net) const
    {
        return side_ == net.CortexSize && affRadius_ == net.AffRadius && inhRadius_ == net.InhRadius;
    }
    // Calls visit(packed, stored) for every window position of group `group` with the
    // set's radii: its float in the set and its weight in net's weight stores.
    template <class Net, class Visit>
    void ForEachPosition(Net& net, lanes::Group group, const Visit& visit) const;
    // The retinal centre of sheet coordinate x (KORVEL::RetinalCentre) at the set's sizes.
    int Centre(int x) const { return x * retinaSide_ / side_; }
    // Lays the set out for net's sizes and radii.
    void Allocate(const KORVEL& net);
    // Pack and Unpack; `release` gives the source's pages back row by row.
    void CopyIn(const KORVEL& net, bool release);
    void CopyOut(KORVEL& net, bool release) const;
    // The floats of sheet row `row`'s groups in the left (0), right (1) and lateral (2)
    // arrays.
    std::span<float> RowOf(int array, int row) const;

    int side_ = 0, retinaSide_ = 0;  // of the sheet and retina packed
    int affRadius_ = -1, inhRadius_ = -1;
    struct RowBlocks {
        std::size_t afferentStart, afferentBlock;  // in each eye's array; floats per group
        std::size_t lateralStart, lateralBlock;
    };
    std::vector<RowBlocks> rows_;
    std::size_t floats_ = 0;
    std::unique_ptr<float[]> storage_;  // its pages arrive when written
    bool inKernels_ = false;             // the packed kernels are reading the set
    bool holdBoth_ = false;
    float* afferent_[2] = {nullptr, nullptr};
    float* lateral_ = nullptr;
    std::unique_ptr<bool[]> rightFinite_;
    std::unique_ptr<bool[]> lateralFinite_;
    std::unique_ptr<GroupSums[]> sums_;
    bool packedCurrent_ = false;
    bool storesCurrent_ = true;
};

// Calls terms(a, width, left, right) for every row a of group `group`'s afferent windows
// in the packed set, as WalkAfferentWindows does for the weight stores.
template <class Terms>
void WalkPackedAfferent(const KORVEL& net, const PackedWeights& packed, lanes::Group group, const Terms& terms)
{
    const int width = 2 * net.AffRadius + 1;
    const lanes::Bounds rows = lanes::AfferentBounds(net, group.row);
    const float* left = packed.Afferent(0, group);
    const float* right = packed.Afferent(1, group);
    for (int a = rows.first; a <= rows.last; ++a) {
        const std::size_t at = static_cast<std::size_t>(a - rows.first) * width * lanes::GroupUnits;
        terms(a, width, reinterpret_cast<lanes::ColumnsOf>(left + at), reinterpret_cast<lanes::ColumnsOf>(right + at));
    }
}

// Calls terms(k, d0, d1, inCore, w) for every row k of group `group`'s lateral windows
// in the packed set and each stretch of the row, as WalkLateralWindows does for the
// weight stores.
template <class Terms>
void WalkPackedLateral(const KORVEL& net, const PackedWeights& packed, lanes::Group group, const Terms& terms)
{
    const int width = 2 * net.InhRadius + 1;
    const lanes::Bounds rows = lanes::LateralBounds(net, group.row);
    const float* block = packed.Lateral(group);
    for (int k = rows.first; k <= rows.last; ++k) {
        const auto w = reinterpret_cast<lanes::ColumnsOf>(block + static_cast<std::size_t>(k - rows.first) * width *
                                                                      lanes::GroupUnits);
        lanes::ForEachStretch(net, group.row, k, [&](int d0, int d1, bool inCore) { terms(k, d0, d1, inCore, w); });
    }
}

}  // namespace korvel
