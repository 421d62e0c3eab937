// Pictures from a folder as grey images, the retina's natural inputs: one folder for one
// eye, a second folder of same-named partners for the other eye of stereo pairs.
// Decoding is stb_image's (Debian libstb-dev); PNG, JPEG and PGM/PPM are taken.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace korvel {

// A picture as grey values in [0, 1], rows from the top, columns from the left.
struct GreyImage {
    std::string name;            // the file's name within its folder
    int width = 0, height = 0;
    std::vector<double> values;  // row-major, height × width
    double At(int row, int col) const { return values[static_cast<std::size_t>(row) * width + col]; }
};

// Largest side of a picture accepted, in pixels.
inline constexpr int LargestImageSide = 32768;

// Reads every picture of `folder` (files whose names end in .png, .jpg, .jpeg, .pgm or
// .ppm, any case; no subfolders), sorted by name byte by byte. Grey pixels become
// value / maximum (255 for 8-bit, 65535 for 16-bit), colour pixels
// (0.299 R + 0.587 G + 0.114 B) / maximum, in double; alpha is ignored. Each picture must
// be at least `smallestSide` pixels on both sides and at most LargestImageSide. False,
// with the reason in `error` (naming the folder or the file) and `images` unchanged: a
// folder that is missing or cannot be read, a folder without pictures, a file that cannot
// be decoded, a picture too small or too large.
bool ReadImageFolder(const std::string& folder, int smallestSide, std::vector<GreyImage>& images, std::string& error);

// Reads one picture file as ReadImageFolder reads each of its pictures, whatever its
// name's ending; `image.name` is the file's name without its folder. False, with the
// reason in `error` (naming the file) and `image` unchanged: a file that is missing, that
// cannot be decoded, a picture too small or too large.
bool ReadImageFile(const std::string& path, int smallestSide, GreyImage& image, std::string& error);

// The other eye's partners of `left` (stereo pairs): for each picture of `left`, in the
// same order, the file of the same name in `folder`, of the same width and height, read
// as ReadImageFolder reads it. False with the reason in `error` (the folder missing, a
// partner missing, of another size or undecodable) and `right` unchanged.
bool ReadImagePartners(const std::string& folder, const std::vector<GreyImage>& left, std::vector<GreyImage>& right,
                       std::string& error);

}  // namespace korvel
