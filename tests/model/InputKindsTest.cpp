// What the retinas show for each kind of input, held to the definitions worked out here:
// the draws in their order, the values painted, the retina's filter and channels, stereo
// partners, and joint normalisation of the afferent weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/InputSource.h"
#include "model/Korvelmodel.h"

using namespace korvel;

namespace {

// The side of the retina these tests expect. Draws modulo R, the loops over retina cells and the
// picture sizes below all hang on it: the 24 × 24 picture fits in exactly one place, and the one
// 23 wide is a column too small.
constexpr int R = 24;
using Plane = std::vector<double>;  // R × R, row-major

// Comparing patterns instead of values asks for the same rounding to the last bit, and also tells
// 0.0 from -0.0, which == would call equal. The copy through memcpy reads the float's bytes
// without breaking the aliasing rules.
std::uint32_t Bits(float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// An oriented Gaussian spot's value at offset (dr, dc), rounded where the model rounds.
float SpotAt(int dr, int dc, float angle, float sigmaLong, float sigmaShort)
{
    // u runs along the long axis and v across it. At angle 0 they are dr / sigmaLong and dc /
    // sigmaShort, so the spot is stretched down the rows. The exponent has no factor ½: the value
    // is 1 at the centre and 1/e one sigma away along either axis.
    const double c = std::cos(static_cast<double>(angle)), s = std::sin(static_cast<double>(angle));
    // Each projection is summed in double, rounded to float, divided in double and rounded again.
    // Dropping or moving a cast can change the last bit, which ExpectRetinaBits would report.
    const float u = static_cast<float>(static_cast<float>(dr * c - dc * s) / static_cast<double>(sigmaLong));
    const float v = static_cast<float>(static_cast<float>(dr * s + dc * c) / static_cast<double>(sigmaShort));
    return static_cast<float>(std::exp(-static_cast<double>(u) * u - static_cast<double>(v) * v));
}

// `count` spots drawn as training draws them (angle, row, column each), cell by cell the
// largest of their values.
Plane DrawnSpots(int count, const Parameters& p = DefaultParameters)
{
    // Zero is a fitting start for the maximum, as no spot value lies below it; with a count of 0
    // the plane stays dark.
    Plane cells(R * R, 0.0);
    for (int n = 0; n < count; ++n) {
        // The angle must be drawn before the place, and the declarators below draw the row before
        // the column. Half a turn covers every orientation, since a spot turned by pi looks the
        // same.
        const float angle = static_cast<float>(RandomUniform() * std::numbers::pi);
        const int row = RandomInteger() % R, col = RandomInteger() % R;
        // Spots are cut off at the edges, not wrapped round: an offset runs from -23 to 23. Taking
        // the largest value instead of the sum keeps overlapping spots at 1 or below.
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < R; ++j)
                cells[i * R + j] = std::max<double>(cells[i * R + j], SpotAt(i - row, j - col, angle, p.SigmaLong, p.SigmaShort));
    }
    return cells;
}

Plane DrawnNoise()
{
    // One draw for each cell, row by row, rounded to float as it is stored.
    Plane cells(R * R);
    for (double& cell : cells)
        cell = static_cast<float>(RandomUniform());
    return cells;
}

// The difference of Gaussians written out in two dimensions: each kernel summed and
// normalised as a whole, the source mirrored past its edges step by step.
std::vector<double> DirectDifferenceOfGaussians(const std::vector<double>& source, int rows, int cols, double centre,
                                                double surround)
{
    // The edge cell itself is repeated: with n = 24, -1 becomes 0, -2 becomes 1 and 24 becomes 23.
    // The loop serves offsets longer than the source, where one reflection lands outside again: 50
    // becomes -3, then 2.
    auto mirror = [](int i, int n) {
        while (i < 0 || i >= n)
            i = i < 0 ? -i - 1 : 2 * n - i - 1;
        return i;
    };
    auto blur = [&](double sigma) {
        // The kernel is a square reaching three sigmas, rounded up: sigma 0.8 gives radius 3 and 7
        // × 7 weights, sigma 2.5 gives radius 8 and 17 × 17.
        const int radius = static_cast<int>(std::ceil(3 * sigma));
        double total = 0;
        // Dividing by this total makes the weights add up to 1, so an even grey blurs to itself
        // and the difference of the two blurs vanishes there, apart from rounding.
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                total += std::exp(-(x * x + y * y) / (2 * sigma * sigma));
        std::vector<double> out(source.size());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                double sum = 0;
                for (int y = -radius; y <= radius; ++y)
                    for (int x = -radius; x <= radius; ++x)
                        sum += std::exp(-(x * x + y * y) / (2 * sigma * sigma)) / total *
                               source[mirror(r + y, rows) * cols + mirror(c + x, cols)];
                out[r * cols + c] = sum;
            }
        return out;
    };
    // Centre minus surround: positive where a cell is brighter than its neighbourhood, negative
    // where it is darker. Channel relies on this sign to part ON from OFF.
    const std::vector<double> a = blur(centre), b = blur(surround);
    std::vector<double> f(source.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = a[i] - b[i];
    return f;
}

void ExpectRetinaBits(const Sheet& retina, const Plane& expected, const char* which)
{
    // The count goes up for each differing cell, but only the first three are printed; the final
    // check then gives the total. Expected values are narrowed to float before their bits are
    // compared.
    int differing = 0;
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j)
            if (Bits(retina[i][j]) != Bits(static_cast<float>(expected[i * R + j])) && ++differing <= 3)
                ADD_FAILURE() << which << " cell (" << i << ", " << j << "): " << retina[i][j] << ", expected "
                              << expected[i * R + j];
    EXPECT_EQ(differing, 0) << which;
}

