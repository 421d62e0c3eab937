// The plain literal baseline of the kernel benchmarks: one training iteration as the
// model's loops read (settling pass by pass, unit by unit, term by term; then learning
// unit by unit), on one thread, with no pump and no log line, compiled at -O2 (see
// bench/CMakeLists.txt). It is what a direct transcription of the model costs, beside the
// reference kernels (which pump and call the network's helpers for every unit) and the
// fast ones. Same arithmetic, so the same bytes: korvel-bench checks that at start-up.
#include "LiteralBaseline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace korvel {

namespace {

// Divides in double, since the float sum is promoted, and rounds to float once. A group whose sum
// is zero keeps its undivided numerators, which avoids 0/0.
float Normalised(double numerator, float groupSum)
{
    return static_cast<float>(groupSum == 0.0f ? numerator : numerator / groupSum);
}

}  // namespace

void LiteralIterate(KORVEL& net)
{
    const int n = net.CortexSize, r = net.RetinaSize;
    const int aff = net.AffRadius, exc = net.ExcRadius, inh = net.InhRadius;
    // Read once, so thresholds and rates all belong to the step count before the increment at the
    // end.
    const int t = net.StepCount;
    const double lower = net.LowerThreshold(t), upper = net.UpperThreshold(t);

    for (int pass = 0; pass < net.SettlePasses; ++pass) {
        // Activity is overwritten unit by unit below, so lateral input reads this copy; otherwise
        // later units would mix values of two passes. The first pass takes no lateral input and
        // needs no copy.
        if (pass > 0)
            std::memcpy(net.PrevActivity.Data(), net.Activity.Data(), net.Activity.Bytes());
        for (int row = 0; row < n; ++row) {
            for (int col = 0; col < n; ++col) {
                float s = 0.0f;
                // The unit's centre on the retina, by integer division: with n = 100 and r = 30,
                // row 50 gives 15 and row 99 gives 29, so it stays inside the retina.
                const int cr = row * r / n, cc = col * r / n;
                for (int i = std::max(cr - aff, 0); i <= std::min(cr + aff, r - 1); ++i) {
                    for (int j = std::max(cc - aff, 0); j <= std::min(cc + aff, r - 1); ++j) {
                        // The sum is rounded to float after every term, so the order of the terms,
                        // left and right eye alternating, is part of the result's bytes.
                        s = static_cast<float>(s + static_cast<double>(net.RetinaLeft[i][j]) * net.AffLeft[row][col][i][j]);
                        s = static_cast<float>(s + static_cast<double>(net.RetinaRight[i][j]) * net.AffRight[row][col][i][j]);
                    }
                }
                if (pass > 0) {
                    for (int k = std::max(row - inh, 0); k <= std::min(row + inh, n - 1); ++k) {
                        for (int l = std::max(col - inh, 0); l <= std::min(col + inh, n - 1); ++l) {
                            // The excitatory core is a square that includes the unit itself; the
                            // rest of the clipped window inhibits.
                            if (std::abs(k - row) <= exc && std::abs(l - col) <= exc)
                                s = static_cast<float>(s + (static_cast<double>(net.GammaExc) * net.Lateral[row][col][k][l]) *
                                                               net.PrevActivity[k][l]);
                            else
                                s = static_cast<float>(s - (static_cast<double>(net.GammaInh) * net.Lateral[row][col][k][l]) *
                                                               net.PrevActivity[k][l]);
                        }
                    }
                }
                // Linear between the thresholds and clamped outside them: with 0.1 and 0.6, a sum
                // of 0.35 gives 0.5.
                const double y = s < lower ? 0.0 : s > upper ? 1.0 : (s - lower) / (upper - lower);
                net.Activity[row][col] = static_cast<float>(y);
            }
        }
    }

    // Learning only reads the settled activity, and each unit writes only its own weights, so the
    // units can be updated in place one after another.
    const double rateAff = net.AfferentRate(t), rateExc = net.ExcRate(t), rateInh = net.InhRate(t);
    for (int row = 0; row < n; ++row) {
        for (int col = 0; col < n; ++col) {
            const double y = net.Activity[row][col];
            const int cr = row * r / n, cc = col * r / n;
            const int a0 = std::max(cr - aff, 0), a1 = std::min(cr + aff, r - 1);
            const int b0 = std::max(cc - aff, 0), b1 = std::min(cc + aff, r - 1);
            const int k0 = std::max(row - inh, 0), k1 = std::min(row + inh, n - 1);
            const int l0 = std::max(col - inh, 0), l1 = std::min(col + inh, n - 1);
            // Each eye, the core and the ring are normalised separately, so growth in one group
            // takes no weight from another.
            float leftSum = 0.0f, rightSum = 0.0f, coreSum = 0.0f, ringSum = 0.0f;
            // The sums must be complete before a weight changes, because the second loop computes
            // the same numerators again from the old weights. Weights 0.5 and 0.5 with increments
            // 0.25 and 0 sum to 1.25 and become 0.6 and 0.4.
            for (int a = a0; a <= a1; ++a) {
                for (int b = b0; b <= b1; ++b) {
                    leftSum = static_cast<float>(((rateAff * y) * net.RetinaLeft[a][b] + net.AffLeft[row][col][a][b]) + leftSum);
                    rightSum = static_cast<float>(((rateAff * y) * net.RetinaRight[a][b] + net.AffRight[row][col][a][b]) + rightSum);
                }
            }
            for (int a = a0; a <= a1; ++a) {
                for (int b = b0; b <= b1; ++b) {
                    net.AffLeft[row][col][a][b] = Normalised((rateAff * y) * net.RetinaLeft[a][b] + net.AffLeft[row][col][a][b], leftSum);
                    net.AffRight[row][col][a][b] = Normalised((rateAff * y) * net.RetinaRight[a][b] + net.AffRight[row][col][a][b], rightSum);
                }
            }
            for (int k = k0; k <= k1; ++k) {
                for (int l = l0; l <= l1; ++l) {
                    // The same square as in settling, so each lateral weight is normalised with
                    // those that act with its sign.
                    if (std::abs(k - row) <= exc && std::abs(l - col) <= exc)
                        coreSum = static_cast<float>(((rateExc * y) * net.Activity[k][l] + net.Lateral[row][col][k][l]) + coreSum);
                    else
                        ringSum = static_cast<float>(((rateInh * y) * net.Activity[k][l] + net.Lateral[row][col][k][l]) + ringSum);
                }
            }
            for (int k = k0; k <= k1; ++k) {
                for (int l = l0; l <= l1; ++l) {
                    if (std::abs(k - row) <= exc && std::abs(l - col) <= exc)
                        net.Lateral[row][col][k][l] = Normalised((rateExc * y) * net.Activity[k][l] + net.Lateral[row][col][k][l], coreSum);
                    else
                        net.Lateral[row][col][k][l] = Normalised((rateInh * y) * net.Activity[k][l] + net.Lateral[row][col][k][l], ringSum);
                }
            }
        }
    }
    ++net.StepCount;
}

}  // namespace korvel
