// The model's random sources: one integer generator with 15-bit values and the two
// real-valued sources built on it. Every draw of the model comes from the generator's
// current state, in a fixed order. Each run (Run.h) owns a generator state of its own and
// makes it the current one while it draws; with one run in a process, the current state
// is simply that run's, and these functions set and read it directly.
#pragma once

#include <cmath>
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

// The generator's sequence on a state of the caller's own. RandomInteger, RandomUniform and
// RandomGauss draw through one of these on the generator's state, so from the same state
// a stream gives the same values: kernels use streams to draw known stretches of the
// sequence on several threads.
class RandomStream {
public:
    explicit RandomStream(std::uint32_t state) : state_(state) {}
    std::uint32_t State() const { return state_; }
    int Integer()
    {
        state_ = state_ * 1103515245u + 12345u;
        return static_cast<int>((state_ / 65536u) % 32768u);
    }
    // The model scales by 1/32767 held to a 64-bit mantissa, then rounds to double. A
    // correctly rounded division by 32767 gives that same double for each of the 32,768
    // draws, whereas multiplying by the double 1/32767 is off by one ulp for some draws.
    double Uniform() { return Integer() / 32767.0; }
    float Gauss(float mean, float deviation)
    {
        float x, s;
        PolarPair(x, s);
        const double s2 = s;
        return static_cast<float>(std::sqrt(std::log(s2) * -2.0 / s2) * x * deviation + mean);
    }
    // The draws of one Gauss, without computing its value (about three times as fast).
    void SkipGauss();

private:
    // Pairs of uniforms up to the first inside the unit circle: its first value, and x² + y².
    void PolarPair(float& x, float& s)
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
    std::uint32_t state_;
};

}  // namespace korvel

// A uniform value on [0, 1] from one integer draw: 0 gives 0, 32767 gives exactly 1.
// Returned in double precision, not rounded to float.
double RandomUniform();

// A normal value with the given mean and standard deviation, by the polar method;
// of the two values an accepted pair could give, the one from its first uniform.
float RandomGauss(float mean, float deviation);
