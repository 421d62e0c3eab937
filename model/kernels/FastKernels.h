// The fast kernels behind KORVEL's operations. Each gives exactly the bytes of its
// reference kernel (ReferenceKernels.h); the source of each says why. They use
// ComputeThreads() threads (Parallel.h).
//
// Pumping. With more than one thread, only the calling thread pumps, at the start of
// each sheet row of its share (a few hundred microseconds of work), during settling,
// measurement and construction, never during learning; handlers that run inside the
// pump must not change the network (the window's re-entry rules). With one thread the
// model's own rule holds: a pump before every unit response, and a handler that changes
// the network inside it affects the responses that follow. The fast kernels compute
// several units after their pumps and keep inputs across passes, so they could not
// honour such a change; with one thread and a pump hook installed, the reference
// kernels run instead. (Without a hook a pump does nothing.)
#pragma once

#include <cstdio>
#include <vector>

#include "model/Korvelmodel.h"
#include "model/OrientationMap.h"

namespace korvel {

class PackedWeights;

// With one thread and a pump hook installed: the reference kernels must run (see above).
bool PumpNeedsReferenceKernels();

void FastComputeSheet(KORVEL& net, bool lateral);
void FastSettle(KORVEL& net, int passes);
void FastLearn(KORVEL& net);
float FastPreferredOrientation(KORVEL& net, int row, int col);
std::vector<float> FastMeasureOrientationMap(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured);
void FastDrawWeights(KORVEL& net);
// MeasureOcularDominance (OcularDominance.h); changes nothing and never pumps.
std::vector<double> FastOcularDominance(const KORVEL& net, int margin);

// The same settling and learning on a packed set of net's weights (PackedWeights.h),
// which must be current and laid out for net's radii; the network's weight stores are neither
// read nor written. PackedSettle needs PackedIterationApplies. PackedLearn returns false,
// having changed nothing, where some unit's Hebbian factors are not finite: the kernels on
// the stores must learn then.
bool PackedIterationApplies(const KORVEL& net);
void PackedSettle(KORVEL& net, const PackedWeights& packed, int passes);
bool PackedLearn(KORVEL& net, PackedWeights& packed);

// Whether the kernels may use AVX2 instructions where the processor has them (the
// default). Results are the same either way; tests switch it off to run the other path.
// The processor is asked once per process; this only switches between its answer and the
// narrower path. Call it between computations, from any thread.
void AllowWideVectors(bool allow);
// Whether the kernels use AVX2 now: the processor has it and it is allowed. Read once per
// computation.
bool WideVectorsInUse();

}  // namespace korvel
