// The command line of korvel-train.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TrainerOptions {
    bool seedGiven = false;
    std::uint32_t seed = 0;
    int steps = 1000;
    std::string dir = ".";
    std::string dumpWeights;  // empty: no dump
    bool exportField = false;
    int fieldRow = 0;
    int fieldCol = 0;
};

extern const char* const TrainerUsage;

// Parses the arguments after the program name. Returns an empty string on success,
// else what is wrong with them (a usage error).
std::string ParseTrainerOptions(const std::vector<std::string>& args, TrainerOptions& options);
