// Indexed register addressing: the address field X names an index register; the adder adds its
// contents (X) to the base address Aб, and the sum is the effective address Aисп.
#include "demos/indexed.h"

#include "console/console.h"
#include "demos/demo_loop.h"
#include "demos/demos.h"

namespace {

// The first prompt follows the fixed screen.
constexpr InstructionRegister Instruction =
    two_field_register(" введите адрес индекса X "_cp, " введите базовый адрес Aб "_cp);

constexpr TablePlace IndexRegistersPlace{15, 11, 18, 27};

// What the screen shows, for a display that tells it another way: the register's marks left and
// right of its row; the adder below its caption, which shares the prompts' row.
constexpr auto RegisterItems = register_items<2>(Instruction, {"X", "Аб"});
constexpr ColumnSpan IndexMarks[] = {{10, 14}, {36, 47}};
constexpr DescribedItem AdderItems[] = {{.column = 54, .row = 8, .right = 70, .bottom = 17}};
constexpr DescribedPanel Panels[] = {
    register_panel(RegisterItems),
    table_panel("Индексные регистры СОЗУ", IndexRegistersPlace, 8, 3, 3, IndexMarks),
    items_panel("Сумматор", AdderItems)};

void draw_indexed_screen() {
    fill_random_bits(IndexRegisters3, 1, 8);
    begin_demo_screen(
        27, 2,
        {"┌─────────────────────┐"_cp, "│ ИНДЕКСНАЯ АДРЕСАЦИЯ │"_cp, "└─────────────────────┘"_cp});
    draw_instruction_register(Instruction);
    set_foreground(10);
    set_background(0);
    write_at(14, 10, "Индексные регистры СОЗУ   "_cp);
    draw_bit_table(RegisterTable, IndexRegistersPlace, 8, AddressTable3, IndexRegisters3);
    describe_demo_screen("Введите адрес индекса X.", Panels);
}

void describe_index_typed(int) {
    DescriptionText step;
    step << "X = " << EntryCodes[1] << ". Введите базовый адрес Аб.";
    describe_step(step);
}

void indexed_codes_and_result() {
    show_first_prompt(Instruction);
    read_codes(Instruction, describe_index_typed);
    // The index register that X names.
    const BitRow<3>& index = show_named_register(IndexRegistersPlace, IndexRegisters3,
                                                 EntryCodes[1], 10, "X >> "_cp, 36, ">> (X) = "_cp);
    draw_adder_panel(EntryCodes[2], index);
    BitRow<4> effective = add_bits3(EntryCodes[2], index);
    DescriptionText result;
    result << "Аб = " << EntryCodes[2] << ", (X) = " << index << ", Аисп = Аб + (X) = " << effective
           << ". Операнд извлекается из ОП по адресу " << effective << ".";
    describe_result(result, {{1, static_cast<int>(code3_value(EntryCodes[1])) + 1}});
}

}  // namespace

BitRow<4> add_bits3(BitRow<3> a, BitRow<3> b) {
    BitRow<4> sum;
    int carry = 0;
    for (std::size_t element = 3; element >= 1; --element) {
        int column_sum = a[element] + b[element] + carry;
        sum[element + 1] = static_cast<std::uint8_t>(column_sum % 2);
        carry = column_sum / 2;
    }
    sum[1] = static_cast<std::uint8_t>(carry);
    return sum;
}

void draw_adder_panel(BitRow<3> base, BitRow<3> index) {
    write_at(56, 7, "   Сумматор"_cp);
    write_at(56, 8, "┌──────┬──────┐"_cp);
    write_at(56, 9, "│ Aб   │      │"_cp);
    write_at(55, 10, "+├──────┼──────┤"_cp);
    write_at(56, 11, "│ (X)  │      │"_cp);
    write_at(55, 12, "=├──────┼──────┤"_cp);
    write_at(56, 13, "│ Aисп │      │"_cp);
    write_at(56, 14, "└──────┴──────┘"_cp);
    BitRow<4> sum = add_bits3(base, index);
    move_to(66, 9);
    write_bits(base);
    move_to(66, 11);
    write_bits(index);
    move_to(65, 13);
    write_bits(sum);
    write_at(54, 16, "По адресу=Aисп из ОП"_cp);
    write_at(54, 17, "извлекаектся операнд"_cp);
}

void run_indexed_demo() {
    run_demonstration_loop(draw_indexed_screen, indexed_codes_and_result);
}
