// The real binary in a pseudo-terminal, read back through libvterm: the frame, the menu, the exit
// paths and one repetition of direct addressing. Screen positions here are the terminal's: window
// (1, 1) is terminal (2, 2).
#include <gtest/gtest.h>

#include "tests/support/e2e_session.h"

namespace {

void expect_cell(const PtyTerminal& t, int column, int row, char32_t ch, int fg, int bg,
                 bool blink = false) {
    ScreenCell cell = t.cell(column, row);
    EXPECT_EQ(cell.ch, ch) << column << "," << row;
    EXPECT_EQ(cell.fg, fg) << column << "," << row;
    EXPECT_EQ(cell.bg, bg) << column << "," << row;
    EXPECT_EQ(cell.blink, blink) << column << "," << row;
}

void expect_span(const PtyTerminal& t, int column, int row, std::string_view text, int fg, int bg,
                 bool blink = false) {
    std::u32string wide;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        wide += c;
        i += static_cast<std::size_t>(length);
    }
    EXPECT_EQ(t.text_at(column, row, static_cast<int>(wide.size())), std::string(text))
        << column << "," << row;
    for (std::size_t k = 0; k < wide.size(); ++k)
        expect_cell(t, column + static_cast<int>(k), row, wide[k], fg, bg, blink);
}

// The frame yellow on blue, row 25 never drawn.
void expect_frame(const PtyTerminal& t) {
    expect_cell(t, 1, 1, U'╒', 14, 1);
    expect_cell(t, 80, 1, U'╕', 14, 1);
    expect_cell(t, 1, 24, U'╘', 14, 1);
    expect_cell(t, 80, 24, U'╛', 14, 1);
    for (int column = 2; column <= 79; ++column) {
        expect_cell(t, column, 1, U'═', 14, 1);
        expect_cell(t, column, 24, U'═', 14, 1);
    }
    for (int row = 2; row <= 23; ++row) {
        expect_cell(t, 1, row, U'│', 14, 1);
        expect_cell(t, 80, row, U'│', 14, 1);
    }
    if (t.rows() >= 25) {
        for (int column = 1; column <= 80; ++column)
            EXPECT_EQ(t.cell(column, 25).ch, U' ');
        EXPECT_TRUE(t.cell(1, 25).bg_default);
    }
}

int bar_row(const PtyTerminal& t) {
    for (int item = 0; item < 5; ++item)
        if (t.cell(11, 7 + 2 * item).bg == 1) return item + 1;
    return 0;
}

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
    expect_span(terminal, 35, 3, "╔══════╗", 10, 0);
    expect_span(terminal, 37, 4, "Меню", 13, 0);
    expect_span(terminal, 13, 19, "Выход Alt+X", 12, 0, true);
    expect_span(terminal, 11, 7, "Прямая адресация", 3, 1);
    EXPECT_EQ(terminal.cell(27, 7).bg, 0);  // the bar ends with the caption
    expect_span(terminal, 11, 9, "Косвенная регистровая адресация", 3, 0);
    expect_span(terminal, 11, 15, "Относительно - индексная адресация ", 3, 0);
    EXPECT_FALSE(terminal.cursor_visible());
    // No alternate screen: the picture stays where it is drawn.
    EXPECT_EQ(terminal.raw_output().find("\x1b[?1049h"), std::string::npos);
    EXPECT_EQ(terminal.raw_output().find("\x1b[?47h"), std::string::npos);
}

TEST_F(MenuEndToEnd, UpAndDownMoveTheBarWithWrapAround) {
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[B"));
    EXPECT_EQ(bar_row(terminal), 2);
    expect_span(terminal, 11, 9, "Косвенная регистровая адресация", 3, 1);
    expect_span(terminal, 11, 7, "Прямая адресация", 3, 0);
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1bOA"));  // application cursor mode's Up
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b[A"));
    EXPECT_EQ(bar_row(terminal), 5);
    expect_span(terminal, 11, 15, "Относительно - индексная адресация ", 3, 1);
}

class AltXForms : public ::testing::TestWithParam<const char*> {};

TEST_P(AltXForms, AltXThenYExitsWithCodeOneAndGivesTheTerminalBack) {
    PtyTerminal terminal{program_options()};
    ASSERT_TRUE(pass_to_menu(terminal));
    ASSERT_TRUE(send_and_wait_for_change(terminal, GetParam()));
    expect_span(terminal, 51, 19, "Выход Y/N ?", 14, 0);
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
    EXPECT_EQ(bar_row(terminal), 2);
    EXPECT_TRUE(terminal.running());
}

TEST_F(MenuEndToEnd, CtrlCWritesCaretCAndExits255LeavingThePicture) {
    terminal.press(U'c', KeyModifiers{.ctrl = true});
    EXPECT_EQ(terminal.wait_exit(), 255);
    expect_terminal_given_back();
    EXPECT_TRUE(terminal.screen_contains("^C"));
    expect_span(terminal, 37, 4, "Меню", 13, 0);  // the picture stays
    expect_cell(terminal, 1, 1, U'╒', 14, 1);
    EXPECT_EQ(terminal.cursor_row(), 25);  // the shell's prompt starts below the picture
    EXPECT_EQ(terminal.cursor_column(), 1);
}

TEST_F(MenuEndToEnd, DirectAddressingOneRepetition) {
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\r"));
    expect_span(terminal, 30, 4, "│ ПРЯМАЯ АДРЕСАЦИЯ │", 14, 0);
    expect_span(terminal, 41, 8, "<<", 12, 0, true);
    expect_span(terminal, 43, 8, " введите командный адрес Ак", 12, 0);
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.cursor_column(), 35);
    EXPECT_EQ(terminal.cursor_row(), 8);
    for (const char* key : {"1", "0", "1", "\x7f", "0"})
        ASSERT_TRUE(send_and_wait_for_change(terminal, key));
    EXPECT_FALSE(terminal.cursor_visible());
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\r"));
    // Code 100: the fifth cell, window row 18, terminal row 19.
    std::string data = terminal.text_at(43, 19, 4);
    expect_span(terminal, 35, 8, "100", 15, 5);
    expect_span(terminal, 14, 19, "Aисп = Aк = 100", 15, 0);
    expect_span(terminal, 52, 19, ">> операнд = " + data, 15, 0);
    expect_span(terminal, 34, 19, "100", 14, 0);
    expect_span(terminal, 43, 19, data, 14, 0);
    expect_cell(terminal, 31, 19, U'│', 10, 0);
    EXPECT_EQ(terminal.text_at(41, 8, 39), std::string(39, ' '));
    EXPECT_FALSE(terminal.cursor_visible());
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1b"));
    EXPECT_TRUE(terminal.wait_for_screen_text("Меню"));
    EXPECT_EQ(bar_row(terminal), 1);
}

TEST(TerminalSizes, An80x24TerminalShowsAllButRow25) {
    PtyTerminal terminal{program_options(80, 24)};
    ASSERT_TRUE(pass_to_menu(terminal));
    expect_frame(terminal);
    expect_span(terminal, 11, 7, "Прямая адресация", 3, 1);
    // Nothing scrolled the terminal: row 1 still holds the top line.
    EXPECT_EQ(terminal.cell(40, 1).ch, U'═');
}

}  // namespace
