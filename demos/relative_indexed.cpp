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

// What the screen shows, for a display that tells it another way: each register's marks left and
// right of its row; the adder's inputs are columns of digits, its sum a row of digits a blank
// apart.
constexpr auto RegisterItems = register_items<3>(Instruction, {"B", "X", "D"});
constexpr ColumnSpan BaseMarks[] = {{5, 6}, {27, 30}};
constexpr ColumnSpan IndexMarks[] = {{32, 33}, {54, 56}};
constexpr DescribedItem AdderItems[] = {
    {.label = "Аб", .column = 63, .row = 9, .digits = 4, .down = true},
    {.label = "I", .column = 67, .row = 9, .digits = 4, .down = true},
    {.label = "D", .column = 71, .row = 10, .digits = 3, .down = true},
    {.label = "Исполнительный адрес в ОП", .column = 62, .row = 17, .digits = 6, .step = 2}};
constexpr DescribedPanel Panels[] = {
    register_panel(RegisterItems),
    table_panel("Базовые регистры СОЗУ", BaseRegistersPlace, 8, 3, 4, BaseMarks),
    table_panel("Индексные регистры СОЗУ", IndexRegistersPlace, 8, 3, 4, IndexMarks),
    items_panel("Сумматор", AdderItems)};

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
    describe_demo_screen("Введите адрес базы B.", Panels);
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

void describe_register_typed(int field) {
    DescriptionText step;
    if (field == 1)
        step << "B = " << EntryCodes[1] << ". Введите адрес индекса X.";
    else
        step << "X = " << EntryCodes[2] << ". Введите смещение D.";
    describe_step(step);
}

void relative_indexed_codes_and_result() {
    read_codes(Instruction, describe_register_typed);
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
    DescriptionText result;
    result << "Аб = " << RegisterFile[base_number] << ", I = " << MemoryCells[index_number]
           << ", D = " << EntryCodes[3] << ". Аисп = Аб + I + D = " << SumBits[1]
           << ", исполнительный адрес в ОП.";
    describe_result(result,
                    {{1, static_cast<int>(base_number)}, {2, static_cast<int>(index_number)}});
}

}  // namespace

void run_relative_indexed_demo() {
    run_demonstration_loop(draw_relative_indexed_screen, relative_indexed_codes_and_result);
}
