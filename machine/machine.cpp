/*
 * Converts rows of bits to numbers and back by binary weight: 1, 0, 1 gives 4 + 0 + 1 = 5.
 */
#include "machine/machine.h"

#include "console/console.h"

MachineTables Machine;

std::uint8_t code3_value(const BitRow<3>& row) {
    return static_cast<std::uint8_t>(4 * row[1] + 2 * row[2] + row[3]);
}

std::uint8_t code4_value(const BitRow<4>& row) {
    return static_cast<std::uint8_t>(8 * row[1] + 4 * row[2] + 2 * row[3] + row[4]);
}

void value_to_bits6(std::uint8_t value, BitRow<6>& row) {
    // Takes the lowest bit first, so a value over 63 loses its high bits.
    for (std::size_t element = 6; element >= 1; --element) {
        row[element] = value % 2;
        value /= 2;
    }
}

void write_digit(std::uint8_t bit) {
    write_number(bit);
}
