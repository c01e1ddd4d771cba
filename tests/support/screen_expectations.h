// Screens described as the program draws them: a list of texts at window positions in colours,
// painted in order (a later text overwrites an earlier one where they meet), and checked cell by
// cell against the screen model or against a terminal read through libvterm. Also a recorder that
// keeps the screen and the machine's tables at every wait of a scripted run.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/scripted_device.h"
#include "machine/machine.h"

class PtyTerminal;

// One text on the window: code page 866 bytes at a window position, foreground on background
// (a foreground above 15 blinks, as set_foreground takes it).
struct PlacedText {
    PlacedText(std::string_view bytes, int column, int row, int foreground, int background)
        : text(bytes), column(column), row(row), foreground(foreground), background(background) {}
    std::string text;
    int column;
    int row;
    int foreground;
    int background;
};
using ScreenPicture = std::vector<PlacedText>;

// The digits that write_bits puts on the screen for a row.
template <std::size_t N>
std::string digits_of(const BitRow<N>& row) {
    std::string digits;
    for (std::size_t element = 1; element <= N; ++element)
        digits += char('0' + row[element]);
    return digits;
}

// The row whose digits are `digits` ("0110").
template <std::size_t N>
BitRow<N> bits_of(std::string_view digits) {
    BitRow<N> row;
    for (std::size_t element = 1; element <= N; ++element)
        row[element] = static_cast<std::uint8_t>(digits.at(element - 1) - '0');
    return row;
}

// `value` as `width` binary digits, the high bit first; and the value of such digits.
std::string binary_digits(int value, int width);
int value_of_digits(std::string_view digits);

// Every cell of every text holds its byte in its colours (the texts painted in order).
testing::AssertionResult window_shows(const ScreenPicture& picture,
                                      const ScreenModel& screen = Screen);
// The same, and every other cell of the window is a blank on a black background.
testing::AssertionResult window_shows_only(const ScreenPicture& picture,
                                           const ScreenModel& screen = Screen);
// The picture on the terminal: window position (1, 1) is the terminal's (2, 2); each byte reads
// back as its code page 866 glyph, the colours as PC colour numbers and blink.
testing::AssertionResult terminal_shows(const PtyTerminal& terminal, const ScreenPicture& picture);

// The window's characters as UTF-8 lines, for failure messages.
std::string window_picture(const ScreenModel& screen = Screen);
// The `length` bytes from window position (column, row).
std::string window_text(const ScreenModel& screen, int column, int row, int length);
TextAttribute window_colours(const ScreenModel& screen, int column, int row);

// The screen and the machine's tables as they were when the program waited for a key.
struct WaitMoment {
    ScreenModel screen;
    BitTable<16, 4> memory;
    BitTable<8, 4> registers;
    BitTable<8, 3> index_registers;
    BitTable<8, 7> base_registers;
    BitTable<3, 3> codes;
    BitTable<1, 6> sum;
    bool repeat;
};
// Appends a WaitMoment to `moments` at every wait of `device`, then calls `also` if it is set.
void record_every_wait(ScriptedDevice& device, std::vector<WaitMoment>& moments,
                       std::function<void()> also = {});

// The menu drawn with the bar on `item` and on no other.
testing::AssertionResult menu_bar_on(int item, const ScreenModel& screen = Screen);
