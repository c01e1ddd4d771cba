// The screen model: every console operation's effect on cells, attribute and cursor.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "console/console.h"
#include "console/keys.h"
#include "tests/support/program_runner.h"
#include "tests/support/scripted_terminal.h"

namespace {

// A screen as start-up leaves it: the window inside the frame, screen columns 2-79, rows 2-23.
class ScreenModel : public ::testing::Test {
  protected:
    ScriptedTerminal device;
    void SetUp() override {
        reset_console();
        attach_terminal(device.core());
        set_video_mode(ColourTextMode);
        set_window(2, 2, 79, 23);
    }
    static Cell at(int screen_column, int screen_row) {
        return Screen.cells[screen_row - 1][screen_column - 1];
    }
};

struct AttributeCase {
    TextAttribute before;
    void (*operation)(int);
    int argument;
    TextAttribute after;
};

TEST_F(ScreenModel, AttributeOperationsFollowTheirFormulas) {
    const AttributeCase cases[] = {
        {0x07, set_foreground, 14, 0x0E},  {0x1E, set_foreground, 3, 0x13},
        {0x07, set_foreground, 140, 0x8C},  // 140: blinking light red
        {0x9F, set_foreground, 15, 0x1F},   // a plain colour ends the blink
        {0x50, set_foreground, 31, 0xDF},   // 31 is 15, blinking
        {0x8E, set_background, 5, 0xDE},    // the blink survives a background change
        {0x0E, set_background, 9, 0x1E},    // only the low three bits count
        {0x7F, set_background, 0, 0x0F},
    };
    for (const AttributeCase& c : cases) {
        Screen.attribute = c.before;
        c.operation(c.argument);
        EXPECT_EQ(Screen.attribute, c.after) << "before " << int(c.before) << " arg " << c.argument;
    }
    Screen.attribute = 0xFE;
    dim_attribute();
    EXPECT_EQ(Screen.attribute, 0x76);
    Screen.startup_attribute = 0x87;
    restore_attribute();
    EXPECT_EQ(Screen.attribute, 0x07);
}

TEST_F(ScreenModel, WritingWrapsAtTheWindowsLastColumnAndScrollsAtItsLastRow) {
    set_foreground(14);
    move_to(1, 1);
    write_text("top");
    move_to(78, 1);
    write_text("ab");
    EXPECT_EQ(at(79, 2).ch, 'a');
    EXPECT_EQ(at(2, 3).ch, 'b');
    EXPECT_EQ(at(80, 2).ch, ' ');  // the column right of the window is untouched

    set_background(5);
    move_to(78, 22);
    write_char('x');              // the last cell of the window: the window scrolls up by one
    EXPECT_EQ(at(2, 2).ch, 'b');  // row 2 of the screen now holds what row 3 held
    EXPECT_EQ(at(79, 22).ch, 'x');
    for (int column = 2; column <= 79; ++column)
        ASSERT_EQ(at(column, 23), (Cell{' ', 0x5E})) << column;  // new row in the current attribute
    EXPECT_EQ(Screen.cursor_column, 2);
    EXPECT_EQ(Screen.cursor_row, 23);
    EXPECT_EQ(at(1, 2).ch, ' ');  // outside the window nothing moved
    EXPECT_EQ(at(2, 24).attr, 0x07);
}

// write_text takes runs of glyphs at once: the screen and the cursor after it must be what
// write_char byte by byte makes of the same text, across the window's edge and its last row.
TEST_F(ScreenModel, WriteTextIsWriteCharByteByByte) {
    const std::string long_run(200, 'w');
    const struct {
        int column, row;
        std::string text;
    } cases[] = {
        {1, 1, "plain"},   {75, 3, "wraps at the edge"}, {70, 22, "scrolls\r\nand on\b\bx"},
        {1, 20, long_run}, {78, 22, "\a\aab"},           {5, 5, std::string("a\0b\x7f\xff", 5)},
    };
    for (const auto& c : cases) {
        set_background(1);
        set_foreground(14);
        clear_window();
        move_to(c.column, c.row);
        const ::ScreenModel start = Screen;
        write_text(c.text);
        const ::ScreenModel by_text = Screen;
        Screen = start;
        for (char ch : c.text)
            write_char(static_cast<std::uint8_t>(ch));
        for (int row = 0; row < ScreenHeight; ++row)
            for (int column = 0; column < ScreenWidth; ++column)
                ASSERT_EQ(by_text.cells[row][column], Screen.cells[row][column])
                    << c.text << " at " << column + 1 << "," << row + 1;
        EXPECT_EQ(by_text.cursor_column, Screen.cursor_column) << c.text;
        EXPECT_EQ(by_text.cursor_row, Screen.cursor_row) << c.text;
    }
}

// From every start column of the window, on a middle row and on its last row, texts that end one
// column short of the right edge, in the last column, and one past it: the glyphs land in their
// cells, and the cursor wraps to the next row (the window scrolling on the last row) only past the
// last column. write_text, and write_char byte by byte, against the same expectations.
TEST_F(ScreenModel, WritingWrapsOnlyPastTheLastColumnFromEveryStartColumn) {
    constexpr int Width = 78, Height = 22;  // the window's size
    for (bool by_char : {false, true}) {
        for (int row : {5, Height}) {
            for (int column = 1; column <= Width; ++column) {
                for (int past_the_edge : {-1, 0, 1}) {
                    const int room = Width - column + 1;  // cells up to the right edge
                    const int length = room + past_the_edge;
                    if (length < 1) continue;
                    std::string text;
                    for (int i = 0; i < length; ++i)
                        text += static_cast<char>('A' + i % 26);
                    set_background(0);
                    clear_window();
                    move_to(column, row);
                    if (by_char) {
                        for (char ch : text)
                            write_char(static_cast<std::uint8_t>(ch));
                    } else {
                        write_text(text);
                    }
                    // The cursor ends `length` cells on; a next row below the window scrolls it.
                    const int end = column - 1 + length;
                    const int first_row = row + end / Width > Height ? row - 1 : row;
                    SCOPED_TRACE(std::string(by_char ? "write_char" : "write_text") + " of " +
                                 std::to_string(length) + " from (" + std::to_string(column) + "," +
                                 std::to_string(row) + ")");
                    EXPECT_EQ(window_bytes(column, first_row, std::min(length, room)),
                              text.substr(0, static_cast<std::size_t>(room)));
                    if (length > room) {
                        EXPECT_EQ(window_bytes(1, first_row + 1, length - room),
                                  text.substr(static_cast<std::size_t>(room)));
                    } else if (length < room) {
                        EXPECT_EQ(window_bytes(column + length, first_row, 1), " ");
                    }
                    EXPECT_EQ(cursor_window_column(), end % Width + 1);
                    EXPECT_EQ(cursor_window_row(), first_row + end / Width);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

TEST_F(ScreenModel, ControlBytesMoveTheCursorAndRingTheBell) {
    move_to(5, 3);
    write_text("\b\b");
    EXPECT_EQ(Screen.cursor_column, 4);  // window column 3
    EXPECT_EQ(at(4, 4).ch, ' ');         // nothing erased
    move_to(1, 3);
    write_char(8);
    EXPECT_EQ(Screen.cursor_column, 2);  // not past column 1
    move_to(10, 5);
    write_char(10);
    EXPECT_EQ(Screen.cursor_column, 11);
    EXPECT_EQ(Screen.cursor_row, 7);
    write_char(13);
    EXPECT_EQ(Screen.cursor_column, 2);
    write_char(7);
    device.core().present(Screen);
    EXPECT_EQ(std::count(device.written().begin(), device.written().end(), '\a'), 1);
    EXPECT_EQ(Screen.cursor_column, 2);

    move_to(3, 22);
    write_text("L");
    write_char(10);  // a line feed on the last row scrolls too
    EXPECT_EQ(at(4, 22).ch, 'L');
    EXPECT_EQ(Screen.cursor_row, 23);
    new_line();
    EXPECT_EQ(Screen.cursor_column, 2);
    EXPECT_EQ(at(4, 21).ch, 'L');
}

TEST_F(ScreenModel, MoveToOutsideTheWindowIsIgnored) {
    move_to(4, 5);
    const int outside[][2] = {{0, 1}, {79, 1}, {1, 0}, {1, 23}, {-1, -1}, {200, 3}};
    for (const auto& p : outside) {
        move_to(p[0], p[1]);
        EXPECT_EQ(Screen.cursor_column, 5) << p[0] << "," << p[1];
        EXPECT_EQ(Screen.cursor_row, 6) << p[0] << "," << p[1];
    }
    move_to(78, 22);
    EXPECT_EQ(Screen.cursor_column, 79);
    EXPECT_EQ(Screen.cursor_row, 23);
}

TEST_F(ScreenModel, SetWindowWithBadCornersIsIgnored) {
    const int bad[][4] = {{0, 1, 10, 10}, {5, 1, 4, 10},  {1, 1, 81, 25},
                          {1, 5, 10, 4},  {1, 1, 80, 26}, {3, 0, 9, 9}};
    move_to(3, 3);
    for (const auto& w : bad) {
        set_window(w[0], w[1], w[2], w[3]);
        EXPECT_EQ(Screen.window_left, 2);
        EXPECT_EQ(Screen.window_top, 2);
        EXPECT_EQ(Screen.window_right, 79);
        EXPECT_EQ(Screen.window_bottom, 23);
        EXPECT_EQ(Screen.cursor_column, 4);  // the cursor did not move either
    }
    set_window(10, 5, 10, 5);  // one cell is a valid window
    EXPECT_EQ(Screen.window_right, 10);
    EXPECT_EQ(Screen.cursor_column, 10);
    EXPECT_EQ(Screen.cursor_row, 5);
    set_window(1, 1, 80, 25);  // so is the whole screen
    EXPECT_EQ(Screen.window_left, 1);
    EXPECT_EQ(Screen.window_top, 1);
    EXPECT_EQ(Screen.window_right, 80);
    EXPECT_EQ(Screen.window_bottom, 25);
}

TEST_F(ScreenModel, ClearingUsesTheCurrentAttribute) {
    set_foreground(14);
    set_background(5);
    clear_window();
    EXPECT_EQ(at(2, 2), (Cell{' ', 0x5E}));
    EXPECT_EQ(at(79, 23), (Cell{' ', 0x5E}));
    EXPECT_EQ(at(1, 2).attr, 0x07);
    EXPECT_EQ(at(80, 23).attr, 0x07);
    EXPECT_EQ(Screen.cursor_column, 2);
    EXPECT_EQ(Screen.cursor_row, 2);

    move_to(1, 4);
    write_text("abcdef");
    set_background(0);
    move_to(3, 4);
    clear_to_line_end();
    EXPECT_EQ(at(3, 5).ch, 'b');
    for (int column = 4; column <= 79; ++column)
        ASSERT_EQ(at(column, 5), (Cell{' ', 0x0E})) << column;
    EXPECT_EQ(Screen.cursor_column, 4);  // the cursor stays
}

TEST_F(ScreenModel, WriteNumberWritesPlainDecimalDigits) {
    const std::pair<long, const char*> cases[] = {
        {0, "0"},
        {1, "1"},
        {37, "37"},
        {12345, "12345"},
        {-7, "-7"},
        {-1002, "-1002"},
        {std::numeric_limits<long>::max(), "9223372036854775807"},
        {std::numeric_limits<long>::min(), "-9223372036854775808"},
    };
    for (const auto& [number, digits] : cases) {
        move_to(1, 1);
        clear_to_line_end();
        write_number(number);
        EXPECT_EQ(window_bytes(1, 1, 21),
                  std::string(digits) + std::string(21 - strlen(digits), ' '));
    }
}

TEST_F(ScreenModel, SetVideoModeBlanksTheScreenAndKeepsTheAttribute) {
    set_foreground(14);
    set_background(1);
    move_to(5, 5);
    write_text("x");
    hide_cursor();
    set_video_mode(ColourTextMode);
    EXPECT_EQ(at(6, 6), (Cell{' ', 0x07}));
    EXPECT_EQ(Screen.attribute, 0x1E);
    EXPECT_TRUE(Screen.cursor_visible);
    EXPECT_EQ(Screen.cursor_column, 1);
    EXPECT_EQ(Screen.cursor_row, 1);
    EXPECT_EQ(Screen.window_right, 80);
    EXPECT_EQ(Screen.window_bottom, 25);
    EXPECT_EQ(Screen.video_mode, ColourTextMode);
    EXPECT_EQ(device.taken, 2);  // once more for the mode set again
}

TEST_F(ScreenModel, CursorVisibilityAndShape) {
    hide_cursor();
    EXPECT_FALSE(Screen.cursor_visible);
    show_cursor();
    EXPECT_TRUE(Screen.cursor_visible);
    EXPECT_EQ(Screen.cursor_shape, CursorShape::Underline);
}

TEST_F(ScreenModel, ExtendedKeysReadAsZeroThenTheirScanCode) {
    device.type({extended_key(scan::Up), character_key('a')});
    EXPECT_FALSE(key_waiting());  // nothing has arrived before the program waits
    EXPECT_EQ(read_key(), 0);
    EXPECT_TRUE(key_waiting());  // the second code waits
    EXPECT_EQ(read_key(), scan::Up);
    EXPECT_TRUE(key_waiting());  // 'a' was typed ahead
    EXPECT_EQ(read_key(), 'a');
    EXPECT_FALSE(key_waiting());
}

TEST_F(ScreenModel, WaitKeyDiscardsWhatWasTypedAhead) {
    device.type({character_key('a'), extended_key(scan::Down)});
    device.type({character_key('z')});
    EXPECT_EQ(read_key(), 'a');
    EXPECT_EQ(wait_key(), 'z');  // the Down key, both codes, was waiting and is gone
    EXPECT_EQ(device.waits, 2);

    device.type({extended_key(scan::F1)});
    device.type({character_key('q')});
    EXPECT_EQ(wait_key(), 0);
    EXPECT_EQ(wait_key(), 'q');  // an extended key's second code is discarded by the next wait
}

TEST_F(ScreenModel, CtrlBreakDiscardsKeysWritesCaretCAndExits255) {
    move_to(5, 10);
    device.type({BreakKey, character_key('a'), character_key('b')});
    try {
        read_key();
        FAIL() << "the process should have ended";
    } catch (const ProcessEnded& end) {
        EXPECT_EQ(end.exit_code, 255);
        EXPECT_EQ(end.how, ProcessEnd::PictureKept);
    }
    EXPECT_EQ(window_bytes(5, 10, 3), "^C ");
    EXPECT_EQ(Screen.cursor_row, 12);  // the new line after it
    EXPECT_EQ(Screen.cursor_column, 2);
    EXPECT_FALSE(device.core().key_available(Screen));
    // The video mode was not given back: the picture stays, the cursor below it, and the
    // terminal's own settings are back.
    EXPECT_EQ(Screen.video_mode, ColourTextMode);
    EXPECT_TRUE(device.written().ends_with(std::string("\x1b[0m\x1b[25H") + RestoreSequence));
    EXPECT_EQ(device.given_back, 1);
}

TEST_F(ScreenModel, CtrlBreakRequestedBySignalIsNoticedAtTheNextWrite) {
    move_to(1, 1);
    TerminalCore::interrupt();  // what the SIGINT handler does
    EXPECT_THROW(write_char('x'), ProcessEnded);
    EXPECT_EQ(window_bytes(1, 1, 3), "^C ");
    EXPECT_FALSE(device.core().break_requested());
}

}  // namespace
