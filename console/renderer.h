// Turns the screen model into the bytes that bring a terminal up to date with it: only the cells
// that look different from what the terminal shows (a blank only where its background differs,
// or its foreground under the shown cursor), the cheapest cursor moves and colour changes, every
// cell as its code page 866 glyph in UTF-8. It also writes what the terminal core shows besides
// the picture (the notice of a terminal too small, the way out below the picture, the terminal
// cleared as found, the terminal's own settings back): every control sequence the program sends
// is written here and nowhere else. Pure: the terminal core writes the result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "console/screen_model.h"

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

// The lines of a notice (UTF-8, each narrower than the terminal) from the terminal's top-left, on
// the terminal cleared in its default colours, the cursor hidden. The shadow is forgotten: the
// picture is drawn whole when it comes back.
void render_notice(std::span<const std::string> lines, TerminalShadow& shadow, std::string& out);

// The cursor on a fresh line below the picture, in the terminal's default colours: where the
// shell's prompt, a report or the shell's job messages start. On a terminal of DrawnRows rows that
// line comes from scrolling by one.
void render_below_picture(TerminalShadow& shadow, std::string& out);

// The terminal as it was found: its default colours, the screen cleared, the cursor at the
// top-left.
void render_cleared(TerminalShadow& shadow, std::string& out);

// The PC colour numbers 0-7 as ANSI colour numbers: blue and red, cyan and brown swap places.
inline constexpr int AnsiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// ---- Control sequences ----------------------------------------------------------------------
// Each sequence the renderer sends is a value that holds its length in bytes, which is what
// choosing between two ways (of moving the cursor, of changing the colours) weighs, and its bytes
// are written from that same value by write_sequence alone.

// CSI, a private marker, numeric parameters separated by ';', an intermediate byte, a final byte.
struct Sequence {
    char marker = 0;        // '?' for a private mode; 0: none
    char intermediate = 0;  // ' ' for DECSCUSR; 0: none
    char final = 0;
    std::uint8_t count = 0;   // parameters written; the others are left out
    std::uint8_t length = 0;  // bytes in all
    std::uint16_t parameters[4] = {};

    // The parameters here are below 1000.
    static constexpr int digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : 3; }
    // Adds a parameter, written even where it is the default.
    constexpr Sequence& with(int parameter) {
        length = static_cast<std::uint8_t>(length + digits(parameter) + (count > 0 ? 1 : 0));
        parameters[count++] = static_cast<std::uint16_t>(parameter);
        return *this;
    }
};

constexpr Sequence csi(char final, char marker = 0, char intermediate = 0) {
    Sequence s;
    s.marker = marker;
    s.intermediate = intermediate;
    s.final = final;
    s.length = static_cast<std::uint8_t>(3 + (marker != 0) + (intermediate != 0));
    return s;
}

// The longest sequence the renderer makes: four parameters of three digits.
inline constexpr std::size_t LongestSequence = 3 + 1 + 4 * 3 + 3 + 1;

// Writes the bytes of `s` from `to` on; returns how many.
constexpr std::size_t write_sequence(char* to, const Sequence& s) {
    std::size_t n = 0;
    to[n++] = '\x1b';
    to[n++] = '[';
    if (s.marker != 0) to[n++] = s.marker;
    for (int i = 0; i < s.count; ++i) {
        if (i > 0) to[n++] = ';';
        int value = s.parameters[i];
        int d = Sequence::digits(value);
        for (int k = d - 1; k >= 0; --k, value /= 10)
            to[n + static_cast<std::size_t>(k)] = static_cast<char>('0' + value % 10);
        n += static_cast<std::size_t>(d);
    }
    if (s.intermediate != 0) to[n++] = s.intermediate;
    to[n++] = s.final;
    return n;
}

// SGR 0: the terminal's own colours.
inline constexpr Sequence ResetColours = csi('m').with(0);
// DECTCEM: the cursor shown or hidden.
constexpr Sequence cursor_visibility(bool visible) {
    return csi(visible ? 'h' : 'l', '?').with(25);
}
// DECSCUSR 0: the terminal's own cursor shape.
inline constexpr Sequence DefaultCursorShape = csi('q', 0, ' ').with(0);

// What gives a terminal its own settings back: colours, cursor, cursor shape. Sent before the
// settings themselves on every exit path; precomputed, so that a signal handler can send it.
inline constexpr auto RestoreBytes = [] {
    std::array<char, 3 * LongestSequence + 1> bytes{};
    std::size_t n = 0;
    for (const Sequence& s : {ResetColours, cursor_visibility(true), DefaultCursorShape})
        n += write_sequence(bytes.data() + n, s);
    bytes[n] = 0;
    return bytes;
}();
inline constexpr const char* RestoreSequence = RestoreBytes.data();
