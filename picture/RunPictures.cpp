/*
 * Draws the annotated pictures of a run: maps, receptive fields, a power spectrum, histograms,
 * wiring and development plots. Drawing text needs a QGuiApplication, which OffscreenGui supplies
 * where there is no display. The map pictures share one path: a Figure writes the title lines, the
 * cells are filled from MapOrigin, MapAxes ticks them with the same cell size, and a key goes to
 * the right. Figure's helpers change the painter's pen and font as they go, so code that draws
 * sets its own pen first. Finish comes last and yields the image.
 */
#include "picture/RunPictures.h"
#include "model/ReceptiveField.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>

#include "model/OrientationMap.h"
#include "picture/Canvas.h"
#include "picture/ColourScales.h"
#include "picture/MapPicture.h"
#include "picture/OrientationCell.h"

namespace korvel {

using std::numbers::pi;

// When an application already exists nothing is set up: application_ stays null and
// runtimeDirectory_ empty, which leaves the destructor nothing to undo.
OffscreenGui::OffscreenGui()
{
    if (QCoreApplication::instance())
        return;
    // Without a runtime directory Qt would make one under the temporary directory and
    // leave it there: this one goes with the application.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        // mkdtemp writes the chosen name over the six X in place, so it needs a writable string.
        // If it fails, runtimeDirectory_ stays empty and the environment is left alone. The
        // variable has to be set before the application is constructed, since Qt looks for it from
        // then on.
        std::string pattern = (std::filesystem::temp_directory_path() / "korvel-runtime-XXXXXX").string();
        if (mkdtemp(pattern.data())) {
            runtimeDirectory_ = pattern;
            setenv("XDG_RUNTIME_DIR", runtimeDirectory_.c_str(), 1);
        }
    }
    // The command line's -platform wins over QT_QPA_PLATFORM, so no display is ever asked for.
    static int argc = 3;
    // QGuiApplication keeps using argc and argv for as long as it lives, so they are static rather
    // than locals of this constructor.
    static char name[] = "korvel", option[] = "-platform", platform[] = "offscreen";
    static char* argv[] = {name, option, platform, nullptr};
    // On Unix the application's constructor switches the C locale to that of the environment,
    // which could turn the decimal point of C number formatting into a comma. The name is copied
    // into a string because a later setlocale call may overwrite the text behind the returned
    // pointer.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    application_ = std::make_unique<QGuiApplication>(argc, argv);
    std::setlocale(LC_ALL, locale.c_str());
}

OffscreenGui::~OffscreenGui()
{
    // The application goes first, while its runtime directory still exists. The variable and the
    // directory are removed only if the constructor made them, and the error code overload keeps a
    // failed removal from throwing out of the destructor.
    application_.reset();
    if (!runtimeDirectory_.empty()) {
        unsetenv("XDG_RUNTIME_DIR");
        std::error_code ignored;
        std::filesystem::remove_all(runtimeDirectory_, ignored);
    }
}

