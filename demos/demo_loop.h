// The loop that every demonstration runs: refill and redraw the screen, read the codes, show the
// result, then Esc back to the menu or any other key for a new repetition.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string_view>

#include "console/console.h"
#include "machine/machine.h"

// `draw_screen` refills the tables the demonstration shows and draws its fixed screen;
// `codes_and_result` reads the code fields and draws the result.
void run_demonstration_loop(void (*draw_screen)(), void (*codes_and_result)());

// Begins a demonstration's screen: the window cleared to black, then the title's box in yellow,
// its lines from (column, row).
void begin_demo_screen(int column, int row, std::initializer_list<std::string_view> title_box);

// The instruction register as a demonstration's screen shows it, and the prompts that ask for its
// codes. "Регистр команд:" stands left of a box from column 21: the fields КОп and ПА, then one
// address field of five columns for each prompt, the code typed into its middle three. Each
// prompt is a blinking "<<" and its text right of the box, on the fields' row.
struct InstructionRegister {
    int row;  // the box's top line; the label, the fields and the prompts stand on the row below
    // One for each address field, in the order the codes are typed; the rest empty.
    std::array<std::string_view, 3> prompts;
    int prompt_column;  // the "<<"
    // A prompt is wiped from here to the window's edge, or over `wipe_width` columns where the
    // screen goes on beyond it.
    int wipe_column;
    int wipe_width = 0;
    // The wipe between two prompts is in the colours of the "<<", not in those in force.
    bool wipe_in_prompt_colours = false;

    static constexpr int BoxColumn = 21;

    constexpr int field_row() const { return row + 1; }
    constexpr int fields() const {
        int count = 0;
        for (std::string_view prompt : prompts)
            count += !prompt.empty();
        return count;
    }
    // Where the first digit of address field `field` (1 for the first) goes: the box's bar, the
    // five columns of КОп, a bar, the four of ПА, a bar, then six columns for each field before,
    // and one into the field.
    static constexpr int field_column(int field) { return BoxColumn + 13 + 6 * (field - 1); }
};

// The register of the indexed and the combination screens: two fields on window row 7, each
// prompt from column 47, the wipe between them in the colours of the "<<".
constexpr InstructionRegister two_field_register(std::string_view first_prompt,
                                                 std::string_view second_prompt) {
    return {.row = 6,
            .prompts = {first_prompt, second_prompt},
            .prompt_column = 47,
            .wipe_column = 47,
            .wipe_in_prompt_colours = true};
}

// "Регистр команд:" in magenta on black, and the register's box, white on magenta.
void draw_instruction_register(const InstructionRegister& instruction);

// The first code's prompt.
void show_first_prompt(const InstructionRegister& instruction);

// Reads the codes into the register's fields and `EntryCodes` rows 1, 2, ... in turn, each field
// white on magenta: the first prompt already stands; each next one replaces the one before; the
// last is wiped once its code is in, the colours left white on black. `typed(field)`, where
// given, says what the code of each field but the last means, before the next prompt.
void read_codes(const InstructionRegister& instruction, void (*typed)(int field) = nullptr);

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

// The register that `code` names, in `registers` as the table at `place` shows them: `pointer`
// left of its row, `label` right of it followed by the register's contents, and the row marked.
// The two-field screens show their register so before their panel.
template <std::size_t Bits>
const BitRow<Bits>& show_named_register(const TablePlace& place, const BitTable<8, Bits>& registers,
                                        const BitRow<3>& code, int pointer_column,
                                        std::string_view pointer, int label_column,
                                        std::string_view label) {
    std::size_t number = code3_value(code) + 1u;
    const BitRow<Bits>& contents = registers[number];
    int row = place.window_row(number);
    write_at(pointer_column, row, pointer);
    write_at(label_column, row, label);
    write_bits(contents);
    mark_table_row(place, number, code, contents);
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

// ---- What a demonstration says of its screen (console/description.h) ------------------------
// Its panels are constant tables in window positions, its texts UTF-8; each description names the
// running demonstration.

// The window the demonstrations draw in is this wide (screen columns 2 to 79).
inline constexpr int WindowWidth = 78;

// The instruction register's items: a field for each code, named by `codes` in order, then the
// stretch where the prompts stand.
template <std::size_t Fields>
constexpr std::array<DescribedItem, Fields + 1> register_items(
    const InstructionRegister& instruction, std::array<std::string_view, Fields> codes) {
    std::array<DescribedItem, Fields + 1> items{};
    for (std::size_t k = 0; k < Fields; ++k)
        items[k] = {.label = codes[k],
                    .column = InstructionRegister::field_column(static_cast<int>(k) + 1),
                    .row = instruction.field_row(),
                    .digits = 3};
    int right = instruction.wipe_width > 0 ? instruction.wipe_column + instruction.wipe_width - 1
                                           : WindowWidth;
    items[Fields] = {.column = instruction.prompt_column,
                     .row = instruction.field_row(),
                     .right = right,
                     .bottom = instruction.field_row()};
    return items;
}

constexpr DescribedPanel register_panel(std::span<const DescribedItem> items) {
    return {.name = "Регистр команд", .items = items};
}

// The table at `place` as a panel: `rows` rows of `address_digits` and `data_digits` digits; the
// marks of a selected row stand in `marks`, left and right of it.
constexpr DescribedPanel table_panel(std::string_view name, const TablePlace& place, int rows,
                                     int address_digits, int data_digits,
                                     std::span<const ColumnSpan> marks) {
    return {.name = name,
            .table = {.top = place.window_row(1),
                      .rows = rows,
                      .address = {place.address_column, place.address_column + address_digits - 1},
                      .data = {place.data_column, place.data_column + data_digits - 1},
                      .marks = marks}};
}

// A panel of items: stretches of text and fields of digits.
constexpr DescribedPanel items_panel(std::string_view name, std::span<const DescribedItem> items) {
    return {.name = name, .items = items};
}

// A description's text, written as a row of texts and bit rows (their digits).
inline DescriptionText& operator<<(DescriptionText& text, std::string_view more) {
    return text += more;
}
template <std::size_t N>
DescriptionText& operator<<(DescriptionText& text, const BitRow<N>& row) {
    for (std::size_t element = 1; element <= N; ++element)
        text += static_cast<char>('0' + row[element]);
    return text;
}

// The screen is drawn: `text` says what to do first.
void describe_demo_screen(std::string_view text, std::span<const DescribedPanel> panels);
// A code has been typed (not the last): `text` says what it means and what comes next.
void describe_step(const DescriptionText& text);
// The result stands: `text` says how the effective address was formed and what it selects, and
// `selected` the rows of the screen's tables it marks.
void describe_result(const DescriptionText& text, std::initializer_list<SelectedRow> selected);
