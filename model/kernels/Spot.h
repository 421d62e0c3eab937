// The value of an oriented Gaussian spot at one retina cell. PaintInput paints it on the
// whole retina; the orientation and ocular dominance measurements tabulate it once per
// test angle and cell offset. All use this one function, so a tabulated value is the
// painted value, bit for bit.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "model/Korvelmodel.h"

namespace korvel {

// Spot value at row offset dr and column offset dc from the centre cell, for the angle
// whose cosine and sine (double precision) are given.
inline float SpotValue(int dr, int dc, double cosAngle, double sinAngle, float sigmaLong, float sigmaShort)
{
    float u = static_cast<float>(dr * cosAngle - dc * sinAngle);
    u = static_cast<float>(static_cast<double>(u) / sigmaLong);
    float v = static_cast<float>(dr * sinAngle + dc * cosAngle);
    v = static_cast<float>(static_cast<double>(v) / sigmaShort);
    const double exponent = -static_cast<double>(u) * u - static_cast<double>(v) * v;
    return static_cast<float>(std::exp(exponent));
}

// SpotValue of every test angle at every offset of an afferent window from its centre,
// in double: value(dr, dc, k) at [((dr + radius)·width + dc + radius)·TestAngleCount + k].
// A unit's afferent window lies within AffRadius of its retinal centre, the centre of its
// test spots, so the table holds every value that any unit's test responses read.
class TestSpots {
public:
    explicit TestSpots(const KORVEL& net) : radius_(net.AffRadius), width_(2 * net.AffRadius + 1)
    {
        values_.resize(static_cast<std::size_t>(width_) * width_ * TestAngleCount);
        for (int k = 0; k < TestAngleCount; ++k) {
            const double cosAngle = std::cos(static_cast<double>(TestAngle(k)));
            const double sinAngle = std::sin(static_cast<double>(TestAngle(k)));
            for (int dr = -radius_; dr <= radius_; ++dr)
                for (int dc = -radius_; dc <= radius_; ++dc)
                    values_[Index(dr, dc) + k] = SpotValue(dr, dc, cosAngle, sinAngle, net.SigmaLong, net.SigmaShort);
        }
    }
    // The TestAngleCount values at offset (dr, dc), angle by angle.
    const double* At(int dr, int dc) const { return &values_[Index(dr, dc)]; }

private:
    std::size_t Index(int dr, int dc) const
    {
        return (static_cast<std::size_t>(dr + radius_) * width_ + (dc + radius_)) * TestAngleCount;
    }
    int radius_;
    int width_;
    std::vector<double> values_;
};

}  // namespace korvel
