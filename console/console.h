// The text console: a PC colour text screen of 80x25 cells, its text window, the current
// attribute, the cursor and the keyboard. Every operation changes only the screen model, the
// global Screen; the attached terminal core is given it to show on a terminal, and supplies the
// keys.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "console/cp866.h"
#include "console/description.h"
#include "console/screen_model.h"

class TerminalCore;

// The PC video mode that `set_video_mode` takes for the 80x25 colour text screen.
inline constexpr std::uint16_t ColourTextMode = 3;

extern ScreenModel Screen;

// The value `current_video_mode` reports for a terminal: "the terminal as it was found", which
// `set_video_mode` gives back. It is no PC mode number, so it never collides with mode 3.
inline constexpr std::uint16_t TerminalAsFound = 0x00FF;

// The terminal core every console operation goes through. Set once at start-up (or by a test); the
// owner of a core that goes away detaches it first.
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

// Says what the screen shows beside the picture (console/description.h), for a display that tells
// it another way; its positions are window positions.
void describe_screen(const ProgramDescription& description);

// A line for standard error that says why the process ends, written after the report once the
// terminal has been given back. Empty (as after reset_console): none.
void set_end_note(std::string_view line);
std::string_view end_note();
// The columns that line may take, so that it costs the picture one row: those of the terminal
// standard error shows on; 0 (any) where it goes elsewhere.
int end_note_columns();

// Ends the process through the terminal core: presents, gives back what `how` says, exits.
[[noreturn]] void end_process(int exit_code, ProcessEnd how, std::string_view report);

// Ends the process as Ctrl+Break does: waiting keys discarded, "^C" and a new line, exit 255.
[[noreturn]] void ctrl_break();
