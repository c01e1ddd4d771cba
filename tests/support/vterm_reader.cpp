/*
 * Wraps one libvterm instance and translates between its types and the plain ones of the header.
 * Program output goes in through feed, and the screen and cursor position are then asked of
 * libvterm on demand. Cursor visibility, shape and blink, the bells and the bytes the terminal
 * sends come the other way, through callbacks that store them in the reader's fields. Keys pressed
 * are encoded by libvterm and end up in sent_, together with its replies, until take_sent empties
 * it.
 */
#include "tests/support/vterm_reader.h"

#include <vterm.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "console/renderer.h"

// The header gives these shapes as plain numbers without including vterm.h; the build stops here
// if they ever differ from libvterm's.
static_assert(BlockCursorShape == VTERM_PROP_CURSORSHAPE_BLOCK);
static_assert(UnderlineCursorShape == VTERM_PROP_CURSORSHAPE_UNDERLINE);

namespace {

// The terminal's colour index as a PC colour number: the inverse of the renderer's AnsiColour;
// -1 for a colour outside the 16.
int pc_colour(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx >= 16) return -1;
    // The low three bits pick the hue and bit 3 means bright. Index 12 has hue 4, ANSI blue, which
    // is PC colour 1, so the result is 1 + 8 = 9, light blue.
    int index = colour.indexed.idx;
    for (int pc = 0; pc < 8; ++pc)
        if (AnsiColour[pc] == (index & 7)) return pc + (index & 8);
    return -1;
}

void append_utf8(std::string& out, char32_t c) {
    // The ranges choose one to four bytes; U+0416 takes two, 0xC0 | 0x10 = 0xD0 and 0x80 | 0x16 =
    // 0x96.
    auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// libvterm marks the right half of a double-width character with this.
constexpr std::uint32_t WideContinuation = 0xFFFFFFFF;

VTermModifier vterm_modifiers(KeyModifiers modifiers) {
    int mod = VTERM_MOD_NONE;
    if (modifiers.shift) mod |= VTERM_MOD_SHIFT;
    if (modifiers.alt) mod |= VTERM_MOD_ALT;
    if (modifiers.ctrl) mod |= VTERM_MOD_CTRL;
    return static_cast<VTermModifier>(mod);
}

VTermKey vterm_key(TerminalKey key) {
    switch (key) {
        case TerminalKey::Enter:
            return VTERM_KEY_ENTER;
        case TerminalKey::Tab:
            return VTERM_KEY_TAB;
        case TerminalKey::Backspace:
            return VTERM_KEY_BACKSPACE;
        case TerminalKey::Escape:
            return VTERM_KEY_ESCAPE;
        case TerminalKey::Up:
            return VTERM_KEY_UP;
        case TerminalKey::Down:
            return VTERM_KEY_DOWN;
        case TerminalKey::Left:
            return VTERM_KEY_LEFT;
        case TerminalKey::Right:
            return VTERM_KEY_RIGHT;
        case TerminalKey::Insert:
            return VTERM_KEY_INS;
        case TerminalKey::Delete:
            return VTERM_KEY_DEL;
        case TerminalKey::Home:
            return VTERM_KEY_HOME;
        case TerminalKey::End:
            return VTERM_KEY_END;
        case TerminalKey::PageUp:
            return VTERM_KEY_PAGEUP;
        case TerminalKey::PageDown:
            return VTERM_KEY_PAGEDOWN;
        default:
            break;
    }
    // What is left are the function keys, so F1 to F12 must stay consecutive in TerminalKey: F5
    // lies 4 after F1 and gives 5. A new key that is not a function key needs its own case above.
    int function = static_cast<int>(key) - static_cast<int>(TerminalKey::F1) + 1;
    return static_cast<VTermKey>(VTERM_KEY_FUNCTION(function));
}

}  // namespace

