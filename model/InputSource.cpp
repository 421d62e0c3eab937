/*
 * Turns the picture folders named in the parameters into float planes, one set per retina, so that
 * a presentation only has to copy a patch. The constructor reads and decodes everything up front,
 * filters whole pictures where the filter is in force, and throws InputError with the reader's
 * reason on failure. SharedInputSource keeps the last source built and hands it out again while
 * Serves finds that the parameters would give the same planes. CheckInputs goes through that same
 * cache, and DescribeInputs puts the settings into words without reading a picture.
 */
#include "model/InputSource.h"

#include <algorithm>
#include <mutex>

#include "model/InputImages.h"
#include "model/RetinalFilter.h"

namespace korvel {

namespace {

bool Filtered(const InputParameters& in) { return in.InputFilter == InputFilterKind::DifferenceOfGaussians; }

// A channel of the filtered picture: float(max(0, sign·F) × gain) per pixel.
RetinaPlane Channel(const GreyImage& image, const std::vector<double>& filtered, double sign, double gain)
{
    RetinaPlane plane{image.name, image.width, image.height, std::vector<float>(filtered.size())};
    for (std::size_t i = 0; i < filtered.size(); ++i)
        plane.values[i] = static_cast<float>(std::max(0.0, sign * filtered[i]) * gain);
    return plane;
}

RetinaPlane Grey(const GreyImage& image)
{
    RetinaPlane plane{image.name, image.width, image.height, std::vector<float>(image.values.size())};
    for (std::size_t i = 0; i < image.values.size(); ++i)
        plane.values[i] = static_cast<float>(image.values[i]);
    return plane;
}

std::vector<double> Filter(const GreyImage& image, const InputParameters& in)
{
    return DifferenceOfGaussians(image.values.data(), image.height, image.width, in.FilterCentreSigma,
                                 in.FilterSurroundSigma);
}

}  // namespace

InputSource::InputSource(const Parameters& p, int retinaSize) : input_(p.input), rightEye_(p.RightEye)
{
    std::string error;
    std::vector<GreyImage> left, partners;
    // The minimum side of retinaSize keeps the range of patch positions, side − RetinaSize + 1, at
    // 1 or more when a place is drawn.
    if (!ReadImageFolder(input_.InputImages, retinaSize, left, error))
        throw InputError(error);
    // Partners come back in the order of `left` and with the same sizes, so one picture index and
    // one patch position fit both eyes.
    if (!input_.InputImagesRight.empty() && !ReadImagePartners(input_.InputImagesRight, left, partners, error))
        throw InputError(error);
    const bool filtered = Filtered(input_);
    for (const GreyImage& image : left) {
        if (!filtered) {
            left_.push_back(Grey(image));
            continue;
        }
        // Filtered once for both channels, and over the whole picture, so a patch's edge cells
        // still respond to the pixels around the patch.
        const std::vector<double> f = Filter(image, input_);
        left_.push_back(Channel(image, f, 1.0, input_.InputGain));
        if (rightEye_ == RightEyeInput::Off)
            right_.push_back(Channel(image, f, -1.0, input_.InputGain));
    }
    for (const GreyImage& partner : partners)
        right_.push_back(filtered ? Channel(partner, Filter(partner, input_), 1.0, input_.InputGain) : Grey(partner));
}

// Filter widths and gain count only when filtering is on, since grey planes don't depend on them.
// Of RightEye only Off matters here, because it alone adds OFF planes; a change from Dark to Same
// reuses the source.
bool InputSource::Serves(const Parameters& p) const
{
    const InputParameters& in = p.input;
    const bool filtered = Filtered(in);
    return in.InputImages == input_.InputImages && in.InputImagesRight == input_.InputImagesRight &&
           filtered == Filtered(input_) && (p.RightEye == RightEyeInput::Off) == (rightEye_ == RightEyeInput::Off) &&
           (!filtered || (in.FilterCentreSigma == input_.FilterCentreSigma &&
                          in.FilterSurroundSigma == input_.FilterSurroundSigma && in.InputGain == input_.InputGain));
}

std::shared_ptr<const InputSource> SharedInputSource(const Parameters& p, int retinaSize)
{
    if (p.input.Input != InputKind::Images)
        return nullptr;
    // The last source read is kept: starting again with the same pictures (after
    // CheckInputs, with a new seed, a sweep's next row, a snapshot) reads nothing.
    static std::mutex guard;
    static std::shared_ptr<const InputSource> last;
    // Held while the pictures are read too, so a second caller with the same parameters waits and
    // then shares the result.
    const std::lock_guard lock(guard);
    if (last && last->Serves(p))
        return last;
    // Built before `last` is replaced: if reading throws, the previous source stays cached.
    auto source = std::make_shared<const InputSource>(p, retinaSize);
    last = source;
    return source;
}

std::string DescribeInputs(const Parameters& p)
{
    const InputParameters& in = p.input;
    std::string text;
    switch (in.Input) {
    case InputKind::Spots:
        text = in.SpotCount == 1 ? "1 spot" : std::to_string(in.SpotCount) + " spots";
        break;
    case InputKind::Noise:
        text = "noise";
        break;
    case InputKind::Images:
        text = "pictures of " + in.InputImages;
        if (!in.InputImagesRight.empty())
            text += " (stereo partners in " + in.InputImagesRight + ")";
        break;
    }
    if (Filtered(in))
        text += ", difference of Gaussians (centre " + ParameterText(p, "FilterCentreSigma") + ", surround " +
                ParameterText(p, "FilterSurroundSigma") + ", gain " + ParameterText(p, "InputGain") + ")";
    if (p.RightEye == RightEyeInput::Off)
        text += ", right retina: OFF channel";
    else
        text += std::string(", right eye: ") + RightEyeWord(p.RightEye);
    text += in.AfferentNormalisation == AfferentNormalisationRule::Joint ? ", joint normalisation"
                                                                         : ", per-eye normalisation";
    return text;
}

std::string CheckInputs(const Parameters& p, int retinaSize)
{
    try {
        // The returned pointer is dropped, but the source stays cached for the start that follows.
        // Only InputError becomes text; other exceptions pass through.
        SharedInputSource(p, retinaSize);
    } catch (const InputError& error) {
        return error.what();
    }
    return {};
}

}  // namespace korvel
