// Indirect register addressing: the address field Aк names a register of the register memory
// (СОЗУ); the register's contents are the effective address Aисп of the operand in main memory.
#include "console/console.h"
#include "demos/demo_loop.h"
#include "demos/demos.h"

namespace {

// The sixteen memory cells have four-digit addresses: the address column is one wider.
constexpr TableFrame MemoryTable{"┌────────┬──────────┐"_cp, "│ Адрес  │  Данные  │"_cp,
                                 "├────────┼──────────┤"_cp, "│        │          │"_cp,
                                 "└────────┴──────────┘"_cp};

void draw_indirect_screen() {
    fill_random_bits(MemoryCells, 1, 16);
    fill_random_bits(RegisterFile, 1, 8);
    set_background(0);
    clear_window();
    set_foreground(14);
    write_lines(
        27, 2,
        {"┌─────────────────────┐"_cp, "│ КОСВЕННАЯ АДРЕСАЦИЯ │"_cp, "└─────────────────────┘"_cp});
    draw_instruction_register(6, "╔═════╦════╦═════╗"_cp, "║ КОп ║ ПА ║     ║"_cp,
                              "╚═════╩════╩═════╝"_cp);
    show_prompt(40, 7, " введите Aк"_cp);
    set_foreground(10);
    write_at(9, 10, "   Регистры СОЗУ    "_cp);
    draw_bit_table(RegisterTable, 9, 11, 8, AddressTable3, 12, RegisterFile, 21);
    write_at(55, 2, "     Ячейки ОП   "_cp);
    draw_bit_table(MemoryTable, 55, 3, 16, AddressTable4, 58, MemoryCells, 68);
    hide_cursor();
}

void indirect_codes_and_result() {
    read_code_field(1, 34, 7);
    std::uint8_t r = code3_value(EntryCodes[1]);
    int y1 = r + 14;
    set_background(0);
    // Only the prompt's stretch: the memory table's row 7 beyond it stays.
    write_at(40, 7, "              "_cp);
    write_at(3, y1, "Aк >>"_cp);
    write_at(30, y1, ">> Aисп "_cp);
    set_foreground(14);
    move_to(12, y1);
    write_bits(EntryCodes[1]);
    move_to(21, y1);
    write_bits(RegisterFile[r + 1u]);
    std::uint8_t m = code4_value(RegisterFile[r + 1u]);
    int y2 = m + 6;
    set_foreground(15);
    write_at(45, y2, "операнд <"_cp);
    write_at(77, y2, "< "_cp);
    write_at(45, y2 + 1, "= "_cp);
    write_bits(MemoryCells[m + 1u]);
    set_foreground(14);
    move_to(58, y2);
    write_bits(AddressTable4[m + 1u]);
    move_to(68, y2);
    write_bits(MemoryCells[m + 1u]);
}

}  // namespace

void run_indirect_demo() {
    run_demonstration_loop(draw_indirect_screen, indirect_codes_and_result);
}
