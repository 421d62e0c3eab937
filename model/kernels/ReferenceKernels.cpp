// The reference kernels, written as the model's algorithms read (see ReferenceKernels.h).
#include "ReferenceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Spot.h"

namespace korvel {

namespace {
// A group whose float sum is exactly zero has no defined quotient; its numerators are
// kept undivided so that no infinity or NaN enters the weights.
float Normalised(double numerator, float groupSum)
{
    // The quotient is formed in double and rounded to float once. The test holds for a zero sum of
    // either sign, since -0.0f == 0.0f.
    return static_cast<float>(groupSum == 0.0f ? numerator : numerator / groupSum);
}
}  // namespace

double ReferenceUnitResponse(KORVEL& net, bool lateral, int row, int col)
{
    // The pump runs before the sum begins and never inside it, so anything a message handler
    // changes in the network is seen by all terms or by none.
    PumpMessages();
    float s = 0.0f;
    for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i) {
        for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j) {
            // A product of two floats is exact in double, so the only rounding is that of the
            // running sum back to float. That makes the result depend on the order of the terms:
            // summing the eyes in separate loops could change the last bits.
            s = static_cast<float>(s + static_cast<double>(net.RetinaLeft[i][j]) * net.AffLeft[row][col][i][j]);
            s = static_cast<float>(s + static_cast<double>(net.RetinaRight[i][j]) * net.AffRight[row][col][i][j]);
        }
    }
    if (lateral) {
        for (int k = net.LatFirst(row); k <= net.LatLast(row); ++k) {
            for (int l = net.LatFirst(col); l <= net.LatLast(col); ++l) {
                // Core units excite and ring units inhibit. Gamma times weight comes first and is
                // exact in double; the product with the activity may round, so regrouping the
                // factors could change the result.
                if (net.InCore(row, col, k, l))
                    s = static_cast<float>(s + (static_cast<double>(net.GammaExc) * net.Lateral[row][col][k][l]) *
                                                   net.PrevActivity[k][l]);
                else
                    s = static_cast<float>(s - (static_cast<double>(net.GammaInh) * net.Lateral[row][col][k][l]) *
                                                   net.PrevActivity[k][l]);
            }
        }
    }
    return net.Sigmoid(s);
}

// Results go to Activity while lateral terms read PrevActivity, so no unit sees a value already
// renewed in the same pass.
void ReferenceComputeSheet(KORVEL& net, bool lateral)
{
    for (int row = 0; row < net.CortexSize; ++row)
        for (int col = 0; col < net.CortexSize; ++col)
            net.Activity[row][col] = static_cast<float>(ReferenceUnitResponse(net, lateral, row, col));
}

void ReferenceSettle(KORVEL& net, int passes)
{
    for (int pass = 0; pass < passes; ++pass) {
        // The copy has to precede the sheet computation, which overwrites Activity. With passes =
        // 3 there are two copies, and PrevActivity ends up holding the second pass; with passes =
        // 0 nothing changes.
        if (pass > 0)
            net.PrevActivity.CopyFrom(net.Activity);
        ReferenceComputeSheet(net, pass > 0);
    }
}

