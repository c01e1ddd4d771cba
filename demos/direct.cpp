// Direct addressing: the command address Aк typed into the instruction is itself the effective
// address Aисп of the operand in main memory.
#include "console/console.h"
#include "demos/demo_loop.h"
#include "demos/demos.h"

namespace {

constexpr InstructionRegister Instruction{.row = 6,
                                          .prompts = {" введите командный адрес Ак"_cp},
                                          .prompt_column = 40,
                                          .wipe_column = 40};

// Main memory's cells 1-8, addressed by the 3-digit codes.
constexpr TablePlace CellsPlace{30, 11, 33, 42};

void draw_direct_screen() {
    fill_random_bits(MemoryCells, 1, 8);
    begin_demo_screen(
        29, 2, {"┌──────────────────┐"_cp, "│ ПРЯМАЯ АДРЕСАЦИЯ │"_cp, "└──────────────────┘"_cp});
    draw_instruction_register(Instruction);
    show_first_prompt(Instruction);
    set_foreground(10);
    write_at(30, 10, "     Ячейки ОП   "_cp);
    draw_bit_table(RegisterTable, CellsPlace, 8, AddressTable3, MemoryCells);
    // The result's texts stand left and right of the addressed cell.
    describe_demo_screen("Введите командный адрес Ак.",
                         {register_panel(Instruction, {"Ак"}),
                          table_panel("Ячейки ОП", CellsPlace, 8, 3, 4, {{13, 29}, {51, 78}})});
}

void direct_codes_and_result() {
    read_codes(Instruction);
    // Aк is the operand's address: the code of value v names cell v + 1.
    std::size_t cell_number = code3_value(EntryCodes[1]) + 1u;
    int cell_row = CellsPlace.window_row(cell_number);
    write_at(13, cell_row, "Aисп = Aк = "_cp);
    write_bits(EntryCodes[1]);
    write_at(51, cell_row, ">> операнд = "_cp);
    write_bits(MemoryCells[cell_number]);
    mark_table_row(CellsPlace, cell_number, EntryCodes[1], MemoryCells[cell_number]);
    std::string address = digits_of(EntryCodes[1]);
    describe_result("Аисп = Ак = " + address + ". Операнд по адресу " + address + ": " +
                        digits_of(MemoryCells[cell_number]) + ".",
                    {{1, static_cast<int>(cell_number)}});
}

}  // namespace

void run_direct_demo() {
    run_demonstration_loop(draw_direct_screen, direct_codes_and_result);
}
