// Pictures read from folders: grey values worked out here from the pixels written, the
// order of the files, the partners of stereo pairs, and the folders and files refused.
#include <gtest/gtest.h>

#include <stb/stb_image_write.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "model/InputImages.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

using namespace korvel;
namespace fs = std::filesystem;

namespace {

// Pixels as written: interleaved samples of `channels` per pixel, rows from the top.
struct Pixels {
    int width = 0, height = 0, channels = 0;
    int maximum = 255;
    std::vector<int> samples;
};

// width × height pixels of varied samples in 0 … maximum, the first one the maximum;
// 16-bit samples differ in both bytes, so that a swapped byte order shows.
Pixels Distinct(int width, int height, int channels, int maximum)
{
    Pixels pixels{width, height, channels, maximum, {}};
    const int count = width * height * channels;
    for (int i = 0; i < count; ++i)
        pixels.samples.push_back(i == 0 ? maximum : (i * 0x1357 + 0x0101 * i * i) % (maximum + 1));
    return pixels;
}

void WritePng(const fs::path& path, const Pixels& pixels)
{
    const std::vector<unsigned char> bytes(pixels.samples.begin(), pixels.samples.end());
    ASSERT_TRUE(stbi_write_png(path.c_str(), pixels.width, pixels.height, pixels.channels, bytes.data(),
                               pixels.width * pixels.channels));
}

void AppendBigEndian(std::string& bytes, unsigned value, int size)
{
    for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
        bytes += static_cast<char>((value >> shift) & 0xff);
}

void AppendPngChunk(std::string& png, const char* type, const std::string& data)
{
    AppendBigEndian(png, static_cast<unsigned>(data.size()), 4);
    const std::string typed = type + data;
    png += typed;
    AppendBigEndian(png, static_cast<unsigned>(crc32(0, reinterpret_cast<const Bytef*>(typed.data()),
                                                     static_cast<uInt>(typed.size()))),
                    4);
}

// A PNG with 16-bit samples, written here since stb_image_write writes 8 bits only: rows
// unfiltered, deflated whole by zlib.
void WritePng16(const fs::path& path, const Pixels& pixels)
{
    const unsigned char colourTypes[] = {0, 0, 4, 2, 6};  // by channel count
    std::string header;
    AppendBigEndian(header, static_cast<unsigned>(pixels.width), 4);
    AppendBigEndian(header, static_cast<unsigned>(pixels.height), 4);
    header += {16, static_cast<char>(colourTypes[pixels.channels]), 0, 0, 0};
    std::string rows;
    for (int row = 0; row < pixels.height; ++row) {
        rows += '\0';
        for (int i = 0; i < pixels.width * pixels.channels; ++i)
            AppendBigEndian(rows, static_cast<unsigned>(pixels.samples[static_cast<std::size_t>(
                                      row * pixels.width * pixels.channels + i)]),
                            2);
    }
    std::string deflated(compressBound(static_cast<uLong>(rows.size())), '\0');
    uLongf deflatedSize = static_cast<uLongf>(deflated.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(deflated.data()), &deflatedSize,
                       reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size())),
              Z_OK);
    deflated.resize(deflatedSize);
    std::string png = "\x89PNG\r\n\x1a\n";
    AppendPngChunk(png, "IHDR", header);
    AppendPngChunk(png, "IDAT", deflated);
    AppendPngChunk(png, "IEND", "");
    WriteText(path.string(), png);
}

// P5 (grey) or P6 (RGB) with 8-bit samples, or 16-bit big-endian ones above 255.
void WritePnm(const fs::path& path, const Pixels& pixels)
{
    std::string text = (pixels.channels == 1 ? "P5\n" : "P6\n") + std::to_string(pixels.width) + " " +
                       std::to_string(pixels.height) + "\n" + std::to_string(pixels.maximum) + "\n";
    for (const int sample : pixels.samples)
        AppendBigEndian(text, static_cast<unsigned>(sample), pixels.maximum > 255 ? 2 : 1);
    WriteText(path.string(), text);
}

double ExpectedGrey(const Pixels& pixels, int row, int col)
{
    const int* pixel = &pixels.samples[static_cast<std::size_t>((row * pixels.width + col) * pixels.channels)];
    const double maximum = pixels.maximum;
    if (pixels.channels >= 3)
        return (0.299 * pixel[0] + 0.587 * pixel[1] + 0.114 * pixel[2]) / maximum;
    return pixel[0] / maximum;
}

