// The piecewise-linear response of a unit to its net input, between the thresholds of one
// step: KORVEL::Sigmoid, with the thresholds worked out once for the many units of a pass.
#pragma once

#include "model/Korvelmodel.h"

namespace korvel {

class ResponseCurve {
public:
    // The curve of `net` at its current step count.
    explicit ResponseCurve(const KORVEL& net)
        : lower_(net.LowerThreshold(net.StepCount)), upper_(net.UpperThreshold(net.StepCount))
    {
    }
    // The response to net input x, in [0, 1] (NaN for a NaN input).
    double operator()(float x) const
    {
        if (x < lower_)
            return 0.0;
        if (x > upper_)
            return 1.0;
        return (x - lower_) / (upper_ - lower_);
    }

private:
    double lower_;
    double upper_;
};

}  // namespace korvel