namespace {

constexpr QRgb Ink = 0xff202020u;
constexpr QRgb Quiet = 0xff606060u;  // the run line, ticks
constexpr QRgb Frame = 0xffa0a0a0u;
constexpr QRgb LeftOut = 0xffd8d8d8u;  // cells that are on no scale

QFont Font(int pixels, bool bold = false)
{
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    // Sizes are in pixels, not points, so text keeps its proportion to the fixed pixel layout
    // whatever resolution the platform reports.
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString Text(const std::string& text) { return QString::fromStdString(text); }

// A number with `digits` significant digits, decimal point whatever the locale.
QString Number(double value, int digits = 3) { return QString::number(value, 'g', digits); }

// Pixels a side of the picture of a map `side` cells a side: whole pixels a cell, as many
// as fit in MapPixels (at least 1); a map wider than MapPixels is shrunk to MapPixels.
int MapExtent(int side) { return side > MapPixels ? MapPixels : MapPixels / std::max(1, side) * side; }

// A white picture with the title and, below it, the run line.
class Figure {
public:
    Figure(int width, int height, const std::string& title, const std::string& run)
        : image_(width, height, QImage::Format_RGB32)
    {
        image_.fill(Colour::White);
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::TextAntialiasing);
        painter_.setFont(Font(15, true));
        painter_.setPen(QColor(Ink));
        painter_.drawText(QPoint(16, 24), Text(title));
        painter_.setFont(Font(12));
        painter_.setPen(QColor(Quiet));
        painter_.drawText(QPoint(16, 44), Text(run));
    }
    QPainter& Painter() { return painter_; }
    // Ends painting before handing out the image, so it must be the last call on a figure: the
    // painter is no longer active after it.
    QImage Finish()
    {
        painter_.end();
        return image_;
    }

    // Text at `anchor`: `flags` says which side of the anchor it goes (Qt::AlignRight: it
    // ends there; Qt::AlignHCenter: centred on it; vertically always centred).
    void Label(QPoint anchor, const QString& text, int flags, int pixels = 11, QRgb colour = Quiet)
    {
        // Font and pen are left changed on return, so a caller that goes on drawing lines has to
        // set its pen again.
        painter_.setFont(Font(pixels));
        painter_.setPen(QColor(colour));
        const int width = 1000, height = 2 * pixels;  // wide enough never to clip
        // The text is aligned inside a box placed around the anchor. For an anchor at x = 50, a
        // right-aligned label gets the box from −950 to 50 and ends at 50, a centred one the box
        // from −450 to 550, and a left-aligned one starts at 50.
        int left = anchor.x();
        if (flags & Qt::AlignRight)
            left -= width;
        else if (flags & Qt::AlignHCenter)
            left -= width / 2;
        painter_.drawText(QRect(left, anchor.y() - height / 2, width, height), flags | Qt::AlignVCenter, text);
    }
    // Text turned a quarter anticlockwise, centred on `centre`.
    void UpwardLabel(QPoint centre, const QString& text, int pixels = 12)
    {
        // The origin is moved to the centre before turning, so the label can be centred on (0, 0)
        // in the turned coordinates. Restoring also brings back the pen and font that Label
        // changes.
        painter_.save();
        painter_.translate(centre);
        painter_.rotate(-90);
        Label(QPoint(0, 0), text, Qt::AlignHCenter, pixels, Ink);
        painter_.restore();
    }
    void Outline(const QRect& area)
    {
        painter_.setPen(QColor(Frame));
        painter_.setBrush(Qt::NoBrush);
        // Puts the frame just outside the area, so it covers none of its pixels. drawRect with a
        // one-pixel pen reaches one pixel beyond the rectangle's width: an area covering x = 10 …
        // 14 becomes a rectangle from 9 with width 6, drawn at 9 and 15.
        painter_.drawRect(area.adjusted(-1, -1, 0, 0));
    }
    // A vertical colour bar, `colour(t)` for t = 0 at the top … 1 at the bottom, outlined.
    void Bar(const QRect& area, const std::function<QRgb(double)>& colour)
    {
        for (int y = 0; y < area.height(); ++y) {
            // Dividing by the height less one gives the last row exactly t = 1; a bar of a single
            // row takes t = 0 instead of dividing 0 by 0. Ticks beside a bar must use the same
            // height less one to meet their colour.
            const double t = area.height() > 1 ? static_cast<double>(y) / (area.height() - 1) : 0.0;
            painter_.fillRect(QRect(area.left(), area.top() + y, area.width(), 1), QColor(colour(t)));
        }
        Outline(area);
    }
    // A tick beside a bar at height `y`, with its label to the right.
    void KeyTick(const QRect& bar, int y, const QString& text)
    {
        painter_.setPen(QColor(Quiet));
        painter_.drawLine(bar.right() + 1, y, bar.right() + 4, y);
        Label(QPoint(bar.right() + 7, y), text, Qt::AlignLeft);
    }
    // The key's title above it.
    void KeyTitle(const QRect& key, const QString& text)
    {
        Label(QPoint(key.left(), key.top() - 10), text, Qt::AlignLeft, 11, Ink);
    }
    // A short line at `angle` (anticlockwise on the screen, as the map's lines) about `centre`.
    void AngleGlyph(QPoint centre, double angle, int halfLength = 6)
    {
        // Slanted lines need smoothing; it is switched off again at the end so that later ticks,
        // frames and cells keep sharp edges.
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.setPen(QPen(QColor(Ink), 1.5));
        // The y part is negated because screen y grows downwards while the angle turns
        // anticlockwise.
        const QPointF d(halfLength * std::cos(angle), -halfLength * std::sin(angle));
        painter_.drawLine(QPointF(centre) - d, QPointF(centre) + d);
        painter_.setRenderHint(QPainter::Antialiasing, false);
    }

    // Axes of a map of `side` cells at MapOrigin (MapExtent): ticks and labels at the
    // cells of the given values (value v at cell v − first), the titles below and left.
    void MapAxes(int side, int first, const std::vector<int>& ticks, const QString& xTitle, const QString& yTitle)
    {
        // This must agree with the extent the cells were painted in, or the ticks drift away from
        // their cells.
        const int extent = MapExtent(side);
        const QRect map(MapOrigin, QSize(extent, extent));
        Outline(map);
        painter_.setPen(QColor(Quiet));
        for (int value : ticks) {
            // The middle of the value's cell. With 36 cells in 360 pixels and first = 4, value 10
            // lies at 6 · 360 / 36 + 5 = 65, the centre of cell 6. Multiplying before dividing
            // keeps the positions right on a shrunk map, where extent / side is 0 and would put
            // every tick at the origin.
            const int at = (value - first) * extent / side + extent / side / 2;
            painter_.setPen(QColor(Quiet));
            painter_.drawLine(map.left() + at, map.bottom() + 1, map.left() + at, map.bottom() + 4);
            painter_.drawLine(map.left() - 5, map.top() + at, map.left() - 2, map.top() + at);
            Label(QPoint(map.left() + at, map.bottom() + 13), QString::number(value), Qt::AlignHCenter);
            Label(QPoint(map.left() - 7, map.top() + at), QString::number(value), Qt::AlignRight);
        }
        Label(QPoint(map.center().x(), map.bottom() + 32), xTitle, Qt::AlignHCenter, 12, Ink);
        UpwardLabel(QPoint(16, map.center().y()), yTitle);
    }

private:
    // Declared before the painter, so it is destroyed after it: a painter must not outlive the
    // image it is active on.
    QImage image_;
    QPainter painter_;
};

constexpr int MapWidth = 560;
constexpr int MapHeight = 480;
// The key beside a map.
constexpr QRect MapKey(MapOrigin.x() + MapPixels + 24, MapOrigin.y(), 18, MapPixels);

// The side of a square map of `cells` values.
int SideOf(std::size_t cells)
{
    // Counts up in integers, so no rounding of a square root can be off by one. The result is the
    // largest side whose square fits: 1296 values give 36, 1300 also give 36, and none give 0.
    int side = 0;
    while (static_cast<std::size_t>(side + 1) * (side + 1) <= cells)
        ++side;
    return side;
}


// Unit ticks from the first: every 6th unit, every 6·(side div 36)th on a larger map.
std::vector<int> UnitTicks(int first, int side)
{
    std::vector<int> ticks;
    // The lower bound of 1 keeps the step from becoming 0 on maps under 36 units, which would make
    // the loop endless. A map of 36 units from 4 gets 4, 10, 16, 22, 28 and 34; one of 80 units
    // steps by 12.
    for (int unit = first; unit < first + side; unit += 6 * std::max(1, side / 36))
        ticks.push_back(unit);
    return ticks;
}

void UnitAxes(Figure& figure, int side, int margin)
{
    // Passing the margin as the first value makes the labels count units of the whole cortex, so
    // the first painted cell is labelled with the margin and not with 0.
    figure.MapAxes(side, margin, UnitTicks(margin, side), "unit row",
                   "unit column");
}

// Fills the map's cells: cell (i, j), i along x, j along y, in colour(i, j). A map wider
// than MapPixels is painted a pixel a cell and drawn shrunk to MapPixels, each pixel the
// colour of the cell nearest it.
void PaintCells(QPainter& painter, int side, const std::function<QRgb(int, int)>& colour)
{
    if (side > MapPixels) {
        // Painting first at one pixel a cell lets the drawing below do all the scaling, since
        // cells narrower than a pixel could not be filled one by one.
        QImage cells(side, side, QImage::Format_RGB32);
        for (int i = 0; i < side; ++i)
            for (int j = 0; j < side; ++j)
                cells.setPixel(i, j, colour(i, j));
        painter.drawImage(QRect(MapOrigin, QSize(MapPixels, MapPixels)), cells);
        return;
    }
    // The same whole-pixel cell that MapExtent counts with: 50 cells in 360 pixels get 7 each and
    // fill 350. The lower bound of 1 only avoids dividing by zero for an empty map, for which the
    // loops then paint nothing.
    const int cell = MapPixels / std::max(1, side);
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            painter.fillRect(QRect(MapOrigin.x() + i * cell, MapOrigin.y() + j * cell, cell, cell),
                             QColor(colour(i, j)));
}

// The orientation key: a hue bar 0° (top) … 180° (bottom) at `value`, ticks every 45°
// with a line at each angle.
void HueKey(Figure& figure, const QRect& bar)
{
    figure.KeyTitle(bar, "orientation");
    figure.Bar(bar, [](double t) { return OrientationHue(t * pi); });
    for (int degrees = 0; degrees <= 180; degrees += 45) {
        // Uses the same height less one as Bar, so each tick meets the row of its own angle: in a
        // bar of 360 rows, 45° lies at 0.25 · 359 = 89.75, rounded to row 90. Both ends of the bar
        // are red, because 0° and 180° are one orientation.
        const int y = bar.top() + static_cast<int>(std::lround(degrees / 180.0 * (bar.height() - 1)));
        figure.KeyTick(bar, y, QString::number(degrees) + QChar(0x00b0));
        figure.AngleGlyph(QPoint(bar.right() + 48, y), degrees * pi / 180);
    }
}

// Starting from 0 gives 0 for an empty map, so callers test for a value above 0 before dividing by
// it. A nan selectivity is passed over, because the comparison inside std::max is then false. The
// function is local to this file but has the signature of the one declared in picture/MapViews.h;
// including that header here would make the calls below ambiguous.
double LargestSelectivity(const GratingMap& map)
{
    double largest = 0;
    for (const GratingResponse& unit : map.units)
        largest = std::max(largest, unit.selectivity);
    return largest;
}

// Ticks of a bar for 0 … largest: 0, a quarter, half, three quarters and the largest.
void FractionTicks(Figure& figure, const QRect& bar, double largest, bool zeroAtBottom)
{
    for (int quarter = 0; quarter <= 4; ++quarter) {
        const double t = quarter / 4.0;
        // With zero at the bottom, t is mirrored to match bars that are coloured by 1 − t. For a
        // largest value of 0.8 and 360 rows, the label 0.2 lies at 0.75 · 359 = 269.25, so row 269
        // from the top.
        const int y = bar.top() + static_cast<int>(std::lround((zeroAtBottom ? 1 - t : t) * (bar.height() - 1)));
        figure.KeyTick(bar, y, Number(largest * t));
    }
}

}  // namespace

