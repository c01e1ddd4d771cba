/*
 * Builds, as lists of coloured text pieces, the pictures that the demonstrations' screens are
 * expected to show. Each picture starts from a fixed screen of title, instruction register,
 * captions and tables, then gets either a prompt or the typed codes with their results. A piece
 * added later lies over an earlier one, so the order of the adds matters: frames first, then
 * digits, then highlights. The rows to highlight and the operands are worked out here from the
 * typed codes and the table digits.
 */
#include "tests/support/demo_screens.h"

#include "console/cp866.h"

namespace {

// A fixed text: code page 866 bytes at a window position in its colours. The panels' fixed lines
// stand in constant tables of these.
struct Fixed {
    // Only a view: the bytes must last as long as the entry is used. Literals always do, but a
    // string built inside a call is gone once that call's statement ends.
    std::string_view text;
    int column, row, foreground, background;
};

template <std::size_t N>
void add(ScreenPicture& picture, const Fixed (&texts)[N]) {
    // The pieces keep their table order, so one that overlaps another must come after it.
    for (const Fixed& text : texts)
        picture.emplace_back(text.text, text.column, text.row, text.foreground, text.background);
}

void add(ScreenPicture& picture, const ScreenPicture& more) {
    picture.insert(picture.end(), more.begin(), more.end());
}

// Makes an owning string, because a string_view cannot be joined to other text with +.
std::string cp(std::string_view bytes) {
    return std::string(bytes);
}

// The blinking light red "<<" and the prompt behind it in light red.
void add_prompt(ScreenPicture& picture, int column, int row, std::string_view prompt) {
    // 140 is the light red 12 plus 128, the blink bit of a text attribute. The prompt starts two
    // columns on, right behind the two bytes of "<<".
    picture.emplace_back("<<"_cp, column, row, 140, 0);
    picture.emplace_back(prompt, column + 2, row, 12, 0);
}

// A typed code in its field: white on magenta.
void add_field(ScreenPicture& picture, const std::string& code, int column, int row) {
    picture.emplace_back(code, column, row, 15, 5);
}

// `count` copies of `bytes`.
std::string repeated(std::string_view bytes, int count) {
    std::string text;
    for (int i = 0; i < count; ++i)
        text += bytes;
    return text;
}

// The title in its box, yellow on black, the box's top line at (column, row).
void add_title(ScreenPicture& picture, int column, int row, std::string_view title) {
    // Code page 866 has one byte per character, so size() is also the width in columns. The 2 is
    // for the blank on each side: a title of 16 characters gets 18 line characters and a box 20
    // columns wide.
    int width = static_cast<int>(title.size()) + 2;
    picture.emplace_back(cp("┌"_cp) + repeated("─"_cp, width) + cp("┐"_cp), column, row, 14, 0);
    picture.emplace_back(cp("│ "_cp) + cp(title) + cp(" │"_cp), column, row + 1, 14, 0);
    picture.emplace_back(cp("└"_cp) + repeated("─"_cp, width) + cp("┘"_cp), column, row + 2, 14, 0);
}

// "Регистр команд:" in magenta on black, and beside it the instruction register white on
// magenta, its top line on `row`: the operation code, the address part and `fields` empty
// address fields.
void add_instruction_register(ScreenPicture& picture, int row, int fields) {
    picture.emplace_back("Регистр команд:"_cp, 5, row + 1, 5, 0);
    // The fixed part takes 11 columns, 21 to 31, and each address field 6 more, its left border
    // included. The borders therefore stand at 32, 38 and 44, and the codes are written two
    // columns further on, at 34, 40 and 46. With one field the closing border is at 38, with two
    // at 44 and with three at 50, and the prompts start to the right of it.
    picture.emplace_back(cp("╔═════╦════"_cp) + repeated("╦═════"_cp, fields) + cp("╗"_cp), 21, row,
                         15, 5);
    picture.emplace_back(cp("║ КОп ║ ПА "_cp) + repeated("║     "_cp, fields) + cp("║"_cp), 21,
                         row + 1, 15, 5);
    picture.emplace_back(cp("╚═════╩════"_cp) + repeated("╩═════"_cp, fields) + cp("╝"_cp), 21,
                         row + 2, 15, 5);
}

// A caption over a table, light green on black.
void add_caption(ScreenPicture& picture, int column, int row, std::string_view caption) {
    picture.emplace_back(caption, column, row, 10, 0);
}

// The lines of a table, light green on black: the head, one frame line a row with the address
// and data digits in it, the bottom.
struct TableLines {
    std::string_view top, titles, separator, row, bottom;
};

// In the tables below the address digits start 3 columns right of the table's left edge. The data
// digits start 12 columns right of it, or 13 in the memory table, whose address column is one
// wider. The callers of add_table pass these as absolute columns, so moving a table means changing
// all three.
constexpr TableLines RegisterTable{"┌───────┬──────────┐"_cp, "│ Адрес │  Данные  │"_cp,
                                   "├───────┼──────────┤"_cp, "│       │          │"_cp,
                                   "└───────┴──────────┘"_cp};
constexpr TableLines MemoryTable{"┌────────┬──────────┐"_cp, "│ Адрес  │  Данные  │"_cp,
                                 "├────────┼──────────┤"_cp, "│        │          │"_cp,
                                 "└────────┴──────────┘"_cp};
constexpr TableLines BaseRegisterTable{"┌───────┬─────────────┐"_cp, "│ Адрес │    Данные   │"_cp,
                                       "├───────┼─────────────┤"_cp, "│       │             │"_cp,
                                       "└───────┴─────────────┘"_cp};

// The table from `top_row` with column `column`; row i holds the address i - 1 in `address_bits`
// binary digits at `address_column` and data[i - 1] at `data_column`.
void add_table(ScreenPicture& picture, const TableLines& lines, int column, int top_row,
               int address_column, int address_bits, int data_column, const TableDigits& data) {
    picture.emplace_back(lines.top, column, top_row, 10, 0);
    picture.emplace_back(lines.titles, column, top_row + 1, 10, 0);
    picture.emplace_back(lines.separator, column, top_row + 2, 10, 0);
    // The top, the titles and the separator take three rows. A table from row 11 thus has address
    // 0 on row 14, and the memory table from row 3 has it on row 6; the result pictures add these
    // same numbers to an address to find its row.
    int row = top_row + 3;
    for (std::size_t i = 0; i < data.size(); ++i, ++row) {
        // The empty frame line has to come before the digits, which are laid into it.
        picture.emplace_back(lines.row, column, row, 10, 0);
        picture.emplace_back(binary_digits(static_cast<int>(i), address_bits), address_column, row,
                             10, 0);
        picture.emplace_back(data[i], data_column, row, 10, 0);
    }
    // After the loop `row` is the line below the last data row: 22 for eight rows from top row 11.
    // With no data the bottom would follow the separator directly.
    picture.emplace_back(lines.bottom, column, row, 10, 0);
}

// The data of the table row that the code `code` addresses.
const std::string& addressed(const TableDigits& table, const std::string& code) {
    // Code "101" picks element 5, since addresses and vector indexes both start at 0. A code
    // beyond the table makes at() throw. The result refers into `table`, so it is usable only
    // while that table exists.
    return table.at(static_cast<std::size_t>(value_of_digits(code)));
}

// ---- The fixed screens ---------------------------------------------------------------------

ScreenPicture direct_screen(const TableDigits& memory) {
    ScreenPicture picture;
    add_title(picture, 29, 2, "ПРЯМАЯ АДРЕСАЦИЯ"_cp);
    add_instruction_register(picture, 6, 1);
    add_caption(picture, 30, 10, "     Ячейки ОП   "_cp);
    add_table(picture, RegisterTable, 30, 11, 33, 3, 42, memory);
    return picture;
}

ScreenPicture indirect_screen(const TableDigits& registers, const TableDigits& memory) {
    ScreenPicture picture;
    add_title(picture, 27, 2, "КОСВЕННАЯ АДРЕСАЦИЯ"_cp);
    add_instruction_register(picture, 6, 1);
    add_caption(picture, 9, 10, "   Регистры СОЗУ    "_cp);
    add_table(picture, RegisterTable, 9, 11, 12, 3, 21, registers);
    add_caption(picture, 55, 2, "     Ячейки ОП   "_cp);
    // Sixteen rows need four address bits and an early start: from top row 3 the data fills rows 6
    // to 21, and the bottom line falls on row 22, level with that of an eight-row register table.
    add_table(picture, MemoryTable, 55, 3, 58, 4, 68, memory);
    return picture;
}

ScreenPicture indexed_screen(const TableDigits& registers) {
    ScreenPicture picture;
    add_title(picture, 27, 2, "ИНДЕКСНАЯ АДРЕСАЦИЯ"_cp);
    add_instruction_register(picture, 6, 2);
    add_caption(picture, 14, 10, "Индексные регистры СОЗУ   "_cp);
    add_table(picture, RegisterTable, 15, 11, 18, 3, 27, registers);
    return picture;
}

ScreenPicture combination_screen(const TableDigits& base_registers) {
    ScreenPicture picture;
    add_title(picture, 15, 2, "ОТНОСИТЕЛЬНАЯ АДРЕСАЦИЯ (СОВМЕЩЕНИЕ)"_cp);
    add_instruction_register(picture, 6, 2);
    add_caption(picture, 6, 10, "  Базовые регистры СОЗУ   "_cp);
    add_table(picture, BaseRegisterTable, 7, 11, 10, 3, 19, base_registers);
    return picture;
}

ScreenPicture relative_indexed_screen(const TableDigits& base_registers,
                                      const TableDigits& index_registers) {
    ScreenPicture picture;
    add_title(picture, 20, 1, "ОТНОСИТЕЛЬНО - ИНДЕКСНАЯ  АДРЕСАЦИЯ "_cp);
    // The register stands one row higher than on the other screens, which leaves rows 9 and 10 for
    // the two-line captions. Its codes and prompts therefore go on row 6, not 7.
    add_instruction_register(picture, 5, 3);
    add_caption(picture, 7, 9, "      Базовые       "_cp);
    add_caption(picture, 7, 10, "   Регистры СОЗУ    "_cp);
    add_table(picture, RegisterTable, 7, 11, 10, 3, 19, base_registers);
    add_caption(picture, 34, 9, "     Индексные     "_cp);
    add_caption(picture, 34, 10, "  регистры  СОЗУ   "_cp);
    add_table(picture, RegisterTable, 34, 11, 37, 3, 46, index_registers);
    return picture;
}

// ---- The panels' fixed lines -------------------------------------------------------------------

// The adder panel, yellow on black, without its digits.
const Fixed IndexedAdder[] = {
    {"   Сумматор"_cp, 56, 7, 14, 0},           {"┌──────┬──────┐"_cp, 56, 8, 14, 0},
    {"│ Aб   │      │"_cp, 56, 9, 14, 0},       {"+├──────┼──────┤"_cp, 55, 10, 14, 0},
    {"│ (X)  │      │"_cp, 56, 11, 14, 0},      {"=├──────┼──────┤"_cp, 55, 12, 14, 0},
    {"│ Aисп │      │"_cp, 56, 13, 14, 0},      {"└──────┴──────┘"_cp, 56, 14, 14, 0},
    {"По адресу=Aисп из ОП"_cp, 54, 16, 14, 0}, {"извлекаектся операнд"_cp, 54, 17, 14, 0},
};

// The combination panel's lines that hold no digits, yellow on black; then the captions in light
// grey, the row-7 one up to the window's edge with its last four blanks wrapped onto row 8.
const Fixed CombinationPanel[] = {
    {"         ┌───────────────┐ "_cp, 51, 8, 14, 0},
    {" │ "_cp, 71, 11, 14, 0},
    {"                ┌───┴───┐ "_cp, 52, 12, 14, 0},
    {"                └───────┘ "_cp, 52, 14, 14, 0},
    {" = "_cp, 71, 15, 14, 0},
    {"            ┌───────────────┐ "_cp, 48, 16, 14, 0},
    {"            └───────────────┘ "_cp, 48, 18, 14, 0},
    {"      Исполнительный    адрес "_cp, 48, 19, 7, 0},
    {"           Базовый  адрес   "_cp, 51, 7, 7, 0},
    {"    ", 1, 8, 7, 0},
};

}  // namespace

