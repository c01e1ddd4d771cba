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

// What the screen shows, for a display that tells it another way: the result's texts stand left
// and right of the addressed cell.
constexpr auto RegisterItems = register_items<1>(Instruction, {"Ак"});
constexpr ColumnSpan CellMarks[] = {{13, 29}, {51, WindowWidth}};
constexpr DescribedPanel Panels[] = {register_panel(RegisterItems),
                                     table_panel("Ячейки ОП", CellsPlace, 8, 3, 4, CellMarks)};

void draw_direct_screen() {
    fill_random_bits(MemoryCells, 1, 8);
    begin_demo_screen(
        29, 2, {"┌──────────────────┐"_cp, "│ ПРЯМАЯ АДРЕСАЦИЯ │"_cp, "└──────────────────┘"_cp});
    draw_instruction_register(Instruction);
    show_first_prompt(Instruction);
    set_foreground(10);
    write_at(30, 10, "     Ячейки ОП   "_cp);
    draw_bit_table(RegisterTable, CellsPlace, 8, AddressTable3, MemoryCells);
    describe_demo_screen("Введите командный адрес Ак.", Panels);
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
    DescriptionText result;
    result << "Аисп = Ак = " << EntryCodes[1] << ". Операнд по адресу " << EntryCodes[1] << ": "
           << MemoryCells[cell_number] << ".";
    describe_result(result, {{1, static_cast<int>(cell_number)}});
}

}  // namespace

void run_direct_demo() {
    run_demonstration_loop(draw_direct_screen, direct_codes_and_result);
}