QImage PaintSpotMapPicture(const std::vector<float>& angles, int margin, const std::string& run)
{
    const int side = SideOf(angles.size());
    Figure figure(MapWidth, MapHeight, "Spot map, as the window paints it", run);
    QPainter& painter = figure.Painter();
    // PaintMapPicture takes the size of the whole cortex and subtracts both margins again, so they
    // are added here. It divides by the side, so there must be at least one angle. Its cell size,
    // MapPixels div side, is the one UnitAxes counts with.
    painter.drawImage(MapOrigin, PaintMapPicture(angles, margin, side + 2 * margin, MapPixels, MapPixels));
    UnitAxes(figure, side, margin);

    // The key: the 24 test angles painted as the map paints its cells, 15 pixels a cell.
    constexpr int keyCell = MapPixels / TestAngleCount;
    QImage cells(keyCell, MapPixels, QImage::Format_RGB32);
    cells.fill(Colour::White);
    Canvas canvas(cells);
    // Row 0 and margin 0 keep the cells in one column, and using k as the unit's column moves each
    // angle one cell further down.
    for (int k = 0; k < TestAngleCount; ++k)
        PaintOrientationCell(canvas, keyCell, 0, 0, k, TestAngle(k));
    const QRect key(MapKey.topLeft(), QSize(keyCell, MapPixels));
    figure.KeyTitle(key, "preferred angle");
    painter.drawImage(key.topLeft(), cells);
    figure.Outline(key);
    for (int k = 0; k < TestAngleCount; k += 3) {
        const double degrees = k * 180.0 / TestAngleCount;
        // Every third of the 24 angles is a step of 22.5°. Four significant digits are needed to
        // keep the half in 112.5 and 157.5; Number's usual three would round it away.
        figure.KeyTick(key, key.top() + k * keyCell + keyCell / 2, Number(degrees, 4) + QChar(0x00b0));
    }
    figure.Label(QPoint(key.left(), key.bottom() + 14), "grey: distance", Qt::AlignLeft);
    figure.Label(QPoint(key.left(), key.bottom() + 28), "from 0\u00b0", Qt::AlignLeft);
    return figure.Finish();
}

QImage PaintSpotHuePicture(const std::vector<float>& angles, int margin, const std::string& run)
{
    const int side = SideOf(angles.size());
    Figure figure(MapWidth, MapHeight, "Spot map in colour", run);
    PaintCells(figure.Painter(), side, [&](int i, int j) {
        // Row-major index with the unit row running along x: on a map 36 units a side, cell (2, 5)
        // reads angle 77.
        const std::size_t u = static_cast<std::size_t>(i) * side + j;
        return u < angles.size() ? OrientationHue(angles[u]) : LeftOut;
    });
    UnitAxes(figure, side, margin);
    HueKey(figure, MapKey);
    return figure.Finish();
}

// The selectivity at full brightness and the caption's words for it.
static double BrightnessScale(const GratingMap& map, double scale, std::string& words)
{
    // A positive scale replaces the map's own largest value, so that several pictures can share
    // one brightness. The caption still names the largest, which shows whether units lie above the
    // scale and are cut off at full brightness.
    const double largest = LargestSelectivity(map);
    words = scale > 0 ? "selectivity scale " + Number(scale).toStdString() + " (largest " +
                            Number(largest).toStdString() + ")"
                      : "largest selectivity " + Number(largest).toStdString();
    return scale > 0 ? scale : largest;
}

