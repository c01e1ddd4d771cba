// The loop that every demonstration runs: refill and redraw the screen, read the codes, show the
// result, then Esc back to the menu or any other key for a new repetition.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "console/console.h"
#include "machine/machine.h"

// `draw_screen` refills the tables the demonstration shows and draws its fixed screen;
// `codes_and_result` reads the code fields and draws the result.
void run_demonstration_loop(void (*draw_screen)(), void (*codes_and_result)());

// One code field: white on magenta, the digits into `EntryCodes` row `code_row`.
void read_code_field(std::size_t code_row, int column, int row);

// Begins a demonstration's screen: the window cleared to black, then the title's box in yellow,
// its lines from (column, row).
void begin_demo_screen(int column, int row, std::initializer_list<std::string_view> title_box);

// "Регистр команд:" in magenta on black, and the instruction register's box, white on magenta,
// its three lines from `row` on.
void draw_instruction_register(int row, std::string_view top, std::string_view fields,
                               std::string_view bottom);

// The blinking light red "<<" at (column, row) and the prompt behind it, light red on black.
void show_prompt(int column, int row, std::string_view prompt);

// The instruction register with one address field, as the direct and indirect screens show it.
inline constexpr std::string_view OneFieldTop = "╔═════╦════╦═════╗"_cp;
inline constexpr std::string_view OneFieldFields = "║ КОп ║ ПА ║     ║"_cp;
inline constexpr std::string_view OneFieldBottom = "╚═════╩════╩═════╝"_cp;

// The instruction register with two address fields, as the indexed and combination screens show it.
inline constexpr std::string_view TwoFieldTop = "╔═════╦════╦═════╦═════╗"_cp;
inline constexpr std::string_view TwoFieldFields = "║ КОп ║ ПА ║     ║     ║"_cp;
inline constexpr std::string_view TwoFieldBottom = "╚═════╩════╩═════╩═════╝"_cp;

// Reads the two codes into those fields, each asked for by its prompt from (47, 7); the prompt is
// wiped once both are in.
void read_two_field_codes(std::string_view first_prompt, std::string_view second_prompt);

// Wipes row `row` from `column` to the window's edge (blinking light red on black, the colours
// of the "<<") and shows the next prompt there.
void replace_prompt(int column, int row, std::string_view prompt);

// The lines of a table of registers or memory cells.
struct TableFrame {
    std::string_view top, titles, separator, row, bottom;
};

// The table of eight rows that most screens show: a 3-digit address and a data column.
inline constexpr TableFrame RegisterTable{"┌───────┬──────────┐"_cp, "│ Адрес │  Данные  │"_cp,
                                          "├───────┼──────────┤"_cp, "│       │          │"_cp,
                                          "└───────┴──────────┘"_cp};

// Where a table stands on the window: its frame from (column, top_row), and the columns of the
// address digits and of the data digits of its rows.
struct TablePlace {
    int column, top_row, address_column, data_column;

    // The window row of the table's row `row` (numbered from 1): the top line, the titles and the
    // separator come first.
    constexpr int window_row(std::size_t row) const {
        return top_row + 3 + static_cast<int>(row) - 1;
    }
};

// The address and the data digits of the table's row `row` (numbered from 1), in the colours in
// force.
template <std::size_t AddressBits, std::size_t DataBits>
void write_row_bits(const TablePlace& place, std::size_t row, const BitRow<AddressBits>& address,
                    const BitRow<DataBits>& data) {
    move_to(place.address_column, place.window_row(row));
    write_bits(address);
    move_to(place.data_column, place.window_row(row));
    write_bits(data);
}

// A whole table in the current colours: its head, then rows 1..count, each its frame line with the
// address and the data digits written into it, then its bottom line.
template <std::size_t Rows, std::size_t AddressBits, std::size_t DataRows, std::size_t DataBits>
void draw_bit_table(const TableFrame& frame, const TablePlace& place, std::size_t count,
                    const BitTable<Rows, AddressBits>& addresses,
                    const BitTable<DataRows, DataBits>& data) {
    write_lines(place.column, place.top_row, {frame.top, frame.titles, frame.separator});
    for (std::size_t row = 1; row <= count; ++row) {
        write_at(place.column, place.window_row(row), frame.row);
        write_row_bits(place, row, addresses[row], data[row]);
    }
    write_at(place.column, place.window_row(count) + 1, frame.bottom);
}

// Marks the row `row` that the codes select: its address and data digits written again in yellow,
// on the background in force.
template <std::size_t AddressBits, std::size_t DataBits>
void mark_table_row(const TablePlace& place, std::size_t row, const BitRow<AddressBits>& address,
                    const BitRow<DataBits>& data) {
    set_foreground(14);
    write_row_bits(place, row, address, data);
}

// The register that the first code field names, in `registers` as the table at `place` shows
// them: `pointer` left of its row, `label` right of it followed by the register's contents, and the
// row marked. The two-field screens show their register so before their panel.
template <std::size_t Bits>
const BitRow<Bits>& show_named_register(const TablePlace& place, const BitTable<8, Bits>& registers,
                                        int pointer_column, std::string_view pointer,
                                        int label_column, std::string_view label) {
    std::size_t number = code3_value(EntryCodes[1]) + 1u;
    const BitRow<Bits>& contents = registers[number];
    int row = place.window_row(number);
    write_at(pointer_column, row, pointer);
    write_at(label_column, row, label);
    write_bits(contents);
    mark_table_row(place, number, EntryCodes[1], contents);
    return contents;
}

// Bits as the adder panels show them: elements first..last, each digit followed by one blank.
template <std::size_t N>
void write_spaced_bits(const BitRow<N>& row, std::size_t first = 1, std::size_t last = N) {
    for (std::size_t element = first; element <= last; ++element) {
        write_digit(row[element]);
        write_char(' ');
    }
}
