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
    write_lines(29, 2,
                {"┌──────────────────┐"_cp, "│ ПРЯМАЯ АДРЕСАЦИЯ │"_cp, "└──────────────────┘"_cp});
    draw_instruction_register(6, "╔═════╦════╦═════╗"_cp, "║ КОп ║ ПА ║     ║"_cp,
                              "╚═════╩════╩═════╝"_cp);
    show_prompt(40, 7, " введите командный адрес Ак"_cp);
    set_foreground(10);
    write_at(30, 10, "     Ячейки ОП   "_cp);
    draw_bit_table(RegisterTable, 30, 11, 8, AddressTable3, 33, MemoryCells, 42);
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