QImage PaintGratingMapPicture(const GratingMap& map, const std::string& run, double scale)
{
    std::string words;
    // Has to run before the figure is made, because it fills in the words that the run line
    // prints. The same value later labels the end of the key.
    const double largest = BrightnessScale(map, scale, words);
    Figure figure(MapWidth, MapHeight, "Grating map: preference as hue, selectivity as brightness",
                  run + "  \u00b7  " + words);
    PaintCells(figure.Painter(), map.side, [&](int i, int j) {
        // The access is unchecked, so the map must hold side² units.
        const GratingResponse& unit = map.units[static_cast<std::size_t>(i) * map.side + j];
        // Units above a given scale are held at full brightness: with scale 0.5, a selectivity of
        // 0.25 gives 0.5 and one of 0.6 gives 1. If the largest is 0 the whole map is black rather
        // than divided by zero.
        return OrientationHue(unit.preference, largest > 0 ? std::min(1.0, unit.selectivity / largest) : 0.0);
    });
    UnitAxes(figure, map.side, map.margin);

    // The key: preference down, selectivity across.
    const QRect key(MapKey.topLeft(), QSize(60, MapPixels));
    figure.KeyTitle(key, "preference");
    for (int x = 0; x < key.width(); ++x) {
        // The last of the 60 columns is x = 59 and gets exactly 1, the brightness of a unit at the
        // scale's value. The key is filled pixel by pixel because its colour changes in both
        // directions.
        const double value = static_cast<double>(x) / (key.width() - 1);
        for (int y = 0; y < key.height(); ++y)
            figure.Painter().fillRect(QRect(key.left() + x, key.top() + y, 1, 1),
                                      QColor(OrientationHue(static_cast<double>(y) / (key.height() - 1) * pi, value)));
    }
    figure.Outline(key);
    for (int degrees = 0; degrees <= 180; degrees += 45)
        figure.KeyTick(key, key.top() + static_cast<int>(std::lround(degrees / 180.0 * (key.height() - 1))),
                       QString::number(degrees) + QChar(0x00b0));
    figure.Label(QPoint(key.left(), key.bottom() + 13), "0", Qt::AlignHCenter);
    figure.Label(QPoint(key.right(), key.bottom() + 13), Number(largest), Qt::AlignHCenter);
    figure.Label(QPoint(key.center().x(), key.bottom() + 32), "selectivity", Qt::AlignHCenter, 12, Ink);
    return figure.Finish();
}

QImage PaintSelectivityPicture(const GratingMap& map, const std::string& run, double scale)
{
    // The chosen value is used three times, for the caption, for the cells and for the ticks of
    // the key, so the printed numbers fit the greys.
    const double largest = scale > 0 ? scale : LargestSelectivity(map);
    Figure figure(MapWidth, MapHeight, "Grating selectivity",
                  run + "  \u00b7  " + (scale > 0 ? "scale " : "largest ") + Number(largest).toStdString());
    PaintCells(figure.Painter(), map.side, [&](int i, int j) {
        const GratingResponse& unit = map.units[static_cast<std::size_t>(i) * map.side + j];
        return FractionGrey(largest > 0 ? std::min(1.0, unit.selectivity / largest) : 0.0);
    });
    UnitAxes(figure, map.side, map.margin);
    figure.KeyTitle(MapKey, "selectivity");
    // Turned upside down so that white, the largest value, is at the top; the ticks below are
    // therefore asked for with zero at the bottom.
    figure.Bar(MapKey, [](double t) { return FractionGrey(1 - t); });
    FractionTicks(figure, MapKey, largest, true);
    return figure.Finish();
}

// Collects the weight window of every unit on a grid that starts at the margin and advances by
// `every` in both directions. `every` must be at least 1, or the loops would not end.
std::vector<WeightWindow> SampledReceptiveFields(const KORVEL& net, int margin, int every)
{
    std::vector<WeightWindow> windows;
    for (int row = margin; row < net.CortexSize - margin; row += every) {
        for (int col = margin; col < net.CortexSize - margin; col += every) {
            WeightWindow window;
            window.row = row;
            window.col = col;
            window.centreRow = net.RetinalCentre(row);
            window.centreCol = net.RetinalCentre(col);
            window.firstRow = net.AffFirst(row);
            window.firstCol = net.AffFirst(col);
            // AffLast is the last index that belongs to the window, hence the 1: first 3 and last
            // 9 make 7 rows.
            window.rows = net.AffLast(row) - window.firstRow + 1;
            window.cols = net.AffLast(col) - window.firstCol + 1;
            // Retina rows outside, columns inside: PaintReceptiveFieldGrid finds weight (a, b) at
            // a · cols + b and depends on this order.
            for (int a = window.firstRow; a < window.firstRow + window.rows; ++a)
                for (int b = window.firstCol; b < window.firstCol + window.cols; ++b)
                    window.weights.push_back(static_cast<float>(ReceptiveFieldWeight(net, row, col, a, b)));
            windows.push_back(std::move(window));
        }
    }
    return windows;
}

std::string ReceptiveFieldsName(const KORVEL& net)
{
    return net.RightEye == RightEyeInput::Off ? "Receptive fields (ON less OFF)" : "Left receptive fields";
}