void ExpectPixels(const GreyImage& image, const Pixels& pixels, const std::string& name)
{
    ASSERT_EQ(image.width, pixels.width) << name;
    ASSERT_EQ(image.height, pixels.height) << name;
    ASSERT_EQ(image.values.size(), static_cast<std::size_t>(pixels.width * pixels.height)) << name;
    for (int row = 0; row < pixels.height; ++row)
        for (int col = 0; col < pixels.width; ++col)
            EXPECT_EQ(image.At(row, col), ExpectedGrey(pixels, row, col)) << name << " at " << row << ", " << col;
}

// A 3 × 2 grey picture whose samples start at `first`.
Pixels SmallGrey(int first)
{
    Pixels pixels{3, 2, 1, 255, {}};
    for (int i = 0; i < 6; ++i)
        pixels.samples.push_back((first + 40 * i) % 256);
    return pixels;
}

class InputImages : public testing::Test {
protected:
    TemporaryDirectory scratch;
    std::vector<GreyImage> images;
    std::string error;
};

}  // namespace

// Every kind of picture taken, non-square so that rows and columns cannot be swapped
// unseen; the smallest side equal to the limit is accepted.
TEST_F(InputImages, GreyValuesFollowThePixelsWritten)
{
    struct Case {
        const char* name;
        Pixels pixels;
        void (*write)(const fs::path&, const Pixels&);
    };
    const Case cases[] = {
        {"1-grey.png", Distinct(3, 2, 1, 255), WritePng},
        {"2-grey-alpha.png", Distinct(3, 2, 2, 255), WritePng},
        {"3-rgb.png", Distinct(3, 2, 3, 255), WritePng},
        {"4-rgba.png", Distinct(2, 3, 4, 255), WritePng},
        {"5-grey8.pgm", Distinct(3, 2, 1, 255), WritePnm},
        {"6-grey16.pgm", Distinct(3, 2, 1, 65535), WritePnm},
        {"7-rgb8.ppm", Distinct(2, 3, 3, 255), WritePnm},
        {"8-rgb16.ppm", Distinct(3, 2, 3, 65535), WritePnm},
        {"9-grey16.png", Distinct(3, 2, 1, 65535), WritePng16},
        {"a-grey-alpha16.png", Distinct(2, 3, 2, 65535), WritePng16},
        {"b-rgba16.png", Distinct(3, 2, 4, 65535), WritePng16},
    };
    for (const Case& test : cases)
        test.write(scratch / test.name, test.pixels);

    ASSERT_TRUE(ReadImageFolder(scratch.Path().string(), 2, images, error)) << error;
    ASSERT_EQ(images.size(), std::size(cases));
    for (std::size_t i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].name, cases[i].name);
        ExpectPixels(images[i], cases[i].pixels, cases[i].name);
    }
}

// Names sort byte by byte (upper case before lower, UTF-8 after ASCII); extensions count
// in any case; other files and subfolders are passed over.
TEST_F(InputImages, TakesPicturesInByteOrderAndNothingElse)
{
    for (const char* name : {"b.png", "B.png", "a.PNG", "\xC3\xA4.png"})
        WritePng(scratch / name, SmallGrey(0));
    WritePnm(scratch / "_.Ppm", Distinct(2, 2, 3, 255));
    const std::vector<unsigned char> grey(6 * 4, 128);
    ASSERT_TRUE(stbi_write_jpg((scratch / "c.JPEG").c_str(), 6, 4, 1, grey.data(), 90));
    ASSERT_TRUE(stbi_write_jpg((scratch / "d.jpg").c_str(), 6, 4, 1, grey.data(), 90));
    WriteText((scratch / "notes.txt").string(), "not a picture");
    WriteText((scratch / "e.png.bak").string(), "not a picture");
    fs::create_directory(scratch / "inner.png");
    WritePng(scratch / "inner.png" / "f.png", SmallGrey(0));

    ASSERT_TRUE(ReadImageFolder(scratch.Path().string(), 1, images, error)) << error;
    std::vector<std::string> names;
    for (const GreyImage& image : images)
        names.push_back(image.name);
    EXPECT_EQ(names, (std::vector<std::string>{"B.png", "_.Ppm", "a.PNG", "b.png", "c.JPEG", "d.jpg",
                                               "\xC3\xA4.png"}));
}