std::size_t code_points(std::string_view utf8) {
    // Bytes of the form 10xxxxxx continue a character, so counting the others counts the
    // characters, provided the text is valid UTF-8.
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Static functions, as libvterm takes plain C function pointers; `user` is the reader passed at
// registration. Being nested, the struct may write the reader's private fields.
struct VtermReader::Callbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<VtermReader*>(user);
        switch (prop) {
            case VTERM_PROP_CURSORVISIBLE:
                self->cursor_visible_ = value->boolean != 0;
                break;
            case VTERM_PROP_CURSORBLINK:
                self->cursor_blinking_ = value->boolean != 0;
                break;
            case VTERM_PROP_CURSORSHAPE:
                self->cursor_shape_ = value->number;
                break;
            default:
                break;
        }
        return 1;
    }

    static int bell(void* user) {
        ++static_cast<VtermReader*>(user)->bells_;
        return 1;
    }

    static void output(const char* bytes, std::size_t length, void* user) {
        static_cast<VtermReader*>(user)->sent_.append(bytes, length);
    }

    static constexpr VTermScreenCallbacks screen = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &settermprop,
        .bell = &bell,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
};

VtermReader::VtermReader(int columns, int rows)
    : columns_(columns), rows_(rows), cursor_shape_(VTERM_PROP_CURSORSHAPE_BLOCK) {
    vt_ = vterm_new(rows, columns);
    // The destructor does not run when a constructor throws, but at this point there is nothing to
    // free.
    if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, &Callbacks::output, this);
    vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 0);
    // With this off, bold text keeps its colour number, so a cell's bold flag and its colour can
    // be checked apart.
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &Callbacks::screen, this);
    // The reset comes after the callbacks are registered, so the cursor properties it sets reach
    // the reader's fields.
    vterm_screen_reset(screen_, 1);
}

VtermReader::~VtermReader() {
    vterm_free(vt_);
}

void VtermReader::feed(std::string_view bytes) {
    utf8_tail_.append(bytes);
    std::size_t complete = utf8_tail_.size();
    // Three bytes back are enough: a lead byte four back already has the longest possible
    // character complete.
    for (std::size_t back = 1; back <= 3 && back <= utf8_tail_.size(); ++back) {
        auto byte = static_cast<unsigned char>(utf8_tail_[utf8_tail_.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        // With E2 94 at the end, the lead byte is found at back = 2 and needs 3 bytes, so both
        // stay in the tail and go out in front of the next call's bytes.
        if (length > back) complete = utf8_tail_.size() - back;
        break;
    }
    vterm_input_write(vt_, utf8_tail_.data(), complete);
    utf8_tail_.erase(0, complete);
}

void VtermReader::resize(int columns, int rows) {
    vterm_set_size(vt_, rows, columns);
    columns_ = columns;
    rows_ = rows;
}

ScreenCell VtermReader::cell(int column, int row) const {
    VTermScreenCell c{};
    // libvterm counts rows and columns from 0 and takes the row first.
    vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &c);
    ScreenCell result{};
    result.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
    result.fg_default = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
    result.bg_default = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    // The default flags are tested before the colour is converted, so a default colour reads as 7
    // or 0 whatever value libvterm keeps for it.
    result.fg = result.fg_default ? 7 : pc_colour(c.fg);
    result.bg = result.bg_default ? 0 : pc_colour(c.bg);
    result.blink = c.attrs.blink != 0;
    result.bold = c.attrs.bold != 0;
    result.reverse = c.attrs.reverse != 0;
    return result;
}

std::string VtermReader::text_at(int column, int row, int length) const {
    std::string out;
    for (int col = column - 1; col < column - 1 + length; ++col) {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &c);
        if (c.chars[0] == WideContinuation) continue;
        if (c.chars[0] == 0) {
            out += ' ';
            continue;
        }
        // A cell may hold a base character with combining marks; the list ends at a zero or when
        // the array is full.
        for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i] != 0; ++i)
            append_utf8(out, static_cast<char32_t>(c.chars[i]));
    }
    return out;
}

int VtermReader::cursor_column() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.col + 1;
}

int VtermReader::cursor_row() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    return pos.row + 1;
}

void VtermReader::press(TerminalKey key, KeyModifiers modifiers) {
    // Nothing is returned here: the encoded bytes arrive through the output callback and wait in
    // sent_.
    vterm_keyboard_key(vt_, vterm_key(key), vterm_modifiers(modifiers));
}

void VtermReader::press(char32_t character, KeyModifiers modifiers) {
    vterm_keyboard_unichar(vt_, static_cast<std::uint32_t>(character), vterm_modifiers(modifiers));
}

std::string VtermReader::take_sent() {
    std::string sent;
    // The swap hands the bytes over and leaves sent_ empty, so no byte is reported twice.
    sent.swap(sent_);
    return sent;
}
