#include "console/console.h"

#include <optional>
#include <string>

#include "console/keys.h"
#include "console/terminal_core.h"

ScreenModel Screen;

namespace {

TerminalCore* Core = nullptr;
std::string EndNote;

constexpr std::uint8_t Blank = ' ';

int window_width() {
    return Screen.window_right - Screen.window_left + 1;
}
int window_height() {
    return Screen.window_bottom - Screen.window_top + 1;
}

// The bytes that act instead of showing a glyph.
bool is_control(std::uint8_t ch) {
    return ch == 7 || ch == 8 || ch == 10 || ch == 13;
}

// The one place where the console acts on Ctrl+C, at every write and key read.
void check_break() {
    if (Core->break_requested()) ctrl_break();
}

void fill_row(int row, int from_column, int to_column) {
    for (int column = from_column; column <= to_column; ++column)
        Screen.cells[row - 1][column - 1] = {Blank, Screen.attribute};
}

// Moves the window's rows up by one; the new bottom row is blank in the current attribute.
void scroll_window_up() {
    for (int row = Screen.window_top; row < Screen.window_bottom; ++row)
        for (int column = Screen.window_left; column <= Screen.window_right; ++column)
            Screen.cells[row - 1][column - 1] = Screen.cells[row][column - 1];
    fill_row(Screen.window_bottom, Screen.window_left, Screen.window_right);
}

void line_feed() {
    if (Screen.cursor_row < Screen.window_bottom)
        ++Screen.cursor_row;
    else
        scroll_window_up();
}

// A new video mode: the whole screen blank in attribute 7, the window the whole screen, the cursor
// visible at the top-left. The current attribute is kept.
void blank_whole_screen(std::uint16_t mode) {
    for (auto& row : Screen.cells)
        for (auto& cell : row)
            cell = {Blank, 7};
    Screen.window_left = 1;
    Screen.window_top = 1;
    Screen.window_right = ScreenWidth;
    Screen.window_bottom = ScreenHeight;
    Screen.cursor_column = 1;
    Screen.cursor_row = 1;
    Screen.cursor_visible = true;
    Screen.cursor_shape = CursorShape::Underline;
    Screen.video_mode = mode;
}

}  // namespace

void attach_terminal(TerminalCore& core) {
    Core = &core;
}
void detach_terminal(TerminalCore& core) {
    if (Core == &core) Core = nullptr;
}

void reset_console() {
    blank_whole_screen(ColourTextMode);
    Screen.attribute = 7;
    Screen.startup_attribute = 7;
    Screen.scan_code_pending = false;
    Screen.pending_scan_code = 0;
    EndNote.clear();
}

// A terminal cannot tell its mode: it is the terminal as found, which set_video_mode gives back.
std::uint16_t current_video_mode() {
    return TerminalAsFound;
}

// The terminal as found is given back cleared; any other mode takes it for the program.
void set_video_mode(std::uint16_t mode) {
    blank_whole_screen(mode);
    if (mode == TerminalAsFound)
        Core->give_terminal_back(true);
    else
        Core->take_terminal();
}

void set_window(int x1, int y1, int x2, int y2) {
    if (x1 < 1 || x1 > x2 || x2 > ScreenWidth || y1 < 1 || y1 > y2 || y2 > ScreenHeight) return;
    Screen.window_left = x1;
    Screen.window_top = y1;
    Screen.window_right = x2;
    Screen.window_bottom = y2;
    Screen.cursor_column = x1;
    Screen.cursor_row = y1;
}

void move_to(int column, int row) {
    if (column < 1 || column > window_width() || row < 1 || row > window_height()) return;
    Screen.cursor_column = Screen.window_left + column - 1;
    Screen.cursor_row = Screen.window_top + row - 1;
}

// A colour above 15 is that colour mod 16, blinking.
void set_foreground(int colour) {
    Screen.attribute = attribute_of(colour % 16, background_of(Screen.attribute), colour > 15);
}

void set_background(int colour) {
    Screen.attribute =
        attribute_of(foreground_of(Screen.attribute), colour, blinks(Screen.attribute));
}

// Intensity (the foreground's bit 3) and blink off.
void dim_attribute() {
    Screen.attribute =
        attribute_of(foreground_of(Screen.attribute) & 7, background_of(Screen.attribute), false);
}

void restore_attribute() {
    TextAttribute startup = Screen.startup_attribute;
    Screen.attribute = attribute_of(foreground_of(startup), background_of(startup), false);
}

void clear_window() {
    for (int row = Screen.window_top; row <= Screen.window_bottom; ++row)
        fill_row(row, Screen.window_left, Screen.window_right);
    Screen.cursor_column = Screen.window_left;
    Screen.cursor_row = Screen.window_top;
}

