#include "console/renderer.h"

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

int digits(int n) {
    return n < 10 ? 1 : n < 100 ? 2 : 3;
}

// A parameter that is left out when it is 1.
int optional_digits(int n) {
    return n > 1 ? digits(n) : 0;
}

// The cursor's column after a write into the last column of a terminal exactly as wide as the
// screen: the terminal waits to wrap. Terminals differ in what a relative move does then, so
// only a placement by CUP, or a further glyph (which every terminal writes at the start of the
// next row), may follow.
constexpr int PendingWrap = ScreenWidth + 1;

bool is_blank(const Cell& cell) {
    return cell.ch == ' ' || cell.ch == 0;
}

// What one frame knows besides the shadow: the model and where the cursor will be shown.
struct Frame {
    const ScreenModel& model;
    TerminalShadow& shadow;
    std::string& out;
    int cursor_column, cursor_row;  // 0: the cursor is not shown
    bool wraps;                     // the terminal is exactly as wide as the screen

    bool under_cursor(int column, int row) const {
        return column == cursor_column && row == cursor_row;
    }
    const Cell& wanted(int column, int row) const { return model.cells[row - 1][column - 1]; }
    Cell& shown(int column, int row) const { return shadow.cells[row - 1][column - 1]; }
    bool& unsure(int column, int row) const {
        return shadow.blank_colour_unsure[row - 1][column - 1];
    }
    // Whether the terminal's cell looks like the model's.
    bool same(int column, int row) const;
    // The shadow takes the model's cell where the terminal shows a blank of its background, noting
    // when the blank's foreground or blink on the terminal are not the model's.
    void record(int column, int row, TextAttribute written);
};

// Whether the terminal's cell looks like the model's: a blank is a blank in its background,
// whatever its foreground and blink, but under the shown cursor, which takes the cell's
// foreground.
bool Frame::same(int column, int row) const {
    const Cell& s = shown(column, row);
    const Cell& w = wanted(column, row);
    if (is_blank(s) && is_blank(w)) {
        if (((s.attr ^ w.attr) & 0x70) != 0) return false;
        return !under_cursor(column, row) ||
               (!unsure(column, row) && ((s.attr ^ w.attr) & 15) == 0);
    }
    return s == w;
}

void Frame::record(int column, int row, TextAttribute written) {
    const Cell& w = wanted(column, row);
    if (is_blank(w)) {
        unsure(column, row) = ((written ^ w.attr) & 15) != 0;
    } else {
        unsure(column, row) = false;
    }
    shown(column, row) = w;
}

// Whether a cell can be written in the colours in force and show what the model has.
bool writable_in_force(const Frame& f, int column, int row) {
    const TerminalShadow& shadow = f.shadow;
    if (!shadow.attribute_known || shadow.attribute_default) return false;
    const Cell& cell = f.wanted(column, row);
    if (!is_blank(cell)) return cell.attr == shadow.attribute;
    TextAttribute mask = f.under_cursor(column, row) ? 0x7F : 0x70;
    return ((cell.attr ^ shadow.attribute) & mask) == 0;
}

void write_glyph(Frame& f, int column, int row) {
    TerminalShadow& shadow = f.shadow;
    const Cell& cell = f.wanted(column, row);
    const cp866::Utf8& glyph = cp866::Utf8Glyphs[cell.ch];
    f.out.append(glyph.bytes.data(), glyph.length);
    f.record(column, row, shadow.attribute);
    shadow.cursor_row = row;
    // Past the last column of a terminal as wide as the screen: PendingWrap.
    shadow.cursor_column = column + 1;
}

// The cells from (column, row) on in reading order up to, not including, (to_column, to_row),
// written again in the colours in force: their bytes, or -1 where that cannot be done (a
// colour that differs, a row end where the terminal does not wrap, more than `limit` bytes).
int rewrite_cost(const Frame& f, int column, int row, int to_column, int to_row, int limit) {
    int bytes = 0;
    while (row < to_row || (row == to_row && column < to_column)) {
        if (!writable_in_force(f, column, row)) return -1;
        bytes += cp866::Utf8Glyphs[f.wanted(column, row).ch].length;
        if (bytes > limit) return -1;
        if (++column > ScreenWidth) {
            if (!f.wraps || row + 1 > DrawnRows) return -1;
            column = 1;
            ++row;
        }
    }
    return bytes;
}

