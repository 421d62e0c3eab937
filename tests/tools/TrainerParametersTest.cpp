// korvel-train with parameters other than the defaults: runs reproduced bit for bit, run
// log and weights, by a computation of the test's own written from the model's definitions
// (not the model library); every refusal of a parameter with nothing written; the run's
// parameters in params.toml, the metrics and its snapshots; --load with --set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/Snapshot.h"
#include "support/Processes.h"
#include "support/TemporaryDirectory.h"
#include "support/TextFiles.h"

namespace fs = std::filesystem;

namespace {

const char* const Trainer = KORVEL_TRAIN;

ProgramResult Train(std::vector<std::string> args, const fs::path& dir)
{
    args.insert(args.begin(), Trainer);
    return RunProgram({.argv = args, .dir = dir});
}

std::string FileBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir))
        names.push_back(fs::relative(entry.path(), dir).string());
    return names;
}

// ---- The model, written out by the test ------------------------------------------------------
//
// A 72 × 72 sheet on two 24 × 24 retinas; each unit keeps its weights for its own windows
// only, in the order of the weight dump: left afferent window, right afferent window, then
// the lateral window with the excitatory weight at core and the inhibitory weight at ring
// positions. Every float rounding where the model puts it.
struct Settings {
    float sigmaLong = 7.5f, sigmaShort = 1.5f, gammaExc = 0.9f, gammaInh = 0.9f;
    int affRadius = 6, passes = 4, excRadius = 3, inhRadius = 7;
    double affStart = 0.007, affSlope = 0.0055, excStart = 0.002, excSlope = 0.001;
    double lowerStart = 0.1, lowerSlope = 0.14, upperStart = 0.65, upperSlope = 0.17, scale = 5e-5;
    float inhRate = 0.00025f;
    int rightEye = 0;  // 0 dark, 1 same, 2 independent
};

class OwnModel {
public:
    static constexpr int N = 72, R = 24, Margin = 18;
    static constexpr double Pi = 3.141592653589793;

    OwnModel(const Settings& s, std::uint32_t seed) : s_(s), state_(seed), units_(N * N)
    {
        const float coreDeviation = static_cast<float>(std::sqrt(15.0) * 0.01);
        const float ringDeviation = static_cast<float>(std::sqrt(100.0) * 0.01);
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                Unit& u = units_[r * N + c];
                u.a0 = std::max(Centre(r) - s_.affRadius, 0), u.a1 = std::min(Centre(r) + s_.affRadius, R - 1);
                u.b0 = std::max(Centre(c) - s_.affRadius, 0), u.b1 = std::min(Centre(c) + s_.affRadius, R - 1);
                u.k0 = std::max(r - s_.inhRadius, 0), u.k1 = std::min(r + s_.inhRadius, N - 1);
                u.l0 = std::max(c - s_.inhRadius, 0), u.l1 = std::min(c + s_.inhRadius, N - 1);
                for (int a = u.a0; a <= u.a1; ++a)
                    for (int b = u.b0; b <= u.b1; ++b) {
                        u.left.push_back(static_cast<float>(Uniform() * 0.01));
                        u.right.push_back(static_cast<float>(Uniform() * 0.01));
                    }
                for (int k = u.k0; k <= u.k1; ++k)
                    for (int l = u.l0; l <= u.l1; ++l)
                        u.lateral.push_back(Gauss(Core(r, c, k, l) ? coreDeviation : ringDeviation));
            }
    }

    // What korvel-train writes for `steps` iterations: the log and the weight dump.
    void Run(int steps)
    {
        MeasureMap();
        for (int i = 0; i < steps; ++i) {
            Present();
            log_ += "step[" + std::to_string(t_) + "] started\n";
            Settle();
            Learn();
            ++t_;
        }
        MeasureMap();
    }
    const std::string& Log() const { return log_; }
    // From now on, runs with `s` (the radii must stay) and starts a new log, as a run that
    // loads a snapshot of this network with other parameters.
    void ContinueWith(const Settings& s)
    {
        s_ = s;
        log_.clear();
    }
    std::string Weights() const
    {
        std::string bytes;
        auto put = [&](float w) {
            std::uint32_t bits;
            std::memcpy(&bits, &w, sizeof bits);
            for (int i = 0; i < 4; ++i)
                bytes.push_back(static_cast<char>(bits >> (8 * i)));
        };
        for (const Unit& u : units_) {
            for (float w : u.left) put(w);
            for (float w : u.right) put(w);
            for (float w : u.lateral) put(w);
        }
        return bytes;
    }

