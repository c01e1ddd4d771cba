// Relative addressing by combination: the base register B holds a base address Aб whose three low
// bits are 0; the displacement D fills them, so the effective address Аисп is Aб's four high bits
// followed by D, with no addition.
#include "demos/combination.h"

#include "console/console.h"
#include "demos/demo_loop.h"
#include "demos/demos.h"

namespace {

// Seven-digit base addresses: the data column is three wider.
constexpr TableFrame BaseRegisterTable{"┌───────┬─────────────┐"_cp, "│ Адрес │    Данные   │"_cp,
                                       "├───────┼─────────────┤"_cp, "│       │             │"_cp,
                                       "└───────┴─────────────┘"_cp};
constexpr TablePlace BaseRegistersPlace{7, 11, 10, 19};

// The first prompt follows the fixed screen.
constexpr InstructionRegister Instruction =
    two_field_register(" введите адрес базы B "_cp, " введите смещение D "_cp);

// What the screen shows, for a display that tells it another way: the register's marks left and
// right of its row; the panel below its caption, which shares the prompts' row.
constexpr auto RegisterItems = register_items<2>(Instruction, {"B", "D"});
constexpr ColumnSpan BaseMarks[] = {{2, 6}, {30, 44}};
constexpr DescribedItem CombinationItems[] = {
    {.column = 48, .row = 8, .right = WindowWidth, .bottom = 19}};
constexpr DescribedPanel Panels[] = {
    register_panel(RegisterItems),
    table_panel("Базовые регистры СОЗУ", BaseRegistersPlace, 8, 3, 7, BaseMarks),
    items_panel("Совмещение", CombinationItems)};

}  // namespace

void draw_combination_screen() {
    for (std::size_t row = 1; row <= 8; ++row) {
        for (std::size_t element = 1; element <= 4; ++element)
            BaseRegisters7[row][element] = random_bit();
        for (std::size_t element = 5; element <= 7; ++element)
            BaseRegisters7[row][element] = 0;
    }
    begin_demo_screen(15, 2,
                      {"┌──────────────────────────────────────┐"_cp,
                       "│ ОТНОСИТЕЛЬНАЯ АДРЕСАЦИЯ (СОВМЕЩЕНИЕ) │"_cp,
                       "└──────────────────────────────────────┘"_cp});
    draw_instruction_register(Instruction);
    set_foreground(10);
    set_background(0);
    write_at(6, 10, "  Базовые регистры СОЗУ   "_cp);
    draw_bit_table(BaseRegisterTable, BaseRegistersPlace, 8, AddressTable3, BaseRegisters7);
    describe_demo_screen("Введите адрес базы B.", Panels);
}

void draw_combination_panel(BitRow<3> displacement, BitRow<7> base) {
    write_at(51, 8, "         ┌───────────────┐ "_cp);
    write_at(51, 9, " Aб=(B)  │               │ "_cp);
    // The triangle (byte 0x1E) on the bottom edge, column 72, points up at the base's sixth digit.
    write_at(51, 10, "         └───────────▲───┘ "_cp);
    move_to(62, 9);
    write_spaced_bits(base);
    write_at(71, 11, " │ "_cp);
    write_at(52, 12, "                ┌───┴───┐ "_cp);
    write_at(52, 13, "Смещение D      │       │ "_cp);
    write_at(52, 14, "                └───────┘ "_cp);
    move_to(70, 13);
    write_spaced_bits(displacement);
    write_at(71, 15, " = "_cp);
    write_at(48, 16, "            ┌───────────────┐ "_cp);
    write_at(48, 17, "    Аисп    │               │ "_cp);
    write_at(48, 18, "            └───────────────┘ "_cp);
    move_to(62, 17);
    write_spaced_bits(base, 1, 4);
    write_spaced_bits(displacement);
    set_foreground(15);
    dim_attribute();
    write_at(48, 19, "      Исполнительный    адрес "_cp);
    // Runs past the window's right edge: its last four blanks wrap onto row 8, columns 1-4.
    write_at(51, 7, "           Базовый  адрес       "_cp);
}

namespace {

void describe_base_typed(int) {
    DescriptionText step;
    step << "B = " << EntryCodes[1] << ". Введите смещение D.";
    describe_step(step);
}

void combination_codes_and_result() {
    show_first_prompt(Instruction);
    read_codes(Instruction, describe_base_typed);
    // The base register that B names.
    const BitRow<7>& base = show_named_register(BaseRegistersPlace, BaseRegisters7, EntryCodes[1],
                                                2, "B >> "_cp, 30, ">> Aб = "_cp);
    draw_combination_panel(EntryCodes[2], base);
    BitRow<4> high{{base[1], base[2], base[3], base[4]}};
    DescriptionText result;
    result << "Аб = " << base << ", D = " << EntryCodes[2] << ". Аисп = старшие разряды Аб " << high
           << " и D " << EntryCodes[2] << " = " << high << EntryCodes[2] << ".";
    describe_result(result, {{1, static_cast<int>(code3_value(EntryCodes[1])) + 1}});
}

}  // namespace

void run_combination_demo() {
    run_demonstration_loop(draw_combination_screen, combination_codes_and_result);
}
