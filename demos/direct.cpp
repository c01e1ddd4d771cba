// Direct addressing: the command address Aк typed into the instruction is itself the effective
// address Aисп of the operand in main memory.
#include "console/console.h"
#include "demos/demo_loop.h"
#include "demos/demos.h"

namespace {

void draw_direct_screen() {
    fill_random_bits(MemoryCells, 1, 8);
    set_background(0);
    clear_window();
    set_foreground(14);
    write_at(29, 2, "┌──────────────────┐"_cp);
    write_at(29, 3, "│ ПРЯМАЯ АДРЕСАЦИЯ │"_cp);
    write_at(29, 4, "└──────────────────┘"_cp);
    set_foreground(5);
    write_at(5, 7, "Регистр команд:"_cp);
    set_foreground(15);
    set_background(5);
    write_at(21, 6, "╔═════╦════╦═════╗"_cp);
    write_at(21, 7, "║ КОп ║ ПА ║     ║"_cp);
    write_at(21, 8, "╚═════╩════╩═════╝"_cp);
    set_foreground(140);
    set_background(0);
    write_at(40, 7, "<<"_cp);
    set_foreground(12);
    write_text(" введите командный адрес Ак"_cp);
    set_foreground(10);
    write_at(30, 10, "     Ячейки ОП   "_cp);
    write_at(30, 11, "┌───────┬──────────┐"_cp);
    write_at(30, 12, "│ Адрес │  Данные  │"_cp);
    write_at(30, 13, "├───────┼──────────┤"_cp);
    draw_table_rows("│       │          │"_cp, 30, 14, 8, AddressTable3, 33, MemoryCells, 42);
    write_at(30, 22, "└───────┴──────────┘"_cp);
}

void direct_codes_and_result() {
    read_code_field(1, 34, 7);
    std::uint8_t a = code3_value(EntryCodes[1]);
    int y = a + 14;
    set_background(0);
    move_to(40, 7);
    clear_to_line_end();
    write_at(13, y, "Aисп = Aк = "_cp);
    write_bits(EntryCodes[1]);
    write_at(51, y, ">> операнд = "_cp);
    write_bits(MemoryCells[a + 1u]);
    set_foreground(14);
    move_to(33, y);
    write_bits(EntryCodes[1]);
    move_to(42, y);
    write_bits(MemoryCells[a + 1u]);
}

}  // namespace

void run_direct_demo() {
    run_demonstration_loop(draw_direct_screen, direct_codes_and_result);
}