std::string spaced(std::string_view digits) {
    std::string text;
    // A blank follows the last digit too: "101" becomes "1 0 1 ". The panels count on it as the
    // gap before the right border.
    for (char digit : digits)
        text += std::string{digit, ' '};
    return text;
}

ScreenPicture direct_entry(const TableDigits& memory) {
    ScreenPicture picture = direct_screen(memory);
    add_prompt(picture, 40, 7, " введите командный адрес Ак"_cp);
    return picture;
}

ScreenPicture direct_result(const TableDigits& memory, const std::string& code) {
    ScreenPicture picture = direct_screen(memory);
    // Code "101" is address 5, on row 19. The notes on both sides and the highlighted digits share
    // this row.
    int y = value_of_digits(code) + 14;
    const std::string& cell = addressed(memory, code);
    add_field(picture, code, 34, 7);
    // The code and the cell are written again at the table's own columns, 33 and 42, so yellow
    // replaces the green digits already there.
    add(picture, {
                     {std::string(39, ' '), 40, 7, 15, 0},  // the prompt wiped
                     {cp("Aисп = Aк = "_cp) + code, 13, y, 15, 0},
                     {cp(">> операнд = "_cp) + cell, 51, y, 15, 0},
                     {code, 33, y, 14, 0},
                     {cell, 42, y, 14, 0},
                 });
    return picture;
}

