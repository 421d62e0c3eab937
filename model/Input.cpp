// What the retinas show: oriented Gaussian spots, noise or patches of pictures, through
// the retina's filter where one is in force.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "model/InputPresentation.h"
#include "model/Korvelmodel.h"
#include "model/RetinalFilter.h"
#include "Spot.h"

using namespace korvel;

namespace {

// PaintInput's spot, on either retina.
void PaintSpot(const KORVEL& net, Retina& retina, int centreRow, int centreCol, float angle)
{
    const double cosAngle = std::cos(static_cast<double>(angle));
    const double sinAngle = std::sin(static_cast<double>(angle));
    for (int i = 0; i < net.RetinaSize; ++i) {
        for (int j = 0; j < net.RetinaSize; ++j) {
            retina[i][j] = SpotValue(i - centreRow, j - centreCol, cosAngle, sinAngle, net.SigmaLong, net.SigmaShort);
        }
    }
}

// Three draws: an angle in [0, pi], a centre row and a centre column; then the spot.
void PaintRandomSpot(const KORVEL& net, Retina& retina)
{
    const float angle = static_cast<float>(RandomUniform() * std::numbers::pi);
    const int centreRow = RandomInteger() % net.RetinaSize;
    const int centreCol = RandomInteger() % net.RetinaSize;
    PaintSpot(net, retina, centreRow, centreCol, angle);
}

// SpotCount spots drawn one after the other; each cell the largest of their values.
void PaintRandomSpots(const KORVEL& net, Retina& retina)
{
    PaintRandomSpot(net, retina);
    for (int n = 1; n < net.Input.SpotCount; ++n) {
        Retina spot(net.RetinaSize, net.RetinaSize);
        PaintRandomSpot(net, spot);
        for (int i = 0; i < net.RetinaSize; ++i)
            for (int j = 0; j < net.RetinaSize; ++j)
                retina[i][j] = std::max(retina[i][j], spot[i][j]);
    }
}

// One draw per cell, rows outer and columns inner.
void PaintNoise(const KORVEL& net, Retina& retina)
{
    for (int i = 0; i < net.RetinaSize; ++i)
        for (int j = 0; j < net.RetinaSize; ++j)
            retina[i][j] = static_cast<float>(RandomUniform());
}

// A place in a picture: picture k, top row r0, left column c0.
struct PicturePlace {
    int picture = 0, row = 0, col = 0;
};

const InputSource& Pictures(const KORVEL& net)
{
    if (!net.Source)
        throw std::logic_error("Input = images needs the network's pictures (InputSource)");
    return *net.Source;
}

// Three draws: the picture, the top row and the left column of the retina's patch.
PicturePlace DrawPicturePlace(const KORVEL& net)
{
    const std::vector<RetinaPlane>& planes = Pictures(net).Left();
    PicturePlace place;
    place.picture = RandomInteger() % static_cast<int>(planes.size());
    const RetinaPlane& plane = planes[place.picture];
    place.row = RandomInteger() % (plane.height - net.RetinaSize + 1);
    place.col = RandomInteger() % (plane.width - net.RetinaSize + 1);
    return place;
}

void ShowPatch(const KORVEL& net, const RetinaPlane& plane, PicturePlace place, Retina& retina)
{
    for (int i = 0; i < net.RetinaSize; ++i)
        std::copy_n(plane.Row(place.row + i) + place.col, net.RetinaSize, retina[i]);
}

}  // namespace

bool korvel::Filtered(const KORVEL& net) { return net.Input.InputFilter == InputFilterKind::DifferenceOfGaussians; }

void korvel::ShowChannels(const KORVEL& net, const Retina& source, Retina& on, Retina* off)
{
    const int n = net.RetinaSize;
    std::vector<double> values(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            values[static_cast<std::size_t>(i) * n + j] = source[i][j];
    const std::vector<double> f =
        DifferenceOfGaussians(values.data(), n, n, net.Input.FilterCentreSigma, net.Input.FilterSurroundSigma);
    const double gain = net.Input.InputGain;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            const double value = f[static_cast<std::size_t>(i) * n + j];
            on[i][j] = static_cast<float>(std::max(0.0, value) * gain);
            if (off)
                (*off)[i][j] = static_cast<float>(std::max(0.0, -value) * gain);
        }
    }
}

namespace {

// One presentation of the network's input kind onto `retina` (and its OFF channel onto
// `off`, where given and filtered): the draws, then the painting. Returns the picture
// place for pictures.
PicturePlace Present(const KORVEL& net, Retina& retina, Retina* off)
{
    PicturePlace place;
    if (net.Input.Input == InputKind::Images) {
        place = DrawPicturePlace(net);
        ShowPatch(net, Pictures(net).Left()[place.picture], place, retina);
        if (off)
            ShowPatch(net, Pictures(net).Right()[place.picture], place, *off);
        return place;
    }
    Retina source(net.RetinaSize, net.RetinaSize);
    if (net.Input.Input == InputKind::Noise)
        PaintNoise(net, source);
    else
        PaintRandomSpots(net, source);
    if (Filtered(net))
        ShowChannels(net, source, retina, off);
    else
        retina.CopyFrom(source);
    return place;
}

}  // namespace

void KORVEL::PaintInput(int centreRow, int centreCol, float angle)
{
    PaintSpot(*this, RetinaLeft, centreRow, centreCol, angle);
}

void KORVEL::PresentRandomInput()
{
    const PicturePlace place = Present(*this, RetinaLeft, RightEye == RightEyeInput::Off ? &RetinaRight : nullptr);
    switch (RightEye) {
    case RightEyeInput::Dark:
    case RightEyeInput::Off:
        break;
    case RightEyeInput::Same:
        // Stereo pairs: the partner picture at the same place.
        if (!Input.InputImagesRight.empty())
            ShowPatch(*this, Pictures(*this).Right()[place.picture], place, RetinaRight);
        else
            RetinaRight.CopyFrom(RetinaLeft);
        break;
    case RightEyeInput::Independent:
        Present(*this, RetinaRight, nullptr);
        break;
    }
}
