// The screens of tests/expectations/screens.json, the one description of what the program shows
// (the web page's tests read it too; the file says how a screen is painted): painted into
// expected cells and compared with a screen read back, the screen model of a scripted run or a
// terminal read through libvterm.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

class PtyTerminal;

// The whole expectations file.
const nlohmann::json& expectations();

// What a key name of the file sends, as xterm sends it; any other name is the one character.
std::string key_bytes(const std::string& name);

// The named binary numbers a screen shows ("code" -> "101"): the ones a test or a run's step
// gives, and the ones read off the screen.
using ScreenValues = std::map<std::string, std::string>;

// One cell as a screen shows it: its glyph, PC colours and blink.
struct ShownCell {
    char32_t ch;
    int fg;
    int bg;
    bool blink;
};

// A screen read back, at terminal positions (1-based).
struct ShownScreen {
    std::function<ShownCell(int column, int row)> cell;
    int columns;
    int rows;
    bool cursor_visible;
    int cursor_column;
    int cursor_row;
    // The screen model keeps the colours of a blank as written; a terminal shows only its
    // background.
    bool blanks_keep_foreground;
};
// The screen model after start-up: the window's (1, 1) is the screen's (2, 2).
ShownScreen shown_screen(const ScreenModel& screen);
ShownScreen shown_screen(const PtyTerminal& terminal);

// What one cell must show; an unset field is not looked at.
struct ExpectedCell {
    std::optional<char32_t> ch;
    bool any_digit = false;  // one of the binary digits the program chose
    std::optional<int> fg, bg;
    std::optional<bool> blink;
};

struct ExpectedScreen {
    std::map<std::pair<int, int>, ExpectedCell> cells;  // (column, row)
    std::optional<bool> cursor_visible;
    std::optional<int> cursor_column, cursor_row;
    std::vector<std::string> problems;  // entries that could not be placed or filled
};

// The screen `name` painted with `values`; the values that it reads off `shown` are added to
// `values`. `startup_background` is the background the file calls "start-up".
ExpectedScreen expected_screen(const std::string& name, ScreenValues& values,
                               const ShownScreen& shown, int startup_background = 0);

// Every difference between the screen and the expected one, one line each; empty if none.
std::vector<std::string> differences(const ExpectedScreen& expected, const ShownScreen& shown);

// The screen shows `name`; the values read off it are added to `values` only when it does.
testing::AssertionResult shows_screen(const ShownScreen& shown, const std::string& name,
                                      ScreenValues& values, int startup_background = 0);
// The screen model shows `name` with `values` (and what it reads for the others).
testing::AssertionResult model_shows(const std::string& name, ScreenValues values,
                                     const ScreenModel& screen = Screen,
                                     int startup_background = 0);
// The screen model shows the part `part` of the file ("frame", "menu"), whatever else it shows.
testing::AssertionResult model_shows_part(const std::string& part,
                                          const ScreenModel& screen = Screen);
// The terminal shows `name`, waiting until it does (or the harness's time runs out).
testing::AssertionResult terminal_shows(PtyTerminal& terminal, const std::string& name,
                                        ScreenValues& values);
testing::AssertionResult terminal_shows(PtyTerminal& terminal, const std::string& name);
