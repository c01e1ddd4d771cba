// A real terminal emulator (libvterm) that a program's output is fed into and whose screen is read
// back: the one reader of a terminal under the pseudo-terminal harness, the scripted terminal's
// emulator and the benchmarks' pictures. It holds the set-up (UTF-8, no bold-as-bright), the
// colours as PC colour numbers, the cells and their text, the cursor (place, visibility, shape,
// blink), the bells, and what the terminal sends back: its replies and the keys typed at it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct VTerm;
struct VTermScreen;

// One screen cell. fg/bg are PC colour numbers: 0 black, 1 blue, 2 green, 3 cyan, 4 red,
// 5 magenta, 6 brown, 7 light grey, 8 dark grey, 9 light blue, 10 light green, 11 light cyan,
// 12 light red, 13 light magenta, 14 yellow, 15 white. The terminal's default foreground reads as
// 7 and its default background as 0, with fg_default / bg_default set. A colour that is neither
// the default nor one of the 16 ANSI colours (256-colour index 16+ or RGB) reads as -1.
// A never-written cell reads as a blank (U+0020).
struct ScreenCell {
    char32_t ch;
    int fg;
    int bg;
    bool blink;
    bool fg_default;
    bool bg_default;
    // SGR 1 / SGR 7: the PC screen needs neither, so a test can check they are never used.
    bool bold = false;
    bool reverse = false;
};

// The cells a UTF-8 text takes on the screen: its code points (every glyph the program shows is
// one cell wide).
std::size_t code_points(std::string_view utf8);

// Keys that VtermReader::press encodes as the terminal would send them.
enum class TerminalKey {
    Enter,
    Tab,
    Backspace,
    Escape,
    Up,
    Down,
    Left,
    Right,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// The cursor shapes as cursor_shape() reads them (libvterm's VTERM_PROP_CURSORSHAPE values).
inline constexpr int BlockCursorShape = 1;
inline constexpr int UnderlineCursorShape = 2;

struct KeyModifiers {
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
};

class VtermReader {
  public:
    VtermReader(int columns, int rows);
    ~VtermReader();
    VtermReader(const VtermReader&) = delete;
    VtermReader& operator=(const VtermReader&) = delete;

    // Output of the program. A UTF-8 character cut short at the end is held back until its other
    // bytes come (libvterm would take it for a replacement glyph and C1 controls).
    void feed(std::string_view bytes);
    // A new size, as a terminal emulator's window takes it.
    void resize(int columns, int rows);

    // The screen, 1-based; the position must lie on it.
    ScreenCell cell(int column, int row) const;
    // UTF-8 of `length` cells from (column, row), on the screen; a wide glyph's second cell adds
    // nothing.
    std::string text_at(int column, int row, int length) const;
    int columns() const { return columns_; }
    int rows() const { return rows_; }

    // 1-based cursor position.
    int cursor_column() const;
    int cursor_row() const;
    // As set by CSI ?25l / CSI ?25h (visible after reset).
    bool cursor_visible() const { return cursor_visible_; }
    // libvterm's VTERM_PROP_CURSORSHAPE values, set by DECSCUSR (CSI Ps SP q):
    // 1 block (VTERM_PROP_CURSORSHAPE_BLOCK), 2 underline, 3 bar. Block after reset.
    int cursor_shape() const { return cursor_shape_; }
    // Blinking after reset; DECSCUSR 0/1/3/5 blink, 2/4/6 steady.
    bool cursor_blinking() const { return cursor_blinking_; }
    // How many BEL characters have come.
    int bell_count() const { return bells_; }

    // A key as the terminal encodes it, following the modes the program has set: Up is ESC [ A,
    // or ESC O A after CSI ?1h (application cursor keys); F1 ESC O P, F5 ESC [ 1 5 ~; Enter CR;
    // Backspace DEL; Escape ESC; modifiers as xterm adds them. Its bytes join what the terminal
    // sends (take_sent).
    void press(TerminalKey key, KeyModifiers modifiers = {});
    // A character key: its UTF-8, Ctrl+letter as the control character, Alt as an ESC prefix.
    void press(char32_t character, KeyModifiers modifiers = {});
    // What the terminal has sent since the last call: its replies to the program's queries and
    // the keys pressed.
    std::string take_sent();

  private:
    struct Callbacks;

    int columns_, rows_;
    VTerm* vt_;
    VTermScreen* screen_;
    bool cursor_visible_ = true;
    int cursor_shape_;
    bool cursor_blinking_ = true;
    int bells_ = 0;
    std::string utf8_tail_;
    std::string sent_;
};
