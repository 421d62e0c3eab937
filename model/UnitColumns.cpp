/*
 * Turns one map measurement into named columns of doubles, all of the same length. UnitColumnsOf
 * takes the unit count from the grating responses and gives Column a small reader per column;
 * Column calls it for each unit index in ascending order and collects the results. The measurement
 * is only read, and the columns hold their own copies of the values.
 */
#include "model/UnitColumns.h"

namespace korvel {

namespace {

// A column of `kind` holding value(i) for every unit i of the map.
template <class Value>
UnitColumn Column(const char* name, UnitColumn::Kind kind, std::size_t units, Value&& value, bool inUnitTable = true)
{
    UnitColumn column{name, kind, {}, inUnitTable};
    column.values.reserve(units);
    // Widening to double loses nothing for a float, an int or the 1 and 0 of a flag, so a consumer
    // can convert back to the column's kind exactly.
    for (std::size_t i = 0; i < units; ++i)
        column.values.push_back(static_cast<double>(value(i)));
    return column;
}

}  // namespace

std::vector<UnitColumn> UnitColumnsOf(const MapMeasurement& maps)
{
    using Kind = UnitColumn::Kind;
    const std::vector<GratingResponse>& units = maps.gratings.map.units;
    const std::vector<ReceptiveFieldShape>& shapes = maps.gratings.shapes;
    // The grating units set the length of every column, so shapes, spotAngles, spotResponsive and
    // ocularDominance must hold at least n entries in the same unit order.
    const std::size_t n = units.size();
    return {
        Column("spot_angle", Kind::Float, n, [&](std::size_t i) { return maps.spotAngles[i]; }),
        Column("spot_responsive", Kind::Bool, n, [&](std::size_t i) { return maps.spotResponsive[i] ? 1 : 0; }),
        Column("grating_preference", Kind::Double, n, [&](std::size_t i) { return units[i].preference; }),
        Column("grating_selectivity", Kind::Double, n, [&](std::size_t i) { return units[i].selectivity; }),
        Column("grating_period", Kind::Int, n, [&](std::size_t i) { return units[i].period; }),
        Column("grating_responsive", Kind::Bool, n, [&](std::size_t i) { return units[i].responsive ? 1 : 0; },
               false),
        Column("rf_centre_row", Kind::Double, n, [&](std::size_t i) { return shapes[i].centreRow; }),
        Column("rf_centre_col", Kind::Double, n, [&](std::size_t i) { return shapes[i].centreCol; }),
        Column("rf_axis", Kind::Double, n, [&](std::size_t i) { return shapes[i].axis; }),
        Column("rf_elongation", Kind::Double, n, [&](std::size_t i) { return shapes[i].elongation; }),
        Column("ocular_dominance", Kind::Double, n, [&](std::size_t i) { return maps.ocularDominance[i]; }),
    };
}

}  // namespace korvel