QImage PaintReceptiveFieldGrid(const std::vector<WeightWindow>& windows, int margin, int every, int radius,
                               const std::string& run, const std::string& fields)
{
    // One limit for all windows, the largest absolute weight, so that equal colours mean equal
    // weights from tile to tile.
    double limit = 0;
    int tiles = 0;
    for (const WeightWindow& window : windows) {
        for (float w : window.weights)
            limit = std::max(limit, std::abs(static_cast<double>(w)));
        // The highest tile index in either direction plus 1, so the grid is square. With margin 4
        // and every 6, a last unit at 34 gives 30 / 6 + 1 = 6 tiles. `margin` and `every` must be
        // the values the windows were sampled with.
        tiles = std::max({tiles, (window.row - margin) / every + 1, (window.col - margin) / every + 1});
    }
    const int cell = ReceptiveFieldCellPixels;
    const int tile = (2 * radius + 1) * cell;
    // Tiles times the pitch, less the gap that would follow the last tile. With no windows, the
    // size of a single tile is kept, so the figure and its key still have an extent.
    const int grid = std::max(tiles, 1) * ReceptiveFieldTilePitch - (ReceptiveFieldTilePitch - tile);
    const QRect key(MapOrigin.x() + grid + 24, MapOrigin.y(), 18, grid);
    // The picture grows with the grid, leaving room for the key's labels on the right and for the
    // unit numbers and the axis title below.
    Figure figure(key.right() + 84, MapOrigin.y() + grid + 53,
                  fields + " of every " + std::to_string(every) + "th unit", run);
    QPainter& painter = figure.Painter();
    for (const WeightWindow& window : windows) {
        const int i = (window.row - margin) / every, j = (window.col - margin) / every;
        const QPoint corner = MapOrigin + QPoint(i, j) * ReceptiveFieldTilePitch;
        painter.fillRect(QRect(corner, QSize(tile, tile)), QColor(LeftOut));  // cells off the retina
        const int centreRow = window.centreRow, centreCol = window.centreCol;
        for (int a = 0; a < window.rows; ++a) {
            for (int b = 0; b < window.cols; ++b) {
                // Shifts retina indices so that the unit's retinal centre falls on cell `radius`,
                // the middle of the tile. With radius 6 and centre 10, retina row 4 goes to cell 0
                // and row 16 to cell 12, the last of 13. A window may reach no further than
                // `radius` from its centre, or it would be painted over the neighbouring tiles.
                const int x = window.firstRow + a - centreRow + radius, y = window.firstCol + b - centreCol + radius;
                const float w = window.weights[static_cast<std::size_t>(a) * window.cols + b];
                painter.fillRect(QRect(corner + QPoint(x, y) * cell, QSize(cell, cell)),
                                 QColor(DivergingColour(w, limit)));
            }
        }
        figure.Outline(QRect(corner, QSize(tile, tile)));
    }
    for (int t = 0; t < tiles; ++t) {
        // Labels sit at the middle of their tile and name the unit sampled there, not the tile's
        // number.
        const int at = t * ReceptiveFieldTilePitch + tile / 2;
        const QString unit = QString::number(margin + t * every);
        figure.Label(QPoint(MapOrigin.x() + at, MapOrigin.y() + grid + 11), unit, Qt::AlignHCenter);
        figure.Label(QPoint(MapOrigin.x() - 6, MapOrigin.y() + at), unit, Qt::AlignRight);
    }
    figure.Label(QPoint(MapOrigin.x() + grid / 2, MapOrigin.y() + grid + 30),
                 "unit row (within a tile: retina row)", Qt::AlignHCenter, 12, Ink);
    figure.UpwardLabel(QPoint(16, MapOrigin.y() + grid / 2), "unit column (within a tile: retina column)");

    figure.KeyTitle(key, "weight");
    // Runs from +limit at the top through 0 in the middle to −limit at the bottom. The ticks below
    // invert this: factor f lies at (1 − f) / 2 of the way down, so 0.5 is a quarter down. If all
    // weights are 0 the bar is white and each label is 0.
    figure.Bar(key, [&](double t) { return DivergingColour((1 - 2 * t) * limit, limit); });
    const double ticks[] = {1, 0.5, 0, -0.5, -1};
    for (double f : ticks)
        figure.KeyTick(key, key.top() + static_cast<int>(std::lround((1 - f) / 2 * (key.height() - 1))),
                       Number(f * limit));
    return figure.Finish();
}