void ExpectRetinaNear(const Sheet& retina, const Plane& expected, const char* which)
{
    // The tolerance is a millionth of the largest expected value, for instance 5e-7 for a peak of
    // 0.5. The floor keeps it above zero for a dark plane, which must then be matched to within
    // 1e-36.
    const double largest = std::max(1e-30, *std::max_element(expected.begin(), expected.end()));
    for (int i = 0; i < R; ++i)
        for (int j = 0; j < R; ++j)
            ASSERT_NEAR(retina[i][j], expected[i * R + j], 1e-6 * largest) << which << " (" << i << ", " << j << ")";
}

// ON or OFF channel of a source: max(0, ±F) × gain, F as written out above.
Plane Channel(const Plane& f, double sign, double gain)
{
    // Sign 1 keeps the positive part of F, sign -1 the negative part turned positive, so no cell
    // is lit in both channels. With F = -0.2 and gain 3, ON gets 0 and OFF gets 0.6.
    Plane out(f.size());
    for (std::size_t i = 0; i < f.size(); ++i)
        out[i] = std::max(0.0, sign * f[i]) * gain;
    return out;
}

// A folder of 8-bit grey PGM pictures whose pixel (r, c) is (r·7 + c·13 + salt) mod 256.
class PictureFolder {
public:
    // The process number in the path keeps test processes running side by side out of each other's
    // folders. The folder lasts as long as this object, so it has to outlive whatever reads the
    // pictures.
    explicit PictureFolder(const std::string& name)
        : path_(std::filesystem::temp_directory_path() / ("korvel-inputs-" + name + "-" + std::to_string(::getpid())))
    {
        // Pictures left by an earlier run under the same number would join the new ones and shift
        // which picture a draw picks.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~PictureFolder() { std::filesystem::remove_all(path_); }
    void Add(const std::string& file, int width, int height, int salt)
    {
        FILE* out = std::fopen((path_ / file).c_str(), "wb");
        std::fprintf(out, "P5\n%d %d\n255\n", width, height);
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                std::fputc(Pixel(r, c, salt), out);
        std::fclose(out);
    }
    // Pixel (2, 3) is 14 + 39 = 53, or 153 with salt 100. A step of one row or one column always
    // changes the value, so a patch taken one off shows, and the salt tells a partner from its
    // left picture.
    static int Pixel(int r, int c, int salt) { return (r * 7 + c * 13 + salt) % 256; }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The constructor throws InputError when the pictures cannot be had, which the refusal test at the
// end relies on.
std::unique_ptr<KORVEL> NetworkWith(const Parameters& p) { return std::make_unique<KORVEL>(p); }

}  // namespace

// Spots, noise and a second eye: the draws and the values, bit for bit.
TEST(InputKinds, SpotsAndNoiseAreTheDrawsInTheirOrder)
{
    struct Case {
        const char* name;
        InputKind kind;
        int spots;
        RightEyeInput eye;
    };
    const Case cases[] = {
        {"three spots", InputKind::Spots, 3, RightEyeInput::Dark},
        {"sixteen spots", InputKind::Spots, 16, RightEyeInput::Dark},
        {"noise", InputKind::Noise, 1, RightEyeInput::Dark},
        {"two spots, each eye its own", InputKind::Spots, 2, RightEyeInput::Independent},
        {"noise, each eye its own", InputKind::Noise, 1, RightEyeInput::Independent},
        {"noise, both eyes alike", InputKind::Noise, 1, RightEyeInput::Same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parameters p;
        p.input.Input = c.kind;
        p.input.SpotCount = c.spots;
        p.RightEye = c.eye;
        const auto net = NetworkWith(p);
        // Seeding follows construction, so that numbers drawn while the network is built cannot
        // shift the ones compared here.
        RandomSeed(555);
        net->PresentRandomInput();
        const std::uint32_t after = RandomState();

        RandomSeed(555);
        auto draw = [&] { return c.kind == InputKind::Noise ? DrawnNoise() : DrawnSpots(c.spots); };
        // The left eye draws first. Only Independent draws a second time; Same reuses the left
        // plane and Dark stays at zero, both without touching the generator, which the comparison
        // of states below confirms.
        const Plane left = draw();
        const Plane right = c.eye == RightEyeInput::Independent ? draw() : c.eye == RightEyeInput::Same ? left
                                                                                                       : Plane(R * R, 0.0);
        ExpectRetinaBits(net->RetinaLeft, left, "left");
        ExpectRetinaBits(net->RetinaRight, right, "right");
        EXPECT_EQ(RandomState(), after) << "as many draws as the definition makes";
    }
}

// Pictures: the picture, the top row and the left column drawn in that order; grey values
// value / 255; a stereo partner at the same place; the filter over the whole picture.
TEST(InputKinds, PicturePatchesAreTheDrawnPlaceOfTheDrawnPicture)
{
    PictureFolder left("left"), right("right");
    // The names are listed in sorted order so that the index drawn below means the same picture
    // here as in the network. The places to choose from are 7 rows × 17 columns in a, 3 × 2 in b
    // and a single one in c, where row and column are drawn all the same.
    const struct {
        const char* file;
        int width, height;
    } pictures[] = {{"a.pgm", 40, 30}, {"b.pgm", 25, 26}, {"c.pgm", 24, 24}};
    for (const auto& picture : pictures) {
        left.Add(picture.file, picture.width, picture.height, 0);
        right.Add(picture.file, picture.width, picture.height, 100);
    }
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "through the filter, OFF channel on the right" : "stereo partners");
        Parameters p;
        p.input.Input = InputKind::Images;
        p.input.InputImages = left.Path();
        if (filtered) {
            p.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
            p.input.FilterCentreSigma = 0.8;
            p.input.FilterSurroundSigma = 2.5;
            p.input.InputGain = 3;
            p.RightEye = RightEyeInput::Off;
        } else {
            p.input.InputImagesRight = right.Path();
            p.RightEye = RightEyeInput::Same;
        }
        ASSERT_EQ(CheckParameters(p), "");
        const auto net = NetworkWith(p);
        // One network serves all four seeds, so a patch must also replace whatever the one before
        // it left on the retinas.
        for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            RandomSeed(seed);
            net->PresentRandomInput();
            RandomSeed(seed);
            const int k = RandomInteger() % 3;
            const int row0 = RandomInteger() % (pictures[k].height - R + 1);
            const int col0 = RandomInteger() % (pictures[k].width - R + 1);
            auto patch = [&](int salt) {
                std::vector<double> whole(pictures[k].width * pictures[k].height);
                for (int r = 0; r < pictures[k].height; ++r)
                    for (int c = 0; c < pictures[k].width; ++c)
                        whole[r * pictures[k].width + c] = PictureFolder::Pixel(r, c, salt) / 255.0;
                // The filter has to run before the patch is cut. Within 8 cells of the patch's
                // border the surround kernel reads picture pixels outside the patch; filtering the
                // cut patch would mirror at its border instead and give other values.
                if (filtered)
                    whole = DirectDifferenceOfGaussians(whole, pictures[k].height, pictures[k].width, 0.8, 2.5);
                Plane cells(R * R);
                for (int i = 0; i < R; ++i)
                    for (int j = 0; j < R; ++j)
                        cells[i * R + j] = whole[(row0 + i) * pictures[k].width + col0 + j];
                return cells;
            };
            // The written-out filter adds its terms in its own order, so the filtered case is held
            // only to a tolerance; unfiltered grey values must agree bit for bit. The partner is
            // cut at the same row0 and col0.
            if (filtered) {
                ExpectRetinaNear(net->RetinaLeft, Channel(patch(0), 1, 3), "ON");
                ExpectRetinaNear(net->RetinaRight, Channel(patch(0), -1, 3), "OFF");
            } else {
                ExpectRetinaBits(net->RetinaLeft, patch(0), "left");
                ExpectRetinaBits(net->RetinaRight, patch(100), "partner");
            }
        }
    }
}