// Each unit's groups take two sweeps: the first sums the grown weights, the second computes the
// same values again and stores them divided. The sums must be complete before any weight is
// overwritten. Activity is only read, so one unit's update does not affect another's.
void ReferenceLearn(KORVEL& net)
{
    const double rateAff = net.AfferentRate(net.StepCount);
    const double rateExc = net.ExcRate(net.StepCount);
    const double rateInh = net.InhRate(net.StepCount);
    const bool joint = net.Input.AfferentNormalisation == AfferentNormalisationRule::Joint;
    for (int row = 0; row < net.CortexSize; ++row) {
        for (int col = 0; col < net.CortexSize; ++col) {
            const double y = net.Activity[row][col];
            float leftSum = 0.0f, rightSum = 0.0f, coreSum = 0.0f, ringSum = 0.0f;
            const auto affLeft = net.AffLeft[row][col];
            const auto affRight = net.AffRight[row][col];
            const auto lateral = net.Lateral[row][col];

            for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a) {
                for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b) {
                    // The bracket is the weight's new value before division, held in double; only
                    // adding it to the sum rounds to float.
                    leftSum = static_cast<float>(((rateAff * y) * net.RetinaLeft[a][b] + affLeft[a][b]) + leftSum);
                    // Joint normalisation: the right eye's terms join the left eye's sum.
                    float& sum = joint ? leftSum : rightSum;
                    sum = static_cast<float>(((rateAff * y) * net.RetinaRight[a][b] + affRight[a][b]) + sum);
                }
            }
            // In the joint case rightSum is still zero here, and without this copy Normalised
            // would leave the right eye's weights undivided. If the grown weights total 3 on the
            // left and 1 on the right, joint division by 4 leaves the eyes shares of 0.75 and
            // 0.25; separate division brings each eye to about 1.
            if (joint)
                rightSum = leftSum;
            for (int a = net.AffFirst(row); a <= net.AffLast(row); ++a) {
                for (int b = net.AffFirst(col); b <= net.AffLast(col); ++b) {
                    affLeft[a][b] = Normalised((rateAff * y) * net.RetinaLeft[a][b] + affLeft[a][b], leftSum);
                    affRight[a][b] = Normalised((rateAff * y) * net.RetinaRight[a][b] + affRight[a][b], rightSum);
                }
            }
            for (int k = net.LatFirst(row); k <= net.LatLast(row); ++k) {
                for (int l = net.LatFirst(col); l <= net.LatLast(col); ++l) {
                    if (net.InCore(row, col, k, l))
                        coreSum = static_cast<float>(((rateExc * y) * net.Activity[k][l] + lateral[k][l]) + coreSum);
                    else
                        ringSum = static_cast<float>(((rateInh * y) * net.Activity[k][l] + lateral[k][l]) + ringSum);
                }
            }
            for (int k = net.LatFirst(row); k <= net.LatLast(row); ++k) {
                for (int l = net.LatFirst(col); l <= net.LatLast(col); ++l) {
                    // The same InCore test as in the summing sweep ensures that a weight is
                    // divided by the sum it was counted in.
                    if (net.InCore(row, col, k, l))
                        lateral[k][l] = Normalised((rateExc * y) * net.Activity[k][l] + lateral[k][l], coreSum);
                    else
                        lateral[k][l] = Normalised((rateInh * y) * net.Activity[k][l] + lateral[k][l], ringSum);
                }
            }
        }
    }
}

void ReferenceIterate(KORVEL& net)
{
    if (net.LogStream)
        std::fprintf(net.LogStream, "step[%d] started\n", net.StepCount);
    ReferenceSettle(net, net.SettlePasses);
    ReferenceLearn(net);
    // The step number advances last, so the log line and the learning rates of one iteration use
    // the same value.
    ++net.StepCount;
}

// The input is repainted for every angle, so whatever was on the retinas before the call is lost.
float ReferencePreferredOrientation(KORVEL& net, int row, int col)
{
    float bestResponse = 0.0f;
    float bestAngle = 0.0f;
    for (int k = 0; k < korvel::TestAngleCount; ++k) {
        const float angle = korvel::TestAngle(k);
        net.PaintInput(net.RetinalCentre(row), net.RetinalCentre(col), angle);
        const float response = static_cast<float>(ReferenceUnitResponse(net, false, row, col));
        // Starting from 0 with a strict comparison keeps the earlier angle on a tie: 0.2, 0.5, 0.5
        // picks the second. If no response exceeds 0, the result is angle 0.
        if (response > bestResponse) {
            bestResponse = response;
            bestAngle = angle;
        }
    }
    return bestAngle;
}

std::vector<float> ReferenceMeasureOrientationMap(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured)
{
    return MeasureMapUnitByUnit(net, margin, log, measured,
                                [&](int row, int col) { return ReferencePreferredOrientation(net, row, col); });
}

// Angles are returned row by row without the margin. With CortexSize 10 and margin 2, rows and
// columns 2 to 7 give 36 angles, and unit (r, c) is at (r - 2) * 6 + (c - 2). A margin of half the
// sheet or more gives an empty vector.
std::vector<float> MeasureMapUnitByUnit(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured,
                                        const std::function<float(int row, int col)>& preferred)
{
    std::vector<float> angles;
    if (log)
        std::fprintf(log, "Selectivity testing\n");
    for (int r = margin; r < net.CortexSize - margin; ++r) {
        for (int c = margin; c < net.CortexSize - margin; ++c) {
            PumpMessages();
            const float angle = preferred(r, c);
            PumpMessages();
            if (log)
                std::fprintf(log, "%5.3f ", static_cast<double>(angle));
            angles.push_back(angle);
            // An empty std::function throws when called, so this test is what makes the callback
            // optional.
            if (measured)
                measured(r, c, angle);
        }
        if (log)
            std::fprintf(log, "\n");
    }
    return angles;
}