QImage PaintPowerSpectrumPicture(const std::vector<double>& power, int side, double hypercolumnSize,
                                 const std::string& run)
{
    // The cell of k = 0: index i stands for k = i − side / 2. The spectrum must already be
    // arranged this way, with side² values in row-major order.
    const int centre = side / 2;
    const auto at = [&](int i, int j) { return power[static_cast<std::size_t>(i) * side + j]; };
    // The power at k = 0 is left out of the maximum, since a strong mean would push all other
    // cells to the dark end. The same cell is later painted in the grey that belongs to no scale.
    double largest = 0;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            if (i != centre || j != centre)
                largest = std::max(largest, at(i, j));
    // A wavelength in units becomes cycles across the map: a side of 36 and a hypercolumn of 9
    // units give 4. When the result is not finite, the caption says so in words and the circle is
    // left out.
    const double meanK = side / hypercolumnSize;
    std::string note = std::isfinite(meanK) ? "mean |k| " + Number(meanK).toStdString() + ", \u039b = " +
                                                  Number(hypercolumnSize).toStdString() + " units"
                                            : "no power away from k = 0";
    Figure figure(MapWidth, MapHeight, "Power spectrum of exp(2i\u00b7preference), grating map",
                  run + "  \u00b7  " + note);
    QPainter& painter = figure.Painter();
    PaintCells(painter, side, [&](int i, int j) {
        if (i == centre && j == centre)
            return LeftOut;
        return SequentialColour(largest > 0 ? at(i, j) / largest : 0.0);
    });
    // Kept as a fraction, because on a shrunk map a cell is narrower than a pixel and the circle
    // must shrink with it.
    const double cell = static_cast<double>(MapExtent(side)) / side;
    std::vector<int> ticks;
    // The range is −18 … 17 for a side of 36 and −17 … 17 for 35. The remainder test also holds
    // for negative k, so the ticks are multiples of 6 on both sides of 0.
    for (int k = -(side / 2); k < side - side / 2; ++k)
        if (k % 6 == 0)
            ticks.push_back(k);
    figure.MapAxes(side, -(side / 2), ticks, "k_row (cycles across the map)", "k_col");
    if (std::isfinite(meanK)) {
        // Half a cell is added to put the circle's centre in the middle of the k = 0 cell, not at
        // its corner. Its radius is then the mean |k| in cells, as one cell is one cycle.
        const QPointF middle(MapOrigin.x() + centre * cell + cell / 2, MapOrigin.y() + centre * cell + cell / 2);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(QColor(Colour::White), 1.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(middle, meanK * cell, meanK * cell);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    figure.KeyTitle(MapKey, "power / largest");
    figure.Bar(MapKey, [](double t) { return SequentialColour(1 - t); });
    FractionTicks(figure, MapKey, 1.0, true);
    figure.Label(QPoint(MapKey.left(), MapKey.bottom() + 14), "k = 0: grey", Qt::AlignLeft);
    figure.Label(QPoint(MapKey.left(), MapKey.bottom() + 28), "circle: mean |k|", Qt::AlignLeft);
    return figure.Finish();
}

namespace {
// The count axis of a histogram plot, with grid lines: a step of 1, 2 or 5 × 10^n giving at
// most five steps. Returns the count at the top of the plot.
int CountAxis(Figure& figure, const QRect& plot, int largestCount)
{
    QPainter& painter = figure.Painter();
    // At least 1, so an empty histogram still gets an axis, and neither the lines here nor the
    // callers' bars divide by a top of 0.
    const int largest = std::max(1, largestCount);
    // Goes through 1, 2, 5, 10, 20, 50 and on until five steps reach the largest count. For 37,
    // the steps 1, 2 and 5 cover only 25, so 10 is taken, and rounding 37 up to whole steps gives
    // a top of 40 with lines at 0, 10, 20, 30 and 40.
    int step = 1;
    for (int scale = 1; step * 5 < largest; scale *= 10)
        for (int factor : {1, 2, 5})
            if (step * 5 < largest)
                step = factor * scale;
    const int top = (largest + step - 1) / step * step;
    for (int count = 0; count <= top; count += step) {
        const int y =
            plot.bottom() - static_cast<int>(std::lround(static_cast<double>(count) / top * plot.height()));
        painter.setPen(QColor(0xffe4e4e4u));
        painter.drawLine(plot.left(), y, plot.right(), y);
        figure.Label(QPoint(plot.left() - 6, y), QString::number(count), Qt::AlignRight);
    }
    return top;
}
}  // namespace

QImage PaintHistogramPicture(const std::array<int, TestAngleCount>& histogram, const std::string& title,
                             const std::string& note, const std::string& run)
{
    constexpr int barWidth = MapPixels / TestAngleCount, plotHeight = 200;
    const QRect plot(MapOrigin, QSize(MapPixels, plotHeight));
    Figure figure(MapOrigin.x() + MapPixels + 30, plot.bottom() + 79, title, run + "  \u00b7  " + note);
    QPainter& painter = figure.Painter();

    // Draws the grid lines before the bars, so the bars cover them, and fixes the count that
    // stands for the full plot height.
    const int top = CountAxis(figure, plot, *std::max_element(histogram.begin(), histogram.end()));
    for (int k = 0; k < TestAngleCount; ++k) {
        // Scaled to the axis top, not to the largest bar: a count of 30 under a top of 40 is 150
        // of the 200 pixels high. The bar below is narrowed by one pixel on each side to part it
        // from its neighbours.
        const int height = static_cast<int>(std::lround(static_cast<double>(histogram[k]) / top * plotHeight));
        painter.fillRect(QRect(plot.left() + k * barWidth + 1, plot.bottom() + 1 - height, barWidth - 2, height),
                         QColor(OrientationHue(k * pi / TestAngleCount)));
    }
    painter.setPen(QColor(Quiet));
    painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    // The angle axis doubles as the key: a hue strip under the bars.
    const QRect strip(plot.left(), plot.bottom() + 4, MapPixels, 8);
    for (int x = 0; x < strip.width(); ++x) {
        // With bars 15 pixels wide, x = 7 gives 7.5 / 15 − 0.5 = 0, the angle of bar 0. The pixels
        // left of it get slightly negative angles, which the hue scale wraps round to just below
        // 180°.
        const double angle = ((x + 0.5) / barWidth - 0.5) * pi / TestAngleCount;  // bar k's centre at k·π/24
        painter.fillRect(QRect(strip.left() + x, strip.top(), 1, strip.height()), QColor(OrientationHue(angle)));
    }
    figure.Outline(strip);
    for (int k = 0; k < TestAngleCount; k += 6) {
        const int x = plot.left() + k * barWidth + barWidth / 2;
        figure.Label(QPoint(x, strip.bottom() + 12), QString::number(k * 180 / TestAngleCount) + QChar(0x00b0),
                     Qt::AlignHCenter);
    }
    figure.Label(QPoint(plot.center().x(), strip.bottom() + 32), "preferred orientation (bins of 7.5\u00b0)",
                 Qt::AlignHCenter, 12, Ink);
    figure.UpwardLabel(QPoint(16, plot.center().y()), "units");
    return figure.Finish();
}

QImage PaintOcularDominancePicture(const std::vector<double>& values, int margin, const std::string& run)
{
    // The values must fill a whole square, since the cells below read side² of them without a
    // check. Rounding absorbs a square root that comes out just under the whole number.
    const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(values.size()))));
    Figure figure(MapWidth, MapHeight, "Ocular dominance", run);
    PaintCells(figure.Painter(), side, [&](int i, int j) {
        return DivergingColour(values[static_cast<std::size_t>(i) * side + j], 1.0);
    });
    UnitAxes(figure, side, margin);
    figure.KeyTitle(MapKey, "(R − L) / (R + L)");
    figure.Bar(MapKey, [](double t) { return DivergingColour(1 - 2 * t, 1.0); });
    // The labels are written out as text because the two ends also name the eye.
    const std::pair<double, const char*> ticks[] = {{1, "1 right"}, {0.5, "0.5"}, {0, "0"}, {-0.5, "−0.5"},
                                                    {-1, "−1 left"}};
    for (const auto& [value, label] : ticks)
        figure.KeyTick(MapKey, MapKey.top() + static_cast<int>(std::lround((1 - value) / 2 * (MapKey.height() - 1))),
                       QString::fromUtf8(label));
    return figure.Finish();
}

