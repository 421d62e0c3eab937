// Helpers of the kernel tests: networks built in pairs, one by the reference kernels and
// one by the fast ones, and a byte-for-byte comparison of everything the model defines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/Korvelmodel.h"
#include "model/OrientationMap.h"

namespace kerneltest {

// A reference network and a fast one, constructed with `parameters` from the same seed
// by the reference and the fast construction.
struct Pair {
    std::unique_ptr<KORVEL> reference;
    std::unique_ptr<KORVEL> fast;
};
Pair MakePair(std::uint32_t seed, const korvel::Parameters& parameters = korvel::DefaultParameters);

// The first difference between two networks, or "" when there is none: every weight at
// every position of every unit's windows (afferent both eyes, excitatory core, inhibitory
// ring), both retinas, both activity sheets and StepCount, compared bit for bit.
std::string FirstDifference(const KORVEL& a, const KORVEL& b);

// The first of the networks' arrays (retinas, activity sheets, weight sets) whose bytes
// differ anywhere, with the flat index of the first differing float; "" when every array
// holds the same bytes.
std::string FirstDifferentArray(const KORVEL& a, const KORVEL& b);

// `steps` iterations of `net` by the reference kernels, each on the next random input;
// returns the run log they write.
std::string TrainWithReference(KORVEL& net, int steps);

// Bitwise equality of two float sheets; "" or the first differing cell.
std::string SheetDifference(const char* name, const korvel::Sheet& a, const korvel::Sheet& b);

// A text stream in a temporary file, read back whole.
class CapturedText {
public:
    CapturedText();
    ~CapturedText();
    CapturedText(const CapturedText&) = delete;
    CapturedText& operator=(const CapturedText&) = delete;
    FILE* Stream() const { return file_; }
    std::string Text() const;

private:
    FILE* file_;
};

// What a map measurement hands out: the callbacks in order, the angles, the log text and
// the left retina it leaves.
struct MapRecord {
    std::vector<std::string> callbacks;
    std::vector<float> angles;
    std::string log;
    std::vector<float> retinaLeft;
};
MapRecord MeasureWithReference(KORVEL& net, int margin);
MapRecord MeasureWithFast(KORVEL& net, int margin);
void ExpectSameMap(const MapRecord& reference, const MapRecord& fast);

// Kernel variants a test runs: compute threads, and whether the wide (AVX2) learning
// path may be taken where the processor has it.
struct Variant {
    int threads;
    bool wide;
};
std::string Describe(const Variant& variant);
void Use(const Variant& variant);

// Sets the compute threads and the wide path back to their defaults after a test.
class KernelTest : public ::testing::Test {
protected:
    void TearDown() override;
};

}  // namespace kerneltest
