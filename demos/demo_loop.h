// The loop that every demonstration runs: refill and redraw the screen, read the codes, show the
// result, then Esc back to the menu or any other key for a new repetition.
#pragma once

#include <cstddef>
#include <string_view>

#include "console/console.h"
#include "machine/machine.h"

// `draw_screen` refills the tables the demonstration shows and draws its fixed screen;
// `codes_and_result` reads the code fields and draws the result.
void run_demonstration_loop(void (*draw_screen)(), void (*codes_and_result)());

// One code field: white on magenta, the digits into `EntryCodes` row `code_row`.
void read_code_field(std::size_t code_row, int column, int row);

// Texts at positions, as the screens are drawn: `move_to`, then `write_text`.
void write_at(int column, int row, std::string_view text);

// A table of bit rows drawn line by line: its frame line with the address digits and the data
// digits written into it, for rows 1..count on window rows first_row..first_row + count - 1.
template <std::size_t Rows, std::size_t AddressBits, std::size_t DataRows, std::size_t DataBits>
void draw_table_rows(std::string_view frame_line, int frame_column, int first_row, int count,
                     const BitTable<Rows, AddressBits>& addresses, int address_column,
                     const BitTable<DataRows, DataBits>& data, int data_column) {
    for (int i = 1; i <= count; ++i) {
        int row = first_row + i - 1;
        write_at(frame_column, row, frame_line);
        move_to(address_column, row);
        write_bits(addresses[static_cast<std::size_t>(i)]);
        move_to(data_column, row);
        write_bits(data[static_cast<std::size_t>(i)]);
    }
}

// Bits as the adder panels show them: elements first..last, each digit followed by one blank.
template <std::size_t N>
void write_spaced_bits(const BitRow<N>& row, std::size_t first = 1, std::size_t last = N) {
    for (std::size_t element = first; element <= last; ++element) {
        write_digit(row[element]);
        write_char(' ');
    }
}