private:
    struct Unit {
        int a0, a1, b0, b1, k0, k1, l0, l1;
        std::vector<float> left, right, lateral;
    };

    static int Centre(int x) { return x * R / N; }
    bool Core(int r, int c, int k, int l) const
    {
        return std::abs(k - r) <= s_.excRadius && std::abs(l - c) <= s_.excRadius;
    }

    int Rand()
    {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ >> 16) & 0x7fffu);
    }
    double Uniform() { return Rand() / 32767.0; }
    float Gauss(float deviation)
    {
        float s = 2.0f, x = 0.0f;
        while (s >= 1.0f) {
            const float u1 = static_cast<float>(Uniform());
            const float u2 = static_cast<float>(Uniform());
            x = static_cast<float>(2.0 * u1 - 1.0);
            const float y = static_cast<float>(2.0 * u2 - 1.0);
            s = static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y);
        }
        return static_cast<float>(std::sqrt(std::log(static_cast<double>(s)) * -2.0 / s) * x * deviation + 0.0f);
    }

    void Paint(std::vector<float>& retina, int row, int col, float angle) const
    {
        const double cosA = std::cos(static_cast<double>(angle)), sinA = std::sin(static_cast<double>(angle));
        retina.assign(R * R, 0.0f);
        for (int i = 0; i < R; ++i)
            for (int j = 0; j < R; ++j) {
                const int dr = i - row, dc = j - col;
                float u = static_cast<float>(dr * cosA - dc * sinA);
                u = static_cast<float>(static_cast<double>(u) / s_.sigmaLong);
                float v = static_cast<float>(dr * sinA + dc * cosA);
                v = static_cast<float>(static_cast<double>(v) / s_.sigmaShort);
                retina[i * R + j] = static_cast<float>(std::exp(-static_cast<double>(u) * u - static_cast<double>(v) * v));
            }
    }
    void PaintRandom(std::vector<float>& retina)
    {
        const float angle = static_cast<float>(Uniform() * Pi);
        const int row = Rand() % R;
        const int col = Rand() % R;
        Paint(retina, row, col, angle);
    }
    void Present()
    {
        PaintRandom(left_);
        if (s_.rightEye == 1)
            right_ = left_;
        if (s_.rightEye == 2)
            PaintRandom(right_);
    }

    double Sigmoid(float x) const
    {
        const double lower = (static_cast<double>(t_) * s_.lowerSlope) * s_.scale + s_.lowerStart;
        const double upper = (static_cast<double>(t_) * s_.upperSlope) * s_.scale + s_.upperStart;
        if (x < lower)
            return 0.0;
        if (x > upper)
            return 1.0;
        return (x - lower) / (upper - lower);
    }
    float Afferent(const Unit& u, const std::vector<float>& left, const std::vector<float>& right) const
    {
        float s = 0.0f;
        std::size_t i = 0;
        for (int a = u.a0; a <= u.a1; ++a)
            for (int b = u.b0; b <= u.b1; ++b, ++i) {
                s = static_cast<float>(s + static_cast<double>(left[a * R + b]) * u.left[i]);
                s = static_cast<float>(s + static_cast<double>(right[a * R + b]) * u.right[i]);
            }
        return s;
    }
    void Settle()
    {
        std::vector<float> prev(N * N, 0.0f);
        for (int pass = 0; pass < s_.passes; ++pass) {
            if (pass > 0)
                prev = activity_;
            for (int r = 0; r < N; ++r)
                for (int c = 0; c < N; ++c) {
                    const Unit& u = units_[r * N + c];
                    float s = Afferent(u, left_, right_);
                    if (pass > 0) {
                        std::size_t i = 0;
                        for (int k = u.k0; k <= u.k1; ++k)
                            for (int l = u.l0; l <= u.l1; ++l, ++i) {
                                if (Core(r, c, k, l))
                                    s = static_cast<float>(s + (static_cast<double>(s_.gammaExc) * u.lateral[i]) *
                                                                   prev[k * N + l]);
                                else
                                    s = static_cast<float>(s - (static_cast<double>(s_.gammaInh) * u.lateral[i]) *
                                                                   prev[k * N + l]);
                            }
                    }
                    activity_[r * N + c] = static_cast<float>(Sigmoid(s));
                }
        }
    }
    void Learn()
    {
        const double t = t_;
        const double rateAff = s_.affStart - (t * s_.affSlope) * s_.scale;
        const double rateExc = s_.excStart - (t * s_.excSlope) * s_.scale;
        const double rateInh = s_.inhRate;
        for (int r = 0; r < N; ++r)
            for (int c = 0; c < N; ++c) {
                Unit& u = units_[r * N + c];
                const float y = activity_[r * N + c];
                float leftSum = 0, rightSum = 0, coreSum = 0, ringSum = 0;
                std::size_t i = 0;
                for (int a = u.a0; a <= u.a1; ++a)
                    for (int b = u.b0; b <= u.b1; ++b, ++i) {
                        leftSum = static_cast<float>(((rateAff * y) * left_[a * R + b] + u.left[i]) + leftSum);
                        rightSum = static_cast<float>(((rateAff * y) * right_[a * R + b] + u.right[i]) + rightSum);
                    }
                i = 0;
                for (int a = u.a0; a <= u.a1; ++a)
                    for (int b = u.b0; b <= u.b1; ++b, ++i) {
                        u.left[i] = static_cast<float>(((rateAff * y) * left_[a * R + b] + u.left[i]) / leftSum);
                        u.right[i] = static_cast<float>(((rateAff * y) * right_[a * R + b] + u.right[i]) / rightSum);
                    }
                i = 0;
                for (int k = u.k0; k <= u.k1; ++k)
                    for (int l = u.l0; l <= u.l1; ++l, ++i) {
                        if (Core(r, c, k, l))
                            coreSum = static_cast<float>(((rateExc * y) * activity_[k * N + l] + u.lateral[i]) + coreSum);
                        else
                            ringSum = static_cast<float>(((rateInh * y) * activity_[k * N + l] + u.lateral[i]) + ringSum);
                    }
                i = 0;
                for (int k = u.k0; k <= u.k1; ++k)
                    for (int l = u.l0; l <= u.l1; ++l, ++i) {
                        const double rate = Core(r, c, k, l) ? rateExc : rateInh;
                        const float sum = Core(r, c, k, l) ? coreSum : ringSum;
                        u.lateral[i] = static_cast<float>(((rate * y) * activity_[k * N + l] + u.lateral[i]) / sum);
                    }
            }
    }

    // The spot map's selectivity block: test spots on the left eye, the right one dark.
    void MeasureMap()
    {
        log_ += "Selectivity testing\n";
        const std::vector<float> dark(R * R, 0.0f);
        std::vector<float> spot;
        for (int r = Margin; r < N - Margin; ++r) {
            for (int c = Margin; c < N - Margin; ++c) {
                float bestResponse = 0.0f, bestAngle = 0.0f;
                for (int k = 0; k < 24; ++k) {
                    const float angle = static_cast<float>(k * Pi / 24);
                    Paint(spot, Centre(r), Centre(c), angle);
                    const float response = static_cast<float>(Sigmoid(Afferent(units_[r * N + c], spot, dark)));
                    if (response > bestResponse)
                        bestResponse = response, bestAngle = angle;
                }
                char field[32];
                std::snprintf(field, sizeof field, "%5.3f ", static_cast<double>(bestAngle));
                log_ += field;
            }
            log_ += "\n";
        }
    }

    Settings s_;
    std::uint32_t state_;
    std::vector<Unit> units_;
    std::vector<float> left_ = std::vector<float>(R * R, 0.0f), right_ = std::vector<float>(R * R, 0.0f);
    std::vector<float> activity_ = std::vector<float>(N * N, 0.0f);
    int t_ = 0;
    std::string log_;
};