ScreenPicture indirect_entry(const TableDigits& registers, const TableDigits& memory) {
    ScreenPicture picture = indirect_screen(registers, memory);
    add_prompt(picture, 40, 7, " введите Aк"_cp);
    return picture;
}

ScreenPicture indirect_result(const TableDigits& registers, const TableDigits& memory,
                              const std::string& code) {
    // Starts from the entry picture, prompt included, so the blanks below are needed to clear it.
    ScreenPicture picture = indirect_entry(registers, memory);
    // Two lookups in a row: if code "010" finds "1001" in the registers, the register row is 2 +
    // 14 = 16 and the memory row is 9 + 6 = 15. The register's contents serve as the memory
    // address, so they must be a valid one for a table of the given size.
    int y1 = value_of_digits(code) + 14;
    const std::string& contents = addressed(registers, code);
    int y2 = value_of_digits(contents) + 6;
    const std::string& operand = addressed(memory, contents);
    add_field(picture, code, 34, 7);
    // The 14 blanks cover columns 40 to 53 and stop short of the memory table's edge at 55. The
    // operand's value goes on the row below its arrow, so address "1111" puts it on row 22.
    add(picture, {
                     // Only the prompt's stretch: the memory table's row 7 beyond it stays.
                     {std::string(14, ' '), 40, 7, 15, 0},
                     {"Aк >>"_cp, 3, y1, 15, 0},
                     {">> Aисп "_cp, 30, y1, 15, 0},
                     {code, 12, y1, 14, 0},
                     {contents, 21, y1, 14, 0},
                     {"операнд <"_cp, 45, y2, 15, 0},
                     {"< "_cp, 77, y2, 15, 0},
                     {"= " + operand, 45, y2 + 1, 15, 0},
                     {contents, 58, y2, 14, 0},
                     {operand, 68, y2, 14, 0},
                 });
    return picture;
}

