// Menu item 2, indirect register addressing, through the scripted device: the screen, the marks of
// the register row and of the memory row, and the repetitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/random_source.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_expectations.h"

namespace {

// Title page, three theory pages, Down and Enter in the menu: the first field's wait is the next.
constexpr std::size_t WaitsBeforeEntry = 6;
// Three digits, Enter, and the key after the result.
constexpr std::size_t WaitsPerRepetition = 5;

void open_indirect_demo(ProgramSetup& run) {
    run.pass_title_and_theory();
    run.device.type_each({Down, Enter});
}

void type_code(ProgramSetup& run, std::string_view code) {
    run.device.type_each(keys_of(code));
    run.device.type_each({Enter});
}

// The screen as it stands when the register address is to be typed.
ScreenPicture indirect_screen(const BitTable<8, 4>& registers, const BitTable<16, 4>& memory) {
    ScreenPicture picture = {
        {"┌─────────────────────┐"_cp, 27, 2, 14, 0},
        {"│ КОСВЕННАЯ АДРЕСАЦИЯ │"_cp, 27, 3, 14, 0},
        {"└─────────────────────┘"_cp, 27, 4, 14, 0},
        {"Регистр команд:"_cp, 5, 7, 5, 0},
        {"╔═════╦════╦═════╗"_cp, 21, 6, 15, 5},
        {"║ КОп ║ ПА ║     ║"_cp, 21, 7, 15, 5},
        {"╚═════╩════╩═════╝"_cp, 21, 8, 15, 5},
        {"<<"_cp, 40, 7, 140, 0},
        {" введите Aк"_cp, 42, 7, 12, 0},
        {"   Регистры СОЗУ    "_cp, 9, 10, 10, 0},
        {"┌───────┬──────────┐"_cp, 9, 11, 10, 0},
        {"│ Адрес │  Данные  │"_cp, 9, 12, 10, 0},
        {"├───────┼──────────┤"_cp, 9, 13, 10, 0},
    };
    for (int i = 1; i <= 8; ++i) {
        picture.push_back({"│       │          │"_cp, 9, 13 + i, 10, 0});
        picture.push_back({binary_digits(i - 1, 3), 12, 13 + i, 10, 0});
        picture.push_back({digits_of(registers[std::size_t(i)]), 21, 13 + i, 10, 0});
    }
    picture.push_back({"└───────┴──────────┘"_cp, 9, 22, 10, 0});
    picture.push_back({"     Ячейки ОП   "_cp, 55, 2, 10, 0});
    picture.push_back({"┌────────┬──────────┐"_cp, 55, 3, 10, 0});
    picture.push_back({"│ Адрес  │  Данные  │"_cp, 55, 4, 10, 0});
    picture.push_back({"├────────┼──────────┤"_cp, 55, 5, 10, 0});
    for (int i = 1; i <= 16; ++i) {
        picture.push_back({"│        │          │"_cp, 55, 5 + i, 10, 0});
        picture.push_back({binary_digits(i - 1, 4), 58, 5 + i, 10, 0});
        picture.push_back({digits_of(memory[std::size_t(i)]), 68, 5 + i, 10, 0});
    }
    picture.push_back({"└────────┴──────────┘"_cp, 55, 22, 10, 0});
    return picture;
}

ScreenPicture indirect_screen(const WaitMoment& moment) {
    return indirect_screen(moment.registers, moment.memory);
}

// The screen with the result for the typed register address `code`.
ScreenPicture indirect_result(const BitTable<8, 4>& registers, const BitTable<16, 4>& memory,
                              const std::string& code) {
    ScreenPicture picture = indirect_screen(registers, memory);
    int r = value_of_digits(code), y1 = r + 14;
    std::string contents = digits_of(registers[std::size_t(r + 1)]);
    int m = value_of_digits(contents), y2 = m + 6;
    std::string operand = digits_of(memory[std::size_t(m + 1)]);
    ScreenPicture result = {
        {code, 34, 7, 15, 5},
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
    };
    picture.insert(picture.end(), result.begin(), result.end());
    return picture;
}

ScreenPicture indirect_result(const WaitMoment& moment, const std::string& code) {
    return indirect_result(moment.registers, moment.memory, code);
}

// The one window row among `first`..`last` that holds `text` at `column`, or 0.
int row_holding(const ScreenModel& screen, std::string_view text, int column, int first, int last) {
    int found = 0;
    for (int row = first; row <= last; ++row)
        if (window_text(screen, column, row, int(text.size())) == text) {
            if (found != 0) return 0;
            found = row;
        }
    return found;
}

bool all_in(const ScreenModel& screen, int column, int row, int length, TextAttribute attr) {
    for (int i = 0; i < length; ++i)
        if (window_colours(screen, column + i, row) != attr) return false;
    return true;
}

// What the result says read from the screen alone: the typed code, the marked register's yellow
// digits, the memory row they name, and the operand repeated beside the table.
void expect_result_agrees_with_itself(const ScreenModel& screen) {
    std::string typed = window_text(screen, 34, 7, 3);
    EXPECT_TRUE(all_in(screen, 34, 7, 3, colours(15, 5)));
    int y1 = row_holding(screen, "Aк >>"_cp, 3, 1, 22);
    ASSERT_EQ(y1, value_of_digits(typed) + 14) << window_picture(screen);
    EXPECT_EQ(window_text(screen, 12, y1, 3), typed);
    EXPECT_TRUE(all_in(screen, 12, y1, 3, colours(14, 0)));
    std::string contents = window_text(screen, 21, y1, 4);
    EXPECT_TRUE(all_in(screen, 21, y1, 4, colours(14, 0)));

    int y2 = row_holding(screen, "операнд <"_cp, 45, 1, 22);
    ASSERT_EQ(y2, value_of_digits(contents) + 6) << window_picture(screen);
    EXPECT_EQ(window_text(screen, 58, y2, 4), contents);
    EXPECT_TRUE(all_in(screen, 58, y2, 4, colours(14, 0)));
    EXPECT_TRUE(all_in(screen, 68, y2, 4, colours(14, 0)));
    EXPECT_EQ(window_text(screen, 45, y2 + 1, 2), "= ");
    EXPECT_EQ(window_text(screen, 47, y2 + 1, 4), window_text(screen, 68, y2, 4));
    // Exactly one memory row and one register row are yellow.
    int yellow_memory_rows = 0, yellow_register_rows = 0;
    for (int row = 6; row <= 21; ++row)
        yellow_memory_rows += all_in(screen, 68, row, 4, colours(14, 0));
    for (int row = 14; row <= 21; ++row)
        yellow_register_rows += all_in(screen, 21, row, 4, colours(14, 0));
    EXPECT_EQ(yellow_memory_rows, 1);
    EXPECT_EQ(yellow_register_rows, 1);
}

TEST(IndirectDemo, ScreenBeforeEntry) {
    ProgramSetup run;
    open_indirect_demo(run);
    run.run();
    EXPECT_TRUE(window_shows_only(indirect_screen(RegisterFile, MemoryCells)));
    EXPECT_TRUE(Screen.cursor_visible);
    EXPECT_EQ(cursor_window_column(), 34);
    EXPECT_EQ(cursor_window_row(), 7);
    EXPECT_EQ(run.device.waits, int(WaitsBeforeEntry) + 1);
}

TEST(IndirectDemo, RegisterAddressMarksItsRow) {
    const std::pair<std::string, int> cases[] = {{"000", 14}, {"111", 21}, {"010", 16}};
    for (const auto& [code, row] : cases) {
        ProgramSetup run;
        open_indirect_demo(run);
        type_code(run, code);
        run.run();
        EXPECT_EQ(window_bytes(3, row, 5), "Aк >>"_cp) << code;
        EXPECT_EQ(window_bytes(30, row, 8), ">> Aисп "_cp) << code;
        EXPECT_TRUE(window_shows_only(indirect_result(RegisterFile, MemoryCells, code))) << code;
        expect_result_agrees_with_itself(Screen);
        EXPECT_FALSE(Screen.cursor_visible) << code;
        EXPECT_TRUE(RepeatDemo);
    }
}

// Register contents 0000 name the first memory row, beside the stretch of row 7 that the result
// blanks; 1111 the last, whose "= " line is the window's last row. Nothing may scroll.
TEST(IndirectDemo, OperandBesideTheFirstAndTheLastMemoryRow) {
    struct Case {
        std::string code;
        std::string contents;
        int operand_row;
    };
    const Case cases[] = {
        {"010", "0000", 6}, {"110", "1111", 21}, {"000", "1111", 21}, {"111", "0000", 6}};
    for (const Case& c : cases) {
        ProgramSetup run;
        open_indirect_demo(run);
        type_code(run, c.code);
        // Once the screen routine has filled and drawn the tables, the addressed register is
        // given the contents under test; the result reads them from the table.
        run.device.on_wait = [&] {
            if (run.device.waits == int(WaitsBeforeEntry) + 1)
                RegisterFile[std::size_t(value_of_digits(c.code) + 1)] = bits_of<4>(c.contents);
        };
        run.run();
        int y2 = c.operand_row;
        EXPECT_EQ(window_bytes(45, y2, 9), "операнд <"_cp) << c.code << " " << c.contents;
        EXPECT_EQ(window_bytes(77, y2, 2), "< "_cp);
        EXPECT_EQ(window_bytes(45, y2 + 1, 6),
                  "= " + digits_of(MemoryCells[std::size_t(value_of_digits(c.contents) + 1)]));
        EXPECT_TRUE(window_shows_only(indirect_result(RegisterFile, MemoryCells, c.code)))
            << c.code << " " << c.contents;
        // Not scrolled: the window's first row is still blank and the title box still below it.
        EXPECT_EQ(window_bytes(1, 1, 78), std::string(78, ' '));
        EXPECT_EQ(window_bytes(27, 2, 23), "┌─────────────────────┐"_cp);
        EXPECT_EQ(window_bytes(55, 22, 21), "└────────┴──────────┘"_cp);
    }
}

// Several repetitions in a row, each checked at every wait: the screen shows this repetition's
// tables and nothing else, the result agrees with itself, the cursor shows only during entry.
TEST(IndirectDemo, EveryRepetitionShowsItsOwnBits) {
    const std::string codes[] = {"000", "111", "011", "100", "001", "110", "101", "010"};
    const Key repeat_keys[] = {Enter, ch('1'), Down, ch(' '), ch('0'), ch('a'), Up, Esc};
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    // A fixed seed, so that a failure can be replayed.
    record_every_wait(run.device, moments, [&] {
        if (moments.size() == 1) seed_random_source(4242);
    });
    open_indirect_demo(run);
    for (std::size_t k = 0; k < 8; ++k) {
        type_code(run, codes[k]);
        run.device.type_each({repeat_keys[k]});
    }
    run.run();
    ASSERT_EQ(moments.size(), WaitsBeforeEntry + 8 * WaitsPerRepetition + 1);

    // Every row is refilled in every repetition, so each changes at some point; and memory rows
    // 9-16 are bits of their own, no copy of the registers of this or the previous repetition.
    bool register_row_changed[9] = {}, memory_row_changed[17] = {};
    for (std::size_t k = 0; k < 8; ++k) {
        SCOPED_TRACE("repetition " + std::to_string(k + 1) + ", code " + codes[k]);
        std::size_t first = WaitsBeforeEntry + k * WaitsPerRepetition;
        const WaitMoment& entry = moments[first];
        const WaitMoment& result = moments[first + 4];
        EXPECT_TRUE(window_shows_only(indirect_screen(entry), entry.screen));
        for (std::size_t wait = 0; wait < WaitsPerRepetition; ++wait)
            EXPECT_EQ(moments[first + wait].screen.cursor_visible, wait < 3) << "wait " << wait;
        EXPECT_TRUE(window_shows_only(indirect_result(result, codes[k]), result.screen));
        expect_result_agrees_with_itself(result.screen);
        EXPECT_TRUE(result.repeat);

        bool unlike_registers = false, unlike_previous_registers = k == 0;
        for (std::size_t i = 1; i <= 8; ++i)
            unlike_registers |= !(entry.memory[8 + i] == entry.registers[i]);
        EXPECT_TRUE(unlike_registers);
        if (k == 0) continue;
        const WaitMoment& previous = moments[first - 1];
        for (std::size_t i = 1; i <= 8; ++i) {
            register_row_changed[i] |= !(previous.registers[i] == entry.registers[i]);
            unlike_previous_registers |= !(entry.memory[8 + i] == previous.registers[i]);
        }
        for (std::size_t i = 1; i <= 16; ++i)
            memory_row_changed[i] |= !(previous.memory[i] == entry.memory[i]);
        EXPECT_TRUE(unlike_previous_registers);
    }
    for (std::size_t i = 1; i <= 8; ++i)
        EXPECT_TRUE(register_row_changed[i]) << "register " << i;
    for (std::size_t i = 1; i <= 16; ++i)
        EXPECT_TRUE(memory_row_changed[i]) << "memory " << i;
    const WaitMoment& menu = moments.back();
    EXPECT_TRUE(menu_bar_on(1, menu.screen));
    EXPECT_FALSE(menu.repeat);
    EXPECT_FALSE(menu.screen.cursor_visible);
}

TEST(IndirectDemo, EscInsideTheFieldIsIgnored) {
    ProgramSetup run;
    open_indirect_demo(run);
    run.device.type_each({Esc, ch('1'), Esc, ch('0'), Esc, ch('1'), Esc, Enter});
    run.run();
    EXPECT_TRUE(RepeatDemo);
    EXPECT_EQ(window_bytes(3, 19, 5), "Aк >>"_cp);
    EXPECT_TRUE(window_shows_only(indirect_result(RegisterFile, MemoryCells, "101")));
}

TEST(IndirectDemo, EscAfterTheResultReturnsToTheMenu) {
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    record_every_wait(run.device, moments);
    open_indirect_demo(run);
    type_code(run, "011");
    // Down and Enter in the redrawn menu: its bar starts on item 1 again, so they open item 2.
    run.device.type_each({Esc, Down, Enter});
    run.run();
    ASSERT_EQ(moments.size(), WaitsBeforeEntry + WaitsPerRepetition + 3);
    const WaitMoment& menu = moments[WaitsBeforeEntry + WaitsPerRepetition];
    EXPECT_FALSE(menu.repeat);
    EXPECT_TRUE(menu_bar_on(1, menu.screen));
    EXPECT_FALSE(menu.screen.cursor_visible);
    EXPECT_TRUE(window_shows_only(indirect_screen(moments.back()), moments.back().screen));
}

TEST(IndirectDemo, AnyOtherKeyRepeatsWithNewContents) {
    // Alt+B's scan code is the code of the digit 0: it must not reach the new field.
    const std::pair<Key, const char*> cases[] = {{Enter, "Enter"},
                                                 {ch('1'), "1"},
                                                 {ch('0'), "0"},
                                                 {Down, "Down"},
                                                 {extended_key(48), "Alt+B"},
                                                 {ch(' '), "Space"}};
    for (const auto& [key, name] : cases) {
        ProgramSetup run;
        std::vector<WaitMoment> moments;
        // A fixed seed: new contents are then certain, not only likely.
        record_every_wait(run.device, moments, [&] {
            if (moments.size() == 1) seed_random_source(1732);
        });
        open_indirect_demo(run);
        type_code(run, "110");
        run.device.type_each({key});
        run.run();
        ASSERT_EQ(moments.size(), WaitsBeforeEntry + WaitsPerRepetition + 1) << name;
        const WaitMoment& result = moments[moments.size() - 2];
        const WaitMoment& next = moments.back();
        EXPECT_TRUE(next.repeat) << name;
        EXPECT_TRUE(window_shows_only(indirect_screen(next), next.screen)) << name;
        EXPECT_TRUE(next.screen.cursor_visible) << name;
        bool new_contents = false;
        for (std::size_t i = 1; i <= 8; ++i)
            new_contents |= !(result.registers[i] == next.registers[i]);
        EXPECT_TRUE(new_contents) << name;
    }
}

}  // namespace
