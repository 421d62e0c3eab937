#include "model/Random.h"

#include <cmath>

namespace korvel {

namespace {
// The classic 32-bit linear congruential generator whose high bits give 15-bit values
// (RandomStream::Integer). It is ours rather than the C library's rand(), whose range and
// algorithm vary between runtimes: with it a seed pins the same network on any machine.
RandomStream generator(1);
}  // namespace

void RandomSeed(std::uint32_t seed) { generator = RandomStream(seed); }

int RandomInteger() { return generator.Integer(); }

std::uint32_t RandomState() { return generator.State(); }

void SetRandomState(std::uint32_t state) { generator = RandomStream(state); }

double RandomStream::Uniform()
{
    // The model scales by 1/32767 held to a 64-bit mantissa, then rounds to double. A
    // correctly rounded division by 32767 gives that same double for each of the 32,768
    // draws, whereas multiplying by the double 1/32767 is off by one ulp for some draws.
    return Integer() / 32767.0;
}

void RandomStream::PolarPair(float& x, float& s)
{
    s = 2.0f;
    x = 0.0f;
    while (s >= 1.0f) {
        const float u1 = static_cast<float>(Uniform());
        const float u2 = static_cast<float>(Uniform());
        x = static_cast<float>(2.0 * u1 - 1.0);
        const float y = static_cast<float>(2.0 * u2 - 1.0);
        s = static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y);
    }
}

float RandomStream::Gauss(float mean, float deviation)
{
    float x, s;
    PolarPair(x, s);
    const double s2 = s;
    return static_cast<float>(std::sqrt(std::log(s2) * -2.0 / s2) * x * deviation + mean);
}

}  // namespace korvel

double RandomUniform() { return korvel::generator.Uniform(); }

float RandomGauss(float mean, float deviation) { return korvel::generator.Gauss(mean, deviation); }