ScreenPicture indexed_entry(const TableDigits& registers) {
    ScreenPicture picture = indexed_screen(registers);
    add_prompt(picture, 47, 7, " введите адрес индекса X "_cp);
    return picture;
}

ScreenPicture indexed_base_entry(const TableDigits& registers, const std::string& x) {
    ScreenPicture picture = indexed_screen(registers);
    // The first code stays in its field while the second prompt takes the same place as the first
    // one did.
    add_field(picture, x, 34, 7);
    add_prompt(picture, 47, 7, " введите базовый адрес Aб "_cp);
    return picture;
}

ScreenPicture indexed_result(const TableDigits& registers, const std::string& x,
                             const std::string& base) {
    ScreenPicture picture = indexed_screen(registers);
    int y = value_of_digits(x) + 14;
    const std::string& contents = addressed(registers, x);
    // Four digits hold the sum of two three-digit numbers, at most 7 + 7 = 14: "101" and "110"
    // give 11, shown as "1011". binary_digits would drop a higher bit without notice.
    std::string sum = binary_digits(value_of_digits(base) + value_of_digits(contents), 4);
    add_field(picture, x, 34, 7);
    add_field(picture, base, 40, 7);
    add(picture, {
                     {std::string(32, ' '), 47, 7, 15, 0},
                     {"X >> "_cp, 10, y, 15, 0},
                     {cp(">> (X) = "_cp) + contents, 36, y, 15, 0},
                     {x, 18, y, 14, 0},
                     {contents, 27, y, 14, 0},
                 });
    add(picture, IndexedAdder);
    // The sum starts one column left of the addends, at 65, so that its four digits and their
    // three end in the same column, 68. These pieces must follow the adder's frame, which has
    // blanks in their places.
    add(picture, {{base, 66, 9, 14, 0}, {contents, 66, 11, 14, 0}, {sum, 65, 13, 14, 0}});
    return picture;
}

