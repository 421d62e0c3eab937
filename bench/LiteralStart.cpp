// korvel-literal-start: the start of a run as a literal transcription of the model
// would do it, to be timed as a whole process beside `korvel-train --steps 0`:
//
//   hyperfine -N 'build/bench/korvel-literal-start --seed 1 --dir /tmp/lit'
//                'build/korvel-train --steps 0 --seed 1 --dir /tmp/fast'
//
// One thread, plain loops, compiled at -O2 (bench/CMakeLists.txt): the network's
// initial weights are drawn unit by unit by the reference construction, then the
// orientation map is measured by
// painting the 24 test spots on the retina for every unit and computing its afferent
// response to each. It writes DIR/log as korvel-train writes it for a run of zero steps:
// the selectivity block of each map measurement, `--maps` of them (1, or 2 for a trainer
// that also measures the closing map of such a run), so `cmp` of the two logs checks
// that both did the same work.
//
//   korvel-literal-start --seed N --dir DIR [--maps 1|2]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "model/Korvelmodel.h"
#include "model/Parameters.h"
#include "model/Random.h"
#include "ReferenceKernels.h"

using namespace korvel;

namespace {

constexpr int MapMargin = DefaultMapMargin;

void PaintInput(KORVEL& net, int centreRow, int centreCol, float angle)
{
    const double cosAngle = std::cos(static_cast<double>(angle));
    const double sinAngle = std::sin(static_cast<double>(angle));
    for (int i = 0; i < net.RetinaSize; ++i) {
        for (int j = 0; j < net.RetinaSize; ++j) {
            const int dr = i - centreRow, dc = j - centreCol;
            float u = static_cast<float>(dr * cosAngle - dc * sinAngle);
            u = static_cast<float>(static_cast<double>(u) / net.SigmaLong);
            float v = static_cast<float>(dr * sinAngle + dc * cosAngle);
            v = static_cast<float>(static_cast<double>(v) / net.SigmaShort);
            net.RetinaLeft[i][j] = static_cast<float>(std::exp(-static_cast<double>(u) * u - static_cast<double>(v) * v));
        }
    }
}

// The map's selectivity block, as the run log holds it. The right retina is dark.
void MeasureMap(KORVEL& net, FILE* log)
{
    const int n = net.CortexSize, r = net.RetinaSize, aff = net.AffRadius;
    const double lower = net.LowerThreshold(net.StepCount), upper = net.UpperThreshold(net.StepCount);
    std::fprintf(log, "Selectivity testing\n");
    for (int row = MapMargin; row < n - MapMargin; ++row) {
        for (int col = MapMargin; col < n - MapMargin; ++col) {
            const int cr = row * r / n, cc = col * r / n;
            float bestResponse = 0.0f, bestAngle = 0.0f;
            for (int k = 0; k < TestAngleCount; ++k) {
                const float angle = TestAngle(k);
                PaintInput(net, cr, cc, angle);
                float s = 0.0f;
                for (int i = std::max(cr - aff, 0); i <= std::min(cr + aff, r - 1); ++i) {
                    for (int j = std::max(cc - aff, 0); j <= std::min(cc + aff, r - 1); ++j) {
                        s = static_cast<float>(s + static_cast<double>(net.RetinaLeft[i][j]) * net.AffLeft[row][col][i][j]);
                        s = static_cast<float>(s + static_cast<double>(net.RetinaRight[i][j]) * net.AffRight[row][col][i][j]);
                    }
                }
                const double y = s < lower ? 0.0 : s > upper ? 1.0 : (s - lower) / (upper - lower);
                const float response = static_cast<float>(y);
                if (response > bestResponse) {
                    bestResponse = response;
                    bestAngle = angle;
                }
            }
            std::fprintf(log, "%5.3f ", static_cast<double>(bestAngle));
        }
        std::fprintf(log, "\n");
    }
}

int Usage()
{
    std::fprintf(stderr, "usage: korvel-literal-start --seed N --dir DIR [--maps 1|2]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    unsigned long seed = 1;
    std::string dir = ".";
    int maps = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        else if (option == "--seed")
            seed = std::strtoul(argv[++i], nullptr, 10);
        else if (option == "--dir")
            dir = argv[++i];
        else if (option == "--maps")
            maps = std::atoi(argv[++i]);
        else
            return Usage();
    }
    if (maps < 1 || maps > 2)
        return Usage();

    RandomSeed(static_cast<std::uint32_t>(seed));
    const std::unique_ptr<KORVEL> network = NewReferenceNetwork(DefaultParameters);
    KORVEL& net = *network;

    std::filesystem::create_directories(dir);
    FILE* log = std::fopen((dir + "/log").c_str(), "w");
    if (!log)
        return 1;
    for (int map = 0; map < maps; ++map)
        MeasureMap(net, log);
    return std::fclose(log) == 0 ? 0 : 1;
}
