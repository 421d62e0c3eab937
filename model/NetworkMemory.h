// How much memory a network takes, and whether the machine has it: a sheet too large for
// the memory available is refused before anything is allocated.
#pragma once

#include <cstddef>
#include <new>
#include <string>
#include <utility>

#include "model/Parameters.h"

namespace korvel {

// Weights in the windows of every unit of a network of `p`: both afferent windows and the
// lateral window (core and ring), clipped to the sheets.
std::size_t WindowWeightCount(const Parameters& p);

// How a run holds the fast kernels' packed copy of the weights beside the weight stores:
// one of the two at a time, or both (a front end that reads the weights after every
// step; Run::HoldBothWeightCopies).
enum class WeightCopies { OneAtATime, Both };

// Bytes a network of `p` holds while it trains: its window weights and sheets, and where
// the fast kernels' layout holds, their packed copy of the weights (held as `copies`
// says), their retinas as the lanes read them and the settling buffer. An estimate from above of everything that grows with
// the sheets.
std::size_t NetworkBytes(const Parameters& p, WeightCopies copies = WeightCopies::OneAtATime);

// Bytes of memory the system can give now without swapping (MemAvailable); 0 when it
// does not say.
std::size_t AvailableMemoryBytes();

// Why a network of `p` cannot be made in `available` bytes, naming the bytes it needs, or
// an empty string. An `available` of 0 (unknown) refuses nothing.
std::string MemoryFault(const Parameters& p, WeightCopies copies = WeightCopies::OneAtATime,
                        std::size_t available = AvailableMemoryBytes());

// Thrown where a network is refused for MemoryFault: what() says why.
class NotEnoughMemory : public std::bad_alloc {
public:
    explicit NotEnoughMemory(std::string reason) : reason_(std::move(reason)) {}
    const char* what() const noexcept override { return reason_.c_str(); }

private:
    std::string reason_;
};

}  // namespace korvel
