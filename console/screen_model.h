// The PC colour text screen as the console keeps it and the terminal core shows it: 80x25 cells of
// a code page 866 byte and an attribute, the text window, the current attribute, the cursor. Plain
// data: the console's procedures change it, the renderer reads it.
#pragma once

#include <cstdint>

inline constexpr int ScreenWidth = 80;
inline constexpr int ScreenHeight = 25;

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

// How the process ends, as far as the screen is concerned.
enum class ProcessEnd : std::uint8_t {
    Restored,     // the video mode was given back: the terminal is as found, cleared
    PictureKept,  // Ctrl+Break and the run-time error report: the picture stays under the prompt
};