// Spots and noise through the filter: F over the painted pattern, ON on the left retina,
// and OFF on the right one where RightEye is off.
TEST(InputKinds, PaintedPatternsPassThroughTheFilter)
{
    for (const InputKind kind : {InputKind::Spots, InputKind::Noise}) {
        for (const RightEyeInput eye : {RightEyeInput::Off, RightEyeInput::Dark}) {
            SCOPED_TRACE(std::string(WordOf(kind)) + ", right eye " + RightEyeWord(eye));
            Parameters p;
            p.input.Input = kind;
            p.input.SpotCount = 2;
            p.input.InputFilter = InputFilterKind::DifferenceOfGaussians;
            p.RightEye = eye;
            const auto net = NetworkWith(p);
            RandomSeed(99);
            net->PresentRandomInput();
            RandomSeed(99);
            const Plane source = kind == InputKind::Noise ? DrawnNoise() : DrawnSpots(2);
            // A painted pattern is no larger than the retina, so here the mirroring happens at the
            // retina's own edges, unlike with pictures.
            const std::vector<double> f = DirectDifferenceOfGaussians(source, R, R, p.input.FilterCentreSigma,
                                                                      p.input.FilterSurroundSigma);
            ExpectRetinaNear(net->RetinaLeft, Channel(f, 1, p.input.InputGain), "ON");
            ExpectRetinaNear(net->RetinaRight,
                             eye == RightEyeInput::Off ? Channel(f, -1, p.input.InputGain) : Plane(R * R, 0.0),
                             "right");
        }
    }
}

