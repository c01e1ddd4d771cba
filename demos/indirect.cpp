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

// Only the prompt's stretch of row 7 is wiped: the memory table's row 7 beyond it stays.
constexpr InstructionRegister Instruction{.row = 6,
                                          .prompts = {" введите Aк"_cp},
                                          .prompt_column = 40,
                                          .wipe_column = 40,
                                          .wipe_width = 14};

// The register memory (СОЗУ) and main memory's sixteen cells, side by side.
constexpr TablePlace RegistersPlace{9, 11, 12, 21};
constexpr TablePlace CellsPlace{55, 3, 58, 68};

// What the screen shows, for a display that tells it another way: the marks of the register left
// and right of its row; those of the operand's cell left and right of it.
constexpr auto RegisterItems = register_items<1>(Instruction, {"Ак"});
constexpr ColumnSpan RegisterMarks[] = {{3, 7}, {30, 37}};
constexpr ColumnSpan CellMarks[] = {{45, 53}, {77, WindowWidth}};
constexpr DescribedPanel Panels[] = {
    register_panel(RegisterItems),
    table_panel("Регистры СОЗУ", RegistersPlace, 8, 3, 4, RegisterMarks),
    table_panel("Ячейки ОП", CellsPlace, 16, 4, 4, CellMarks)};

void draw_indirect_screen() {
    fill_random_bits(MemoryCells, 1, 16);
    fill_random_bits(RegisterFile, 1, 8);
    begin_demo_screen(
        27, 2,
        {"┌─────────────────────┐"_cp, "│ КОСВЕННАЯ АДРЕСАЦИЯ │"_cp, "└─────────────────────┘"_cp});
    draw_instruction_register(Instruction);
    show_first_prompt(Instruction);
    set_foreground(10);
    write_at(9, 10, "   Регистры СОЗУ    "_cp);
    draw_bit_table(RegisterTable, RegistersPlace, 8, AddressTable3, RegisterFile);
    write_at(55, 2, "     Ячейки ОП   "_cp);
    draw_bit_table(MemoryTable, CellsPlace, 16, AddressTable4, MemoryCells);
    hide_cursor();
    describe_demo_screen("Введите Ак, адрес регистра СОЗУ.", Panels);
}

void indirect_codes_and_result() {
    read_codes(Instruction);
    // Aк names a register; the register holds Aисп, the address of the operand's cell.
    std::size_t register_number = code3_value(EntryCodes[1]) + 1u;
    int register_row = RegistersPlace.window_row(register_number);
    write_at(3, register_row, "Aк >>"_cp);
    write_at(30, register_row, ">> Aисп "_cp);
    mark_table_row(RegistersPlace, register_number, EntryCodes[1], RegisterFile[register_number]);
    std::size_t cell_number = code4_value(RegisterFile[register_number]) + 1u;
    int cell_row = CellsPlace.window_row(cell_number);
    set_foreground(15);
    write_at(45, cell_row, "операнд <"_cp);
    write_at(77, cell_row, "< "_cp);
    write_at(45, cell_row + 1, "= "_cp);
    write_bits(MemoryCells[cell_number]);
    mark_table_row(CellsPlace, cell_number, AddressTable4[cell_number], MemoryCells[cell_number]);
    const BitRow<4>& effective = RegisterFile[register_number];
    DescriptionText result;
    result << "Регистр " << EntryCodes[1] << " хранит " << effective << ". Аисп = " << effective
           << ". Операнд по адресу " << effective << ": " << MemoryCells[cell_number] << ".";
    describe_result(result,
                    {{1, static_cast<int>(register_number)}, {2, static_cast<int>(cell_number)}});
}

}  // namespace

void run_indirect_demo() {
    run_demonstration_loop(draw_indirect_screen, indirect_codes_and_result);
}
