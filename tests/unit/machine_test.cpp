// The model machine's conversions, constant tables and random fill.
#include "machine/machine.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Arguments go in reading order, so a becomes element 1, the high bit. The casts are needed
// because brace initialization rejects narrowing from int.
BitRow<3> row3(int a, int b, int c) {
    return {{std::uint8_t(a), std::uint8_t(b), std::uint8_t(c)}};
}
BitRow<4> row4(int a, int b, int c, int d) {
    return {{std::uint8_t(a), std::uint8_t(b), std::uint8_t(c), std::uint8_t(d)}};
}

TEST(MachineConversions, CodeValues) {
    EXPECT_EQ(code3_value(row3(0, 0, 0)), 0);
    EXPECT_EQ(code3_value(row3(1, 0, 1)), 5);
    EXPECT_EQ(code3_value(row3(1, 1, 1)), 7);
    EXPECT_EQ(code3_value(row3(1, 0, 0)), 4);  // element 1 is the high bit
    EXPECT_EQ(code4_value(row4(1, 0, 0, 0)), 8);
    EXPECT_EQ(code4_value(row4(0, 0, 0, 1)), 1);
    EXPECT_EQ(code4_value(row4(1, 1, 1, 1)), 15);
    EXPECT_EQ(code4_value(row4(0, 1, 1, 0)), 6);
}

TEST(MachineConversions, ValueToBits6DropsTheHighBits) {
    // Only the low six bits survive: 64 is 1000000 in binary and leaves 000000, while 70 = 64 + 6
    // leaves 000110.
    const std::pair<int, const char*> cases[] = {{0, "000000"},  {37, "100101"}, {63, "111111"},
                                                 {64, "000000"}, {70, "000110"}, {10, "001010"}};
    for (const auto& [value, digits] : cases) {
        BitRow<6> row;
        // 7 is not a bit, so an element the conversion failed to write would show up as '7'
        // instead of passing for a 0.
        row.elements.fill(7);
        value_to_bits6(static_cast<std::uint8_t>(value), row);
        std::string shown;
        for (std::size_t k = 1; k <= 6; ++k)
            shown += char('0' + row[k]);
        EXPECT_EQ(shown, digits) << value;
    }
}

TEST(MachineTables, AddressTablesLabelEachRowWithItsOwnCode) {
    // Rows count from 1 but codes from 0, so row 6 holds 101, which is 5.
    for (std::size_t i = 1; i <= 8; ++i)
        EXPECT_EQ(code3_value(AddressTable3[i]), i - 1);
    for (std::size_t i = 1; i <= 16; ++i)
        EXPECT_EQ(code4_value(AddressTable4[i]), i - 1);
    EXPECT_EQ(AddressTable3[6], row3(1, 0, 1));
    EXPECT_EQ(AddressTable4[9], row4(1, 0, 0, 0));
}

TEST(MachineRandomFill, DrawsOneBitPerElementInOrder) {
    // The reference stream: 64 bits for memory and then 32 for the registers, 96 draws in all.
    seed_random_source(1234);
    std::vector<std::uint8_t> draws;
    for (int i = 0; i < 16 * 4 + 8 * 4; ++i)
        draws.push_back(random_bit());

    // Seeding again with the same value replays the stream. Memory must be filled first, because k
    // runs on through both tables: draws 0 to 63 are compared with memory, 64 to 95 with the
    // registers.
    seed_random_source(1234);
    fill_random_bits(MemoryCells, 1, 16);
    fill_random_bits(RegisterFile, 1, 8);
    std::size_t k = 0;
    for (std::size_t row = 1; row <= 16; ++row)
        for (std::size_t element = 1; element <= 4; ++element)
            ASSERT_EQ(MemoryCells[row][element], draws[k++]) << row << "," << element;
    for (std::size_t row = 1; row <= 8; ++row)
        for (std::size_t element = 1; element <= 4; ++element)
            ASSERT_EQ(RegisterFile[row][element], draws[k++]) << row << "," << element;
    for (std::uint8_t bit : draws)
        ASSERT_LE(bit, 1);
}

TEST(MachineRandomFill, RowsOutsideTheRangeStayAsTheyWere) {
    // All ones beforehand, so any 0 drawn into rows 9 to 16 would be noticed.
    for (std::size_t row = 1; row <= 16; ++row)
        MemoryCells[row].elements.fill(1);
    fill_random_bits(MemoryCells, 1, 8);
    for (std::size_t row = 9; row <= 16; ++row)
        EXPECT_EQ(MemoryCells[row], row4(1, 1, 1, 1));
}

TEST(MachineRandomFill, MemoryAndRegisterFileAreSeparateStorage) {
    for (std::size_t row = 1; row <= 8; ++row)
        RegisterFile[row] = row4(1, 0, 1, 0);
    seed_random_source(99);
    fill_random_bits(MemoryCells, 1, 16);
    for (std::size_t row = 1; row <= 8; ++row)
        EXPECT_EQ(RegisterFile[row], row4(1, 0, 1, 0));
    // Now the other direction: memory is zeroed, so a 1 that strays in from the register fill
    // shows.
    for (std::size_t row = 1; row <= 16; ++row)
        MemoryCells[row] = row4(0, 0, 0, 0);
    fill_random_bits(RegisterFile, 1, 8);
    for (std::size_t row = 1; row <= 16; ++row)
        EXPECT_EQ(MemoryCells[row], row4(0, 0, 0, 0));
}

TEST(MachineRandomFill, BothBitsOccur) {
    seed_random_source(7);
    int ones = 0;
    for (int i = 0; i < 1000; ++i)
        ones += random_bit();
    // A fair bit gives about 500 ones with a standard deviation near 16, so these bounds lie some
    // six deviations out.
    EXPECT_GT(ones, 400);
    EXPECT_LT(ones, 600);
}

}  // namespace
