// The text console: a PC colour text screen of 80x25 cells, its text window, the current
// attribute, the cursor and the keyboard. Every operation changes only the screen model below;
// the attached terminal core shows it on a terminal and supplies the keys.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "console/cp866.h"

class TerminalCore;

inline constexpr int ScreenWidth = 80;
inline constexpr int ScreenHeight = 25;

// The PC video mode that `set_video_mode` takes for the 80x25 colour text screen.
inline constexpr std::uint16_t ColourTextMode = 3;

// Bits 0-3 foreground, 4-6 background, 7 blink.
using TextAttribute = std::uint8_t;

// The parts of an attribute: the foreground 0-15, the background 0-7, the blink.
constexpr int foreground_of(TextAttribute attr) {
    return attr & 0x0F;
}
constexpr int background_of(TextAttribute attr) {
    return (attr >> 4) & 7;
}
constexpr bool blinks(TextAttribute attr) {
    return (attr & 0x80) != 0;
}
// The attribute of those parts; of `foreground` the low four bits count, of `background` three.
constexpr TextAttribute attribute_of(int foreground, int background, bool blink) {
    return static_cast<TextAttribute>((foreground & 0x0F) | (background & 7) << 4 |
                                      (blink ? 0x80 : 0));
}

struct Cell {
    std::uint8_t ch;
    TextAttribute attr;
    friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape : std::uint8_t { Underline, Block };

// The screen model. Positions are 1-based screen positions; index [row - 1][column - 1].
struct ScreenModel {
    Cell cells[ScreenHeight][ScreenWidth];
    int window_left, window_top, window_right, window_bottom;
    int cursor_column, cursor_row;
    TextAttribute attribute;
    TextAttribute startup_attribute;
    bool cursor_visible;
    CursorShape cursor_shape;
    std::uint16_t video_mode;
    // The scan code of an extended key whose 0 has been read and whose second code has not.
    bool scan_code_pending;
    std::uint8_t pending_scan_code;
};

extern ScreenModel Screen;

// The value `current_video_mode` reports for a terminal: "the terminal as it was found", which
// `set_video_mode` gives back. It is no PC mode number, so it never collides with mode 3.
inline constexpr std::uint16_t TerminalAsFound = 0x00FF;

// How the process ends, as far as the display is concerned.
enum class ProcessEnd : std::uint8_t {
    Restored,     // the video mode was given back: the terminal is as found, cleared
    PictureKept,  // Ctrl+Break and the run-time error report: the picture stays under the prompt
};

// The terminal core every console operation goes through. Set once at start-up (or by a test); a
// core that goes away is forgotten.
void attach_terminal(TerminalCore& core);
void detach_terminal(TerminalCore& core);

// Resets the model to the state at process start: blank screen in attribute 7, whole-screen
// window, cursor top-left and visible, nothing pending.
void reset_console();

std::uint16_t current_video_mode();
void set_video_mode(std::uint16_t mode);
void set_window(int x1, int y1, int x2, int y2);
void move_to(int column, int row);
void set_foreground(int colour);
void set_background(int colour);
void dim_attribute();
void restore_attribute();
void clear_window();
void clear_to_line_end();
void show_cursor();
void hide_cursor();
bool key_waiting();
std::uint8_t read_key();
void write_text(std::string_view text);
// Texts at positions, as the screens are drawn: `move_to`, then `write_text`.
void write_at(int column, int row, std::string_view text);
// Lines one under another from (column, row), each with `move_to` and `write_text`.
void write_lines(int column, int row, std::initializer_list<std::string_view> lines);
// A text at a window position in a foreground colour: how a fixed screen lists its texts.
struct PlacedText {
    int column, row;
    std::string_view text;
    int foreground;
};
// Each text in turn in its foreground, on the background in force, with `write_at`.
void write_placed(std::span<const PlacedText> texts);
void write_char(std::uint8_t ch);
void write_number(long n);
void new_line();
std::uint8_t wait_key();

// Acts on Ctrl+Break and on the terminal's pending events during long work between two waits.
void poll_interrupts();

// Waits through the terminal core until `fd` can be read without blocking (see
// TerminalCore::wait_readable); false when nothing waits for it there.
bool wait_readable(int fd);

// A line for standard error that says why the process ends, written after the report once the
// terminal has been given back. Empty (as after reset_console): none.
void set_end_note(std::string_view line);
std::string_view end_note();

// Ends the process through the terminal core: presents, gives back what `how` says, exits.
[[noreturn]] void end_program(int exit_code, ProcessEnd how, std::string_view report);

// Ends the process as Ctrl+Break does: waiting keys discarded, "^C" and a new line, exit 255.
[[noreturn]] void ctrl_break();
