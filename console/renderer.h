// Turns the screen model into the bytes that bring a terminal up to date with it: only the cells
// that look different from what the terminal shows (a blank only where its background differs,
// or its foreground under the shown cursor), the cheapest cursor moves and colour changes, every
// cell as its code page 866 glyph in UTF-8. Pure: the terminal core writes the result.
#pragma once

#include <string>

#include "console/console.h"

// The rows the terminal shows: row 25 is never drawn, so an 80x24 terminal is enough.
inline constexpr int DrawnRows = 24;

// What the terminal shows now, as far as the renderer knows.
struct TerminalShadow {
    Cell cells[DrawnRows][ScreenWidth];
    // Blanks whose foreground on the terminal differs from what `cells` holds: a blank looks the
    // same in any foreground and blink, so `cells` holds the model's, and rows that look the same
    // compare equal; only under the shown cursor does the true foreground count.
    bool blank_colour_unsure[DrawnRows][ScreenWidth];
    bool cells_known;         // false: every cell must be drawn
    TextAttribute attribute;  // the colours in force on the terminal
    bool attribute_known;
    bool attribute_default;  // the colours in force are the terminal's own (after a reset)
    // Where the terminal's cursor stands; 0: unknown. Column ScreenWidth + 1 on a terminal of
    // ScreenWidth columns: just after a write into the last column, waiting to wrap.
    int cursor_column, cursor_row;
    bool cursor_visible;
    bool cursor_state_known;
    CursorShape cursor_shape;
    bool cursor_shape_known;
    int terminal_columns, terminal_rows;
    // The terminal paints erased cells in the colours in force (back colour erase), so a run of
    // blanks can be sent as one ECH and the screen cleared in the picture's background. GNU
    // screen does not unless told to.
    bool erase_in_colour = true;
};

// Forget everything: the next frame clears the terminal and repaints it whole.
void invalidate_shadow(TerminalShadow& shadow);

// Appends to `out` the bytes that take the terminal from `shadow` to `model`, and updates
// `shadow`. Appends nothing when the terminal already shows the model, or when it is smaller than
// the picture (ScreenWidth x DrawnRows).
void render_frame(const ScreenModel& model, TerminalShadow& shadow, std::string& out);

// The PC colour numbers 0-7 as ANSI colour numbers: blue and red, cyan and brown swap places.
inline constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};
