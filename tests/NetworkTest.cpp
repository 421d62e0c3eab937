/*
 * Seeds the generator with 1 and checks one draw against 32767.
 */
#include <gtest/gtest.h>
#include "model/Random.h"
TEST(Net, Placeholder) { RandomSeed(1); EXPECT_LE(RandomInteger(), 32767); }
