// Menu item 3, indexed register addressing, through the scripted device: the screen, the two
// prompts and fields, the marks, the adder panel and the repetitions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/random_source.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_expectations.h"

namespace {

// Title page, three theory pages, Down, Down and Enter in the menu: the first field's wait is next.
constexpr std::size_t WaitsBeforeEntry = 7;
// Three digits and Enter for each of the two fields, and the key after the result.
constexpr std::size_t WaitsPerRepetition = 9;

void open_indexed_demo(ProgramSetup& run) {
    run.pass_title_and_theory();
    run.device.type_each({Down, Down, Enter});
}

void type_code(ProgramSetup& run, std::string_view code) {
    run.device.type_each(keys_of(code));
    run.device.type_each({Enter});
}

// The screen routine's screen with the index registers `registers`.
ScreenPicture indexed_screen(const BitTable<8, 3>& registers) {
    ScreenPicture picture = {
        {"┌─────────────────────┐"_cp, 27, 2, 14, 0},
        {"│ ИНДЕКСНАЯ АДРЕСАЦИЯ │"_cp, 27, 3, 14, 0},
        {"└─────────────────────┘"_cp, 27, 4, 14, 0},
        {"Регистр команд:"_cp, 5, 7, 5, 0},
        {"╔═════╦════╦═════╦═════╗"_cp, 21, 6, 15, 5},
        {"║ КОп ║ ПА ║     ║     ║"_cp, 21, 7, 15, 5},
        {"╚═════╩════╩═════╩═════╝"_cp, 21, 8, 15, 5},
        {"Индексные регистры СОЗУ   "_cp, 14, 10, 10, 0},
        {"┌───────┬──────────┐"_cp, 15, 11, 10, 0},
        {"│ Адрес │  Данные  │"_cp, 15, 12, 10, 0},
        {"├───────┼──────────┤"_cp, 15, 13, 10, 0},
    };
    for (int i = 1; i <= 8; ++i) {
        picture.push_back({"│       │          │"_cp, 15, 13 + i, 10, 0});
        picture.push_back({binary_digits(i - 1, 3), 18, 13 + i, 10, 0});
        picture.push_back({digits_of(registers[std::size_t(i)]), 27, 13 + i, 10, 0});
    }
    picture.push_back({"└───────┴──────────┘"_cp, 15, 22, 10, 0});
    return picture;
}

ScreenPicture first_prompt(const BitTable<8, 3>& registers) {
    ScreenPicture picture = indexed_screen(registers);
    picture.push_back({"<<"_cp, 47, 7, 140, 0});
    picture.push_back({" введите адрес индекса X "_cp, 49, 7, 12, 0});
    return picture;
}

ScreenPicture second_prompt(const BitTable<8, 3>& registers, const std::string& x) {
    ScreenPicture picture = indexed_screen(registers);
    picture.push_back({x, 34, 7, 15, 5});
    picture.push_back({"<<"_cp, 47, 7, 140, 0});
    picture.push_back({" введите базовый адрес Aб "_cp, 49, 7, 12, 0});
    return picture;
}

// The result for index register address `x` and base address `base`.
ScreenPicture indexed_result(const BitTable<8, 3>& registers, const std::string& x,
                             const std::string& base) {
    ScreenPicture picture = indexed_screen(registers);
    int y = value_of_digits(x) + 14;
    std::string contents = digits_of(registers[std::size_t(value_of_digits(x) + 1)]);
    std::string sum = binary_digits(value_of_digits(base) + value_of_digits(contents), 4);
    ScreenPicture result = {
        {x, 34, 7, 15, 5},
        {base, 40, 7, 15, 5},
        {std::string(32, ' '), 47, 7, 15, 0},
        {"X >> "_cp, 10, y, 15, 0},
        {std::string(">> (X) = "_cp) + contents, 36, y, 15, 0},
        {x, 18, y, 14, 0},
        {contents, 27, y, 14, 0},
        {"   Сумматор"_cp, 56, 7, 14, 0},
        {"┌──────┬──────┐"_cp, 56, 8, 14, 0},
        {"│ Aб   │      │"_cp, 56, 9, 14, 0},
        {"+├──────┼──────┤"_cp, 55, 10, 14, 0},
        {"│ (X)  │      │"_cp, 56, 11, 14, 0},
        {"=├──────┼──────┤"_cp, 55, 12, 14, 0},
        {"│ Aисп │      │"_cp, 56, 13, 14, 0},
        {"└──────┴──────┘"_cp, 56, 14, 14, 0},
        {base, 66, 9, 14, 0},
        {contents, 66, 11, 14, 0},
        {sum, 65, 13, 14, 0},
        {"По адресу=Aисп из ОП"_cp, 54, 16, 14, 0},
        {"извлекаектся операнд"_cp, 54, 17, 14, 0},
    };
    picture.insert(picture.end(), result.begin(), result.end());
    return picture;
}

bool all_in(const ScreenModel& screen, int column, int row, int length, TextAttribute attr) {
    for (int i = 0; i < length; ++i)
        if (window_colours(screen, column + i, row) != attr) return false;
    return true;
}

// What the result says, read from the screen alone: the marks stand on the row of the typed X,
// the (X) digits are the same three bits in all three places, the panel's Aб is the second field.
void expect_result_agrees_with_itself(const ScreenModel& screen) {
    std::string x = window_text(screen, 34, 7, 3), base = window_text(screen, 40, 7, 3);
    EXPECT_TRUE(all_in(screen, 34, 7, 3, colours(15, 5)));
    EXPECT_TRUE(all_in(screen, 40, 7, 3, colours(15, 5)));
    int marked = 0, marks = 0;
    for (int row = 1; row <= 22; ++row)
        if (window_text(screen, 10, row, 5) == "X >> "_cp) marked = row, ++marks;
    ASSERT_EQ(marks, 1) << window_picture(screen);
    ASSERT_EQ(marked, value_of_digits(x) + 14) << window_picture(screen);
    EXPECT_EQ(window_text(screen, 36, marked, 9), ">> (X) = "_cp);
    std::string contents = window_text(screen, 45, marked, 3);
    EXPECT_EQ(window_text(screen, 27, marked, 3), contents);
    EXPECT_TRUE(all_in(screen, 27, marked, 3, colours(14, 0)));
    EXPECT_EQ(window_text(screen, 18, marked, 3), x);
    EXPECT_EQ(window_text(screen, 66, 11, 3), contents);
    EXPECT_EQ(window_text(screen, 66, 9, 3), base);
    EXPECT_EQ(value_of_digits(window_text(screen, 65, 13, 4)),
              value_of_digits(base) + value_of_digits(contents));
    int yellow_rows = 0;
    for (int row = 14; row <= 21; ++row)
        yellow_rows += all_in(screen, 27, row, 3, colours(14, 0));
    EXPECT_EQ(yellow_rows, 1);
}

TEST(IndexedDemo, ScreenAndFirstPromptBeforeEntry) {
    ProgramSetup run;
    open_indexed_demo(run);
    run.run();
    EXPECT_EQ(run.device.waits, int(WaitsBeforeEntry) + 1);
    EXPECT_TRUE(window_shows_only(first_prompt(IndexRegisters3)));
    EXPECT_TRUE(Screen.cursor_visible);
    EXPECT_EQ(cursor_window_column(), 34);
    EXPECT_EQ(cursor_window_row(), 7);
}

TEST(IndexedDemo, SecondPromptReplacesTheFirst) {
    ProgramSetup run;
    open_indexed_demo(run);
    type_code(run, "110");
    run.run();
    EXPECT_TRUE(window_shows_only(second_prompt(IndexRegisters3, "110")));
    EXPECT_TRUE(Screen.cursor_visible);
    EXPECT_EQ(cursor_window_column(), 40);
    EXPECT_EQ(cursor_window_row(), 7);
}

// The marks for the first and the last register, and the panel's sum, carry first. Where the case
// gives register contents, they are put into the addressed register once the screen is drawn (the
// result reads the table); otherwise the random contents stand.
TEST(IndexedDemo, MarksAndAdderPanel) {
    struct Case {
        std::string x;
        std::string base;
        std::string contents;  // empty: the random contents
        int marked_row;
        std::string sum;  // empty: not fixed in advance
    };
    const Case cases[] = {
        {"000", "111", "111", 14, "1110"}, {"111", "000", "000", 21, "0000"},
        {"011", "101", "011", 17, "1000"}, {"100", "010", "100", 18, "0110"},
        {"000", "110", "", 14, ""},        {"111", "011", "", 21, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("X " + c.x + ", Aб " + c.base);
        ProgramSetup run;
        open_indexed_demo(run);
        type_code(run, c.x);
        type_code(run, c.base);
        run.device.on_wait = [&] {
            if (run.device.waits == int(WaitsBeforeEntry) + 1 && !c.contents.empty())
                IndexRegisters3[std::size_t(value_of_digits(c.x) + 1)] = bits_of<3>(c.contents);
        };
        run.run();
        EXPECT_EQ(window_bytes(10, c.marked_row, 5), "X >> "_cp);
        if (!c.sum.empty()) {
            EXPECT_EQ(window_bytes(65, 13, 4), c.sum);
        }
        EXPECT_TRUE(window_shows_only(indexed_result(IndexRegisters3, c.x, c.base)));
        expect_result_agrees_with_itself(Screen);
        EXPECT_FALSE(Screen.cursor_visible);
        EXPECT_TRUE(RepeatDemo);
    }
}

// Several repetitions in a row, checked at every wait: each shows this repetition's registers and
// codes and nothing else, the result agrees with itself, and the cursor shows only during entry.
TEST(IndexedDemo, EveryRepetitionShowsItsOwnBits) {
    const std::pair<std::string, std::string> codes[] = {
        {"000", "111"}, {"111", "000"}, {"010", "101"}, {"101", "010"},
        {"001", "001"}, {"110", "110"}, {"100", "011"}, {"011", "100"}};
    const Key repeat_keys[] = {Enter, ch('0'), extended_key(scan::Right), ch(' '), ch('1'), ch('q'),
                               Down,  Esc};
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    // A fixed seed, so that a failure can be replayed.
    record_every_wait(run.device, moments, [&] {
        if (moments.size() == 1) seed_random_source(2718);
    });
    open_indexed_demo(run);
    for (std::size_t k = 0; k < 8; ++k) {
        type_code(run, codes[k].first);
        type_code(run, codes[k].second);
        run.device.type_each({repeat_keys[k]});
    }
    run.run();
    ASSERT_EQ(moments.size(), WaitsBeforeEntry + 8 * WaitsPerRepetition + 1);

    bool row_changed[9] = {};
    for (std::size_t k = 0; k < 8; ++k) {
        const auto& [x, base] = codes[k];
        SCOPED_TRACE("repetition " + std::to_string(k + 1) + ", X " + x + ", Aб " + base);
        std::size_t first = WaitsBeforeEntry + k * WaitsPerRepetition;
        const WaitMoment& entry = moments[first];
        const WaitMoment& second = moments[first + 4];
        const WaitMoment& result = moments[first + 8];
        EXPECT_TRUE(window_shows_only(first_prompt(entry.index_registers), entry.screen));
        EXPECT_TRUE(window_shows_only(second_prompt(second.index_registers, x), second.screen));
        EXPECT_TRUE(
            window_shows_only(indexed_result(result.index_registers, x, base), result.screen));
        expect_result_agrees_with_itself(result.screen);
        EXPECT_TRUE(result.repeat);
        const bool cursor_shown[WaitsPerRepetition] = {true, true, true,  false, true,
                                                       true, true, false, false};
        for (std::size_t wait = 0; wait < WaitsPerRepetition; ++wait)
            EXPECT_EQ(moments[first + wait].screen.cursor_visible, cursor_shown[wait])
                << "wait " << wait;
        if (k == 0) continue;
        const WaitMoment& previous = moments[first - 1];
        for (std::size_t i = 1; i <= 8; ++i)
            row_changed[i] |= !(previous.index_registers[i] == entry.index_registers[i]);
    }
    // Every register is refilled in every repetition, so each changes at some point.
    for (std::size_t i = 1; i <= 8; ++i)
        EXPECT_TRUE(row_changed[i]) << "register " << i;
    const WaitMoment& menu = moments.back();
    EXPECT_TRUE(menu_bar_on(1, menu.screen));
    EXPECT_FALSE(menu.repeat);
    EXPECT_FALSE(menu.screen.cursor_visible);
}

TEST(IndexedDemo, EscInsideTheFieldsIsIgnored) {
    ProgramSetup run;
    open_indexed_demo(run);
    run.device.type_each({Esc, ch('0'), Esc, ch('1'), ch('1'), Esc, Enter});
    run.device.type_each({Esc, ch('1'), Esc, ch('0'), Esc, ch('0'), Esc, Enter});
    run.run();
    EXPECT_TRUE(RepeatDemo);
    EXPECT_TRUE(window_shows_only(indexed_result(IndexRegisters3, "011", "100")));
}

TEST(IndexedDemo, EscAfterTheResultReturnsToTheMenu) {
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    record_every_wait(run.device, moments);
    open_indexed_demo(run);
    type_code(run, "101");
    type_code(run, "011");
    // Down, Down and Enter in the redrawn menu: its bar starts on item 1, so they open item 3.
    run.device.type_each({Esc, Down, Down, Enter});
    run.run();
    ASSERT_EQ(moments.size(), WaitsBeforeEntry + WaitsPerRepetition + 4);
    const WaitMoment& menu = moments[WaitsBeforeEntry + WaitsPerRepetition];
    EXPECT_FALSE(menu.repeat);
    EXPECT_TRUE(menu_bar_on(1, menu.screen));
    EXPECT_FALSE(menu.screen.cursor_visible);
    EXPECT_TRUE(
        window_shows_only(first_prompt(moments.back().index_registers), moments.back().screen));
}

TEST(IndexedDemo, AnyOtherKeyRepeatsWithNewContents) {
    // Alt+N's scan code is the code of the digit 1: it must not reach the new field.
    const std::pair<Key, const char*> cases[] = {
        {Enter, "Enter"}, {ch('1'), "1"}, {Up, "Up"}, {extended_key(49), "Alt+N"}, {ch('z'), "z"}};
    for (const auto& [key, name] : cases) {
        ProgramSetup run;
        std::vector<WaitMoment> moments;
        // A fixed seed: new contents are then certain, not only likely.
        record_every_wait(run.device, moments, [&] {
            if (moments.size() == 1) seed_random_source(1414);
        });
        open_indexed_demo(run);
        type_code(run, "010");
        type_code(run, "111");
        run.device.type_each({key});
        run.run();
        ASSERT_EQ(moments.size(), WaitsBeforeEntry + WaitsPerRepetition + 1) << name;
        const WaitMoment& result = moments[moments.size() - 2];
        const WaitMoment& next = moments.back();
        EXPECT_TRUE(next.repeat) << name;
        EXPECT_TRUE(window_shows_only(first_prompt(next.index_registers), next.screen)) << name;
        EXPECT_TRUE(next.screen.cursor_visible) << name;
        bool new_contents = false;
        for (std::size_t i = 1; i <= 8; ++i)
            new_contents |= !(result.index_registers[i] == next.index_registers[i]);
        EXPECT_TRUE(new_contents) << name;
    }
}

}  // namespace
