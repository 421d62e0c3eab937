// The model's random sources: one integer generator with 15-bit values and the two
// real-valued sources built on it. Every draw of the model comes from the generator's
// current state, in a fixed order. Each run (Run.h) owns a generator state of its own and
// makes it the current one while it draws; with one run in a process, the current state
// is simply that run's, and these functions set and read it directly.
#pragma once

#include <cstdint>

namespace korvel {

// Largest value RandomInteger() returns.
constexpr int RandomIntegerMax = 32767;

// Sets the generator's state to `seed`. The same seed gives the same sequence on
// every machine and with every compiler.
void RandomSeed(std::uint32_t seed);

// Next integer of the sequence, 0 … 32767 inclusive, all values equally likely.
int RandomInteger();

// The generator's whole state, to save and later restore a sequence exactly.
std::uint32_t RandomState();
void SetRandomState(std::uint32_t state);

}  // namespace korvel

// A uniform value on [0, 1] from one integer draw: 0 gives 0, 32767 gives exactly 1.
// Returned in double precision, not rounded to float.
double RandomUniform();

// A normal value with the given mean and standard deviation, by the polar method;
// of the two values an accepted pair could give, the one from its first uniform.
float RandomGauss(float mean, float deviation);
