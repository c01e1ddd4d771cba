// The real binary in a pseudo-terminal, read back through libvterm: the frame, the menu, the exit
// paths and one repetition of direct addressing. The pictures place their texts at window
// positions; the single cells and texts read here are at the terminal's: window (1, 1) is
// terminal (2, 2).
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "tests/support/demo_screens.h"
#include "tests/support/demo_terminal.h"
#include "tests/support/e2e_session.h"
#include "tests/support/screen_expectations.h"

namespace {

// The frame round the window, yellow on blue. It stands one cell outside the window: at window
// columns 0 and 79, rows 0 and 23.
ScreenPicture frame_picture() {
    std::string line;
    for (int column = 1; column <= 78; ++column)
        line += "═"_cp;
    ScreenPicture picture;
    picture.emplace_back(std::string("╒"_cp) + line + std::string("╕"_cp), 0, 0, 14, 1);
    picture.emplace_back(std::string("╘"_cp) + line + std::string("╛"_cp), 0, 23, 14, 1);
    for (int row = 1; row <= 22; ++row) {
        picture.emplace_back("│"_cp, 0, row, 14, 1);
        picture.emplace_back("│"_cp, 79, row, 14, 1);
    }
    return picture;
}

// The frame, and row 25 never drawn.
void expect_frame(const PtyTerminal& t) {
    EXPECT_TRUE(terminal_shows(t, frame_picture()));
    if (t.rows() >= 25) {
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(t.cell(column, 25).ch, U' ');
        EXPECT_TRUE(t.cell(1, 25).bg_default);
    }
}

// A menu caption in cyan, on the bar (blue) or off it (black).
PlacedText caption(std::string_view text, int item, bool on_bar) {
    return {text, 10, 4 + 2 * item, 3, on_bar ? 1 : 0};
}

const std::string_view DirectCaption = "Прямая адресация"_cp;
const std::string_view IndirectCaption = "Косвенная регистровая адресация"_cp;
const std::string_view RelativeIndexedCaption = "Относительно - индексная адресация "_cp;

class MenuEndToEnd : public ::testing::Test {
  protected:
    PtyTerminal terminal{program_options()};
    void SetUp() override { ASSERT_TRUE(pass_to_menu(terminal)) << terminal.screen_text(); }
    void expect_terminal_given_back() {
        EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
        EXPECT_TRUE(terminal.cursor_visible());
    }
};

TEST_F(MenuEndToEnd, FrameAndMenuInTextAndColour) {
    expect_frame(terminal);
    EXPECT_TRUE(terminal_shows(terminal, {{"╔══════╗"_cp, 34, 2, 10, 0},
                                          {"Меню"_cp, 36, 3, 13, 0},
                                          {"Выход Alt+X"_cp, 12, 18, 12 + 16, 0},  // blinking
                                          caption(DirectCaption, 1, true),
                                          caption(IndirectCaption, 2, false),
                                          caption(RelativeIndexedCaption, 5, false)}));
    EXPECT_EQ(terminal.cell(27, 7).bg, 0);  // the bar ends with the caption
    EXPECT_TRUE(menu_with_bar_on(terminal, 1));
    EXPECT_FALSE(terminal.cursor_visible());
    // No alternate screen: the picture stays where it is drawn.
    EXPECT_EQ(terminal.raw_output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(terminal.raw_output().find("\x1b[?47h"), std::string::npos);
}

TEST_F(MenuEndToEnd, UpAndDownMoveTheBarWithWrapAround) {
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[B"));
    EXPECT_TRUE(menu_with_bar_on(terminal, 2));
    EXPECT_TRUE(terminal_shows(
        terminal, {caption(IndirectCaption, 2, true), caption(DirectCaption, 1, false)}));
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1bOA"));  // application cursor mode's Up
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[A"));
    EXPECT_TRUE(menu_with_bar_on(terminal, 5));
    EXPECT_TRUE(terminal_shows(terminal, {caption(RelativeIndexedCaption, 5, true)}));
}

class AltXForms : public ::testing::TestWithParam<const char*> {};

TEST_P(AltXForms, AltXThenYExitsWithCodeOneAndGivesTheTerminalBack) {
    PtyTerminal terminal{program_options()};
    ASSERT_TRUE(pass_to_menu(terminal));
    ASSERT_TRUE(send_and_wait_for_change(terminal, GetParam()));
    EXPECT_TRUE(terminal_shows(terminal, {{"Выход Y/N ?"_cp, 50, 18, 14, 0}}));
    terminal.send("y");
    EXPECT_EQ(terminal.wait_exit(), 1);
    EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
    EXPECT_TRUE(terminal.cursor_visible());
    for (int row = 1; row <= 25; ++row)
        EXPECT_EQ(terminal.row_text(row), std::string(80, ' ')) << row;
    EXPECT_EQ(terminal.cursor_row(), 1);
    EXPECT_EQ(terminal.cursor_column(), 1);
}

// ESC x, the 8-bit meta byte, and xterm's default form (the byte as the UTF-8 character "ø").
INSTANTIATE_TEST_SUITE_P(Forms, AltXForms, ::testing::Values("\x1bx", "\xf8", "\xc3\xb8"));

TEST_F(MenuEndToEnd, AnyOtherAnswerErasesThePrompt) {
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[B"));
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1bx"));
    ASSERT_TRUE(send_and_wait_for_change(terminal, "Y"));
    EXPECT_EQ(terminal.text_at(51, 19, 11), std::string(11, ' '));
    EXPECT_TRUE(menu_with_bar_on(terminal, 2));
    EXPECT_TRUE(terminal.running());
}

TEST_F(MenuEndToEnd, CtrlCWritesCaretCAndExits255LeavingThePicture) {
    terminal.press(U'c', KeyModifiers{.ctrl = true});
    EXPECT_EQ(terminal.wait_exit(), 255);
    expect_terminal_given_back();
    EXPECT_TRUE(terminal.screen_contains("^C"));
    // The picture stays.
    EXPECT_TRUE(terminal_shows(terminal, {{"Меню"_cp, 36, 3, 13, 0}, {"╒"_cp, 0, 0, 14, 1}}));
    EXPECT_EQ(terminal.cursor_row(), 25);  // the shell's prompt starts below the picture
    EXPECT_EQ(terminal.cursor_column(), 1);
}

TEST_F(MenuEndToEnd, DirectAddressingOneRepetition) {
    ASSERT_TRUE(open_item(terminal, 1, 34, 7)) << terminal.screen_text();
    // The memory cells read off their table: they stay through the repetition.
    const TableDigits memory = shown_table(terminal, 42, 14, 8, 4);
    EXPECT_TRUE(terminal_shows(terminal, direct_entry(memory)));
    // A digit, Backspace over it, another: each key once the screen shows the one before.
    for (const char* key : {"1", "0", "1", "\x7f", "0"})
        ASSERT_TRUE(send_and_wait_for_change(terminal, key));
    EXPECT_FALSE(terminal.cursor_visible());
    // Code 100: the fifth cell, window row 18.
    EXPECT_TRUE(press_until_shown(terminal, "\r", direct_result(memory, "100")));
    EXPECT_FALSE(terminal.cursor_visible());
    ASSERT_TRUE(press_until(terminal, "\x1b", [&] { return menu_with_bar_on(terminal, 1); }))
        << terminal.screen_text();
}

TEST(TerminalSizes, An80x24TerminalShowsAllButRow25) {
    PtyTerminal terminal{program_options(80, 24)};
    ASSERT_TRUE(pass_to_menu(terminal));
    expect_frame(terminal);
    EXPECT_TRUE(terminal_shows(terminal, {caption(DirectCaption, 1, true)}));
    // Nothing scrolled the terminal: row 1 still holds the top line.
    EXPECT_EQ(terminal.cell(40, 1).ch, U'═');
}

}  // namespace
