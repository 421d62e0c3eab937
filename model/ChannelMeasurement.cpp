/*
 * Measures what cortical units prefer by putting filtered test spots on the retinas and reading
 * the units' responses. Each measurement makes its own cache of spot channels, which paints and
 * filters the spots of a retinal centre when a unit first asks for them. The orientation
 * measurements copy the cached channels onto the network's retinas and evaluate one unit at a
 * time; ocular dominance hands them straight to the afferent sum. The cache holds for one
 * measurement only, since it doesn't notice a later change of the network's settings.
 */
#include "model/ChannelMeasurement.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <utility>

#include "model/InputPresentation.h"
#include "ReferenceKernels.h"

namespace korvel {

namespace {

// The channels of a test spot: ON for the left retina, OFF (or dark) for the right.
struct SpotChannels {
    Retina on;
    Retina off;
};

// The channels of the 24 test spots at each retinal centre, filtered once per centre.
class TestSpotChannels {
public:
    explicit TestSpotChannels(const KORVEL& net) : net_(net) {}
    // The returned reference stays valid while the cache lives: a map never moves its entries, and
    // a filled vector isn't resized again.
    const SpotChannels& At(int centreRow, int centreCol, int k)
    {
        std::vector<SpotChannels>& spots = byCentre_[{centreRow, centreCol}];
        if (spots.empty()) {
            spots.assign(TestAngleCount, SpotChannels{Retina(net_.RetinaSize, net_.RetinaSize),
                                                      Retina(net_.RetinaSize, net_.RetinaSize)});
            KORVEL& painter = const_cast<KORVEL&>(net_);
            // PaintInput draws on the network's own left retina, even for a caller holding it
            // const, so the picture is put back once all angles are filtered. Nothing else may use
            // that retina meanwhile.
            const Retina saved = painter.RetinaLeft;
            for (int angle = 0; angle < TestAngleCount; ++angle)
                Fill(painter, centreRow, centreCol, angle, spots[angle]);
            painter.RetinaLeft.CopyFrom(saved);
        }
        return spots[k];
    }

private:
    void Fill(KORVEL& painter, int centreRow, int centreCol, int k, SpotChannels& spot) const
    {
        painter.PaintInput(centreRow, centreCol, TestAngle(k));
        // Stays all zero unless RightEye is Off, and Show then darkens the right retina with it.
        spot.off.Fill(0.0f);
        ShowChannels(net_, painter.RetinaLeft, spot.on, net_.RightEye == RightEyeInput::Off ? &spot.off : nullptr);
    }
    const KORVEL& net_;
    std::map<std::pair<int, int>, std::vector<SpotChannels>> byCentre_;
};

void Show(KORVEL& net, const SpotChannels& spot)
{
    net.RetinaLeft.CopyFrom(spot.on);
    net.RetinaRight.CopyFrom(spot.off);
}

float PreferredThroughChannels(KORVEL& net, TestSpotChannels& spots, int row, int col)
{
    // Starting at 0 with a strict comparison, a unit with no positive response gets angle 0, and a
    // tie keeps the smaller angle: responses 0.2, 0.5, 0.5 at k = 0, 1, 2 give TestAngle(1).
    float bestResponse = 0.0f;
    float bestAngle = 0.0f;
    for (int k = 0; k < TestAngleCount; ++k) {
        Show(net, spots.At(net.RetinalCentre(row), net.RetinalCentre(col), k));
        const float response = static_cast<float>(ReferenceUnitResponse(net, false, row, col));
        if (response > bestResponse) {
            bestResponse = response;
            bestAngle = TestAngle(k);
        }
    }
    return bestAngle;
}

// Restores the right retina when it goes.
class RightRetinaKept {
public:
    explicit RightRetinaKept(KORVEL& net) : net_(net), saved_(net.RetinaRight) {}
    ~RightRetinaKept() { net_.RetinaRight.CopyFrom(saved_); }
    RightRetinaKept(const RightRetinaKept&) = delete;
    RightRetinaKept& operator=(const RightRetinaKept&) = delete;

private:
    KORVEL& net_;
    Retina saved_;
};

}  // namespace

void ShowTestSpot(KORVEL& net, int centreRow, int centreCol, float angle)
{
    net.PaintInput(centreRow, centreCol, angle);
    if (!Filtered(net))
        return;
    // A copy, because the ON channel overwrites RetinaLeft while the painted spot is the filter's
    // input.
    const Retina source = net.RetinaLeft;
    if (net.RightEye == RightEyeInput::Off) {
        ShowChannels(net, source, net.RetinaLeft, &net.RetinaRight);
    } else {
        ShowChannels(net, source, net.RetinaLeft, nullptr);
        net.RetinaRight.Fill(0.0f);
    }
}

float ChannelPreferredOrientation(KORVEL& net, int row, int col)
{
    const RightRetinaKept kept(net);
    TestSpotChannels spots(net);
    return PreferredThroughChannels(net, spots, row, col);
}

std::vector<float> ChannelMeasureOrientationMap(KORVEL& net, int margin, FILE* log, const UnitMeasured& measured)
{
    const RightRetinaKept kept(net);
    TestSpotChannels spots(net);
    return MeasureMapUnitByUnit(net, margin, log, measured,
                                [&](int row, int col) { return PreferredThroughChannels(net, spots, row, col); });
}

std::vector<double> ChannelOcularDominance(const KORVEL& net, int margin)
{
    const Retina dark(net.RetinaSize, net.RetinaSize);
    TestSpotChannels spots(net);
    std::vector<double> values;
    // Values are in row-major order: a sheet of 72 with margin 18 gives rows and columns 18 to 53,
    // 1296 values.
    for (int r = margin; r < net.CortexSize - margin; ++r) {
        for (int c = margin; c < net.CortexSize - margin; ++c) {
            // Each eye keeps its own maximum, possibly from different angles. Starting below every
            // float lets a negative maximum stand: inputs of -0.2 and -0.1 give -0.1, not 0.
            EyeInputs largest{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
            for (int k = 0; k < TestAngleCount; ++k) {
                const SpotChannels& spot = spots.At(net.RetinalCentre(r), net.RetinalCentre(c), k);
                largest.left = std::max(largest.left, AfferentInput(net, spot.on, dark, r, c));
                largest.right = std::max(largest.right, AfferentInput(net, dark, spot.on, r, c));
            }
            values.push_back(OcularDominanceValue(largest));
        }
    }
    return values;
}

}  // namespace korvel