// ---- Runs reproduced ----------------------------------------------------------------------

struct ReproducedCase {
    const char* label;
    std::vector<std::string> sets;  // --set arguments
    Settings settings;              // the same, for the test's model
    int steps;
};

Settings Changed(void (*change)(Settings&))
{
    Settings s;
    change(s);
    return s;
}

// The defaults first: every other run must differ from theirs.
const ReproducedCase Reproduced[] = {
    {"defaults", {}, Settings{}, 3},
    {"inhibition, radii and the upper slope",
     {"GammaInh=0.7", "AffRadius=5", "ExcRadius=2", "UpperThresholdSlope=0.2"},
     Changed([](Settings& s) { s.gammaInh = 0.7f, s.affRadius = 5, s.excRadius = 2, s.upperSlope = 0.2; }),
     3},
    {"right eye same", {"RightEye=same"}, Changed([](Settings& s) { s.rightEye = 1; }), 3},
    {"right eye independent", {"RightEye=independent"}, Changed([](Settings& s) { s.rightEye = 2; }), 3},
};

TEST(TrainerParameters, RunsAreReproducedByTheTestsOwnModel)
{
    constexpr std::uint32_t Seed = 7;
    std::string defaultWeights;
    for (const ReproducedCase& c : Reproduced) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory dir;
        std::vector<std::string> args = {"--seed", std::to_string(Seed), "--steps", std::to_string(c.steps),
                                         "--threads", "2", "--dir", "run", "--dump-weights", "w.bin"};
        for (const std::string& set : c.sets)
            args.insert(args.end(), {"--set", set});
        const ProgramResult run = Train(args, dir.Path());
        ASSERT_EQ(run.status, 0) << run.err;
        OwnModel model(c.settings, Seed);
        model.Run(c.steps);
        const std::string log = FileBytes(dir / "run/log");
        const std::string weights = FileBytes(dir / "w.bin");
        EXPECT_TRUE(log == model.Log()) << "the run logs differ";
        ASSERT_EQ(weights.size(), model.Weights().size());
        EXPECT_TRUE(weights == model.Weights()) << "the weights differ";
        if (c.sets.empty())
            defaultWeights = weights;
        else
            EXPECT_NE(weights, defaultWeights) << "the parameters changed nothing";
    }
}

