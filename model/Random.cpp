#include "model/Random.h"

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

void RandomStream::SkipGauss()
{
    // PolarPair's x (and y) for each integer draw, so that a pair is tested without its
    // two divisions: the same floats, from the same expressions.
    static const struct Coordinates {
        float of[RandomIntegerMax + 1];
        Coordinates()
        {
            for (int i = 0; i <= RandomIntegerMax; ++i)
                of[i] = static_cast<float>(2.0 * static_cast<float>(i / 32767.0) - 1.0);
        }
    } coordinates;
    float s = 2.0f;
    while (s >= 1.0f) {
        const float x = coordinates.of[Integer()];
        const float y = coordinates.of[Integer()];
        s = static_cast<float>(static_cast<double>(x) * x + static_cast<double>(y) * y);
    }
}

}  // namespace korvel

double RandomUniform() { return korvel::generator.Uniform(); }

float RandomGauss(float mean, float deviation) { return korvel::generator.Gauss(mean, deviation); }
