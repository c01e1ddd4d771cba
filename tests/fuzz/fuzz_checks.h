// What the fuzz targets hold the code to on every input. A broken promise prints what broke and
// aborts, which libFuzzer reports as a crash, with the input that caused it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/keys.h"

inline void fuzz_check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

// The PC scan codes an extended key may carry: the keys of console/keys.h, Alt with a letter
// (the letter keys' codes, Q..P 16-25, A..L 30-38, Z..M 44-50) or a digit (Alt+1 .. Alt+0,
// 120-129), and the unknown key that nothing acts on.
inline bool legal_scan_code(std::uint8_t code) {
    switch (code) {
        case scan::AltX:
        case scan::Home:
        case scan::Up:
        case scan::PageUp:
        case scan::Left:
        case scan::Right:
        case scan::End:
        case scan::Down:
        case scan::PageDown:
        case scan::Insert:
        case scan::Delete:
        case scan::F11:
        case scan::F12:
        case scan::Unknown:
            return true;
        default:
            break;
    }
    return (code >= scan::F1 && code <= scan::F10) || (code >= 16 && code <= 25) ||
           (code >= 30 && code <= 38) || (code >= 44 && code <= 50) || (code >= 120 && code <= 129);
}

// A character may be any byte but 0, which the program would take for the first half of an
// extended key; Break carries nothing.
inline bool legal_key(Key key) {
    switch (key.kind) {
        case KeyKind::Character:
            return key.code != 0;
        case KeyKind::Extended:
            return legal_scan_code(key.code);
        case KeyKind::Break:
            return key.code == 0;
    }
    return false;
}

inline constexpr TextAttribute FrameColours = 14 | (1 << 4);  // yellow on blue

// The screen as it must be whenever the program waits for a key, from the title page on: the
// frame intact, row 25 blank as set at start-up, the window the frame's inside with the cursor in
// it. Drawing goes only into the window, so this also says nothing was drawn outside it.
inline void check_running_screen() {
    auto cell = [](int column, int row) { return Screen.cells[row - 1][column - 1]; };
    auto frame = [&](int column, int row, std::uint8_t ch) {
        return cell(column, row) == Cell{ch, FrameColours};
    };
    bool intact = frame(1, 1, 213) && frame(80, 1, 184) && frame(1, 24, 212) && frame(80, 24, 190);
    for (int column = 2; column <= 79; ++column)
        intact = intact && frame(column, 1, 205) && frame(column, 24, 205);
    for (int row = 2; row <= 23; ++row)
        intact = intact && frame(1, row, 179) && frame(80, row, 179);
    fuzz_check(intact, "the frame is intact");
    bool blank = true;
    for (int column = 1; column <= 80; ++column)
        blank = blank && cell(column, 25) == Cell{' ', 7};
    fuzz_check(blank, "row 25 is blank");
    fuzz_check(Screen.window_left == 2 && Screen.window_top == 2 && Screen.window_right == 79 &&
                   Screen.window_bottom == 23,
               "the window is the frame's inside");
    fuzz_check(Screen.cursor_column >= 2 && Screen.cursor_column <= 79 && Screen.cursor_row >= 2 &&
                   Screen.cursor_row <= 23,
               "the cursor is inside the window");
}

// After Alt+X and "y": the video mode given back, the screen blank in attribute 7.
inline void check_restored_screen() {
    bool blank = true;
    for (const auto& row : Screen.cells)
        for (const Cell& c : row)
            blank = blank && c == Cell{' ', 7};
    fuzz_check(blank, "the screen is blank after the video mode is given back");
}