void ReferenceDrawWeights(KORVEL& net)
{
    // The deviations come to about 0.0387 for the core and 0.1 for the ring.
    const float coreDeviation = static_cast<float>(std::sqrt(15.0) * 0.01);
    const float ringDeviation = static_cast<float>(std::sqrt(100.0) * 0.01);
    for (int r = 0; r < net.CortexSize; ++r) {
        for (int c = 0; c < net.CortexSize; ++c) {
            PumpMessages();
            for (int a = net.AffFirst(r); a <= net.AffLast(r); ++a) {
                for (int b = net.AffFirst(c); b <= net.AffLast(c); ++b) {
                    // The order of the draws decides which weight gets which random number, so
                    // swapping these lines or the loops would give a different network from the
                    // same generator state.
                    net.AffLeft[r][c][a][b] = static_cast<float>(RandomUniform() * 0.01);
                    net.AffRight[r][c][a][b] = static_cast<float>(RandomUniform() * 0.01);
                }
            }
            for (int k = net.LatFirst(r); k <= net.LatLast(r); ++k) {
                for (int l = net.LatFirst(c); l <= net.LatLast(c); ++l) {
                    if (net.InCore(r, c, k, l))
                        net.Lateral[r][c][k][l] = RandomGauss(0.0f, coreDeviation);
                    else
                        net.Lateral[r][c][k][l] = RandomGauss(0.0f, ringDeviation);
                }
            }
        }
    }
}

// These are the afferent terms of ReferenceUnitResponse with the retinas passed in, without pump
// or sigmoid. Both loops must keep the same term order to round alike.
float AfferentInput(const KORVEL& net, const Sheet& left, const Sheet& right, int row, int col)
{
    float s = 0.0f;
    for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i) {
        for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j) {
            s = static_cast<float>(s + static_cast<double>(left[i][j]) * net.AffLeft[row][col][i][j]);
            s = static_cast<float>(s + static_cast<double>(right[i][j]) * net.AffRight[row][col][i][j]);
        }
    }
    return s;
}

EyeInputs ReferenceLargestInputs(const KORVEL& net, int row, int col)
{
    // Never painted, so the dark eye adds nothing only if a new Sheet starts out as zeros.
    const Sheet dark(net.RetinaSize, net.RetinaSize);
    Sheet spot(net.RetinaSize, net.RetinaSize);
    const int centreRow = net.RetinalCentre(row), centreCol = net.RetinalCentre(col);
    // Starting below every finite value lets a unit whose inputs are all negative still report its
    // largest one.
    EyeInputs largest{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (int k = 0; k < TestAngleCount; ++k) {
        const double cosAngle = std::cos(static_cast<double>(TestAngle(k)));
        const double sinAngle = std::sin(static_cast<double>(TestAngle(k)));
        // Only the unit's afferent window is read: the rest of `spot` is never written.
        for (int i = net.AffFirst(row); i <= net.AffLast(row); ++i)
            for (int j = net.AffFirst(col); j <= net.AffLast(col); ++j)
                spot[i][j] = SpotValue(i - centreRow, j - centreCol, cosAngle, sinAngle, net.SigmaLong, net.SigmaShort);
        largest.left = std::max(largest.left, AfferentInput(net, spot, dark, row, col));
        largest.right = std::max(largest.right, AfferentInput(net, dark, spot, row, col));
    }
    return largest;
}

double OcularDominanceValue(EyeInputs inputs)
{
    const double sum = static_cast<double>(inputs.right) + inputs.left;
    // Inputs of 3 right and 1 left give 2 / 4 = 0.5. The value leaves the range -1 to 1 when one
    // input is negative: 3 and -1 give 4 / 2 = 2. A NaN sum fails the test and gives 0.
    return sum > 0 ? (static_cast<double>(inputs.right) - inputs.left) / sum : 0.0;
}

// Values come in the same unit order as the angles of MeasureMapUnitByUnit, so for equal margins
// the same index means the same unit. The network and its retinas stay unchanged.
std::vector<double> ReferenceOcularDominance(const KORVEL& net, int margin)
{
    std::vector<double> values;
    for (int r = margin; r < net.CortexSize - margin; ++r)
        for (int c = margin; c < net.CortexSize - margin; ++c)
            values.push_back(OcularDominanceValue(ReferenceLargestInputs(net, r, c)));
    return values;
}

std::unique_ptr<KORVEL> NewReferenceNetwork(const Parameters& parameters)
{
    return std::unique_ptr<KORVEL>(new KORVEL(KORVEL::ReferenceConstruction{}, parameters));
}

}  // namespace korvel
