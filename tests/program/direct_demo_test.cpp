// Menu item 1, direct addressing, through the scripted device: the screen cell by cell, the
// result for each code, and the key after the result.
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "tests/support/demo_run.h"
#include "tests/support/demo_screens.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_expectations.h"

namespace {

// The eight memory cells the screen shows.
TableDigits memory_of(const WaitMoment& moment) {
    return table_digits(moment.memory, 8);
}

TEST(DirectDemo, ScreenWhileTheCodeIsTyped) {
    DemoRun demo(1);
    int entry = demo.next_wait();  // the entry field waits for the first digit
    demo.finish();
    const WaitMoment& start = demo.at(entry);
    EXPECT_TRUE(window_shows_only(direct_entry(memory_of(start)), start.screen));
    EXPECT_EQ(window_text(start.screen, 67, 7, 1), "\x80");  // the capital of "Ак" is Cyrillic А
    EXPECT_TRUE(start.screen.cursor_visible);
    EXPECT_EQ(window_cursor_column(start.screen), 34);
    EXPECT_EQ(window_cursor_row(start.screen), 7);
}

class DirectResult : public ::testing::TestWithParam<const char*> {};

TEST_P(DirectResult, MarksTheAddressedCell) {
    const std::string code = GetParam();
    DemoRun demo(1);
    demo.code(code);
    int result = demo.next_wait();  // the key that ends the repetition
    demo.finish();

    const WaitMoment& end = demo.at(result);
    int y = value_of_digits(code) + 14;
    EXPECT_TRUE(window_shows_only(direct_result(memory_of(end), code), end.screen));
    // Both capitals of "Aисп = Aк = " are the Latin A.
    EXPECT_EQ(window_text(end.screen, 13, y, 1), "A");
    EXPECT_EQ(window_text(end.screen, 20, y, 1), "A");
    EXPECT_EQ(digits_of(end.codes[1]), code);
    EXPECT_FALSE(end.screen.cursor_visible);
    EXPECT_TRUE(end.repeat);
}

INSTANTIATE_TEST_SUITE_P(Codes, DirectResult, ::testing::Values("000", "111", "101", "010"));

TEST(DirectDemo, EscAfterTheResultReturnsToTheMenuAnyOtherKeyRepeats) {
    expect_keys_after_result(
        {.item = 1,
         .seed = 31,
         .codes = {"111"},
         .entry_screen = [](const WaitMoment& m) { return direct_entry(memory_of(m)); },
         .field_column = 34,
         .field_row = 7,
         .expect_refilled =
             [](const WaitMoment& result, const WaitMoment& next) {
                 EXPECT_TRUE(rows_differ(result.memory, next.memory, 8))
                     << "32 random bits came out the same twice";
             }},
        {{"Esc", Esc},
         {"Enter", Enter},
         {"Space", ch(' ')},
         {"letter", ch('q')},
         {"Up", Up},
         {"F1", extended_key(scan::F1)}});
}

TEST(DirectDemo, EscInTheFieldIsIgnoredAndTheMenuBarStartsOnItemOne) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type_each({Down, Down, Down, Up, Up, Up, Enter});  // bar back on item 1
    run.device.type_each({Esc, ch('0'), Esc, ch('1'), ch('1'), Esc, Enter, Esc});
    run.run();
    EXPECT_FALSE(RepeatDemo);
    EXPECT_TRUE(menu_bar_on(1));
    EXPECT_FALSE(Screen.cursor_visible);
    EXPECT_EQ(digits_of(EntryCodes[1]), "011");
}

}  // namespace
