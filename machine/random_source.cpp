#include "machine/random_source.h"

#include <random>

namespace {
std::mt19937 Source;
}

void seed_random_source(std::uint32_t seed) {
    Source.seed(seed);
}

// The top bit of one draw: the generator's best bit.
std::uint8_t random_bit() {
    return static_cast<std::uint8_t>(Source() >> 31);
}
