// The three-input adder of relative-indexed addressing: base + index + displacement stored as the
// six-bit effective address, and shown in its panel's input columns and result box.
#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "demos/relative_indexed.h"
#include "tests/support/bit_rows.h"
#include "tests/support/program_runner.h"
#include "tests/support/scripted_terminal.h"

namespace {

struct SumCase {
    const char* base;
    const char* index;
    const char* displacement;
    const char* sum;
};

TEST(ThreeInputAdder, StoresAndShowsTheSixBitSum) {
    const SumCase cases[] = {
        {"1111", "1111", "111", "100101"},  // 37, the largest sum: no bit is lost
        {"0000", "0000", "000", "000000"},
        {"0101", "0011", "010", "001010"},  // 10
        {"1000", "0001", "100", "001101"},  // 8 + 1 + 4: element 1 carries the high weight
    };
    ScriptedTerminal device;
    for (const SumCase& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.index + " + " + c.displacement);
        reset_console();
        attach_terminal(device.core());
        set_window(2, 2, 79, 23);
        SumBits[1] = bits_of<6>("010101");  // whatever an earlier repetition left
        set_background(0);
        set_foreground(14);
        draw_three_input_adder(bits_of<4>(c.base), bits_of<4>(c.index), bits_of<3>(c.displacement));

        EXPECT_EQ(digits_of(SumBits[1]), c.sum);
        std::string shown;
        for (int k = 0; k < 6; ++k)
            shown += window_bytes(62 + 2 * k, 17, 1);
        EXPECT_EQ(shown, c.sum) << "the result box, element 1 first";
        std::string base, index, displacement;
        for (int row = 9; row <= 12; ++row) {
            base += window_bytes(63, row, 1);
            index += window_bytes(67, row, 1);
            if (row >= 10) displacement += window_bytes(71, row, 1);
        }
        EXPECT_EQ(base, c.base);
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(displacement, c.displacement) << "D's last bit level with the others'";
        EXPECT_EQ(window_bytes(71, 9, 1), " ") << "the empty top cell of D's column";
        EXPECT_EQ(Screen.attribute, Screen.startup_attribute);
    }
}

}  // namespace
