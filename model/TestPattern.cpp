/*
 * Shows a test pattern (a spot, a grating or a patch of a picture) to a network, lets the activity
 * settle and returns the resulting sheets. The pattern is painted over the network's own retinas,
 * so the four sheets are saved first and copied back once the response has been taken. Picture
 * patterns are dereferenced and indexed without a check while being shown, so TestPatternFault
 * must have returned an empty string for them beforehand.
 */
#include "model/TestPattern.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "model/InputPresentation.h"
#include "model/RetinalFilter.h"

namespace korvel {

namespace {
// The sheets that settling writes, kept aside while a pattern is shown.
struct SheetCopy {
    Sheet retinaLeft;
    Sheet retinaRight;
    Sheet activity;
    Sheet prevActivity;
};

std::vector<float> Flat(const Sheet& sheet) { return {sheet.Data(), sheet.Data() + sheet.Cells()}; }
}  // namespace

PatternResponse CopySheets(const KORVEL& net)
{
    return {Flat(net.RetinaLeft), Flat(net.RetinaRight), Flat(net.Activity)};
}

float GratingValue(const TestPattern& pattern, int a, int b)
{
    const double theta = pattern.angle;
    // The cosine is mapped from −1 … 1 to 0 … 1. At angle 0 only b counts: with period 8 and phase
    // 0, b = 0 gives 1 and b = 4 gives 0.
    return static_cast<float>(
        0.5 + 0.5 * std::cos(2 * std::numbers::pi / pattern.period * (a * std::sin(theta) + b * std::cos(theta)) +
                             pattern.phase));
}

std::string TestPatternFault(const KORVEL& net, const TestPattern& pattern)
{
    if (pattern.kind != TestPattern::Kind::Picture)
        return {};
    if (!pattern.picture)
        return "no picture to show";
    const GreyImage& picture = *pattern.picture;
    // A patch may touch the far edge: with RetinaSize 36 and height 100, row 64 passes and row 65
    // is refused.
    if (pattern.row < 0 || pattern.col < 0 || pattern.row + net.RetinaSize > picture.height ||
        pattern.col + net.RetinaSize > picture.width)
        return "the patch at row " + std::to_string(pattern.row) + ", column " + std::to_string(pattern.col) +
               " does not lie inside " + picture.name + " (" + std::to_string(picture.width) + " \u00d7 " +
               std::to_string(picture.height) + " pixels; the patch is " + std::to_string(net.RetinaSize) + " a side)";
    return {};
}

namespace {
// The pattern on the retinas, through the filter where it is in force (InputPresentation.h).
void ShowPattern(KORVEL& net, const TestPattern& pattern)
{
    const int n = net.RetinaSize;
    // Unfiltered gratings and pictures write only the left retina; without this the right would
    // keep its earlier input.
    net.RetinaRight.Fill(0.0f);
    if (pattern.kind == TestPattern::Kind::Picture && Filtered(net)) {
        // As training filters pictures: the whole picture, then the patch.
        const GreyImage& picture = *pattern.picture;
        // Filtering before cutting lets pixels outside the patch contribute to its edge cells.
        const std::vector<double> f = DifferenceOfGaussians(picture.values.data(), picture.height, picture.width,
                                                            net.Input.FilterCentreSigma, net.Input.FilterSurroundSigma);
        const bool off = net.RightEye == RightEyeInput::Off;
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) {
                const double value = f[static_cast<std::size_t>(pattern.row + i) * picture.width + pattern.col + j];
                // The sign picks the retina: −0.2 at gain 2 gives 0 on the left and, when RightEye
                // is Off, 0.4 on the right.
                net.RetinaLeft[i][j] = static_cast<float>(std::max(0.0, value) * net.Input.InputGain);
                if (off)
                    net.RetinaRight[i][j] = static_cast<float>(std::max(0.0, -value) * net.Input.InputGain);
            }
        }
        // Returning here keeps the patch from being filtered again below.
        return;
    }
    switch (pattern.kind) {
    case TestPattern::Kind::Spot:
        net.PaintInput(pattern.row, pattern.col, pattern.angle);
        break;
    case TestPattern::Kind::Grating:
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                net.RetinaLeft[a][b] = GratingValue(pattern, a, b);
        break;
    case TestPattern::Kind::Picture:
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b)
                net.RetinaLeft[a][b] = static_cast<float>(pattern.picture->At(pattern.row + a, pattern.col + b));
        break;
    }
    if (Filtered(net)) {
        // RetinaLeft is also the destination, so the filter reads from a copy.
        const Retina source = net.RetinaLeft;
        ShowChannels(net, source, net.RetinaLeft, net.RightEye == RightEyeInput::Off ? &net.RetinaRight : nullptr);
    }
}
}  // namespace

PatternResponse SettleTestPattern(KORVEL& net, const TestPattern& pattern)
{
    const SheetCopy saved{net.RetinaLeft, net.RetinaRight, net.Activity, net.PrevActivity};

    ShowPattern(net, pattern);
    net.Settle(net.SettlePasses);

    // Must precede the restoring copies, which overwrite the settled values.
    PatternResponse response = CopySheets(net);
    net.RetinaLeft.CopyFrom(saved.retinaLeft);
    net.RetinaRight.CopyFrom(saved.retinaRight);
    net.Activity.CopyFrom(saved.activity);
    net.PrevActivity.CopyFrom(saved.prevActivity);
    return response;
}

}  // namespace korvel