QImage PaintOcularDominanceHistogramPicture(const std::array<int, OcularDominanceBins>& histogram,
                                            const std::string& note, const std::string& run)
{
    constexpr int barWidth = MapPixels / OcularDominanceBins, plotHeight = 200;
    const QRect plot(MapOrigin, QSize(MapPixels, plotHeight));
    Figure figure(MapOrigin.x() + MapPixels + 30, plot.bottom() + 79, "Ocular dominance: units per bin",
                  run + "  ·  " + note);
    QPainter& painter = figure.Painter();
    const int top = CountAxis(figure, plot, *std::max_element(histogram.begin(), histogram.end()));
    for (int i = 0; i < OcularDominanceBins; ++i) {
        const int height = static_cast<int>(std::lround(static_cast<double>(histogram[i]) / top * plotHeight));
        // A bar takes the colour of its bin's middle value; with 20 bins, say, the first is at −1
        // + 0.5 · 0.1 = −0.95.
        const double centre = -1 + (i + 0.5) * 2.0 / OcularDominanceBins;
        const QRect bar(plot.left() + i * barWidth + 1, plot.bottom() + 1 - height, barWidth - 2, height);
        painter.fillRect(bar, QColor(DivergingColour(centre, 1.0)));
        painter.setPen(QColor(Frame));
        painter.setBrush(Qt::NoBrush);
        // The outline keeps the nearly white bars around balance visible on the white ground. It
        // is drawn inside the bar, hence the 1 taken off width and height, and an empty bin is
        // skipped so that no stray line appears.
        if (height > 0)
            painter.drawRect(bar.adjusted(0, 0, -1, -1));
    }
    painter.setPen(QColor(Quiet));
    painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    // These ticks mark bin edges, not middles, so the loop includes the edge after the last bin,
    // the value 1.
    for (int i = 0; i <= OcularDominanceBins; i += 5) {
        const double value = -1 + i * 2.0 / OcularDominanceBins;
        figure.Label(QPoint(plot.left() + i * barWidth, plot.bottom() + 12), Number(value), Qt::AlignHCenter);
    }
    figure.Label(QPoint(plot.center().x(), plot.bottom() + 32),
                 "ocular dominance (R − L) / (R + L): −1 left eye only, 1 right eye only",
                 Qt::AlignHCenter, 12, Ink);
    figure.UpwardLabel(QPoint(16, plot.center().y()), "units");
    return figure.Finish();
}

QImage PaintWiringPicture(const LateralWiring& wiring, const std::string& run)
{
    constexpr int bins = OrientationWiringBins, binWidth = MapPixels / bins, plotHeight = 200;
    constexpr double uniform = 1.0 / bins;
    // The width is built from whole bins, so the plot ends exactly at the last bin even if
    // MapPixels is not a multiple of the bin count.
    const QRect plot(MapOrigin, QSize(binWidth * bins, plotHeight));
    Figure figure(MapOrigin.x() + MapPixels + 30, plot.bottom() + 84, "Lateral weights by orientation difference",
                  run + "  ·  mean " + Number(wiring.core.meanDifference).toStdString() + "° excitatory, " +
                      Number(wiring.ring.meanDifference).toStdString() + "° inhibitory");
    QPainter& painter = figure.Painter();
    // The fraction axis in steps of 0.05, up to the largest bar or the uniform share.
    double largest = uniform;
    for (const WiringHistogram* group : {&wiring.core, &wiring.ring})
        for (double f : group->fraction)
            largest = std::max(largest, f);
    // Rounded up to a whole number of steps: a largest share of 0.23 gives 0.25. Starting from the
    // uniform share keeps the top above 0 and the dashed line inside the plot even without any
    // weights.
    const double top = std::ceil(largest / 0.05) * 0.05;
    auto yOf = [&](double f) { return plot.bottom() + 1 - static_cast<int>(std::lround(f / top * plotHeight)); };
    // Adding 0.05 again and again gathers rounding errors; the small slack keeps them from losing
    // the line at the top.
    for (double f = 0; f <= top + 1e-9; f += 0.05) {
        painter.setPen(QColor(0xffe4e4e4u));
        painter.drawLine(plot.left(), yOf(f), plot.right(), yOf(f));
        figure.Label(QPoint(plot.left() - 6, yOf(f)), Number(f), Qt::AlignRight);
    }
    const QRgb colours[] = {0xff27ae60u, 0xff2c3e50u};  // the core, the ring
    const WiringHistogram* groups[] = {&wiring.core, &wiring.ring};
    for (int g = 0; g < 2; ++g)
        for (int i = 0; i < bins && i < static_cast<int>(groups[g]->fraction.size()); ++i) {
            // A group with fewer fractions than bins simply has no bars for the rest.
            const int y = yOf(groups[g]->fraction[static_cast<std::size_t>(i)]);
            // The two groups stand side by side in each bin: with bins 40 pixels wide, both bars
            // are 17 wide and start at 3 and 20, which leaves 3 pixels free at either end.
            const QRect bar(plot.left() + i * binWidth + 3 + g * (binWidth / 2 - 3), y, binWidth / 2 - 3,
                            plot.bottom() + 1 - y);
            painter.fillRect(bar, QColor(colours[g]));
        }
    // What wiring blind to orientation would give: every bin the same share.
    painter.setPen(QPen(QColor(Quiet), 1, Qt::DashLine));
    // Drawn after the bars, so it stays visible across those that rise above it.
    painter.drawLine(plot.left(), yOf(uniform), plot.right(), yOf(uniform));
    painter.setPen(QColor(Quiet));
    painter.drawLine(plot.left(), plot.bottom() + 1, plot.right(), plot.bottom() + 1);
    for (int i = 0; i <= bins; i += 3)
        figure.Label(QPoint(plot.left() + i * binWidth, plot.bottom() + 12), QString::number(i * 10) + "°",
                     Qt::AlignHCenter);
    figure.Label(QPoint(plot.center().x(), plot.bottom() + 32),
                 "preference difference of the two units a weight joins", Qt::AlignHCenter, 12, Ink);
    figure.Label(QPoint(plot.left(), plot.bottom() + 52), "green: excitatory core   dark: inhibitory ring",
                 Qt::AlignLeft, 11, Quiet);
    figure.Label(QPoint(plot.left(), plot.bottom() + 68), "dashed: wiring blind to orientation (1/9 a bin)",
                 Qt::AlignLeft, 11, Quiet);
    figure.UpwardLabel(QPoint(16, plot.center().y()), "fraction of the positive weight");
    return figure.Finish();
}

namespace {
// One statistic's series in a development plot.
struct DevelopmentSeries {
    // Pairs a colour with a pointer to a member of DevelopmentPoint, so a single loop can scale
    // and draw any of the statistics; a new series needs just an entry in the table of plots.
    QRgb colour;
    double DevelopmentPoint::*value;
};

struct DevelopmentPlot {
    const char* title;
    std::vector<DevelopmentSeries> series;
    const char* legend;
    double reference;  // the dashed line's value; nan for none
    const char* referenceName;
};

// The axis top: the largest value (or the reference) rounded up to 1, 2 or 5 of its decade.
double AxisTop(double largest)
{
    // Written as a negation so that nan ends here too, along with 0 and negative values, none of
    // which have a usable logarithm.
    if (!(largest > 0))
        return 1;
    // For 37 the decade is 10; 10 and 20 are too small, so the top is 50. The tiny tolerance keeps
    // a value that equals a step apart from rounding from jumping to the next one.
    const double decade = std::pow(10.0, std::floor(std::log10(largest)));
    for (double step : {1.0, 2.0, 5.0, 10.0})
        if (largest <= step * decade * (1 + 1e-12))
            return step * decade;
    return 10 * decade;
}
}  // namespace