void clear_to_line_end() {
    fill_row(Screen.cursor_row, Screen.cursor_column, Screen.window_right);
}

void show_cursor() {
    Screen.cursor_visible = true;
    Screen.cursor_shape = CursorShape::Underline;
}

void hide_cursor() {
    Screen.cursor_visible = false;
}

bool key_waiting() {
    return Screen.scan_code_pending || Core->key_available(Screen);
}

std::uint8_t read_key() {
    check_break();
    if (Screen.scan_code_pending) {
        Screen.scan_code_pending = false;
        return Screen.pending_scan_code;
    }
    std::optional<Key> next = Core->next_key(Screen);
    check_break();  // none came: a break did
    Key key = *next;
    if (key.kind == KeyKind::Extended) {
        Screen.scan_code_pending = true;
        Screen.pending_scan_code = key.code;
        return 0;
    }
    return key.code;
}

void write_char(std::uint8_t ch) {
    check_break();
    switch (ch) {
        case 7:
            Core->bell();
            return;
        case 8:
            if (Screen.cursor_column > Screen.window_left) --Screen.cursor_column;
            return;
        case 10:
            line_feed();
            return;
        case 13:
            Screen.cursor_column = Screen.window_left;
            return;
        default:
            break;
    }
    Screen.cells[Screen.cursor_row - 1][Screen.cursor_column - 1] = {ch, Screen.attribute};
    if (Screen.cursor_column < Screen.window_right) {
        ++Screen.cursor_column;
    } else {
        Screen.cursor_column = Screen.window_left;
        line_feed();
    }
}

// As write_char byte by byte, but a run of glyphs goes into the cursor's row at once, up to the
// window's right edge.
void write_text(std::string_view text) {
    check_break();
    for (std::size_t i = 0; i < text.size();) {
        auto ch = static_cast<std::uint8_t>(text[i]);
        if (is_control(ch)) {
            write_char(ch);
            ++i;
            continue;
        }
        Cell* row = Screen.cells[Screen.cursor_row - 1];
        int column = Screen.cursor_column;
        for (; i < text.size() && column <= Screen.window_right; ++i, ++column) {
            ch = static_cast<std::uint8_t>(text[i]);
            if (is_control(ch)) break;
            row[column - 1] = {ch, Screen.attribute};
        }
        if (column <= Screen.window_right) {
            Screen.cursor_column = column;
        } else {
            Screen.cursor_column = Screen.window_left;
            line_feed();
        }
    }
}

void write_at(int column, int row, std::string_view text) {
    move_to(column, row);
    write_text(text);
}

void write_lines(int column, int row, std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines)
        write_at(column, row++, line);
}

void write_placed(std::span<const PlacedText> texts) {
    for (const PlacedText& placed : texts) {
        set_foreground(placed.foreground);
        write_at(placed.column, placed.row, placed.text);
    }
}

void write_number(long n) {
    // From the last digit back; the magnitude as unsigned, so that the most negative value has one.
    char digits[24];
    char* first = digits + sizeof digits;
    unsigned long magnitude =
        n < 0 ? 0UL - static_cast<unsigned long>(n) : static_cast<unsigned long>(n);
    do {
        *--first = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (n < 0) *--first = '-';
    write_text({first, static_cast<std::size_t>(digits + sizeof digits - first)});
}

void new_line() {
    write_char(13);
    write_char(10);
}

// Every key already typed is discarded, one whose bytes are still coming included (a lone Esc or a
// sequence cut short that came with the key before it: it gets its delay, then goes).
std::uint8_t wait_key() {
    for (;;) {
        if (!key_waiting()) {
            Core->finish_pending_key(Screen);
            if (!key_waiting()) break;
        }
        read_key();
    }
    return read_key();
}

void poll_interrupts() {
    if (Core == nullptr) return;  // the reader also runs alone, in its tests
    Core->between_waits(Screen);
    check_break();
}

bool wait_readable(int fd) {
    return Core != nullptr && Core->wait_readable(fd, Screen);
}

void describe_screen(const ProgramDescription& description) {
    if (Core == nullptr) return;
    ProgramDescription placed = description;
    placed.column_offset = Screen.window_left - 1;
    placed.row_offset = Screen.window_top - 1;
    Core->describe(placed);
}

void set_end_note(std::string_view line) {
    EndNote = line;
}
std::string_view end_note() {
    return EndNote;
}
int end_note_columns() {
    return Core != nullptr ? Core->note_columns() : 0;
}

void ctrl_break() {
    Screen.scan_code_pending = false;
    Core->discard_waiting_keys(Screen);
    write_text("^C");
    new_line();
    end_process(255, ProcessEnd::PictureKept, {});
}

void end_process(int exit_code, ProcessEnd how, std::string_view report) {
    Core->end_process(exit_code, how, report, EndNote, Screen);
}
