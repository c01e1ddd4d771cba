#include "console/renderer.h"

#include <cstdio>
#include <cstring>

namespace {

void append_number(std::string& out, int n) {
    char digits[12];
    int length = 0;
    do {
        digits[length++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n > 0);
    while (length > 0)
        out += digits[--length];
}

// The cursor's column after a write into the last one: the terminal waits to wrap, and only an
// explicit placement is sure to put the cursor anywhere.
constexpr int PendingWrap = ScreenWidth + 1;

// Moves by CSI sequences only (no CR, LF or BS), so that no control byte but the bell is ever sent:
// forward or back in the same row by the distance, anywhere else by the position.
void move_cursor(std::string& out, TerminalShadow& shadow, int column, int row) {
    int from = shadow.cursor_column;
    if (shadow.cursor_row == row && from == column) return;
    out += "\x1b[";
    if (shadow.cursor_row == row && from > 0 && from < PendingWrap) {
        int distance = column > from ? column - from : from - column;
        if (distance > 1) append_number(out, distance);
        out += column > from ? 'C' : 'D';
    } else {
        if (row > 1 || column > 1) append_number(out, row);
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

// Writes again the few unchanged cells between the cursor and the changed cell at `column` when
// that costs fewer bytes than moving over them: they must be in the colours in force. True when
// done.
bool rewrite_gap(std::string& out, TerminalShadow& shadow, const Cell* cells, int column, int row) {
    int from = shadow.cursor_column;
    if (shadow.cursor_row != row || from <= 0 || from >= column || !shadow.attribute_known)
        return false;
    int bytes = 0;
    for (int c = from; c < column; ++c) {
        if (cells[c - 1].attr != shadow.attribute) return false;
        bytes += cp866::Utf8Glyphs[cells[c - 1].ch].length;
    }
    int move = column - from > 1 ? 4 : 3;  // CSI C, CSI n C
    if (bytes >= move) return false;
    for (int c = from; c < column; ++c) {
        const cp866::Utf8& glyph = cp866::Utf8Glyphs[cells[c - 1].ch];
        out.append(glyph.bytes.data(), glyph.length);
    }
    shadow.cursor_column = column;
    return true;
}

bool is_blank(const Cell& cell) {
    return cell.ch == ' ' || cell.ch == 0;
}

// How many cells from `column` on to erase at once, or 0 when writing them costs no more: a run of
// blanks of one attribute (the cleared parts of a window), up to its last changed cell. After an
// erase the cursor has not moved, so when a changed cell follows the run directly, that move is
// counted too.
int erasable_run(const Cell* cells, const Cell* shown, bool known, int column) {
    const Cell& first = cells[column - 1];
    if (!is_blank(first)) return 0;
    int end = column;  // one past the run
    while (end <= ScreenWidth && is_blank(cells[end - 1]) && cells[end - 1].attr == first.attr)
        ++end;
    while (known && end - 1 > column && shown[end - 2] == cells[end - 2])
        --end;
    int length = end - column;
    int digits = length < 10 ? 1 : 2;
    bool changed_next = end <= ScreenWidth && !(known && shown[end - 1] == cells[end - 1]);
    int cost = 3 + digits + (changed_next ? 3 + digits : 0);
    return cost < length ? length : 0;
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
        const Cell* cells = model.cells[row - 1];
        Cell* shown = shadow.cells[row - 1];
        if (shadow.cells_known && std::memcmp(cells, shown, sizeof shadow.cells[0]) == 0) continue;
        for (int column = 1; column <= ScreenWidth;) {
            const Cell& cell = cells[column - 1];
            if (shadow.cells_known && shown[column - 1] == cell) {
                ++column;
                continue;
            }
            if (!rewrite_gap(out, shadow, cells, column, row))
                move_cursor(out, shadow, column, row);
            set_colours(out, shadow, cell.attr);
            int erased =
                shadow.erase_in_colour ? erasable_run(cells, shown, shadow.cells_known, column) : 0;
            if (erased > 0) {
                // ECH paints blanks in the colours in force and leaves the cursor where it is.
                out += "\x1b[";
                append_number(out, erased);
                out += 'X';
                std::memcpy(shown + column - 1, cells + column - 1,
                            sizeof(Cell) * static_cast<std::size_t>(erased));
                column += erased;
                continue;
            }
            const cp866::Utf8& glyph = cp866::Utf8Glyphs[cell.ch];
            out.append(glyph.bytes.data(), glyph.length);
            shown[column - 1] = cell;
            shadow.cursor_column = column < ScreenWidth ? column + 1 : PendingWrap;
            ++column;
        }
    }
    shadow.cells_known = true;

    bool visible = model.cursor_visible && model.cursor_row <= DrawnRows;
    if (visible) move_cursor(out, shadow, model.cursor_column, model.cursor_row);
    // The shape holds while the cursor is hidden: it is sent once after the shadow is forgotten,
    // and again only when it changes.
    if (!shadow.cursor_state_known || (visible && shadow.cursor_shape != model.cursor_shape)) {
        // DECSCUSR 3: blinking underline, as the PC's text cursor; 1: blinking block.
        out += model.cursor_shape == CursorShape::Underline ? "\x1b[3 q" : "\x1b[1 q";
        shadow.cursor_shape = model.cursor_shape;
    }
    if (!shadow.cursor_state_known || shadow.cursor_visible != visible) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        shadow.cursor_visible = visible;
    }
    shadow.cursor_state_known = true;
}
