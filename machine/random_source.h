// The one pseudo-random source of the program: seeded once at start-up from the time of day, it
// yields 0 or 1 with equal chance.
#pragma once

#include <cstdint>

void seed_random_source(std::uint32_t seed);
std::uint8_t random_bit();
