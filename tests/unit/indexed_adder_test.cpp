// The three-bit adder of the indexed register addressing demonstration.
#include <gtest/gtest.h>

#include "demos/indexed.h"
#include "tests/support/bit_rows.h"

namespace {

TEST(IndexedAdder, SumsWithTheCarryFirst) {
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
    };
    const Case cases[] = {
        {"111", "111", "1110"},  // every column carries
        {"000", "000", "0000"},  // no carry: the sum still shows four digits
        {"101", "011", "1000"},  // a carry out with all three sum bits 0
        {"001", "001", "0010"},  // carry from the low column only
        {"010", "010", "0100"},  // carry from the middle column only
        {"100", "100", "1000"},  // carry out of the high column only
        {"011", "001", "0100"},  // a carry that runs through two columns
        {"110", "001", "0111"},  // no column carries
        {"001", "111", "1000"},  // the carry runs through all three
        {"000", "101", "0101"},
    };
    for (const Case& c : cases) {
        BitRow<4> sum = add_bits3(bits_of<3>(c.a), bits_of<3>(c.b));
        EXPECT_EQ(digits_of(sum), c.sum) << c.a << " + " << c.b;
    }
}

TEST(IndexedAdder, EveryPairSumsToItsValue) {
    for (int a = 0; a < 8; ++a)
        for (int b = 0; b < 8; ++b) {
            BitRow<3> x{{std::uint8_t(a >> 2), std::uint8_t((a >> 1) & 1), std::uint8_t(a & 1)}};
            BitRow<3> y{{std::uint8_t(b >> 2), std::uint8_t((b >> 1) & 1), std::uint8_t(b & 1)}};
            BitRow<4> sum = add_bits3(x, y);
            int value = 8 * sum[1] + 4 * sum[2] + 2 * sum[3] + sum[4];
            EXPECT_EQ(value, a + b) << a << " + " << b;
            for (std::size_t k = 1; k <= 4; ++k)
                EXPECT_LE(sum[k], 1) << a << " + " << b;
        }
}

}  // namespace
