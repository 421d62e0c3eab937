#include "PackedWeights.h"

#include <algorithm>
#include <cstdlib>

#include "FastKernels.h"

namespace korvel {

using namespace lanes;

template <class Net, class Visit>
void PackedWeights::ForEachPosition(Net& net, Group group, const Visit& visit) const
{
    const int affWidth = 2 * affRadius_ + 1, latWidth = 2 * inhRadius_ + 1;
    const int row = group.row;
    const Bounds affRows = Clip(row / UnitsPerCentre, affRadius_, retinaSide_);
    for (int eye = 0; eye < 2; ++eye) {
        auto& dense = eye == 0 ? net.AffLeft : net.AffRight;
        float* block = Afferent(eye, group);
        for (int b = 0; b < GroupBlocks; ++b) {
            for (int i = 0; i < BlockLanes; ++i) {
                const int col = AfferentLaneUnit(group.col0, b, i);
                const int first = col / UnitsPerCentre - affRadius_;
                const Bounds cols = Clip(col / UnitsPerCentre, affRadius_, retinaSide_);
                for (int a = affRows.first; a <= affRows.last; ++a)
                    for (int c = cols.first; c <= cols.last; ++c)
                        visit(block[((a - affRows.first) * affWidth + c - first) * GroupUnits + BlockLanes * b + i],
                              dense[row][col][a][c]);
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

void PackedWeights::Pack(const KORVEL& net)
{
    side_ = net.CortexSize;
    retinaSide_ = net.RetinaSize;
    affRadius_ = net.AffRadius;
    inhRadius_ = net.InhRadius;
    const std::size_t affWidth = 2 * affRadius_ + 1, latWidth = 2 * inhRadius_ + 1;
    affBlock_ = affWidth * affWidth * GroupUnits;
    latBlock_ = latWidth * latWidth * GroupUnits;
    const std::size_t groups = static_cast<std::size_t>(side_) * side_ / GroupUnits;
    const std::size_t total = groups * (2 * affBlock_ + latBlock_);
    float* const memory = storage_.Get(total);
    std::fill(memory, memory + total, 0.0f);
    afferent_[0] = memory;
    afferent_[1] = memory + groups * affBlock_;
    lateral_ = memory + 2 * groups * affBlock_;
    rightFinite_ = std::make_unique<bool[]>(groups);
    lateralFinite_ = std::make_unique<bool[]>(groups);
    for (int row = 0; row < side_; ++row)
        for (int col0 = 0; col0 < side_; col0 += GroupUnits) {
            const Group group{row, col0};
            ForEachPosition(net, group, [](float& packed, const float& dense) { packed = dense; });
            RightFinite(group) = AllFinite(Afferent(1, group), static_cast<int>(affBlock_));
            LateralFinite(group) = AllFinite(Lateral(group), static_cast<int>(latBlock_));
        }
    packedCurrent_ = true;
}

void PackedWeights::Unpack(KORVEL& net) const
{
    for (int row = 0; row < side_; ++row)
        for (int col0 = 0; col0 < side_; col0 += GroupUnits)
            ForEachPosition(net, Group{row, col0}, [](const float& packed, float& dense) { dense = packed; });
}

void PackedWeights::ClearOutside(Group group)
{
    // Positions d of a row outside [span.lo, span.hi] of lane `lane` of a block with rows
    // of `width` positions.
    auto zeroOutside = [](float* block, int rows, int width, int lane, Span span) {
        for (int slot = 0; slot < rows; ++slot) {
            float* const row = block + static_cast<std::size_t>(slot) * width * GroupUnits + lane;
            for (int d = 0; d < span.lo; ++d)
                row[d * GroupUnits] = 0.0f;
            for (int d = span.hi + 1; d < width; ++d)
                row[d * GroupUnits] = 0.0f;
        }
    };
    const int affWidth = 2 * affRadius_ + 1, latWidth = 2 * inhRadius_ + 1;
    const Bounds affRows = Clip(group.row / UnitsPerCentre, affRadius_, retinaSide_);
    for (int i = 0; i < BlockLanes; ++i) {
        const Span span = ClipSpan(group.col0 / UnitsPerCentre - affRadius_ + i, affWidth, retinaSide_);
        if (span.Whole(affWidth))
            continue;
        for (int eye = 0; eye < 2; ++eye)
            for (int b = 0; b < GroupBlocks; ++b)
                zeroOutside(Afferent(eye, group), affRows.last - affRows.first + 1, affWidth, BlockLanes * b + i, span);
    }
    const Bounds latRows = Clip(group.row, inhRadius_, side_);
    for (int j = 0; j < GroupUnits; ++j) {
        const Span span = ClipSpan(group.col0 + j - inhRadius_, latWidth, side_);
        if (!span.Whole(latWidth))
            zeroOutside(Lateral(group), latRows.last - latRows.first + 1, latWidth, j, span);
    }
}

void PackedWeights::MakeDenseCurrent(KORVEL& net)
{
    if (denseCurrent_)
        return;
    Unpack(net);
    denseCurrent_ = true;
}

void PackedWeights::Settle(KORVEL& net, int passes)
{
    if (!PackedIterationApplies(net)) {
        MakeDenseCurrent(net);
        packedCurrent_ = false;
        net.Settle(passes);
        return;
    }
    if (!packedCurrent_ || !Fits(net)) {
        MakeDenseCurrent(net);
        Pack(net);
    }
    PackedSettle(net, *this, passes);
}

void PackedWeights::Learn(KORVEL& net)
{
    // A stale set is not packed again for learning alone: after dense settling (one
    // thread with a pump hook) the dense kernels learn as well, and the set waits for
    // the next packed settling.
    if (packedCurrent_ && Fits(net) && PackedLearn(net, *this)) {
        denseCurrent_ = false;
        return;
    }
    MakeDenseCurrent(net);
    packedCurrent_ = false;
    net.Learn();
}

void PackedWeights::Iterate(KORVEL& net)
{
    if (net.LogStream)
        std::fprintf(net.LogStream, "step[%d] started\n", net.StepCount);
    Settle(net, net.SettlePasses);
    Learn(net);
    ++net.StepCount;
}

}  // namespace korvel