void rewrite(Frame& f, int column, int row, int to_column, int to_row) {
    while (row < to_row || (row == to_row && column < to_column)) {
        write_glyph(f, column, row);
        if (++column > ScreenWidth) {
            column = 1;
            ++row;
        }
    }
}

int position_cost(int column, int row) {
    return 3 + (row > 1 || column > 1 ? digits(row) : 0) + (column > 1 ? 1 + digits(column) : 0);
}

void position(std::string& out, int column, int row) {
    out += "\x1b[";
    if (row > 1 || column > 1) append_number(out, row);
    if (column > 1) {
        out += ';';
        append_number(out, column);
    }
    out += 'H';
}

void control(std::string& out, int n, char final) {
    out += "\x1b[";
    if (n > 1) append_number(out, n);
    out += final;
}

// A move by control functions from a known place (not a pending wrap) in the same row or to a
// row below: CR, LF (output processing is off, so LF keeps the column), CHA, CUF, CUB, VPA, CUU,
// CUD. `emit` false: only the cost.
int relative_move(std::string* out, int from_column, int from_row, int column, int row) {
    int cost = 0;
    // Vertical: LF each (never from the last row: it would scroll), CUD, CUU or VPA.
    if (row != from_row) {
        int distance = row > from_row ? row - from_row : from_row - row;
        int by_count = 3 + optional_digits(distance);
        int by_row = 3 + optional_digits(row);
        if (row > from_row && distance <= by_count && distance <= by_row) {
            cost += distance;
            if (out != nullptr) out->append(static_cast<std::size_t>(distance), '\n');
        } else if (by_count <= by_row) {
            cost += by_count;
            if (out != nullptr) control(*out, distance, row > from_row ? 'B' : 'A');
        } else {
            cost += by_row;
            if (out != nullptr) control(*out, row, 'd');
        }
    }
    if (column != from_column) {
        int distance = column > from_column ? column - from_column : from_column - column;
        int by_count = 3 + optional_digits(distance);
        int by_column = 3 + optional_digits(column);
        if (column == 1) {
            cost += 1;
            if (out != nullptr) *out += '\r';
        } else if (by_count <= by_column) {
            cost += by_count;
            if (out != nullptr) control(*out, distance, column > from_column ? 'C' : 'D');
        } else {
            cost += by_column;
            if (out != nullptr) control(*out, column, 'G');
        }
    }
    return cost;
}

