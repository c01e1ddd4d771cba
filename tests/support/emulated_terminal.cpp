#include "tests/support/emulated_terminal.h"

#include <vterm.h>

#include <cstdio>

#include "console/cp866.h"
#include "console/renderer.h"

namespace {

// ANSI colour order to PC colour numbers: the inverse of AnsiColour.
int pc_colour(const VTermColor& colour) {
    if (!VTERM_COLOR_IS_INDEXED(&colour)) return -1;
    int index = colour.indexed.idx;
    for (int pc = 0; pc < 8; ++pc) {
        if (AnsiColour[pc] == index) return pc;
        if (AnsiColour[pc] + 8 == index) return pc + 8;
    }
    return -1;
}

}  // namespace

struct EmulatedTerminal::Callbacks {
    static int settermprop(VTermProp prop, VTermValue* value, void* user) {
        auto* self = static_cast<EmulatedTerminal*>(user);
        if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = value->boolean != 0;
        if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = value->number;
        return 1;
    }
    static constexpr VTermScreenCallbacks Table = {
        .damage = nullptr,
        .moverect = nullptr,
        .movecursor = nullptr,
        .settermprop = &settermprop,
        .bell = nullptr,
        .resize = nullptr,
        .sb_pushline = nullptr,
        .sb_popline = nullptr,
    };
};

EmulatedTerminal::EmulatedTerminal(int columns, int rows)
    : columns_(columns), rows_(rows), cursor_shape_(VTERM_PROP_CURSORSHAPE_BLOCK) {
    vt_ = vterm_new(rows, columns);
    vterm_set_utf8(vt_, 1);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_set_callbacks(screen_, &Callbacks::Table, this);
    vterm_screen_reset(screen_, 1);
}

EmulatedTerminal::~EmulatedTerminal() {
    vterm_free(vt_);
}

void EmulatedTerminal::feed(std::string_view bytes) {
    vterm_input_write(vt_, bytes.data(), bytes.size());
}

std::string EmulatedTerminal::differences(const ScreenModel& model) const {
    std::string found;
    auto note = [&](int column, int row, const std::string& what) {
        if (found.size() < 2000)
            found.append("(")
                .append(std::to_string(column))
                .append(",")
                .append(std::to_string(row))
                .append(") ")
                .append(what)
                .append("\n");
    };
    auto cell = [this](int column, int row) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
        return cell;
    };
    for (int row = 1; row <= DrawnRows; ++row) {
        for (int column = 1; column <= ScreenWidth; ++column) {
            const Cell& expected = model.cells[row - 1][column - 1];
            VTermScreenCell shown = cell(column, row);
            char32_t ch = shown.chars[0] == 0 ? U' ' : shown.chars[0];
            if (ch != cp866::Glyphs[expected.ch]) {
                char what[48];
                std::snprintf(what, sizeof what, "glyph U+%04X, model byte 0x%02X",
                              static_cast<unsigned>(ch), expected.ch);
                note(column, row, what);
            }
            // A blank looks the same in any foreground and blink, except under the shown cursor,
            // which takes the cell's foreground.
            bool blank = ch == U' ';
            bool under_cursor =
                model.cursor_visible && model.cursor_column == column && model.cursor_row == row;
            if ((!blank || under_cursor) && pc_colour(shown.fg) != foreground_of(expected.attr))
                note(column, row, "foreground " + std::to_string(pc_colour(shown.fg)));
            if (pc_colour(shown.bg) != background_of(expected.attr))
                note(column, row, "background " + std::to_string(pc_colour(shown.bg)));
            if (!blank && (shown.attrs.blink != 0) != blinks(expected.attr))
                note(column, row, "blink");
        }
    }
    for (int row = 1; row <= rows_; ++row) {
        for (int column = row <= DrawnRows ? ScreenWidth + 1 : 1; column <= columns_; ++column) {
            VTermScreenCell shown = cell(column, row);
            if ((shown.chars[0] != 0 && shown.chars[0] != U' ') ||
                !VTERM_COLOR_IS_DEFAULT_BG(&shown.bg))
                note(column, row, "drawn outside the picture");
        }
    }
    bool visible = model.cursor_visible && model.cursor_row <= DrawnRows;
    if (cursor_visible_ != visible) found += visible ? "cursor hidden\n" : "cursor shown\n";
    if (visible) {
        VTermPos at;
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &at);
        if (at.col + 1 != model.cursor_column || at.row + 1 != model.cursor_row)
            found += "cursor at (" + std::to_string(at.col + 1) + "," + std::to_string(at.row + 1) +
                     ")\n";
        int shape = model.cursor_shape == CursorShape::Underline ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                                                 : VTERM_PROP_CURSORSHAPE_BLOCK;
        if (cursor_shape_ != shape) found += "cursor shape " + std::to_string(cursor_shape_) + "\n";
    }
    return found;
}