QImage PaintDevelopmentPlots(const std::vector<DevelopmentPoint>& points, const std::string& run)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<DevelopmentPlot> plots{
        {"smoothness (°)", {{DevelopmentSpotColour, &DevelopmentPoint::spotSmoothnessDeg},
                            {DevelopmentGratingColour, &DevelopmentPoint::gratingSmoothnessDeg}},
         "blue: spot map   green: grating map", nan, ""},
        {"mean selectivity", {{DevelopmentGratingColour, &DevelopmentPoint::meanSelectivity}}, "grating map", nan, ""},
        {"pinwheel density \u03c1", {{DevelopmentSpotColour, &DevelopmentPoint::spotDensity},
                                    {DevelopmentGratingColour, &DevelopmentPoint::gratingDensity}},
         "blue: spot map   green: grating map", pi, "\u03c0"},
        {"change to the latest map (°)", {{DevelopmentGratingColour, &DevelopmentPoint::changeToLatestDeg}},
         "grating map: stability", nan, ""},
        {"wiring: mean orientation difference (°)",
         {{DevelopmentGratingColour, &DevelopmentPoint::coreDifferenceDeg},
          {DevelopmentRingColour, &DevelopmentPoint::ringDifferenceDeg}},
         "green: excitatory core   dark: inhibitory ring", 45, "blind"},
    };
    constexpr int plotWidth = 260, plotHeight = 110, columns = 2;
    constexpr int pitchX = plotWidth + 100, pitchY = plotHeight + 90;
    // Division rounded up: 5 plots in 2 columns need 3 rows.
    const int rows = (static_cast<int>(plots.size()) + columns - 1) / columns;
    Figure figure(MapOrigin.x() + columns * pitchX, MapOrigin.y() + rows * pitchY,
                  "The maps' development over the run",
                  run + "  \u00b7  " + std::to_string(points.size()) + " measurements");
    QPainter& painter = figure.Painter();
    // Starts at 1 so that the step axis has a length, and xOf does not divide by zero, when there
    // are no measurements or only one at step 0.
    int lastStep = 1;
    for (const DevelopmentPoint& point : points)
        lastStep = std::max(lastStep, point.step);
    for (std::size_t p = 0; p < plots.size(); ++p) {
        const DevelopmentPlot& plot = plots[p];
        // Plots fill the grid row by row: plot 3 goes to column 1 of row 1.
        const QRect area(MapOrigin + QPoint(static_cast<int>(p) % columns * pitchX, static_cast<int>(p) / columns * pitchY),
                         QSize(plotWidth, plotHeight));
        // The reference takes part in the maximum, so its dashed line always lies inside the plot:
        // with π and smaller values, the top becomes 5.
        double largest = std::isnan(plot.reference) ? 0 : plot.reference;
        for (const DevelopmentSeries& series : plot.series)
            for (const DevelopmentPoint& point : points)
                if (std::isfinite(point.*series.value))
                    largest = std::max(largest, point.*series.value);
        const double top = AxisTop(largest);
        auto xOf = [&](int step) { return area.left() + static_cast<int>(std::lround(static_cast<double>(step) / lastStep * (plotWidth - 1))); };
        // Values are held at the top because AxisTop's tolerance may return a top a hair below the
        // largest value. The value 0 falls on the area's bottom row and the top on its first row.
        auto yOf = [&](double v) { return area.bottom() - static_cast<int>(std::lround(std::min(v, top) / top * (plotHeight - 1))); };
        figure.Label(QPoint(area.left(), area.top() - 14), plot.title, Qt::AlignLeft, 12, Ink);
        for (double v : {0.0, top / 2, top}) {
            painter.setPen(QColor(0xffe4e4e4u));
            painter.drawLine(area.left(), yOf(v), area.right(), yOf(v));
            figure.Label(QPoint(area.left() - 6, yOf(v)), Number(v), Qt::AlignRight);
        }
        if (!std::isnan(plot.reference)) {
            painter.setPen(QPen(QColor(Quiet), 1, Qt::DashLine));
            painter.drawLine(area.left(), yOf(plot.reference), area.right(), yOf(plot.reference));
            figure.Label(QPoint(area.right() + 4, yOf(plot.reference)), plot.referenceName, Qt::AlignLeft);
        }
        figure.Outline(area);
        figure.Label(QPoint(area.left(), area.bottom() + 12), "0", Qt::AlignHCenter);
        // The right end is the latest step of all measurements, so every plot has the same step
        // axis and can be compared with those above and below.
        figure.Label(QPoint(area.right(), area.bottom() + 12), QString::number(lastStep), Qt::AlignHCenter);
        figure.Label(QPoint(area.center().x(), area.bottom() + 12), "step", Qt::AlignHCenter);
        figure.Label(QPoint(area.left(), area.bottom() + 30), plot.legend, Qt::AlignLeft, 11, Quiet);
        // Each series as its points joined in the order of the measurements.
        for (const DevelopmentSeries& series : plot.series) {
            std::optional<QPoint> previous;
            for (const DevelopmentPoint& point : points) {
                const double v = point.*series.value;
                if (!std::isfinite(v)) {
                    // A value that is not finite breaks the line, so the points on either side of
                    // a gap are not joined as if something had been measured between them.
                    previous.reset();
                    continue;
                }
                const QPoint at(xOf(point.step), yOf(v));
                if (previous) {
                    painter.setPen(QPen(QColor(series.colour), 1));
                    painter.drawLine(*previous, at);
                }
                previous = at;
            }
            // Marks come in a second pass, so they lie over the lines of their own series. They
            // also show a point with gaps on both sides, which no line would reach.
            for (const DevelopmentPoint& point : points)
                if (std::isfinite(point.*series.value)) {
                    const QPoint at(xOf(point.step), yOf(point.*series.value));
                    constexpr int half = DevelopmentMarkPixels / 2;
                    painter.fillRect(QRect(at - QPoint(half, half), QSize(DevelopmentMarkPixels, DevelopmentMarkPixels)),
                                     QColor(series.colour));
                }
        }
    }
    return figure.Finish();
}

}  // namespace korvel
