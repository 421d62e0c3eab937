// The pictures of a training run, as the trainer writes them with --pictures: the maps, the
// receptive fields, the power spectrum and the histograms, each captioned with what it
// shows and which run and step it comes from, with its colour key. Drawn with QPainter on
// a QImage: Qt's image module only, but text needs a QGuiApplication (OffscreenGui).
//
// Every map picture is drawn with the window's axes: unit rows along x (left to right),
// unit columns along y (top to bottom), one cell of 360 / side pixels a unit, and the map's
// top-left corner at MapOrigin.
#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/Constants.h"
#include "model/GratingMap.h"
#include "model/Korvelmodel.h"
#include "model/LateralWiring.h"
#include "model/OcularDominance.h"

namespace korvel {

inline constexpr QPoint MapOrigin{60, 72};
inline constexpr int MapPixels = 360;

// A QGuiApplication on the offscreen platform while it lives, unless the process already
// has an application: QPainter needs one for text, and none needs a display. The C
// library's locale is left as it was (Qt's start-up would take the user's). Without
// XDG_RUNTIME_DIR it sets one, a new private directory removed again with the application.
class OffscreenGui {
public:
    OffscreenGui();
    ~OffscreenGui();
    OffscreenGui(const OffscreenGui&) = delete;
    OffscreenGui& operator=(const OffscreenGui&) = delete;

private:
    std::unique_ptr<QGuiApplication> application_;
    std::string runtimeDirectory_;  // made here; empty when the environment named one
};

// The spot map as the window paints it (PaintMapPicture, 10 pixels a unit) at MapOrigin,
// with the key of its greys and lines (the test angles painted as the map paints them).
// `run` names the run and step. Angles as MeasureOrientationMap returns them.
QImage PaintSpotMapPicture(const std::vector<float>& angles, int margin, const std::string& run);

// The spot map in colour: each cell in OrientationHue of its angle at full value.
QImage PaintSpotHuePicture(const std::vector<float>& angles, int margin, const std::string& run);

// The grating map in colour: each cell in OrientationHue of its preference, value the
// unit's selectivity over the largest selectivity of the map (black where all are 0), or
// over `scale` where it is > 0 (held at 1 above it), so that maps compare.
QImage PaintGratingMapPicture(const GratingMap& map, const std::string& run, double scale = 0);

// The grating map's selectivity in grey (FractionGrey of selectivity over the largest, or
// over `scale` where it is > 0, held at 1 above it).
QImage PaintSelectivityPicture(const GratingMap& map, const std::string& run, double scale = 0);

// One unit's afferent weight window: retina rows firstRow … firstRow + rows − 1 and
// columns firstCol … firstCol + cols − 1, weights row-major.
struct WeightWindow {
    int row = 0, col = 0;
    int centreRow = 0, centreCol = 0;  // the unit's retinal centre (KORVEL::RetinalCentre)
    int firstRow = 0, firstCol = 0;
    int rows = 0, cols = 0;
    std::vector<float> weights;
};

// The receptive fields (ReceptiveFieldWeight: the left weight windows, or ON less OFF) of
// units margin, margin + every, … (rows and columns) up to CortexSize − margin − 1, rows
// then columns ascending.
std::vector<WeightWindow> SampledReceptiveFields(const KORVEL& net, int margin, int every);

// The windows as a grid of tiles, tile (i, j) for unit (margin + i·every, margin + j·every)
// with its top-left corner at MapOrigin + (i, j)·ReceptiveFieldTilePitch; within a tile
// retina rows run along x and columns along y, ReceptiveFieldCellPixels a cell, and cell
// (a, b) of unit (r, c) lies at (a − centreRow + radius, b − centreCol + radius), the window's
// retinal centre. Every weight in DivergingColour on one
// limit, the largest |weight| of all tiles.
inline constexpr int ReceptiveFieldCellPixels = 5;
inline constexpr int ReceptiveFieldTilePitch = 72;
// The picture's title names the fields: `fields` (ReceptiveFieldsName).
QImage PaintReceptiveFieldGrid(const std::vector<WeightWindow>& windows, int margin, int every, int radius,
                               const std::string& run, const std::string& fields = "Left receptive fields");

// What a network's receptive fields are (ReceptiveFieldWeight): "Left receptive fields", or
// "Receptive fields (ON less OFF)" where the retinas show those channels.
std::string ReceptiveFieldsName(const KORVEL& net);

// The power spectrum (PowerSpectrum of MapAnalysis.h) of a side × side map as cells, k_row
// along x and k_col along y, k = 0 at cell (side/2, side/2); SequentialColour of the power
// over the largest power away from k = 0 (k = 0 itself in light grey), with a circle at
// the power-weighted mean |k| = side / hypercolumnSize when that is finite.
QImage PaintPowerSpectrumPicture(const std::vector<double>& power, int side, double hypercolumnSize,
                                 const std::string& run);

// A histogram over the test angles k·π/24 as bars, each in OrientationHue of its angle.
// `title` says which map it counts, `note` is added to the run line.
QImage PaintHistogramPicture(const std::array<int, TestAngleCount>& histogram, const std::string& title,
                             const std::string& note, const std::string& run);

// Ocular dominance of the map's units (MeasureOcularDominance, rows then columns) on a
// two-colour scale: DivergingColour(value, 1), the left eye's −1 blue, balance white, the
// right eye's +1 red.
QImage PaintOcularDominancePicture(const std::vector<double>& values, int margin, const std::string& run);

// A histogram of ocular dominance (OcularDominanceHistogram), each bar in the map's colour
// of its bin's centre. `note` is added to the run line.
QImage PaintOcularDominanceHistogramPicture(const std::array<int, OcularDominanceBins>& histogram,
                                            const std::string& note, const std::string& run);

// The lateral wiring by orientation (LateralWiringByOrientation) as bars: per 10° bin of
// the preference difference, the excitatory core's and the inhibitory ring's fractions of
// their positive weight side by side, a dashed line at the uniform share of wiring blind to
// orientation (1/9), their mean differences on the run line.
QImage PaintWiringPicture(const LateralWiring& wiring, const std::string& run);

// What one map measurement says of the maps' development: a point of each development plot.
struct DevelopmentPoint {
    int step = 0;
    double spotSmoothnessDeg = 0, gratingSmoothnessDeg = 0;
    double meanSelectivity = 0;                 // the grating map's
    double spotDensity = 0, gratingDensity = 0;  // ρ; nan where a map has no structure
    // Stability: the grating map's mean orientation change from this measurement to the
    // latest one (OrientationMapChange), degrees; 0 for the latest itself.
    double changeToLatestDeg = 0;
    // The lateral wiring's mean orientation differences (45° orientation-blind); nan
    // without positive weight.
    double coreDifferenceDeg = 0, ringDifferenceDeg = 0;
};

// The development plots: one small plot a statistic (smoothness, selectivity, ρ, stability,
// wiring), each point a measurement at its step along x (0 … the largest step), its value
// up from 0; the points of one series in one colour (DevelopmentSpotColour for the spot
// map, DevelopmentGratingColour for the grating map or the excitatory core,
// DevelopmentRingColour for the inhibitory ring), a square of DevelopmentMarkPixels joined
// by lines; nan values are left out. Dashed lines mark ρ = π and the orientation-blind 45°.
inline constexpr QRgb DevelopmentSpotColour = 0xff2c7fb8u;
inline constexpr QRgb DevelopmentGratingColour = 0xff27ae60u;
inline constexpr QRgb DevelopmentRingColour = 0xff2c3e50u;
inline constexpr int DevelopmentMarkPixels = 5;
QImage PaintDevelopmentPlots(const std::vector<DevelopmentPoint>& points, const std::string& run);

}  // namespace korvel
