// The model machine: its tables of bits, the conversions between bit rows and numbers, the random
// fill and the writing of a row of bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "machine/random_source.h"

// A fixed-length row of bits, one byte per bit holding 0 or 1, numbered from 1; element 1 is the
// most significant.
template <std::size_t N>
struct BitRow {
    static constexpr std::size_t Length = N;
    std::array<std::uint8_t, N> elements{};

    constexpr std::uint8_t& operator[](std::size_t element) { return elements[element - 1]; }
    constexpr std::uint8_t operator[](std::size_t element) const { return elements[element - 1]; }
    friend constexpr bool operator==(const BitRow&, const BitRow&) = default;
};

// A table of bit rows, numbered from 1.
template <std::size_t Rows, std::size_t N>
struct BitTable {
    static constexpr std::size_t RowCount = Rows;
    std::array<BitRow<N>, Rows> rows{};

    constexpr BitRow<N>& operator[](std::size_t row) { return rows[row - 1]; }
    constexpr const BitRow<N>& operator[](std::size_t row) const { return rows[row - 1]; }
};

// Row i holds the code of i - 1: the "Адрес" column of every table on screen.
template <std::size_t Rows, std::size_t N>
constexpr BitTable<Rows, N> make_address_table() {
    BitTable<Rows, N> table{};
    for (std::size_t row = 1; row <= Rows; ++row)
        for (std::size_t element = 1; element <= N; ++element)
            table[row][element] = static_cast<std::uint8_t>(((row - 1) >> (N - element)) & 1);
    return table;
}

// The digits that write_bits puts on the screen for a row, as text: a run of 0 and 1, element 1
// first.
template <std::size_t N>
std::string digits_of(const BitRow<N>& row) {
    std::string digits;
    for (std::size_t element = 1; element <= N; ++element)
        digits += static_cast<char>('0' + row[element]);
    return digits;
}

inline constexpr BitTable<8, 3> AddressTable3 = make_address_table<8, 3>();
inline constexpr BitTable<16, 4> AddressTable4 = make_address_table<16, 4>();

// The machine's tables, which live for the whole run, in one list: whatever keeps or compares the
// machine's state (the tests) takes them all from it.
struct MachineTables {
    BitTable<16, 4> MemoryCells;     // main-memory cells (ОП)
    BitTable<8, 4> RegisterFile;     // register memory (СОЗУ)
    BitTable<8, 3> IndexRegisters3;  // index registers of the indexed demonstration
    BitTable<8, 7> BaseRegisters7;   // base registers of the combination demonstration
    BitTable<3, 3> EntryCodes;       // the codes typed into the instruction register's fields
    BitTable<1, 6> SumBits;          // the three-input adder's result
    bool RepeatDemo = false;         // the running demonstration is to be repeated
};
extern MachineTables Machine;

// Each table by its own name.
inline BitTable<16, 4>& MemoryCells = Machine.MemoryCells;
inline BitTable<8, 4>& RegisterFile = Machine.RegisterFile;
inline BitTable<8, 3>& IndexRegisters3 = Machine.IndexRegisters3;
inline BitTable<8, 7>& BaseRegisters7 = Machine.BaseRegisters7;
inline BitTable<3, 3>& EntryCodes = Machine.EntryCodes;
inline BitTable<1, 6>& SumBits = Machine.SumBits;
inline bool& RepeatDemo = Machine.RepeatDemo;

std::uint8_t code3_value(const BitRow<3>& row);
std::uint8_t code4_value(const BitRow<4>& row);
void value_to_bits6(std::uint8_t value, BitRow<6>& row);

// Each element of rows first..last, in order, gets one draw of the random source.
template <std::size_t Rows, std::size_t N>
void fill_random_bits(BitTable<Rows, N>& table, std::size_t first_row, std::size_t last_row) {
    for (std::size_t row = first_row; row <= last_row; ++row)
        for (std::size_t element = 1; element <= N; ++element)
            table[row][element] = random_bit();
}

// The digits of the row at the cursor, element 1 first, in the current attribute.
void write_digit(std::uint8_t bit);
template <std::size_t N>
void write_bits(const BitRow<N>& row) {
    for (std::size_t element = 1; element <= N; ++element)
        write_digit(row[element]);
}