ScreenPicture combination_entry(const TableDigits& base_registers) {
    ScreenPicture picture = combination_screen(base_registers);
    add_prompt(picture, 47, 7, " введите адрес базы B "_cp);
    return picture;
}

ScreenPicture combination_displacement_entry(const TableDigits& base_registers,
                                             const std::string& b) {
    ScreenPicture picture = combination_screen(base_registers);
    add_field(picture, b, 34, 7);
    add_prompt(picture, 47, 7, " введите смещение D "_cp);
    return picture;
}

ScreenPicture combination_result(const TableDigits& base_registers, const std::string& b,
                                 const std::string& d) {
    ScreenPicture picture = combination_screen(base_registers);
    int y = value_of_digits(b) + 14;
    const std::string& base = addressed(base_registers, b);
    // The displacement is joined on, not added: base "1011000" with D "101" gives "1011101". The
    // base's digits after the fourth play no part in the result.
    std::string effective = base.substr(0, 4) + d;
    add_field(picture, b, 34, 7);
    add_field(picture, d, 40, 7);
    // Four blanks are enough on row 7, because the panel's caption, added next, covers that row
    // from column 51 to the edge.
    add(picture, {
                     {"    ", 47, 7, 15, 0},  // the prompts wiped in white on black
                     {"B >> ", 2, y, 15, 0},
                     {cp(">> Aб = "_cp) + base, 30, y, 15, 0},
                     {b, 10, y, 14, 0},
                     {base, 19, y, 14, 0},
                 });
    add(picture, CombinationPanel);
    // The digits of the base and of the effective address start at column 62 and stand two apart.
    // D starts at 70, under the base's fifth digit, so its three digits line up with the three
    // that they replace. The triangle and the line below it are at column 72, the middle of those
    // three.
    add(picture, {
                     {cp(" Aб=(B)  │ "_cp) + spaced(base) + cp("│ "_cp), 51, 9, 14, 0},
                     // The triangle, byte 0x1E, points up at the base's sixth digit.
                     {cp("         └───────────"_cp) + "\x1E" + cp("───┘ "_cp), 51, 10, 14, 0},
                     {cp("Смещение D      │ "_cp) + spaced(d) + cp("│ "_cp), 52, 13, 14, 0},
                     {cp("    Аисп    │ "_cp) + spaced(effective) + cp("│ "_cp), 48, 17, 14, 0},
                 });
    return picture;
}

ScreenPicture relative_indexed_entry(const TableDigits& base_registers,
                                     const TableDigits& index_registers) {
    ScreenPicture picture = relative_indexed_screen(base_registers, index_registers);
    add_prompt(picture, 52, 6, " введите адрес базы B "_cp);
    return picture;
}

ScreenPicture relative_indexed_index_entry(const TableDigits& base_registers,
                                           const TableDigits& index_registers,
                                           const std::string& b) {
    ScreenPicture picture = relative_indexed_screen(base_registers, index_registers);
    add_field(picture, b, 34, 6);
    add_prompt(picture, 52, 6, " введите адрес индекса X "_cp);
    return picture;
}

