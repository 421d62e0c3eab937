/*
 * Checks that the first draw after seeding with 1 is at most 32767.
 */
#include <gtest/gtest.h>
#include "model/Random.h"
TEST(Random, Placeholder) { RandomSeed(1); EXPECT_LE(RandomInteger(), 32767); }