// Takes the terminal's cursor to (column, row) the cheapest way: CUP; a relative move; writing
// again the unchanged cells just before the target (across a row end by autowrap) in the colours
// in force; a relative move to the start of the row or to the same column, then writing again.
// `glyph_follows`: a glyph is written next, so a pending wrap at the end of the row before may
// carry the cursor to the first cell of this one.
void move_to(Frame& f, int column, int row, bool glyph_follows) {
    TerminalShadow& shadow = f.shadow;
    int from_column = shadow.cursor_column, from_row = shadow.cursor_row;
    bool known = from_row > 0 && from_column > 0;
    bool pending = known && from_column == PendingWrap && f.wraps;
    if (known && !pending && from_column == column && from_row == row) return;
    // Where the next glyph would go.
    int write_column = from_column, write_row = from_row;
    if (pending) {
        write_column = 1;
        ++write_row;
    }
    if (pending && glyph_follows && write_column == column && write_row == row) return;

    enum class Way { Position, Relative, Rewrite, RelativeThenRewrite } way = Way::Position;
    int best = position_cost(column, row);
    int via_column = 0;
    if (known && !pending) {
        int cost = relative_move(nullptr, from_column, from_row, column, row);
        if (cost < best) best = cost, way = Way::Relative;
    }
    if (known && write_row <= DrawnRows && write_column <= ScreenWidth &&
        (write_row < row || (write_row == row && write_column < column))) {
        int cost = rewrite_cost(f, write_column, write_row, column, row, best - 1);
        // Ending in the last column leaves a pending wrap: only a glyph may follow.
        if (cost >= 0 && (glyph_follows || column > 1)) best = cost, way = Way::Rewrite;
    }
    if (known && !pending) {
        for (int start : {1, from_column}) {
            if (start >= column || (start == from_column && from_row == row)) continue;
            int move = relative_move(nullptr, from_column, from_row, start, row);
            if (move >= best) continue;
            int cost = rewrite_cost(f, start, row, column, row, best - 1 - move);
            if (cost >= 0) best = move + cost, way = Way::RelativeThenRewrite, via_column = start;
        }
    }
    switch (way) {
        case Way::Position:
            position(f.out, column, row);
            break;
        case Way::Relative:
            relative_move(&f.out, from_column, from_row, column, row);
            break;
        case Way::Rewrite:
            rewrite(f, write_column, write_row, column, row);
            break;
        case Way::RelativeThenRewrite:
            relative_move(&f.out, from_column, from_row, via_column, row);
            rewrite(f, via_column, row, column, row);
            break;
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

// Sets the colours to `attr`: only the parts that changed, or a reset and every part, whichever
// is shorter.
void set_colours(std::string& out, TerminalShadow& shadow, TextAttribute attr) {
    if (shadow.attribute_known && !shadow.attribute_default && shadow.attribute == attr) return;
    int fg = attr & 15, bg = (attr >> 4) & 7;
    bool blink = (attr & 128) != 0;
    int reset_cost = 2 + 2 + 6 + (blink ? 2 : 0);
    int delta_cost = 1 << 20;
    bool fg_changes = true, bg_changes = true, blink_changes = blink;
    if (shadow.attribute_known) {
        if (!shadow.attribute_default) {
            fg_changes = fg != (shadow.attribute & 15);
            bg_changes = bg != ((shadow.attribute >> 4) & 7);
            blink_changes = blink != ((shadow.attribute & 128) != 0);
        }
        delta_cost =
            2 + (fg_changes ? 3 : 0) + (bg_changes ? 3 : 0) + (blink_changes ? (blink ? 2 : 3) : 0);
    }
    out += "\x1b[";
    if (reset_cost < delta_cost) {
        out += "0;";
        foreground_code(out, fg);
        out += ';';
        background_code(out, bg);
        if (blink) out += ";5";
    } else {
        bool first = true;
        auto separate = [&] {
            if (!first) out += ';';
            first = false;
        };
        if (fg_changes) {
            separate();
            foreground_code(out, fg);
        }
        if (bg_changes) {
            separate();
            background_code(out, bg);
        }
        if (blink_changes) {
            separate();
            out += blink ? "5" : "25";
        }
    }
    out += 'm';
    shadow.attribute = attr;
    shadow.attribute_known = true;
    shadow.attribute_default = false;
}

// The colours for writing a blank of background `bg` at (column, row): the background is all
// that must change, unless the cell is under the cursor; the foreground and blink are taken from
// the next non-blank cell to be written in that background, if it comes before any other, so
// that it needs no SGR of its own.
TextAttribute blank_colours(const Frame& f, int column, int row, bool known) {
    const Cell& cell = f.wanted(column, row);
    if (f.under_cursor(column, row)) return cell.attr & 0x7F;
    TextAttribute bg = cell.attr & 0x70;
    for (int c = column + 1; c <= ScreenWidth; ++c) {
        const Cell& next = f.wanted(c, row);
        if (known && f.same(c, row)) continue;
        if (is_blank(next)) {
            if ((next.attr & 0x70) != bg) break;
            continue;
        }
        if ((next.attr & 0x70) == bg) return next.attr;
        break;
    }
    const TerminalShadow& shadow = f.shadow;
    if (shadow.attribute_known && !shadow.attribute_default)
        return static_cast<TextAttribute>((shadow.attribute & 0x8F) | bg);
    return static_cast<TextAttribute>(0x07 | bg);
}

// How many blanks from `column` on to erase at once, when that is cheaper than writing them: a
// run of blanks of one background up to its last changed cell, by ECH, or by EL when it reaches
// the right edge of a terminal as wide as the screen (then the run goes to that edge). After an
// erase the cursor has not moved, so the move to the next changed cell of the row is counted
// too. The cell under the cursor ends a run. 0: none.
int erasable_run(const Frame& f, int column, int row, bool known, bool& to_edge) {
    const Cell& first = f.wanted(column, row);
    to_edge = false;
    if (!f.shadow.erase_in_colour || !is_blank(first) || f.under_cursor(column, row)) return 0;
    TextAttribute bg = first.attr & 0x70;
    int end = column;  // one past the run of blanks
    while (end <= ScreenWidth && is_blank(f.wanted(end, row)) &&
           (f.wanted(end, row).attr & 0x70) == bg && !f.under_cursor(end, row))
        ++end;
    int last = end - 1;  // the run's last changed cell
    while (known && last > column && f.same(last, row))
        --last;
    int length = last - column + 1;
    int next = last + 1;  // the next changed cell of the row, if any
    while (known && next <= ScreenWidth && f.same(next, row))
        ++next;
    bool reaches_edge = end > ScreenWidth && f.wraps;
    int erase = reaches_edge ? 3 : 3 + optional_digits(length);
    int written = length;
    if (next <= ScreenWidth) {
        erase += 3 + optional_digits(next - column);
        if (next > last + 1) written += 3 + optional_digits(next - last - 1);
    }
    if (erase >= written) return 0;
    to_edge = reaches_edge;
    return reaches_edge ? ScreenWidth - column + 1 : length;
}

void erase(Frame& f, int column, int row, int length, bool to_edge, bool known) {
    TextAttribute bg = f.wanted(column, row).attr & 0x70;
    const TerminalShadow& shadow = f.shadow;
    if (!shadow.attribute_known || shadow.attribute_default || (shadow.attribute & 0x70) != bg)
        set_colours(f.out, f.shadow, blank_colours(f, column, row, known));
    if (to_edge)
        f.out += "\x1b[K";
    else
        control(f.out, length, 'X');
    for (int c = column; c < column + length; ++c)
        f.record(c, row, f.shadow.attribute);
}

// The background most of the model's blanks have, for a clear; -1: clear in the terminal's own
// colours.
int clear_background(const Frame& f) {
    if (!f.shadow.erase_in_colour || !f.wraps) return -1;
    int count[8] = {};
    for (int row = 1; row <= DrawnRows; ++row)
        for (int column = 1; column <= ScreenWidth; ++column)
            if (is_blank(f.wanted(column, row))) ++count[(f.wanted(column, row).attr >> 4) & 7];
    int best = 0;
    for (int bg = 1; bg < 8; ++bg)
        if (count[bg] > count[best]) best = bg;
    return count[best] > 0 ? best : -1;
}

// Clears the terminal: in the background of most of the picture's blanks where the terminal
// erases in colour and is as wide as the screen, the rows below the picture then erased again in
// the terminal's own colours, so that only the picture has the program's colours.
void clear_terminal(Frame& f) {
    TerminalShadow& shadow = f.shadow;
    int bg = clear_background(f);
    shadow.cursor_column = 0;
    shadow.cursor_row = 0;
    if (bg < 0) {
        f.out += "\x1b[0m\x1b[2J";
        shadow.cells_known = false;
        shadow.attribute_known = true;
        shadow.attribute_default = true;
        return;
    }
    auto attr = static_cast<TextAttribute>(0x07 | bg << 4);
    shadow.attribute_known = false;
    set_colours(f.out, shadow, attr);
    f.out += "\x1b[2J";
    for (auto& row : shadow.cells)
        for (Cell& cell : row)
            cell = {' ', attr};
    std::memset(shadow.blank_colour_unsure, 0, sizeof shadow.blank_colour_unsure);
    shadow.cells_known = true;
    if (shadow.terminal_rows > DrawnRows) {
        f.out += "\x1b[";
        append_number(f.out, DrawnRows + 1);
        f.out += "H\x1b[0m\x1b[J";
        shadow.cursor_column = 1;
        shadow.cursor_row = DrawnRows + 1;
        shadow.attribute_default = true;
    }
}

}  // namespace

void invalidate_shadow(TerminalShadow& shadow) {
    shadow.cells_known = false;
    shadow.attribute_known = false;
    shadow.attribute_default = false;
    shadow.cursor_column = 0;
    shadow.cursor_row = 0;
    shadow.cursor_state_known = false;
    shadow.cursor_shape_known = false;
}

void render_frame(const ScreenModel& model, TerminalShadow& shadow, std::string& out) {
    // A smaller terminal shows the size notice instead, which the terminal core draws.
    if (shadow.terminal_columns < ScreenWidth || shadow.terminal_rows < DrawnRows) return;
    bool visible = model.cursor_visible && model.cursor_row <= DrawnRows;
    Frame f{model,
            shadow,
            out,
            visible ? model.cursor_column : 0,
            visible ? model.cursor_row : 0,
            shadow.terminal_columns == ScreenWidth};
    if (!shadow.cells_known) clear_terminal(f);
    bool known = shadow.cells_known;
    for (int row = 1; row <= DrawnRows; ++row) {
        const Cell* cells = model.cells[row - 1];
        Cell* shown = shadow.cells[row - 1];
        // A row that compares equal looks the same, but for an unsure blank under the cursor.
        bool cursor_unsure = row == f.cursor_row && f.unsure(f.cursor_column, row);
        if (known && !cursor_unsure && std::memcmp(cells, shown, sizeof shadow.cells[0]) == 0)
            continue;
        for (int column = 1; column <= ScreenWidth;) {
            if (known) {
                // Cells equal to the shadow, up to the cursor's cell, need nothing: skip them.
                int stop = row == f.cursor_row && f.cursor_column >= column ? f.cursor_column
                                                                            : ScreenWidth + 1;
                while (column < stop && shown[column - 1] == cells[column - 1])
                    ++column;
                if (column > ScreenWidth) break;
            }
            const Cell& cell = cells[column - 1];
            bool at_cursor = row == f.cursor_row && column == f.cursor_column;
            if (known && ((shown[column - 1] == cell && !at_cursor) || f.same(column, row))) {
                // Looks the same: the shadow takes the model's cell, for the row compare.
                if (shown[column - 1] != cell) {
                    f.unsure(column, row) =
                        f.unsure(column, row) || ((shown[column - 1].attr ^ cell.attr) & 15) != 0;
                    shown[column - 1] = cell;
                }
                ++column;
                continue;
            }
            // The common case first: changed glyphs from where the cursor is, in the colours in
            // force, with single blanks of their background between them (too short to erase),
            // gathered and appended at once.
            if (shadow.cursor_row == row && shadow.cursor_column == column &&
                shadow.attribute_known && !shadow.attribute_default) {
                char gathered[ScreenWidth * 3];
                std::size_t used = 0;
                TextAttribute attr = shadow.attribute;
                int c = column;
                for (; c <= ScreenWidth; ++c) {
                    const Cell& next = cells[c - 1];
                    bool under = row == f.cursor_row && c == f.cursor_column;
                    if (known && shown[c - 1] == next && !under) break;
                    if (!is_blank(next)) {
                        if (next.attr != attr) break;
                        f.unsure(c, row) = false;
                    } else {
                        if (((next.attr ^ attr) & 0x70) != 0 || under || c == ScreenWidth ||
                            is_blank(cells[c]))
                            break;
                        f.unsure(c, row) = ((next.attr ^ attr) & 15) != 0;
                    }
                    const cp866::Utf8& glyph = cp866::Utf8Glyphs[next.ch];
                    std::memcpy(gathered + used, glyph.bytes.data(), glyph.length);
                    used += glyph.length;
                    shown[c - 1] = next;
                }
                if (c > column) {
                    out.append(gathered, used);
                    shadow.cursor_column = c;
                    column = c;
                    continue;
                }
            }
            bool to_edge;
            if (int length = erasable_run(f, column, row, known, to_edge); length > 0) {
                // An erase leaves the cursor where it is: it must not wait to wrap.
                move_to(f, column, row, false);
                erase(f, column, row, length, to_edge, known);
                column += length;
                continue;
            }
            move_to(f, column, row, true);
            if (is_blank(cell)) {
                if (!writable_in_force(f, column, row))
                    set_colours(out, shadow, blank_colours(f, column, row, known));
            } else {
                set_colours(out, shadow, cell.attr);
            }
            write_glyph(f, column, row);
            ++column;
        }
    }
    shadow.cells_known = true;

    if (visible) move_to(f, model.cursor_column, model.cursor_row, false);
    // The shape matters only while the cursor is shown: it is sent when the cursor is shown in a
    // shape the terminal may not have.
    if (visible && (!shadow.cursor_shape_known || shadow.cursor_shape != model.cursor_shape)) {
        // DECSCUSR 3: blinking underline, as the PC's text cursor; 1: blinking block.
        out += model.cursor_shape == CursorShape::Underline ? "\x1b[3 q" : "\x1b[1 q";
        shadow.cursor_shape = model.cursor_shape;
        shadow.cursor_shape_known = true;
    }
    if (!shadow.cursor_state_known || shadow.cursor_visible != visible) {
        out += visible ? "\x1b[?25h" : "\x1b[?25l";
        shadow.cursor_visible = visible;
    }
    shadow.cursor_state_known = true;
}
