#include "console/renderer.h"

#include <cstdio>

namespace {

void append_number(std::string& out, int n) {
    char digits[12];
    int length = std::snprintf(digits, sizeof digits, "%d", n);
    out.append(digits, static_cast<std::size_t>(length));
}

void move_cursor(std::string& out, TerminalShadow& shadow, int column, int row) {
    if (shadow.cursor_row == row && shadow.cursor_column == column) return;
    if (shadow.cursor_row == row && shadow.cursor_column > 0 && shadow.cursor_column < column) {
        out += "\x1b[";
        if (column - shadow.cursor_column > 1) append_number(out, column - shadow.cursor_column);
        out += 'C';
    } else if (column == 1 && row == 1) {
        out += "\x1b[H";
    } else {
        out += "\x1b[";
        append_number(out, row);
        if (column > 1) {
            out += ';';
            append_number(out, column);
        }
        out += 'H';
    }
    shadow.cursor_column = column;
    shadow.cursor_row = row;
}

void foreground_code(std::string& out, int colour) {
    append_number(out, (colour < 8 ? 30 : 90) + AnsiColour[colour & 7]);
}

void background_code(std::string& out, int colour) {
    append_number(out, 40 + AnsiColour[colour & 7]);
}

// Sends only the parts of the attribute that changed.
void set_colours(std::string& out, TerminalShadow& shadow, TextAttribute attr) {
    if (shadow.attribute_known && shadow.attribute == attr) return;
    int fg = attr & 15, bg = (attr >> 4) & 7;
    bool blink = (attr & 128) != 0;
    out += "\x1b[";
    if (!shadow.attribute_known) {
        out += "0;";
        foreground_code(out, fg);
        out += ';';
        background_code(out, bg);
        if (blink) out += ";5";
    } else {
        int old_fg = shadow.attribute & 15, old_bg = (shadow.attribute >> 4) & 7;
        bool old_blink = (shadow.attribute & 128) != 0;
        bool first = true;
        auto separate = [&] {
            if (!first) out += ';';
            first = false;
        };
        if (fg != old_fg) {
            separate();
            foreground_code(out, fg);
        }
        if (bg != old_bg) {
            separate();
            background_code(out, bg);
        }
        if (blink != old_blink) {
            separate();
            out += blink ? "5" : "25";
        }
    }
    out += 'm';
    shadow.attribute = attr;
    shadow.attribute_known = true;
}

void render_notice(TerminalShadow& shadow, std::string& out) {
    if (shadow.notice_shown) return;
    out += "\x1b[0m\x1b[H\x1b[2J\x1b[?25l";
    char notice[200];
    // Short enough for one line of a 60-column terminal.
    int length = std::snprintf(notice, sizeof notice,
                               "Нужен терминал 80x24, сейчас %dx%d / Need 80x24, now %dx%d",
                               shadow.terminal_columns, shadow.terminal_rows,
                               shadow.terminal_columns, shadow.terminal_rows);
    std::string_view text(notice, static_cast<std::size_t>(length));
    // The notice is cut to the terminal's width so that it never wraps or scrolls.
    int shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        bool starts_character = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts_character && ++shown > shadow.terminal_columns - 1) break;
        out += text[i];
    }
    invalidate_shadow(shadow);
    shadow.notice_shown = true;
}

}  // namespace

void invalidate_shadow(TerminalShadow& shadow) {
    shadow.cells_known = false;
    shadow.attribute_known = false;
    shadow.cursor_column = 0;
    shadow.cursor_row = 0;
    shadow.cursor_state_known = false;
    shadow.notice_shown = false;
}

void render_frame(const ScreenModel& model, TerminalShadow& shadow, std::string& out) {
    if (shadow.terminal_columns < ScreenWidth || shadow.terminal_rows < DrawnRows) {
        render_notice(shadow, out);
        return;
    }
    if (!shadow.cells_known) {
        out += "\x1b[0m\x1b[H\x1b[2J";
        shadow.notice_shown = false;
        shadow.attribute_known = false;
        shadow.cursor_column = 1;
        shadow.cursor_row = 1;
    }
    for (int row = 1; row <= DrawnRows; ++row) {
        for (int column = 1; column <= ScreenWidth; ++column) {
            const Cell& cell = model.cells[row - 1][column - 1];
            Cell& shown = shadow.cells[row - 1][column - 1];
            if (shadow.cells_known && shown == cell) continue;
            move_cursor(out, shadow, column, row);
            set_colours(out, shadow, cell.attr);
            const cp866::Utf8& glyph = cp866::Utf8Glyphs[cell.ch];
            out.append(glyph.bytes.data(), glyph.length);
            shown = cell;
            // After the last column the terminal waits to wrap: its cursor position is unknown
            // until the next explicit move.
            shadow.cursor_column = column < ScreenWidth ? column + 1 : 0;
            if (column == ScreenWidth) shadow.cursor_row = 0;
        }
    }
    shadow.cells_known = true;

    bool visible = model.cursor_visible && model.cursor_row <= DrawnRows;
    if (visible) {
        move_cursor(out, shadow, model.cursor_column, model.cursor_row);
        if (!shadow.cursor_state_known || shadow.cursor_shape != model.cursor_shape ||
            !shadow.cursor_visible) {
            // DECSCUSR 3: blinking underline, as the PC's text cursor; 1: blinking block.
            out += model.cursor_shape == CursorShape::Underline ? "\x1b[3 q" : "\x1b[1 q";
            shadow.cursor_shape = model.cursor_shape;
        }
    }
    if (!shadow.cursor_state_known || shadow.cursor_visible != visible) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        shadow.cursor_visible = visible;
    }
    shadow.cursor_state_known = true;
}