// A loaded network continues with the parameters --set gives it, from the loaded step on.
TEST(TrainerParameters, LoadWithSetIsReproducedByTheTestsOwnModel)
{
    constexpr std::uint32_t Seed = 9;
    TemporaryDirectory dir;
    ProgramResult run = Train({"--seed", std::to_string(Seed), "--steps", "2", "--threads", "2", "--dir", "a",
                               "--save", "a.korvel"},
                              dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    run = Train({"--load", "a.korvel", "--steps", "2", "--threads", "2", "--dir", "b", "--dump-weights", "w.bin",
                 "--set", "SigmaShort=2", "--set", "GammaInh=0.7", "--set", "UpperThresholdStart=0.7", "--set",
                 "AfferentRateStart=0.01", "--set", "RightEye=independent", "--set", "SettlePasses=3"},
                dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;

    OwnModel model(Settings{}, Seed);
    model.Run(2);
    Settings changed;
    changed.sigmaShort = 2.0f;
    changed.gammaInh = 0.7f;
    changed.upperStart = 0.7;
    changed.affStart = 0.01;
    changed.rightEye = 2;
    changed.passes = 3;
    model.ContinueWith(changed);
    model.Run(2);
    EXPECT_TRUE(FileBytes(dir / "b/log") == model.Log()) << "the run logs differ";
    EXPECT_TRUE(FileBytes(dir / "w.bin") == model.Weights()) << "the weights differ";
}

// ---- Refusals ------------------------------------------------------------------------------

struct RefusalCase {
    const char* label;
    std::vector<std::string> args;
    std::vector<std::string> says;  // each part of stderr
};

TEST(TrainerParameters, EveryRefusalHasStatusTwoAndWritesNothing)
{
    TemporaryDirectory home;
    WriteText(home / "bad-value.toml", "GammaExc = 0.5\nSettlePasses = 0\n");
    WriteText(home / "unknown.toml", "# fine so far\nGammaExc = 0.5\nGama = 1\n");
    WriteText(home / "not-toml.toml", "GammaExc: 0.5\n");
    WriteText(home / "radius.toml", "AffRadius = 5\n");
    WriteText(home / "same-radius.toml", "AffRadius = 6\nSettlePasses = 0\n");
    {
        TemporaryDirectory scratch;
        const ProgramResult saved =
            Train({"--seed", "3", "--steps", "0", "--dir", ".", "--save", (home / "net.korvel").string()},
                  scratch.Path());
        ASSERT_EQ(saved.status, 0) << saved.err;
    }
    const std::string load = (home / "net.korvel").string();
    const std::string file = home.Path().string() + "/";
    const RefusalCase cases[] = {
        {"unknown name", {"--set", "Gamma=0.5"}, {"unknown parameter", "Gamma"}},
        {"nan", {"--set", "GammaExc=nan"}, {"GammaExc", "nan", "finite number"}},
        {"infinity", {"--set", "SigmaShort=inf"}, {"SigmaShort", "inf", "finite number"}},
        {"not a number", {"--set", "GammaInh=0.7.1"}, {"GammaInh", "0.7.1", "finite number"}},
        {"empty value", {"--set", "GammaInh="}, {"GammaInh", "finite number"}},
        {"SigmaLong 0", {"--set", "SigmaLong=0"}, {"SigmaLong", "\"0\"", "greater than 0"}},
        {"SigmaShort negative", {"--set", "SigmaShort=-1.5"}, {"SigmaShort", "-1.5", "greater than 0"}},
        {"SettlePasses 0", {"--set", "SettlePasses=0"}, {"SettlePasses", "\"0\"", "at least 1"}},
        {"SettlePasses not whole", {"--set", "SettlePasses=2.5"}, {"SettlePasses", "2.5", "whole number"}},
        {"AffRadius negative", {"--set", "AffRadius=-1"}, {"AffRadius", "-1", "0 to 23"}},
        {"AffRadius beyond the retina", {"--set", "AffRadius=24"}, {"AffRadius", "24", "0 to 23"}},
        {"ExcRadius negative", {"--set", "ExcRadius=-1"}, {"ExcRadius", "-1", "0 to 71"}},
        {"InhRadius beyond the sheet", {"--set", "InhRadius=72"}, {"InhRadius", "72", "0 to 71"}},
        {"ExcRadius above InhRadius", {"--set", "ExcRadius=8"}, {"ExcRadius = 8", "InhRadius = 7", "<="}},
        {"InhRadius below ExcRadius", {"--set", "InhRadius=2"}, {"ExcRadius = 3", "InhRadius = 2", "<="}},
        {"upper threshold starting at the lower", {"--set", "UpperThresholdStart=0.1"},
         {"UpperThresholdStart = 0.1", "LowerThresholdStart = 0.1", "above"}},
        {"lower threshold starting above the upper", {"--set", "LowerThresholdStart=0.7"},
         {"UpperThresholdStart = 0.65", "LowerThresholdStart = 0.7", "above"}},
        {"upper slope below the lower", {"--set", "UpperThresholdSlope=0.13"},
         {"UpperThresholdSlope = 0.13", "LowerThresholdSlope = 0.14", "as fast"}},
        {"RightEye word", {"--set", "RightEye=both"}, {"RightEye", "both", "dark, same, independent, off"}},
        {"an unknown input", {"--set", "Input=blobs"}, {"Input", "blobs", "spots, noise, images"}},
        {"17 spots", {"--set", "SpotCount=17"}, {"SpotCount", "17", "1 to 16"}},
        {"the OFF channel without the filter", {"--set", "RightEye=off"}, {"RightEye = off", "InputFilter = dog"}},
        {"a surround no wider than the centre",
         {"--set", "InputFilter=dog", "--set", "FilterCentreSigma=2", "--set", "FilterSurroundSigma=2"},
         {"FilterSurroundSigma = 2", "wider than the centre"}},
        {"a filter sigma of 0", {"--set", "FilterCentreSigma=0"}, {"FilterCentreSigma", "greater than 0"}},
        {"pictures without a folder", {"--set", "Input=images"}, {"Input = images needs InputImages"}},
        {"a picture folder that is missing", {"--set", "Input=images", "--set", "InputImages=/nowhere/pictures"},
         {"inputs:", "/nowhere/pictures"}},
        {"a later --set does not mend an earlier one", {"--set", "SigmaLong=0", "--set", "SigmaLong=7"},
         {"SigmaLong", "greater than 0"}},
        {"--set without a value", {"--set", "GammaExc"}, {"NAME=VALUE", "usage: korvel-train"}},
        {"--set without a name", {"--set", "=0.5"}, {"NAME=VALUE", "usage: korvel-train"}},
        {"file value", {"--params", file + "bad-value.toml"}, {"bad-value.toml:2", "SettlePasses", "at least 1"}},
        {"file name", {"--params", file + "unknown.toml"}, {"unknown.toml:3", "unknown parameter", "Gama"}},
        {"file syntax", {"--params", file + "not-toml.toml"}, {"not-toml.toml:1", "not a TOML parameter file"}},
        {"file missing", {"--params", file + "none.toml"}, {"none.toml"}},
        {"file and --set: the whole set is checked",
         {"--params", file + "radius.toml", "--set", "InhRadius=2"}, {"ExcRadius = 3", "InhRadius = 2"}},
        {"--set of a radius with --load", {"--load", load, "--set", "InhRadius=7"}, {"InhRadius", "--load"}},
        {"a file's other radius with --load", {"--load", load, "--params", file + "radius.toml"},
         {"AffRadius = 5", "--load", "has 6"}},
        {"a bad value with --load", {"--load", load, "--params", file + "same-radius.toml"},
         {"SettlePasses", "at least 1"}},
        {"a bad --set with --load", {"--load", load, "--set", "GammaExc=x"}, {"GammaExc", "\"x\""}},
        {"a scale that is not whole", {"--scale", "2.5"}, {"--scale", "\"2.5\"", "usage: korvel-train"}},
        {"a scale of 0", {"--scale", "0"}, {"--scale", "\"0\""}},
        {"a negative scale", {"--scale", "-1"}, {"--scale"}},
        {"a scale that is no number", {"--scale", "x"}, {"--scale", "\"x\""}},
        {"a network larger than the memory",
         {"--set", "CortexSize=512", "--set", "RetinaSize=256", "--set", "AffRadius=255", "--set", "InhRadius=500"},
         {"memory: a network of CortexSize 512 on RetinaSize 256", "bytes of memory", "available"}},
        {"a retina too small for the afferent window", {"--set", "RetinaSize=6"}, {"AffRadius", "0 to 5"}},
        {"a margin past the middle", {"--set", "MapMargin=36"}, {"MapMargin", "\"36\"", "0 to 35"}},
        {"another margin with --load", {"--load", load, "--set", "MapMargin=10"},
         {"MapMargin = 10", "--load", "has 18"}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryDirectory dir;
        std::vector<std::string> args = {"--steps", "1", "--dir", "out", "--dump-weights", "w.bin",
                                         "--metrics", "m.json", "--save", "s.korvel"};
        if (std::find(c.args.begin(), c.args.end(), "--load") == c.args.end())
            args.insert(args.end(), {"--seed", "1"});
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult run = Train(args, dir.Path());
        EXPECT_EQ(run.status, 2);
        for (const std::string& part : c.says)
            EXPECT_NE(run.err.find(part), std::string::npos) << part << " not in: " << run.err;
        EXPECT_EQ(run.out, "") << "nothing runs, not even the seed line";
        EXPECT_TRUE(Names(dir.Path()).empty()) << "no file or directory created";
    }
}

// ---- The run's parameters recorded ----------------------------------------------------------

// The defaults' file with some lines replaced.
std::string ExpectedToml(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::string text =
        "# korvel parameters: name = value\n"
        "SigmaLong = 7.5\nSigmaShort = 1.5\nGammaExc = 0.9\nGammaInh = 0.9\n"
        "AffRadius = 6\nSettlePasses = 4\nExcRadius = 3\nInhRadius = 7\n"
        "AfferentRateStart = 0.007\nAfferentRateSlope = 0.0055\nExcRateStart = 0.002\nExcRateSlope = 0.001\n"
        "LowerThresholdStart = 0.1\nLowerThresholdSlope = 0.14\nUpperThresholdStart = 0.65\n"
        "UpperThresholdSlope = 0.17\nScheduleScale = 5e-05\nInhRateValue = 0.00025\nRightEye = \"dark\"\n";
    for (const auto& [name, value] : changes) {
        const std::size_t at = text.find("\n" + name + " = ") + 1;
        const std::size_t end = text.find('\n', at);
        text.replace(at, end - at, name + " = " + value);
    }
    return text;
}

TEST(TrainerParameters, DefaultsThenFileThenEachSetInOrder)
{
    TemporaryDirectory dir;
    WriteText(dir / "p.toml",
              "# wider input\nSigmaLong = 8.5\nGammaExc = 0.5  # overridden below\nScheduleScale = 1e-4\n"
              "RightEye = \"independent\"\n");
    const ProgramResult run =
        Train({"--seed", "2", "--steps", "0", "--dir", "out", "--metrics", "m.json", "--params", "p.toml", "--set",
               "GammaExc=0.6", "--set", "InhRadius=9", "--set", "GammaExc=0.25"},
              dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "out/params.toml"),
              ExpectedToml({{"SigmaLong", "8.5"},
                            {"GammaExc", "0.25"},
                            {"InhRadius", "9"},
                            {"ScheduleScale", "1e-04"},
                            {"RightEye", "\"independent\""}}));
    const nlohmann::json metrics = nlohmann::json::parse(ReadText(dir / "m.json"));
    const nlohmann::json& p = metrics.at("parameters");
    EXPECT_EQ(p.size(), 19u);
    EXPECT_EQ(p.at("SigmaLong"), 8.5);
    EXPECT_EQ(p.at("GammaExc"), 0.25);
    EXPECT_EQ(p.at("GammaInh"), 0.9);  // the decimal, not the float's double 0.89999997615814209
    EXPECT_EQ(p.at("InhRadius"), 9);
    EXPECT_EQ(p.at("ScheduleScale"), 1e-4);
    EXPECT_EQ(p.at("RightEye"), "independent");
    EXPECT_FALSE(metrics.contains("loaded_parameters"));
}

// A map margin of its own: the run measures with it and every output records it; a scale
// of 1 changes nothing.
TEST(TrainerParameters, AnotherMapMarginIsRecordedEverywhere)
{
    TemporaryDirectory dir;
    const ProgramResult run = Train({"--seed", "2", "--steps", "0", "--dir", "out", "--metrics", "m.json", "--save",
                                     "s.korvel", "--scale", "1", "--set", "MapMargin=30"},
                                    dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "out/params.toml"),
              ExpectedToml({}).insert(34, "CortexSize = 72\nRetinaSize = 24\nMapMargin = 30\n"));
    const nlohmann::json metrics = nlohmann::json::parse(ReadText(dir / "m.json"));
    EXPECT_EQ(metrics.at("parameters").size(), 22u);
    EXPECT_EQ(metrics.at("parameters").at("MapMargin"), 30);
    korvel::Snapshot snapshot;
    std::string error;
    ASSERT_TRUE(korvel::ReadSnapshotFile((dir / "s.korvel").string(), snapshot, error)) << error;
    EXPECT_EQ(snapshot.bytes[8], 4);  // version 4: the sheet record
    EXPECT_EQ(korvel::SnapshotParameters(snapshot).MapMargin, 30);
}

TEST(TrainerParameters, LoadContinuesWithTheSnapshotsParametersAndRecordsAChange)
{
    TemporaryDirectory dir;
    ProgramResult run = Train({"--seed", "4", "--steps", "1", "--dir", "a", "--save", "a.korvel", "--set",
                               "AffRadius=5", "--set", "GammaInh=0.7", "--set", "RightEye=same"},
                              dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string saved = ExpectedToml({{"GammaInh", "0.7"}, {"AffRadius", "5"}, {"RightEye", "\"same\""}});
    EXPECT_EQ(ReadText(dir / "a/params.toml"), saved);

    // As it was saved.
    run = Train({"--load", "a.korvel", "--steps", "1", "--dir", "b", "--metrics", "b.json"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "b/params.toml"), saved);
    EXPECT_FALSE(nlohmann::json::parse(ReadText(dir / "b.json")).contains("loaded_parameters"));

    // Changed from the loaded step on; a file that repeats the radius is fine.
    WriteText(dir / "p.toml", "AffRadius = 5\nSettlePasses = 3\n");
    run = Train({"--load", "a.korvel", "--steps", "1", "--dir", "c", "--metrics", "c.json", "--save", "c.korvel",
                 "--params", "p.toml", "--set", "GammaExc=0.5", "--set", "RightEye=dark"},
                dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string changed = ExpectedToml(
        {{"GammaExc", "0.5"}, {"GammaInh", "0.7"}, {"AffRadius", "5"}, {"SettlePasses", "3"}});
    EXPECT_EQ(ReadText(dir / "c/params.toml"), changed);
    const nlohmann::json metrics = nlohmann::json::parse(ReadText(dir / "c.json"));
    EXPECT_EQ(metrics.at("parameters").at("GammaExc"), 0.5);
    EXPECT_EQ(metrics.at("parameters").at("RightEye"), "dark");
    EXPECT_EQ(metrics.at("loaded_parameters").at("GammaExc"), 0.9);
    EXPECT_EQ(metrics.at("loaded_parameters").at("RightEye"), "same");
    EXPECT_EQ(metrics.at("parameters_from_step"), 1);

    // The new snapshot carries the change.
    run = Train({"--load", "c.korvel", "--steps", "0", "--dir", "d"}, dir.Path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadText(dir / "d/params.toml"), changed);
}

}  // namespace
