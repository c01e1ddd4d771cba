// Runs the whole program on the scripted terminal, in a scratch working directory, and reads the
// screen model back: the second layer of tests, and the fuzzers' and benchmarks' driver.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "tests/support/scripted_terminal.h"

class EmulatedTerminal;

// A fresh directory under the system's temporary directory, removed with everything in it.
class ScratchDirectory {
  public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;
    const std::string& path() const { return path_; }
    void write_file(const std::string& name, std::string_view bytes) const;

  private:
    std::string path_;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

struct RunOutcome {
    bool ended = false;  // false: the script ran out while the program waited for a key
    int exit_code = 0;
    ProcessEnd how = ProcessEnd::Restored;
    std::string report;
    std::string note;  // the line for standard error after the report (end_note), or empty
};

// Runs the program from start-up in `directory` on `terminal`, until it ends or the terminal's
// script runs out; the working directory is given back afterwards. The run ends as a process
// ends: whatever descriptor the program opened and left open (its theory file, when the run ended
// on a theory page) is closed.
RunOutcome run_scripted(ScriptedTerminal& terminal, const std::string& directory);

// `lines` lines "Строка 1" ... in code page 866 with CR LF line ends.
std::string numbered_theory(int lines);

// A scratch directory holding a 60-line theory file, and the keys that pass the title page and the
// three theory pages. Every frame is played into a terminal emulator, which must show the model
// at every wait: run() throws (std::runtime_error) where it did not.
struct ProgramSetup {
    ScratchDirectory directory;
    ScriptedTerminal device;
    int bells = 0;  // sent with the frames
    ProgramSetup();
    ~ProgramSetup();
    // Types the four keys that lead to the menu, each arriving when the program waits.
    void pass_title_and_theory();
    RunOutcome run();

  private:
    std::unique_ptr<EmulatedTerminal> viewer_;
    std::string first_difference_;  // at the first wait where the emulator did not show the model
};

inline Key ch(char c) {
    return character_key(static_cast<std::uint8_t>(c));
}
inline const Key Enter = character_key(KeyEnter);
inline const Key Esc = character_key(KeyEsc);
inline const Key Backspace = character_key(KeyBackspace);
inline const Key Up = extended_key(scan::Up);
inline const Key Down = extended_key(scan::Down);
inline const Key AltX = extended_key(scan::AltX);

// The screen model read back: the live one, or a copy kept at a wait. Window positions: window
// (1, 1) is screen (2, 2).
std::string screen_bytes(int column, int row, int length, const ScreenModel& screen = Screen);
std::string window_bytes(int column, int row, int length, const ScreenModel& screen = Screen);
Cell window_cell(int column, int row, const ScreenModel& screen = Screen);
TextAttribute window_attribute(int column, int row, const ScreenModel& screen = Screen);
// The attribute of `foreground` (above 15: blinking, as set_foreground takes it) on `background`.
inline constexpr TextAttribute colours(int foreground, int background) {
    return attribute_of(foreground % 16, background, foreground > 15);
}
// True when `length` cells from (column, row) of the window all carry `attr`.
bool window_span_has(int column, int row, int length, TextAttribute attr,
                     const ScreenModel& screen = Screen);
// The window's cursor position, or (0, 0) when it stands outside the window.
int cursor_window_column(const ScreenModel& screen = Screen);
int cursor_window_row(const ScreenModel& screen = Screen);
// The window's characters as UTF-8 lines, for failure messages.
std::string window_picture(const ScreenModel& screen = Screen);