// Joint normalisation: one sum over both eyes' windows, left before right at each
// position, and both eyes' weights divided by it.
TEST(InputKinds, JointNormalisationDividesBothEyesByOneSum)
{
    Parameters p;
    p.RightEye = RightEyeInput::Independent;
    p.input.AfferentNormalisation = AfferentNormalisationRule::Joint;
    const auto net = NetworkWith(p);
    RandomSeed(7);
    net->PresentRandomInput();
    net->Settle(net->SettlePasses);
    // Learn changes the weights in place, so the copy keeps the activity, weights and step count
    // it started from; the expected weights are worked out from these alone.
    const auto before = std::make_unique<KORVEL>(*net);
    net->Learn();

    const double rate = before->AfferentRate(before->StepCount);
    int learning = 0;
    // Strides of 5 and 3 check a sample of the units, as each one costs two passes over its whole
    // window.
    for (int row = 0; row < KORVEL::N; row += 5) {
        for (int col = 0; col < KORVEL::N; col += 3) {
            const double y = before->Activity[row][col];
            learning += y > 0;
            const int a0 = before->AffFirst(row), a1 = before->AffLast(row);
            const int b0 = before->AffFirst(col), b1 = before->AffLast(col);
            // The running sum is rounded to float after every addition, so the order of the terms
            // decides its last bits: summing one eye after the other could miss the exact match.
            float sum = 0.0f;
            for (int a = a0; a <= a1; ++a)
                for (int b = b0; b <= b1; ++b) {
                    sum = static_cast<float>((rate * y * before->RetinaLeft[a][b] + before->AffLeft[row][col][a][b]) + sum);
                    sum = static_cast<float>((rate * y * before->RetinaRight[a][b] + before->AffRight[row][col][a][b]) + sum);
                }
            for (int a = a0; a <= a1; ++a)
                for (int b = b0; b <= b1; ++b) {
                    // The grown weight is worked out again in double and rounded once, after the
                    // division. Were the grown weights 0.3 on the left and 0.1 on the right at a
                    // single position, the sum 0.4 would give 0.75 and 0.25; normalising each eye
                    // alone would give 1 and 1.
                    const float left = static_cast<float>(
                        (rate * y * before->RetinaLeft[a][b] + before->AffLeft[row][col][a][b]) / sum);
                    const float right = static_cast<float>(
                        (rate * y * before->RetinaRight[a][b] + before->AffRight[row][col][a][b]) / sum);
                    ASSERT_EQ(Bits(net->AffLeft[row][col][a][b]), Bits(left)) << row << ", " << col;
                    ASSERT_EQ(Bits(net->AffRight[row][col][a][b]), Bits(right)) << row << ", " << col;
                }
        }
    }
    // A unit with activity 0 has no growth term and is merely divided by its sum, so without some
    // active units the learning part of the formula would go untested.
    EXPECT_GT(learning, 0) << "some of the units checked learned";
}

