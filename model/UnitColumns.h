// The values of one map measurement unit by unit, by name: the one place that names them.
// The trainer's unit table and the Python module's measure() arrays are written from them.
#pragma once

#include <string>
#include <vector>

#include "model/Run.h"

namespace korvel {

// One value of every map unit, rows then columns ascending.
struct UnitColumn {
    enum class Kind {
        Float,   // a float (the spot angle as measured)
        Double,  // a double
        Int,     // a whole number
        Bool,    // yes (1) or no (0)
    };
    std::string name;
    Kind kind = Kind::Double;
    std::vector<double> values;  // each exactly the value of its kind
    bool inUnitTable = true;     // false: in the Python module's arrays only
};

// The columns of `maps`: spot_angle, spot_responsive, grating_preference,
// grating_selectivity, grating_period, grating_responsive (Python only), rf_centre_row,
// rf_centre_col, rf_axis, rf_elongation and ocular_dominance.
std::vector<UnitColumn> UnitColumnsOf(const MapMeasurement& maps);

}  // namespace korvel
