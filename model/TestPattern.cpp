#include "model/TestPattern.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

namespace korvel {

namespace {
// The sheets that settling writes, kept aside while a pattern is shown.
struct SheetCopy {
    float retinaLeft[KORVEL::R][KORVEL::R];
    float retinaRight[KORVEL::R][KORVEL::R];
    float activity[KORVEL::N][KORVEL::N];
    float prevActivity[KORVEL::N][KORVEL::N];
};

template <std::size_t Bytes>
std::vector<float> Flat(const void* sheet)
{
    std::vector<float> values(Bytes / sizeof(float));
    std::memcpy(values.data(), sheet, Bytes);
    return values;
}
}  // namespace

PatternResponse CopySheets(const KORVEL& net)
{
    return {Flat<sizeof net.RetinaLeft>(net.RetinaLeft), Flat<sizeof net.RetinaRight>(net.RetinaRight),
            Flat<sizeof net.Activity>(net.Activity)};
}

float GratingValue(const TestPattern& pattern, int a, int b)
{
    const double theta = pattern.angle;
    return static_cast<float>(
        0.5 + 0.5 * std::cos(2 * std::numbers::pi / pattern.period * (a * std::sin(theta) + b * std::cos(theta)) +
                             pattern.phase));
}

PatternResponse SettleTestPattern(KORVEL& net, const TestPattern& pattern)
{
    auto saved = std::make_unique<SheetCopy>();
    std::memcpy(saved->retinaLeft, net.RetinaLeft, sizeof net.RetinaLeft);
    std::memcpy(saved->retinaRight, net.RetinaRight, sizeof net.RetinaRight);
    std::memcpy(saved->activity, net.Activity, sizeof net.Activity);
    std::memcpy(saved->prevActivity, net.PrevActivity, sizeof net.PrevActivity);

    if (pattern.kind == TestPattern::Kind::Spot) {
        net.PaintInput(pattern.row, pattern.col, pattern.angle);
    } else {
        for (int a = 0; a < net.RetinaSize; ++a)
            for (int b = 0; b < net.RetinaSize; ++b)
                net.RetinaLeft[a][b] = GratingValue(pattern, a, b);
    }
    std::memset(net.RetinaRight, 0, sizeof net.RetinaRight);
    net.Settle(net.SettlePasses);

    PatternResponse response = CopySheets(net);
    std::memcpy(net.RetinaLeft, saved->retinaLeft, sizeof net.RetinaLeft);
    std::memcpy(net.RetinaRight, saved->retinaRight, sizeof net.RetinaRight);
    std::memcpy(net.Activity, saved->activity, sizeof net.Activity);
    std::memcpy(net.PrevActivity, saved->prevActivity, sizeof net.PrevActivity);
    return response;
}

}  // namespace korvel
