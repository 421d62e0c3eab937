// The reference kernels: the model's algorithms written as they read, one unit after the
// other and one term after the other, each float rounding where the model puts it. The
// operations of KORVEL run the fast kernels (FastKernels.h), which give the same bytes;
// these stay as the definition that the fast kernels are held to by the tests and the
// benchmarks. They always run on the calling thread and pump as the model says: once
// at the start of every unit response, once per unit while weights are drawn, and twice
// per unit around each preferred orientation of a map.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include "model/Korvelmodel.h"
#include "model/OrientationMap.h"

namespace korvel {

// Response of unit (row, col): its afferent terms and, if `lateral`, its lateral terms
// from PrevActivity, through Sigmoid. Pumps once first.
double ReferenceUnitResponse(KORVEL& net, bool lateral, int row, int col);
// One pass: every unit's response into Activity, row by row.
void ReferenceComputeSheet(KORVEL& net, bool lateral);
// `passes` passes, the first afferent-only, each later one after copying Activity into
// PrevActivity.
void ReferenceSettle(KORVEL& net, int passes);
// Hebbian update of every unit's four weight groups, each then divided by its own sum.
void ReferenceLearn(KORVEL& net);
// Log line, ReferenceSettle(SettlePasses), ReferenceLearn, StepCount + 1.
void ReferenceIterate(KORVEL& net);
// The 24 test spots painted one after the other at the unit's retinal centre, one
// afferent-only response each; the first angle with the strictly largest response.
float ReferencePreferredOrientation(KORVEL& net, int row, int col);
// MeasureOrientationMap with ReferencePreferredOrientation.
std::vector<float> ReferenceMeasureOrientationMap(KORVEL& net, int margin, FILE* log,
                                                  const UnitMeasured& measured = {});
// The map loop of ReferenceMeasureOrientationMap with each unit's angle from
// preferred(row, col): the log's header, rows and pumps, `measured` after each unit.
std::vector<float> MeasureMapUnitByUnit(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured,
                                        const std::function<float(int row, int col)>& preferred);
// Step 3 of construction: every unit's initial weights, units row by row, pumping once
// per unit; within a unit the afferent window (left, then right at each position), then
// the lateral window.
void ReferenceDrawWeights(KORVEL& net);
// Ocular dominance (OcularDominance.h) of unit (row, col): the largest afferent net input
// over the test spots at its retinal centre on the left retina with the right one dark
// (left), and the same on the right retina with the left one dark (right). For each test
// angle the spot is painted over the unit's window, and the sum runs term by term in the
// model's order.
struct EyeInputs {
    float left;
    float right;
};
EyeInputs ReferenceLargestInputs(const KORVEL& net, int row, int col);
// The afferent net input of unit (row, col) with `left` and `right` as the retinas: the
// float sum that enters the sigmoid, term by term in the model's order.
float AfferentInput(const KORVEL& net, const Sheet& left, const Sheet& right, int row, int col);
// (R − L) / (R + L), 0 where R + L ≤ 0.
double OcularDominanceValue(EyeInputs inputs);
// MeasureOcularDominance with ReferenceLargestInputs, unit by unit.
std::vector<double> ReferenceOcularDominance(const KORVEL& net, int margin);
// A network constructed with ReferenceDrawWeights.
std::unique_ptr<KORVEL> NewReferenceNetwork(const Parameters& parameters = DefaultParameters);

}  // namespace korvel
