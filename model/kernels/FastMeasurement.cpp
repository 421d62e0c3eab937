// The fast orientation measurement: a unit's preferred orientation and the whole map.
//
// Why it equals the reference (ReferencePreferredOrientation, ReferenceMeasureOrientationMap):
//
// - Test spots: a painted cell depends only on its offset from the spot's centre and on
//   the angle (SpotValue, Spot.h). A unit's afferent-only response reads the retina only
//   inside its afferent window, whose cells lie at most AffRadius from the unit's retinal
//   centre, the centre of its test spots. So one table of SpotValue per test angle and
//   offset holds every value that any unit's 24 responses read, and the retina need not
//   be painted 24 times per unit.
// - The 24 responses of a unit side by side: response k is the reference's chain for
//   test angle k, term by term in the window's order, s = float(s + x·w) after every
//   term; the 24 chains share the unit's weights and are independent, so they run as 24
//   lanes of one loop.
// - The right eye: as in FastResponse.cpp, its terms are skipped only while RetinaRight is
//   all zero, the unit's AffRight weights are finite, and Sigmoid maps both zeros alike.
// - The best angle is then chosen from the 24 rounded responses exactly as the reference
//   chooses it, in ascending order with a strict comparison.
// - RetinaLeft: after a unit, the reference leaves its last test spot there; it is
//   painted once with PaintInput, after a single unit and after the last unit of a map.
// - Units are independent of each other, so a map's units may be measured on several
//   threads; the calling thread writes the log and calls back in the reference's order.
#include <atomic>
#include <cmath>
#include <cstring>

#include "FastKernels.h"
#include "model/Parallel.h"
#include "ReferenceKernels.h"
#include "Spot.h"
#include "ThreadPool.h"
#include "UnitLanes.h"

