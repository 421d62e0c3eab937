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

}  // namespace korvel

double RandomUniform() { return korvel::generator.Uniform(); }

float RandomGauss(float mean, float deviation) { return korvel::generator.Gauss(mean, deviation); }
