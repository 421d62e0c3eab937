// Pictures from a folder as grey images. The implementation of stb_image comes compiled
// in Debian's libstb.a; only its declarations are included here.
#include "model/InputImages.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>

namespace korvel {

namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 5> PictureExtensions = {".png", ".jpg", ".jpeg", ".pgm", ".ppm"};

bool IsPictureName(const std::string& name)
{
    std::string extension = fs::path(name).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(PictureExtensions.begin(), PictureExtensions.end(), extension) != PictureExtensions.end();
}

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string PathIn(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

std::string SizeText(int width, int height) { return std::to_string(width) + " × " + std::to_string(height); }

bool IsFolder(const std::string& folder, std::string& error)
{
    std::error_code failure;
    if (fs::is_directory(folder, failure))
        return true;
    error = "image folder " + Quoted(folder) + " is missing or not a folder";
    return false;
}

std::string StbReason()
{
    const char* reason = stbi_failure_reason();
    return reason ? reason : "unknown reason";
}

// The names of the picture files directly in `folder`, sorted byte by byte (std::string
// compares its chars as unsigned).
bool ListPictureNames(const std::string& folder, std::vector<std::string>& names, std::string& error)
{
    if (!IsFolder(folder, error))
        return false;
    std::error_code failure;
    fs::directory_iterator entry(folder, failure);
    for (; !failure && entry != fs::directory_iterator(); entry.increment(failure)) {
        std::error_code notRegular;
        const std::string name = entry->path().filename().string();
        if (entry->is_regular_file(notRegular) && IsPictureName(name))
            names.push_back(name);
    }
    if (failure) {
        error = "cannot read image folder " + Quoted(folder) + ": " + failure.message();
        return false;
    }
    if (names.empty()) {
        error = "image folder " + Quoted(folder) + " holds no pictures (.png, .jpg, .jpeg, .pgm, .ppm)";
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

// The picture's width and height from its header alone, so that a huge picture can be
// refused before its pixels are allocated.
bool ReadPictureSize(const std::string& path, int& width, int& height, std::string& error)
{
    int channels = 0;
    if (!stbi_info(path.c_str(), &width, &height, &channels)) {
        error = "cannot decode picture " + Quoted(path) + ": " + StbReason();
        return false;
    }
    return true;
}

// Grey values of interleaved samples with 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA)
// channels, each sample divided by `maximum`.
template <typename Sample>
std::vector<double> GreyValues(const Sample* samples, std::size_t pixels, int channels, double maximum)
{
    std::vector<double> values(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const Sample* pixel = samples + i * static_cast<std::size_t>(channels);
        if (channels >= 3) {
            const double red = pixel[0], green = pixel[1], blue = pixel[2];
            values[i] = (0.299 * red + 0.587 * green + 0.114 * blue) / maximum;
        } else {
            values[i] = pixel[0] / maximum;
        }
    }
    return values;
}

// Decodes the pixels of `path`, whose header said width × height, at the file's own
// channel count and at 16 bits where the file has 16-bit samples.
template <typename Sample, typename Load>
bool DecodeSamples(const std::string& path, Load load, double maximum, GreyImage& image, std::string& error)
{
    int width = 0, height = 0, channels = 0;
    const std::unique_ptr<Sample, void (*)(void*)> samples(load(path.c_str(), &width, &height, &channels, 0),
                                                           stbi_image_free);
    if (!samples || width != image.width || height != image.height || channels < 1 || channels > 4) {
        error = "cannot decode picture " + Quoted(path) + ": " + (samples ? "inconsistent header" : StbReason());
        return false;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    image.values = GreyValues(samples.get(), pixels, channels, maximum);
    return true;
}

// Whether the file starts as a binary PGM or PPM does ("P5", "P6"), the formats stb_image
// takes for PNM.
bool IsPnmFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    char magic[2] = {};
    return file.read(magic, 2) && magic[0] == 'P' && (magic[1] == '5' || magic[1] == '6');
}

// Whether this stb_image hands back 16-bit PNM samples in the file's big-endian byte order
// rather than as numbers (as Debian 12's v2.27 does). Asked once of a one-pixel PGM
// holding 0x0102, so that a corrected library is followed without a change here.
bool StbLeavesPnmSamplesBigEndian()
{
    static const bool leaves = [] {
        const stbi_uc pgm[] = {'P', '5', '\n', '1', ' ', '1', '\n', '6', '5', '5', '3', '5', '\n', 0x01, 0x02};
        int width = 0, height = 0, channels = 0;
        stbi_us* sample = stbi_load_16_from_memory(pgm, sizeof pgm, &width, &height, &channels, 0);
        const bool swapped = sample && *sample != 0x0102;
        stbi_image_free(sample);
        return swapped;
    }();
    return leaves;
}

stbi_us* LoadSwappingPnmBytes(const char* path, int* width, int* height, int* channels, int wanted)
{
    stbi_us* samples = stbi_load_16(path, width, height, channels, wanted);
    if (samples) {
        const std::size_t count = static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) *
                                  static_cast<std::size_t>(*channels);
        for (std::size_t i = 0; i < count; ++i)
            samples[i] = static_cast<stbi_us>((samples[i] >> 8) | (samples[i] << 8));
    }
    return samples;
}

bool DecodeGreyPixels(const std::string& path, GreyImage& image, std::string& error)
{
    if (!stbi_is_16_bit(path.c_str()))
        return DecodeSamples<stbi_uc>(path, stbi_load, 255.0, image, error);
    if (IsPnmFile(path) && StbLeavesPnmSamplesBigEndian())
        return DecodeSamples<stbi_us>(path, LoadSwappingPnmBytes, 65535.0, image, error);
    return DecodeSamples<stbi_us>(path, stbi_load_16, 65535.0, image, error);
}

// Reads the picture at `path` into `image` (its name set by the caller), refusing one
// smaller than `smallestSide` or larger than LargestImageSide on a side before decoding.
bool ReadSizedPicture(const std::string& path, int smallestSide, GreyImage& image, std::string& error)
{
    if (!ReadPictureSize(path, image.width, image.height, error))
        return false;
    const int smaller = std::min(image.width, image.height), larger = std::max(image.width, image.height);
    const std::string size = SizeText(image.width, image.height);
    if (smaller < smallestSide) {
        error = "picture " + Quoted(path) + " is " + size + " pixels, smaller than " + std::to_string(smallestSide) +
                " on a side";
        return false;
    }
    if (larger > LargestImageSide) {
        error = "picture " + Quoted(path) + " is " + size + " pixels, larger than " +
                std::to_string(LargestImageSide) + " on a side";
        return false;
    }
    return DecodeGreyPixels(path, image, error);
}

}  // namespace

bool ReadImageFile(const std::string& path, int smallestSide, GreyImage& image, std::string& error)
{
    std::error_code failure;
    if (!fs::is_regular_file(path, failure)) {
        error = "picture " + Quoted(path) + " is missing or not a file";
        return false;
    }
    GreyImage read;
    read.name = fs::path(path).filename().string();
    if (!ReadSizedPicture(path, smallestSide, read, error))
        return false;
    image = std::move(read);
    return true;
}

bool ReadImageFolder(const std::string& folder, int smallestSide, std::vector<GreyImage>& images, std::string& error)
{
    std::vector<std::string> names;
    if (!ListPictureNames(folder, names, error))
        return false;
    std::vector<GreyImage> read;
    read.reserve(names.size());
    for (const std::string& name : names) {
        const std::string path = PathIn(folder, name);
        GreyImage image;
        image.name = name;
        if (!ReadSizedPicture(path, smallestSide, image, error))
            return false;
        read.push_back(std::move(image));
    }
    images = std::move(read);
    return true;
}

bool ReadImagePartners(const std::string& folder, const std::vector<GreyImage>& left, std::vector<GreyImage>& right,
                       std::string& error)
{
    if (!IsFolder(folder, error))
        return false;
    std::vector<GreyImage> read;
    read.reserve(left.size());
    for (const GreyImage& partnerOf : left) {
        const std::string path = PathIn(folder, partnerOf.name);
        std::error_code failure;
        if (!fs::is_regular_file(path, failure)) {
            error = "picture " + Quoted(path) + ", the partner of " + Quoted(partnerOf.name) + ", is missing";
            return false;
        }
        GreyImage image;
        image.name = partnerOf.name;
        if (!ReadPictureSize(path, image.width, image.height, error))
            return false;
        if (image.width != partnerOf.width || image.height != partnerOf.height) {
            error = "picture " + Quoted(path) + " is " + SizeText(image.width, image.height) +
                    " pixels, its partner " + SizeText(partnerOf.width, partnerOf.height);
            return false;
        }
        if (!DecodeGreyPixels(path, image, error))
            return false;
        read.push_back(std::move(image));
    }
    right = std::move(read);
    return true;
}

}  // namespace korvel