namespace korvel {

namespace {
constexpr int TestAngles = korvel::TestAngleCount;
using korvel::TestAngle;

// Whether the right eye's terms may be skipped for this measurement as a whole; each
// unit also needs finite AffRight weights.
bool RightEyeMayBeSkipped(const KORVEL& net)
{
    const double plus = net.Sigmoid(0.0f);
    const double minus = net.Sigmoid(-0.0f);
    return lanes::AllZero(net.RetinaRight) && std::memcmp(&plus, &minus, sizeof plus) == 0;
}

bool RightWeightsFinite(const KORVEL& net, int row, int col)
{
    bool finite = true;
    const int rowFirst = net.AffFirst(row), rowLast = net.AffLast(row);
    const int colFirst = net.AffFirst(col), colLast = net.AffLast(col);
    for (int a = rowFirst; a <= rowLast; ++a)
        finite &= lanes::AllFinite(&net.AffRight[row][col][a][colFirst], colLast - colFirst + 1);
    return finite;
}

// The preferred orientation of unit (row, col) from the 24 afferent-only responses to
// the test spots, four angles to a block of lanes.
float MeasureUnit(const KORVEL& net, const TestSpots& spots, bool rightMayBeSkipped, int row, int col)
{
    constexpr int Blocks = TestAngles / 4;
    const int centreRow = net.RetinalCentre(row);
    const int centreCol = net.RetinalCentre(col);
    const bool right = !(rightMayBeSkipped && RightWeightsFinite(net, row, col));
    lanes::Floats4 s[Blocks];
    for (lanes::Floats4& block : s)
        block = lanes::ZeroFloats();
    const int rowFirst = net.AffFirst(row), rowLast = net.AffLast(row);
    const int colFirst = net.AffFirst(col), colLast = net.AffLast(col);
    for (int a = rowFirst; a <= rowLast; ++a) {
        for (int b = colFirst; b <= colLast; ++b) {
            const double* x = spots.At(a - centreRow, b - centreCol);
            const lanes::Doubles4 w = lanes::Broadcast(net.AffLeft[row][col][a][b]);
            for (int q = 0; q < Blocks; ++q)
                s[q] = lanes::Round(lanes::Add(lanes::Widen(s[q]), lanes::Mul(lanes::LoadDoubles(x + 4 * q), w)));
            if (right) {
                const lanes::Doubles4 term =
                    lanes::Broadcast(static_cast<double>(net.RetinaRight[a][b]) * net.AffRight[row][col][a][b]);
                for (int q = 0; q < Blocks; ++q)
                    s[q] = lanes::Round(lanes::Add(lanes::Widen(s[q]), term));
            }
        }
    }
    float sums[TestAngles];
    for (int q = 0; q < Blocks; ++q)
        lanes::StoreFloats(&sums[4 * q], s[q]);
    float bestResponse = 0.0f;
    float bestAngle = 0.0f;
    for (int k = 0; k < TestAngles; ++k) {
        const float response = static_cast<float>(net.Sigmoid(sums[k]));
        if (response > bestResponse) {
            bestResponse = response;
            bestAngle = TestAngle(k);
        }
    }
    return bestAngle;
}

void PaintLastTestSpot(KORVEL& net, int row, int col)
{
    net.PaintInput(net.RetinalCentre(row), net.RetinalCentre(col), TestAngle(TestAngles - 1));
}

// Writes a unit's angle to the log and the result, and calls back.
class MapOutput {
public:
    MapOutput(FILE* log, const UnitMeasured& measured, std::vector<float>& angles)
        : log_(log), measured_(measured), angles_(angles)
    {
    }
    void Unit(int row, int col, float angle)
    {
        if (log_)
            std::fprintf(log_, "%5.3f ", static_cast<double>(angle));
        angles_.push_back(angle);
        if (measured_)
            measured_(row, col, angle);
    }
    void EndOfRow()
    {
        if (log_)
            std::fprintf(log_, "\n");
    }

private:
    FILE* log_;
    const UnitMeasured& measured_;
    std::vector<float>& angles_;
};

}  // namespace

float FastPreferredOrientation(KORVEL& net, int row, int col)
{
    if (PumpNeedsReferenceKernels())
        return ReferencePreferredOrientation(net, row, col);
    for (int k = 0; k < TestAngles; ++k)
        PumpMessages();
    const float angle = MeasureUnit(net, TestSpots(net), RightEyeMayBeSkipped(net), row, col);
    PaintLastTestSpot(net, row, col);
    return angle;
}

std::vector<float> FastMeasureOrientationMap(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured)
{
    if (PumpNeedsReferenceKernels())
        return ReferenceMeasureOrientationMap(net, margin, log, measured);
    std::vector<float> angles;
    if (log)
        std::fprintf(log, "Selectivity testing\n");
    const int first = margin;
    const int end = net.CortexSize - margin;  // one past the last measured row and column
    if (first >= end)
        return angles;
    const int side = end - first;
    angles.reserve(static_cast<std::size_t>(side) * side);
    const TestSpots spots(net);
    const bool rightMayBeSkipped = RightEyeMayBeSkipped(net);
    MapOutput output(log, measured, angles);

    const int threads = ComputeThreads();
    if (threads == 1) {
        // The reference's pumps: one before and one after each unit, and one for each of
        // its 24 responses.
        for (int r = first; r < end; ++r) {
            for (int c = first; c < end; ++c) {
                for (int k = 0; k < TestAngles + 1; ++k)
                    PumpMessages();
                const float angle = MeasureUnit(net, spots, rightMayBeSkipped, r, c);
                PumpMessages();
                output.Unit(r, c, angle);
            }
            output.EndOfRow();
        }
    } else {
        // Map rows split over the threads; part p marks in rowsDone[p] how many of its rows
        // are complete. The calling thread (part 0) hands finished rows to the output in
        // order between its own rows, and the rest once every part has finished.
        std::vector<float> results(static_cast<std::size_t>(side) * side);
        std::vector<std::atomic<int>> rowsDone(threads);
        int nextRow = 0;
        auto rowReady = [&](int row) { return rowsDone[row % threads].load(std::memory_order_acquire) > row / threads; };
        auto deliverReadyRows = [&] {
            while (nextRow < side && rowReady(nextRow)) {
                for (int c = 0; c < side; ++c)
                    output.Unit(first + nextRow, first + c, results[static_cast<std::size_t>(nextRow) * side + c]);
                output.EndOfRow();
                ++nextRow;
            }
        };
        RunParts(threads, [&](int part) {
            for (int row = part; row < side; row += threads) {
                for (int c = 0; c < side; ++c) {
                    if (part == 0)
                        PumpMessages();
                    results[static_cast<std::size_t>(row) * side + c] =
                        MeasureUnit(net, spots, rightMayBeSkipped, first + row, first + c);
                }
                rowsDone[part].fetch_add(1, std::memory_order_release);
                if (part == 0)
                    deliverReadyRows();
            }
        });
        deliverReadyRows();
    }
    PaintLastTestSpot(net, end - 1, end - 1);
    return angles;
}

}  // namespace korvel
