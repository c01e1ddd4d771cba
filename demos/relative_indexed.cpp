// Relative-indexed addressing: the instruction names a base register B and an index register X
// and carries a displacement D; the three-input adder sums their contents into the effective
// address in main memory.
#include "demos/relative_indexed.h"

#include "console/console.h"
#include "demos/demo_loop.h"
#include "demos/demos.h"

namespace {

// The base registers are the register memory's rows 1-8, the index registers main memory's.
constexpr TablePlace BaseRegistersPlace{7, 11, 10, 19};
constexpr TablePlace IndexRegistersPlace{34, 11, 37, 46};

// A prompt is wiped from the column right of the box, one before its "<<".
constexpr InstructionRegister Instruction{
    .row = 5,
    .prompts = {" введите адрес базы B "_cp, " введите адрес индекса X "_cp,
                " введите смещение D "_cp},
    .prompt_column = 52,
    .wipe_column = 51};

}  // namespace

void draw_relative_indexed_screen() {
    fill_random_bits(MemoryCells, 1, 8);
    fill_random_bits(RegisterFile, 1, 8);
    begin_demo_screen(20, 1,
                      {"┌──────────────────────────────────────┐"_cp,
                       "│ ОТНОСИТЕЛЬНО - ИНДЕКСНАЯ  АДРЕСАЦИЯ  │"_cp,
                       "└──────────────────────────────────────┘"_cp});
    draw_instruction_register(Instruction);
    show_first_prompt(Instruction);
    set_foreground(10);
    write_lines(7, 9, {"      Базовые       "_cp, "   Регистры СОЗУ    "_cp});
    draw_bit_table(RegisterTable, BaseRegistersPlace, 8, AddressTable3, RegisterFile);
    write_lines(34, 9, {"     Индексные     "_cp, "  регистры  СОЗУ   "_cp});
    draw_bit_table(RegisterTable, IndexRegistersPlace, 8, AddressTable3, MemoryCells);
}

void draw_three_input_adder(BitRow<4> base, BitRow<4> index, BitRow<3> displacement) {
    int effective_address = code4_value(base) + code4_value(index) + code3_value(displacement);
    value_to_bits6(static_cast<std::uint8_t>(effective_address), SumBits[1]);
    write_at(62, 8, "┌─┐"_cp);
    write_text(" ┌─┐"_cp);
    write_text(" ┌─┐"_cp);
    write_at(62, 13, "└┬┘"_cp);
    write_text(" └┬┘"_cp);
    write_text(" └┬┘"_cp);
    write_at(62, 14, "+│ "_cp);
    write_text(" +│ "_cp);
    write_text(" +│ "_cp);
    write_at(62, 15, " └───┼───┘ "_cp);
    write_at(60, 16, "┌──────┴──────┐ "_cp);
    write_at(60, 17, "│             │ "_cp);
    write_at(60, 18, "└─────────────┘ "_cp);
    // The input columns, top to bottom element 1 first; D, one bit shorter, starts a row lower so
    // that all three end level.
    constexpr std::string_view Side = "│"_cp;
    constexpr int InputsTop = 8;  // the inputs' top lines
    for (std::size_t i = 1; i <= 4; ++i) {
        int row = InputsTop + static_cast<int>(i);
        move_to(62, row);
        write_text(Side);
        write_number(base[i]);
        write_text(Side);
        move_to(66, row);
        write_text(Side);
        write_number(index[i]);
        write_text(Side);
        if (i == 1) {
            write_text(" │ │"_cp);
        } else {
            move_to(70, row);
            write_text(Side);
            write_number(displacement[i - 1]);
            write_text(Side);
        }
        new_line();
    }
    move_to(62, 17);
    write_spaced_bits(SumBits[1]);
    dim_attribute();
    set_foreground(3);
    write_at(60, 19, " Исполнительный "_cp);
    write_at(62, 20, " адрес в ОП "_cp);
    write_at(62, 7, " Аб  I   D "_cp);
    set_foreground(15);
    write_at(60, 5, "С У М М А Т О Р"_cp);
    restore_attribute();
}

namespace {

void relative_indexed_codes_and_result() {
    read_codes(Instruction);
    std::size_t base_number = code3_value(EntryCodes[1]) + 1u;  // the base register B names
    int base_row = BaseRegistersPlace.window_row(base_number);
    std::size_t index_number = code3_value(EntryCodes[2]) + 1u;  // the index register X names
    int index_row = IndexRegistersPlace.window_row(index_number);

    set_foreground(15);
    move_to(6, base_row);
    write_char('>');
    move_to(27, base_row);
    write_char('>');
    mark_table_row(BaseRegistersPlace, base_number, EntryCodes[1], RegisterFile[base_number]);
    set_foreground(15);
    move_to(33, index_row);
    write_char('>');
    write_at(54, index_row, "> "_cp);
    dim_attribute();
    set_foreground(3);
    write_at(55, index_row, "I "_cp);
    move_to(32, index_row);
    write_char('X');
    write_at(28, base_row, "Aб "_cp);
    move_to(5, base_row);
    write_char('B');
    restore_attribute();
    mark_table_row(IndexRegistersPlace, index_number, AddressTable3[index_number],
                   MemoryCells[index_number]);

    draw_three_input_adder(RegisterFile[base_number], MemoryCells[index_number], EntryCodes[3]);
}

}  // namespace

void run_relative_indexed_demo() {
    run_demonstration_loop(draw_relative_indexed_screen, relative_indexed_codes_and_result);
}