// Each left picture's partner is the right folder's file of the same name, in the left
// order; the right folder may hold more.
TEST_F(InputImages, PartnersPairByName)
{
    fs::create_directory(scratch / "left");
    fs::create_directory(scratch / "right");
    WritePng(scratch / "left" / "a.png", SmallGrey(1));
    WritePng(scratch / "left" / "b.png", SmallGrey(2));
    WritePng(scratch / "right" / "b.png", SmallGrey(3));
    WritePng(scratch / "right" / "a.png", SmallGrey(4));
    WritePng(scratch / "right" / "extra.png", SmallGrey(5));

    ASSERT_TRUE(ReadImageFolder((scratch / "left").string(), 2, images, error)) << error;
    std::vector<GreyImage> right;
    ASSERT_TRUE(ReadImagePartners((scratch / "right").string(), images, right, error)) << error;
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0].name, "a.png");
    ExpectPixels(right[0], SmallGrey(4), "a.png");
    EXPECT_EQ(right[1].name, "b.png");
    ExpectPixels(right[1], SmallGrey(3), "b.png");
}

// Refusals: false, a message naming the folder or file at fault, and the images held
// before left as they were. Folder cases read pictures/; partner cases read left/ (which
// succeeds) and then the partners in right/. Pictures must be 3 pixels on each side.
TEST(InputImagesRefusal, NamesTheFaultAndKeepsTheImages)
{
    const auto picture = [](const fs::path& path, int width, int height) {
        WritePng(path, Pixels{width, height, 1, 255, std::vector<int>(static_cast<std::size_t>(width * height), 7)});
    };
    const auto folders = [](const fs::path& dir, std::initializer_list<const char*> names) {
        for (const char* name : names)
            fs::create_directory(dir / name);
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> make;
        bool partners;
        const char* named;   // the folder or file
        const char* reason;  // a word of the reason
    };
    const Case cases[] = {
        {"missing folder", [](const fs::path&) {}, false, "pictures", "missing"},
        {"empty folder", [&](const fs::path& dir) { folders(dir, {"pictures"}); }, false, "pictures", "no pictures"},
        {"only text",
         [&](const fs::path& dir) {
             folders(dir, {"pictures"});
             WriteText((dir / "pictures" / "notes.txt").string(), "x");
         },
         false, "pictures", "no pictures"},
        {"corrupt picture",
         [&](const fs::path& dir) {
             folders(dir, {"pictures"});
             picture(dir / "pictures" / "a.png", 4, 4);
             WriteText((dir / "pictures" / "broken.png").string(), "\x89PNG not really");
         },
         false, "broken.png", "decode"},
        {"too small",
         [&](const fs::path& dir) {
             folders(dir, {"pictures"});
             picture(dir / "pictures" / "small.png", 5, 2);
         },
         false, "small.png", "smaller than 3"},
        {"too large, header only",
         [&](const fs::path& dir) {
             folders(dir, {"pictures"});
             WriteText((dir / "pictures" / "huge.pgm").string(), "P5\n32769 3\n255\n");
         },
         false, "huge.pgm", "larger than 32768"},
        {"partner folder missing",
         [&](const fs::path& dir) {
             folders(dir, {"left"});
             picture(dir / "left" / "a.png", 4, 4);
         },
         true, "right", "missing"},
        {"partner missing",
         [&](const fs::path& dir) {
             folders(dir, {"left", "right"});
             picture(dir / "left" / "a.png", 4, 4);
             picture(dir / "left" / "b.png", 4, 4);
             picture(dir / "right" / "a.png", 4, 4);
         },
         true, "b.png", "missing"},
        {"partner of another size",
         [&](const fs::path& dir) {
             folders(dir, {"left", "right"});
             picture(dir / "left" / "a.png", 4, 4);
             picture(dir / "right" / "a.png", 4, 5);
         },
         true, "a.png", "4 × 5"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        const TemporaryDirectory dir;
        test.make(dir.Path());
        const std::vector<GreyImage> held = {GreyImage{"held.png", 1, 1, {0.5}}};
        std::vector<GreyImage> images = held;
        std::string error;
        if (test.partners) {
            std::vector<GreyImage> left;
            ASSERT_TRUE(ReadImageFolder((dir / "left").string(), 3, left, error)) << error;
            EXPECT_FALSE(ReadImagePartners((dir / "right").string(), left, images, error));
        } else {
            EXPECT_FALSE(ReadImageFolder((dir / "pictures").string(), 3, images, error));
        }
        EXPECT_NE(error.find(test.named), std::string::npos) << error;
        EXPECT_NE(error.find(test.reason), std::string::npos) << error;
        ASSERT_EQ(images.size(), 1u);
        EXPECT_EQ(images[0].name, "held.png");
        EXPECT_EQ(images[0].values, held[0].values);
    }
}
