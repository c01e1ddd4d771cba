// The five demonstrations' screens as the tests expect them, one description for both the
// whole-program tests (tables from the machine, checked on the screen model) and the end-to-end
// tests (tables read off the terminal, checked through libvterm): the fixed screen with its
// tables and prompt while a code is typed, and the result's marks and panels built from the typed
// codes and the table contents. Positions are window positions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "tests/support/screen_expectations.h"

// A table's data column as its digits, one string a row, row 1 first.
using TableDigits = std::vector<std::string>;

// Rows 1..count of `table` as the digits write_bits shows.
template <std::size_t Rows, std::size_t N>
TableDigits table_digits(const BitTable<Rows, N>& table, std::size_t count = Rows) {
    TableDigits digits;
    for (std::size_t row = 1; row <= count; ++row)
        digits.push_back(digits_of(table[row]));
    return digits;
}

// Each digit followed by a blank, as the adder panels write bits.
std::string spaced(std::string_view digits);

// Menu item 1, direct addressing. `memory`: the eight memory cells.
ScreenPicture direct_entry(const TableDigits& memory);
ScreenPicture direct_result(const TableDigits& memory, const std::string& code);

// Menu item 2, indirect register addressing. `registers`: the eight registers of the register
// memory; `memory`: the sixteen memory cells.
ScreenPicture indirect_entry(const TableDigits& registers, const TableDigits& memory);
ScreenPicture indirect_result(const TableDigits& registers, const TableDigits& memory,
                              const std::string& code);

// Menu item 3, indexed register addressing. `registers`: the eight index registers; the index
// register address X typed first, then the base address.
ScreenPicture indexed_entry(const TableDigits& registers);
ScreenPicture indexed_base_entry(const TableDigits& registers, const std::string& x);
ScreenPicture indexed_result(const TableDigits& registers, const std::string& x,
                             const std::string& base);

// Menu item 4, relative addressing by combination. `base_registers`: the eight seven-digit base
// registers; the base register B typed first, then the displacement D.
ScreenPicture combination_entry(const TableDigits& base_registers);
ScreenPicture combination_displacement_entry(const TableDigits& base_registers,
                                             const std::string& b);
ScreenPicture combination_result(const TableDigits& base_registers, const std::string& b,
                                 const std::string& d);

// Menu item 5, relative-indexed addressing. `base_registers` and `index_registers`: the two
// tables of eight four-digit registers; B, X and D typed in that order. The index row's yellow
// rewrites and the adder panel stand on `background`, the start-up attribute's background.
ScreenPicture relative_indexed_entry(const TableDigits& base_registers,
                                     const TableDigits& index_registers);
ScreenPicture relative_indexed_index_entry(const TableDigits& base_registers,
                                           const TableDigits& index_registers,
                                           const std::string& b);
ScreenPicture relative_indexed_displacement_entry(const TableDigits& base_registers,
                                                  const TableDigits& index_registers,
                                                  const std::string& b, const std::string& x);
ScreenPicture relative_indexed_result(const TableDigits& base_registers,
                                      const TableDigits& index_registers, const std::string& b,
                                      const std::string& x, const std::string& d,
                                      int background = 0);
