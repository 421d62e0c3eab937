// The pictures a network is trained on (Input = images), decoded, filtered and turned into
// what each retina shows, once, when a network is started with them.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/Parameters.h"

namespace korvel {

// What a retina shows of one picture at any place: a float per pixel, rows from the top.
struct RetinaPlane {
    std::string name;  // the picture's file name
    int width = 0, height = 0;
    std::vector<float> values;  // row-major, height × width
    const float* Row(int row) const { return values.data() + static_cast<std::size_t>(row) * width; }
};

// Why the inputs a parameter set asks for cannot be had: a folder, a picture, a partner.
class InputError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

class InputSource {
public:
    // Reads the pictures of `p` (InputImages, and InputImagesRight where set), each at least
    // `retinaSize` on a side, and makes their planes: the grey values, or through the
    // filter the ON channel float(max(0, F) × InputGain) of the left pictures and of the
    // partners, and with RightEye off the OFF channel float(max(0, −F) × InputGain) of the
    // left pictures. Throws InputError, naming the folder or file, when they cannot be had.
    InputSource(const Parameters& p, int retinaSize);

    // The left eye's planes, one per picture in name order.
    const std::vector<RetinaPlane>& Left() const { return left_; }
    // The right eye's planes at the same places: the partners' (stereo) or the OFF channel
    // of the left pictures; empty otherwise.
    const std::vector<RetinaPlane>& Right() const { return right_; }
    // Whether the source serves parameters `p` (the same pictures, filter and channels).
    bool Serves(const Parameters& p) const;

private:
    InputParameters input_;
    RightEyeInput rightEye_;
    std::vector<RetinaPlane> left_;
    std::vector<RetinaPlane> right_;
};

// The source for `p`: none where `p` shows no pictures; else one that serves it, read
// once (the last one read is kept for the next start). Throws InputError as InputSource does.
std::shared_ptr<const InputSource> SharedInputSource(const Parameters& p, int retinaSize);

// The inputs of `p` in a few words for reports: the kind, the filter and channels, the
// right eye and the normalisation, e.g. "2 spots, difference of Gaussians (centre 1,
// surround 3, gain 4), right eye: OFF channel, joint normalisation".
std::string DescribeInputs(const Parameters& p);

// Why the inputs of `p` cannot be had (reading its pictures as SharedInputSource does), or
// an empty string: front ends ask before they write anything.
std::string CheckInputs(const Parameters& p, int retinaSize);

}  // namespace korvel