// Inputs that cannot be had are refused with the reason, naming the folder or the file.
TEST(InputKinds, PicturesThatCannotBeHadAreRefusedWithTheReason)
{
    PictureFolder good("good"), small("small"), partners("partners"), empty("empty");
    good.Add("a.pgm", 30, 30, 0);
    // High enough but one column narrower than the retina, so the width alone must cause the
    // refusal.
    small.Add("tiny.pgm", 23, 40, 0);
    partners.Add("a.pgm", 31, 30, 0);
    {
        // The .png ending matters: a file with another extension would be passed over instead of
        // being decoded and named.
        FILE* broken = std::fopen((empty.Path() + "/broken.png").c_str(), "wb");
        std::fputs("not a picture", broken);
        std::fclose(broken);
    }
    // A right folder comes with RightEye set to Same, the setting under which the picture test
    // above shows partners.
    auto pictures = [](const std::string& folder, const std::string& right = "") {
        Parameters p;
        p.input.Input = InputKind::Images;
        p.input.InputImages = folder;
        p.input.InputImagesRight = right;
        if (!right.empty())
            p.RightEye = RightEyeInput::Same;
        return p;
    };
    const struct {
        const char* name;
        Parameters p;
        std::string says;
    } cases[] = {
        {"a missing folder", pictures(good.Path() + "/nowhere"), "nowhere"},
        {"a picture smaller than the retina", pictures(small.Path()), "tiny.pgm"},
        {"a file that is no picture", pictures(empty.Path()), "broken.png"},
        {"a partner of another size", pictures(good.Path(), partners.Path()), "a.pgm"},
        {"a partner folder that is missing", pictures(good.Path(), good.Path() + "/gone"), "gone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The parameters themselves are valid in every case; the fault lies in the files and comes
        // to light only in CheckInputs and in the constructor.
        ASSERT_EQ(CheckParameters(c.p), "");
        const std::string fault = CheckInputs(c.p, R);
        EXPECT_NE(fault.find(c.says), std::string::npos) << fault;
        EXPECT_THROW(NetworkWith(c.p), InputError);
    }
    // The same good folder passes on its own, so the partner cases above fail because of the
    // partners.
    EXPECT_EQ(CheckInputs(pictures(good.Path()), R), "");
}
