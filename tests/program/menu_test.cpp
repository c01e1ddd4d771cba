// Start-up, the frame, the menu and the exit, on the scripted terminal.
#include "shell/menu.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/startup.h"
#include "tests/support/expected_screens.h"
#include "tests/support/program_runner.h"

namespace {

TEST(StartUp, FrameIsYellowOnBlueAndRow25StaysBlank) {
    ProgramSetup run;
    bool checked = false;
    run.device.on_wait = [&] {
        if (checked) return;
        checked = true;  // the title page's wait: the frame has just been drawn
        EXPECT_TRUE(model_shows_part("frame"));
        for (int column = 1; column <= 80; ++column)
            ASSERT_EQ(Screen.cells[24][column - 1], (Cell{' ', 7})) << column;
        EXPECT_EQ(Screen.window_left, 2);
        EXPECT_EQ(Screen.window_top, 2);
        EXPECT_EQ(Screen.window_right, 79);
        EXPECT_EQ(Screen.window_bottom, 23);
    };
    RunOutcome outcome = run.run();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(outcome.ended);
    // The mode in force was the terminal as found; the terminal was taken once for the colour
    // text mode.
    EXPECT_EQ(SavedVideoMode, TerminalAsFound);
    EXPECT_EQ(Screen.video_mode, ColourTextMode);
    EXPECT_EQ(run.device.taken, 1);
    EXPECT_EQ(run.device.given_back, 0);
}

// The menu screen of the expectations file with the bar on `selected`, every cell of the window
// (the bar exactly as long as its caption), the cursor hidden; row 25 blank.
void expect_menu(int selected) {
    EXPECT_TRUE(model_shows(
        selected == 1 ? std::string("menu") : "menu, bar on item " + std::to_string(selected), {}));
    EXPECT_EQ(Screen.cells[24][0], (Cell{' ', 7}));
}

TEST(Menu, DrawnCellByCellWithTheBarOnItemOne) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.run();
    expect_menu(1);
    // The rows drawn are the table of methods that the menu dispatches from, in its order, on
    // every second row from row 6; item 5's trailing blank is a part of its caption, on the bar.
    for (std::uint8_t item = 1; item <= MethodCount; ++item) {
        std::string_view caption = method_of(item).caption;
        EXPECT_EQ(menu_row(item), 6 + 2 * (item - 1)) << int(item);
        EXPECT_EQ(window_bytes(MenuColumn, menu_row(item), int(caption.size())), caption);
    }
    EXPECT_EQ(method_of(5).caption.back(), ' ');
}

TEST(Menu, UpAndDownWrapAround) {
    const int last = MethodCount;
    const std::vector<Key> down_to_last(last - 1, Down), down_past_last(last, Down);
    const std::pair<std::vector<Key>, int> cases[] = {
        {{Down}, 2},  {down_to_last, last}, {down_past_last, 1},
        {{Up}, last}, {{Up, Up}, last - 1}, {{Up, Down}, 1},
    };
    for (const auto& [keys, selected] : cases) {
        ProgramSetup run;
        run.pass_title_and_theory();
        run.device.type_each(keys);
        run.run();
        expect_menu(selected);
    }
}

TEST(Menu, OtherKeysChangeNothing) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type_each({Down});
    const std::uint8_t scans[] = {scan::Left,     scan::Right,  scan::Home, scan::End, scan::PageUp,
                                  scan::PageDown, scan::F1,     60,         scan::F10, scan::F11,
                                  scan::F12,      30,           44,         46,        scan::Insert,
                                  scan::Delete,   scan::Unknown};
    for (std::uint8_t code : scans)
        run.device.type_each({extended_key(code)});
    run.device.type_each({Esc, ch(' '), ch('a'), ch('x'), ch('y'), ch('1'), ch('5'), ch(9)});
    run.run();
    expect_menu(2);
}

TEST(Menu, ExitPromptRefusedByAnyAnswerButLowerCaseY) {
    const Key answers[] = {ch('Y'), ch('n'), Esc, Up, Enter, ch(' ')};
    for (const Key& answer : answers) {
        ProgramSetup run;
        run.pass_title_and_theory();
        run.device.type_each({Down, AltX});
        bool prompt_seen = false;
        run.device.on_wait = [&] {
            if (window_bytes(50, 18, 11) == "Выход Y/N ?"_cp) {
                prompt_seen = true;
                EXPECT_TRUE(window_span_has(50, 18, 11, colours(14, 0)));
            }
        };
        run.device.type_each({answer});
        RunOutcome outcome = run.run();
        EXPECT_TRUE(prompt_seen);
        EXPECT_FALSE(outcome.ended);
        expect_menu(2);  // an arrow as the answer refuses by its first code; the bar stays
        EXPECT_EQ(window_bytes(50, 18, 29), std::string(29, ' '));
        EXPECT_TRUE(window_span_has(50, 18, 29, colours(14, 0)));
    }
}

TEST(Menu, AltXThenLowerCaseYExitsWithCodeOneAndAClearedScreen) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type_each({AltX, ch('y')});
    RunOutcome outcome = run.run();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.how, ProcessEnd::Restored);
    // The mode in force at start again: the terminal cleared and given back.
    EXPECT_EQ(Screen.video_mode, TerminalAsFound);
    EXPECT_EQ(run.device.given_back, 1);
    EXPECT_TRUE(
        run.device.written().ends_with(std::string("\x1b[0m\x1b[H\x1b[2J") + RestoreSequence));
    for (const auto& row : Screen.cells)
        for (const Cell& cell : row)
            ASSERT_EQ(cell, (Cell{' ', 7}));
    EXPECT_TRUE(Screen.cursor_visible);
}

TEST(Menu, KeysWaitingWhenTheMenuReadsAreDiscarded) {
    ProgramSetup run;
    run.pass_title_and_theory();
    // Down arrives with Down and AltX typed ahead: only the first counts.
    run.device.type({Down, Down, AltX});
    run.device.type_each({Down});
    run.run();
    expect_menu(3);
}

TEST(Menu, KeyTypedAheadAfterAltXIsTheAnswer) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type({AltX, ch('y')});
    RunOutcome outcome = run.run();
    ASSERT_TRUE(outcome.ended);
    EXPECT_EQ(outcome.exit_code, 1);
}

TEST(Menu, ExtendedAnswerRefusesAndItsSecondCodeIsDiscarded) {
    ProgramSetup run;
    run.pass_title_and_theory();
    // Alt+X answered by Alt+X: refused by its 0; its 45 must not open the prompt again.
    run.device.type_each({AltX, AltX});
    int prompts = 0;
    run.device.on_wait = [&] { prompts += window_bytes(50, 18, 5) == "Выход"_cp; };
    RunOutcome outcome = run.run();
    EXPECT_FALSE(outcome.ended);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(window_bytes(50, 18, 11), std::string(11, ' '));
}

TEST(Menu, AfterADemonstrationTheBarIsBackOnItemOne) {
    ProgramSetup run;
    run.pass_title_and_theory();
    run.device.type_each({Down, Enter, ch('1'), ch('1'), ch('1'), Enter, Esc});
    run.run();
    expect_menu(1);
}

}  // namespace