ScreenPicture relative_indexed_displacement_entry(const TableDigits& base_registers,
                                                  const TableDigits& index_registers,
                                                  const std::string& b, const std::string& x) {
    ScreenPicture picture = relative_indexed_screen(base_registers, index_registers);
    add_field(picture, b, 34, 6);
    add_field(picture, x, 40, 6);
    add_prompt(picture, 52, 6, " введите смещение D "_cp);
    return picture;
}

ScreenPicture relative_indexed_result(const TableDigits& base_registers,
                                      const TableDigits& index_registers, const std::string& b,
                                      const std::string& x, const std::string& d, int background) {
    // The base and the index are looked up separately and usually highlight different rows: B
    // "001" gives row 15 and X "110" row 20.
    int yb = value_of_digits(b) + 14, yx = value_of_digits(x) + 14, bg = background;
    const std::string& base = addressed(base_registers, b);
    const std::string& index = addressed(index_registers, x);
    // Six digits hold the largest sum of two four-digit numbers and a three-digit one, 15 + 15 + 7
    // = 37. Base "1100", index "0101" and D "011" give 12 + 5 + 3 = 20, shown as "010100".
    std::string sum =
        binary_digits(value_of_digits(base) + value_of_digits(index) + value_of_digits(d), 6);
    ScreenPicture picture = relative_indexed_screen(base_registers, index_registers);
    add_field(picture, b, 34, 6);
    add_field(picture, x, 40, 6);
    add_field(picture, d, 46, 6);
    // The base row's digits stay on black, while the index row's take `bg`. The last piece draws
    // the sides of D's column on row 9, where the loop below puts no digit.
    add(picture, {
                     // The arrows white, the letters cyan, the addressed rows' digits yellow.
                     {"B", 5, yb, 3, 0},
                     {">", 6, yb, 15, 0},
                     {b, 10, yb, 14, 0},
                     {base, 19, yb, 14, 0},
                     {">", 27, yb, 15, 0},
                     {"Aб "_cp, 28, yb, 3, 0},
                     {"X", 32, yx, 3, 0},
                     {">", 33, yx, 15, 0},
                     {x, 37, yx, 14, bg},
                     {index, 46, yx, 14, bg},
                     {">", 54, yx, 15, 0},
                     {"I ", 55, yx, 3, 0},
                     // The three-input adder.
                     {"С У М М А Т О Р"_cp, 60, 5, 15, bg},
                     {" Аб  I   D "_cp, 62, 7, 3, bg},
                     {"┌─┐ ┌─┐ ┌─┐"_cp, 62, 8, 14, bg},
                     {"└┬┘ └┬┘ └┬┘"_cp, 62, 13, 14, bg},
                     {"+│  +│  +│ "_cp, 62, 14, 14, bg},
                     {" └───┼───┘ "_cp, 62, 15, 14, bg},
                     {"┌──────┴──────┐ "_cp, 60, 16, 14, bg},
                     {cp("│ "_cp) + spaced(sum) + cp("│ "_cp), 60, 17, 14, bg},
                     {"└─────────────┘ "_cp, 60, 18, 14, bg},
                     {" Исполнительный "_cp, 60, 19, 3, bg},
                     {" адрес в ОП "_cp, 62, 20, 3, bg},
                     {" │ │"_cp, 69, 9, 14, bg},
                 });
    // The input columns, element 1 at the top; D, one bit shorter, starts a row lower.
    for (std::size_t i = 0; i < 4; ++i) {
        // The digits run down rows 9 to 12. D's first digit is on row 10, so the lowest digits of
        // all three numbers share row 12 and equal weights stand side by side. at() throws if a
        // number has fewer digits than the loop reads.
        int row = 9 + static_cast<int>(i);
        picture.emplace_back(cp("│"_cp) + base.at(i) + cp("│"_cp), 62, row, 14, bg);
        picture.emplace_back(cp("│"_cp) + index.at(i) + cp("│"_cp), 66, row, 14, bg);
        if (i > 0) picture.emplace_back(cp("│"_cp) + d.at(i - 1) + cp("│"_cp), 70, row, 14, bg);
    }
    return picture;
}
