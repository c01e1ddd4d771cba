#include "console/renderer.h"

#include <cstring>

#include "console/cp866.h"

namespace {

void emit(std::string& out, const Sequence& s) {
    char bytes[LongestSequence];
    out.append(bytes, write_sequence(bytes, s));
}

// A control function of one parameter, left out when it is 1 (or 0, EL's default).
constexpr Sequence control(int n, char final) {
    return n > 1 ? csi(final).with(n) : csi(final);
}

// The cursor's column after a write into the last column of a terminal exactly as wide as the
// screen: the terminal waits to wrap. Terminals differ in what a relative move does then, so
// only a placement by CUP, or a further glyph (which every terminal writes at the start of the
// next row), may follow.
constexpr int PendingWrap = ScreenWidth + 1;

bool is_blank(const Cell& cell) {
    return cell.ch == ' ' || cell.ch == 0;
}

// No bit of the two backgrounds, or foregrounds, differs.
bool same_background(TextAttribute a, TextAttribute b) {
    return background_of(a ^ b) == 0;
}
bool same_foreground(TextAttribute a, TextAttribute b) {
    return foreground_of(a ^ b) == 0;
}

// The terminal's cell now looks like the model's cell `wanted`, in the foreground of `shown_in`
// where `foreground_known`: the shadow's cell `shown` takes the model's, and `unsure` notes a
// blank whose foreground on the terminal may not be the model's (a blank's blink never shows).
void record_cell(Cell& shown, bool& unsure, const Cell& wanted, TextAttribute shown_in,
                 bool foreground_known = true) {
    unsure = is_blank(wanted) && (!foreground_known || !same_foreground(shown_in, wanted.attr));
    shown = wanted;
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
    // The terminal's cell at (column, row) now looks like the model's: see record_cell.
    void record(int column, int row, TextAttribute shown_in) {
        record_cell(shown(column, row), unsure(column, row), wanted(column, row), shown_in);
    }
};

// Whether the terminal's cell looks like the model's: a blank is a blank in its background,
// whatever its foreground and blink, but under the shown cursor, which takes the cell's
// foreground.
bool Frame::same(int column, int row) const {
    const Cell& s = shown(column, row);
    const Cell& w = wanted(column, row);
    if (is_blank(s) && is_blank(w)) {
        if (!same_background(s.attr, w.attr)) return false;
        return !under_cursor(column, row) ||
               (!unsure(column, row) && same_foreground(s.attr, w.attr));
    }
    return s == w;
}

// The first column from `column` on, before `stop`, where the two rows of cells differ; `stop`
// where none does. Four cells (eight bytes) are compared at once.
inline int first_difference(const Cell* a, const Cell* b, int column, int stop) {
    static_assert(sizeof(Cell) == 2);
    for (; column + 3 < stop; column += 4) {
        std::uint64_t x, y;
        std::memcpy(&x, a + column - 1, sizeof x);
        std::memcpy(&y, b + column - 1, sizeof y);
        if (x != y) break;
    }
    while (column < stop && a[column - 1] == b[column - 1])
        ++column;
    return column;
}

// Whether a cell can be written in the colours in force and show what the model has.
bool writable_in_force(const Frame& f, int column, int row) {
    const TerminalShadow& shadow = f.shadow;
    if (!shadow.attribute_known || shadow.attribute_default) return false;
    const Cell& cell = f.wanted(column, row);
    if (!is_blank(cell)) return cell.attr == shadow.attribute;
    return same_background(cell.attr, shadow.attribute) &&
           (!f.under_cursor(column, row) || same_foreground(cell.attr, shadow.attribute));
}

// Writes the model's glyphs from (column, row) on, in the colours in force, as long as `joins`
// takes the next column (at most to the end of the row): gathered, then appended at once. The
// terminal's cursor goes past them (past the last column of a terminal as wide as the screen:
// PendingWrap). Returns the column after the last.
template <typename Joins>
int write_glyphs(Frame& f, int column, int row, Joins joins) {
    TerminalShadow& shadow = f.shadow;
    const Cell* cells = f.model.cells[row - 1];
    Cell* shown = shadow.cells[row - 1];
    bool* unsure = shadow.blank_colour_unsure[row - 1];
    // Every glyph is copied as its three bytes, of which the next glyph overwrites those that are
    // not its own: a copy of fixed length is a few instructions.
    char gathered[ScreenWidth * 3];
    std::size_t used = 0;
    int c = column;
    do {
        const Cell& cell = cells[c - 1];
        const cp866::Utf8& glyph = cp866::Utf8Glyphs[cell.ch];
        record_cell(shown[c - 1], unsure[c - 1], cell, shadow.attribute);
        std::memcpy(gathered + used, glyph.bytes.data(), glyph.bytes.size());
        used += glyph.length;
        ++c;
    } while (c <= ScreenWidth && joins(c));
    f.out.append(gathered, used);
    shadow.cursor_row = row;
    shadow.cursor_column = c;
    return c;
}

// ---- Cursor moves. Each way of moving is chosen as a value that holds its cost in bytes, and
// the bytes are sent from that same value.

// CR, a run of LFs (output processing is off, so LF keeps the column), or one control function of
// one parameter (its sequence made by control(), for its length and for its bytes).
struct Step {
    enum class Kind : std::uint8_t { None, CarriageReturn, LineFeeds, Control };
    Kind kind = Kind::None;
    char final = 0;  // the control function's final byte
    int count = 0;   // the LFs, or the control function's parameter
    int cost = 0;
};

constexpr Step control_step(int n, char final) {
    return {Step::Kind::Control, final, n, control(n, final).length};
}

void emit(std::string& out, const Step& step) {
    switch (step.kind) {
        case Step::Kind::None:
            return;
        case Step::Kind::CarriageReturn:
            out += '\r';
            return;
        case Step::Kind::LineFeeds:
            out.append(static_cast<std::size_t>(step.count), '\n');
            return;
        case Step::Kind::Control:
            emit(out, control(step.count, step.final));
            return;
    }
}

// To `row` from `from_row`: LFs (only downwards, so never from the last row, where they would
// scroll), CUD, CUU or VPA, whichever is shortest. Inline, as the horizontal step: they are
// weighed up to three times for every run of changed cells.
inline Step vertical_step(int from_row, int row) {
    if (row == from_row) return {};
    int distance = row > from_row ? row - from_row : from_row - row;
    Step by_count = control_step(distance, row > from_row ? 'B' : 'A');
    Step by_row = control_step(row, 'd');
    if (row > from_row && distance <= by_count.cost && distance <= by_row.cost)
        return {Step::Kind::LineFeeds, 0, distance, distance};
    return by_count.cost <= by_row.cost ? by_count : by_row;
}

// To `column` from `from_column`: CR to the first, else CUF, CUB or CHA, whichever is shortest.
inline Step horizontal_step(int from_column, int column) {
    if (column == from_column) return {};
    if (column == 1) return {Step::Kind::CarriageReturn, 0, 0, 1};
    int distance = column > from_column ? column - from_column : from_column - column;
    Step by_count = control_step(distance, column > from_column ? 'C' : 'D');
    Step by_column = control_step(column, 'G');
    return by_count.cost <= by_column.cost ? by_count : by_column;
}

// A move by control functions from a known place (not a pending wrap): the row, then the column.
struct RelativeMove {
    Step vertical, horizontal;
    int cost() const { return vertical.cost + horizontal.cost; }
};

RelativeMove relative_move(int from_column, int from_row, int column, int row) {
    return {vertical_step(from_row, row), horizontal_step(from_column, column)};
}

void emit(std::string& out, const RelativeMove& move) {
    emit(out, move.vertical);
    emit(out, move.horizontal);
}

// CUP, its parameters left out where they are 1.
constexpr Sequence placement(int column, int row) {
    Sequence place = csi('H');
    if (row > 1 || column > 1) place.with(row);
    if (column > 1) place.with(column);
    return place;
}

// ED: the whole screen erased; from the cursor to the end of the screen.
constexpr Sequence EraseScreen = csi('J').with(2);
constexpr Sequence EraseBelow = csi('J');

// Cells written again, unchanged, in the colours in force, to carry the cursor over them to where
// it goes: from (column, row) on in reading order, across a row end by autowrap; `cost` bytes,
// negative where it cannot be done.
struct Rewrite {
    int column, row, cost;
};
constexpr Rewrite Impossible{0, 0, -1};

// The rewrite up to, not including, (to_column, to_row); it cannot be done over a colour that
// differs, a row end where the terminal does not wrap, or more than `limit` bytes.
Rewrite rewrite_up_to(const Frame& f, int column, int row, int to_column, int to_row, int limit) {
    int cost = 0;
    for (int c = column, r = row; r < to_row || (r == to_row && c < to_column);) {
        if (!writable_in_force(f, c, r)) return Impossible;
        cost += cp866::Utf8Glyphs[f.wanted(c, r).ch].length;
        if (cost > limit) return Impossible;
        if (++c > ScreenWidth) {
            if (!f.wraps || r + 1 > DrawnRows) return Impossible;
            c = 1;
            ++r;
        }
    }
    return {column, row, cost};
}

void emit(Frame& f, const Rewrite& rewrite, int to_column, int to_row) {
    for (int column = rewrite.column, row = rewrite.row; row <= to_row; column = 1, ++row) {
        int end = row < to_row ? ScreenWidth + 1 : to_column;
        if (column < end) write_glyphs(f, column, row, [end](int next) { return next < end; });
    }
}

// The ways to take the cursor to a cell.
enum class Way : std::uint8_t { Place, Relative, Rewrite, RelativeThenRewrite };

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

    // The way chosen, its cost, and the values it is sent from.
    const Sequence place = placement(column, row);
    Way way = Way::Place;
    int best = place.length;
    RelativeMove relative{};
    Rewrite rewrite{};
    if (known && !pending) {
        RelativeMove direct = relative_move(from_column, from_row, column, row);
        if (direct.cost() < best) way = Way::Relative, best = direct.cost(), relative = direct;
    }
    if (known && write_row <= DrawnRows && write_column <= ScreenWidth &&
        (write_row < row || (write_row == row && write_column < column))) {
        Rewrite over = rewrite_up_to(f, write_column, write_row, column, row, best - 1);
        // Ending in the last column leaves a pending wrap: only a glyph may follow.
        if (over.cost >= 0 && (glyph_follows || column > 1))
            way = Way::Rewrite, best = over.cost, rewrite = over;
    }
    if (known && !pending) {
        for (int start : {1, from_column}) {
            if (start >= column || (start == from_column && from_row == row)) continue;
            RelativeMove to_start = relative_move(from_column, from_row, start, row);
            if (to_start.cost() >= best) continue;
            Rewrite over = rewrite_up_to(f, start, row, column, row, best - 1 - to_start.cost());
            if (over.cost >= 0) {
                way = Way::RelativeThenRewrite, best = to_start.cost() + over.cost;
                relative = to_start, rewrite = over;
            }
        }
    }
    switch (way) {
        case Way::Place:
            emit(f.out, place);
            break;
        case Way::Relative:
            emit(f.out, relative);
            break;
        case Way::Rewrite:
            emit(f, rewrite, column, row);
            break;
        case Way::RelativeThenRewrite:
            emit(f.out, relative);
            emit(f, rewrite, column, row);
            break;
    }
    shadow.cursor_column = column;
    shadow.cursor_row = row;
}

// ---- Colour changes, chosen as the moves are: each way is a value that holds its cost.

int foreground_code(int colour) {
    return (colour < 8 ? 30 : 90) + AnsiColour[colour & 7];
}

int background_code(int colour) {
    return 40 + AnsiColour[colour & 7];
}

// The SGR that sets the colours to `attr` from those in force: only the parts that changed, or a
// reset and every part, whichever is shorter (only the reset where the colours in force are not
// known).
Sequence colour_change(const TerminalShadow& shadow, TextAttribute attr) {
    int fg = foreground_of(attr), bg = background_of(attr);
    bool blink = blinks(attr);
    Sequence by_reset = csi('m').with(0).with(foreground_code(fg)).with(background_code(bg));
    if (blink) by_reset.with(5);
    if (!shadow.attribute_known) return by_reset;
    bool fg_changes = true, bg_changes = true, blink_changes = blink;
    if (!shadow.attribute_default) {
        fg_changes = fg != foreground_of(shadow.attribute);
        bg_changes = bg != background_of(shadow.attribute);
        blink_changes = blink != blinks(shadow.attribute);
    }
    Sequence by_parts = csi('m');
    if (fg_changes) by_parts.with(foreground_code(fg));
    if (bg_changes) by_parts.with(background_code(bg));
    if (blink_changes) by_parts.with(blink ? 5 : 25);
    return by_reset.length < by_parts.length ? by_reset : by_parts;
}

// Sets the colours to `attr`, unless they are in force.
void set_colours(std::string& out, TerminalShadow& shadow, TextAttribute attr) {
    if (shadow.attribute_known && !shadow.attribute_default && shadow.attribute == attr) return;
    emit(out, colour_change(shadow, attr));
    shadow.attribute = attr;
    shadow.attribute_known = true;
    shadow.attribute_default = false;
}

// The terminal's own colours.
void reset_colours(std::string& out, TerminalShadow& shadow) {
    emit(out, ResetColours);
    shadow.attribute_known = true;
    shadow.attribute_default = true;
}

// The colours for writing a blank of background `bg` at (column, row): the background is all
// that must change, unless the cell is under the cursor; the foreground and blink are taken from
// the next non-blank cell to be written in that background, if it comes before any other, so
// that it needs no SGR of its own.
TextAttribute blank_colours(const Frame& f, int column, int row, bool known) {
    const Cell& cell = f.wanted(column, row);
    int bg = background_of(cell.attr);
    if (f.under_cursor(column, row)) return attribute_of(foreground_of(cell.attr), bg, false);
    for (int c = column + 1; c <= ScreenWidth; ++c) {
        const Cell& next = f.wanted(c, row);
        if (known && f.same(c, row)) continue;
        if (is_blank(next)) {
            if (background_of(next.attr) != bg) break;
            continue;
        }
        if (background_of(next.attr) == bg) return next.attr;
        break;
    }
    const TerminalShadow& shadow = f.shadow;
    if (shadow.attribute_known && !shadow.attribute_default)
        return attribute_of(foreground_of(shadow.attribute), bg, blinks(shadow.attribute));
    return attribute_of(7, bg, false);
}

// Blanks erased at once: `length` of them, by `step` (ECH, or EL to the right edge). Length 0:
// none.
struct Erase {
    int length;
    Step step;
};

// The blanks from `column` on to erase at once, when that is cheaper than writing them: a run of
// blanks of one background up to its last changed cell, by ECH, or by EL when it reaches the
// right edge of a terminal as wide as the screen (then the run goes to that edge). After an erase
// the cursor has not moved, so a move to the next changed cell of the row is counted too. The
// cell under the cursor ends a run.
Erase erasable_run(const Frame& f, int column, int row, bool known) {
    const Cell& first = f.wanted(column, row);
    if (!f.shadow.erase_in_colour || !is_blank(first) || f.under_cursor(column, row)) return {};
    int bg = background_of(first.attr);
    int end = column;  // one past the run of blanks
    while (end <= ScreenWidth && is_blank(f.wanted(end, row)) &&
           background_of(f.wanted(end, row).attr) == bg && !f.under_cursor(end, row))
        ++end;
    int last = end - 1;  // the run's last changed cell
    while (known && last > column && f.same(last, row))
        --last;
    int length = last - column + 1;
    int next = last + 1;  // the next changed cell of the row, if any
    while (known && next <= ScreenWidth && f.same(next, row))
        ++next;
    bool reaches_edge = end > ScreenWidth && f.wraps;
    // EL's parameter 0, to the end of the line, is left out.
    Erase erase = reaches_edge ? Erase{ScreenWidth - column + 1, control_step(0, 'K')}
                               : Erase{length, control_step(length, 'X')};
    int cost = erase.step.cost, written = length;
    if (next <= ScreenWidth) {
        // The erase leaves the cursor where it was; writing the blanks would not.
        cost += control_step(next - column, 'C').cost;
        if (next > last + 1) written += control_step(next - last - 1, 'C').cost;
    }
    if (cost >= written) return {};
    return erase;
}

void emit(Frame& f, int column, int row, const Erase& erase, bool known) {
    const TerminalShadow& shadow = f.shadow;
    if (!shadow.attribute_known || shadow.attribute_default ||
        !same_background(shadow.attribute, f.wanted(column, row).attr))
        set_colours(f.out, f.shadow, blank_colours(f, column, row, known));
    emit(f.out, erase.step);
    for (int c = column; c < column + erase.length; ++c)
        f.record(c, row, f.shadow.attribute);
}

// The background most of the model's blanks have, for a clear; -1: clear in the terminal's own
// colours.
int clear_background(const Frame& f) {
    if (!f.shadow.erase_in_colour || !f.wraps) return -1;
    int count[8] = {};
    for (int row = 1; row <= DrawnRows; ++row)
        for (int column = 1; column <= ScreenWidth; ++column)
            if (is_blank(f.wanted(column, row))) ++count[background_of(f.wanted(column, row).attr)];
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
        reset_colours(f.out, shadow);
        emit(f.out, EraseScreen);
        shadow.cells_known = false;
        return;
    }
    TextAttribute attr = attribute_of(7, bg, false);
    shadow.attribute_known = false;
    set_colours(f.out, shadow, attr);
    emit(f.out, EraseScreen);
    for (auto& row : shadow.cells)
        for (Cell& cell : row)
            cell = {' ', attr};
    std::memset(shadow.blank_colour_unsure, 0, sizeof shadow.blank_colour_unsure);
    shadow.cells_known = true;
    if (shadow.terminal_rows > DrawnRows) {
        emit(f.out, placement(1, DrawnRows + 1));
        reset_colours(f.out, shadow);
        emit(f.out, EraseBelow);
        shadow.cursor_column = 1;
        shadow.cursor_row = DrawnRows + 1;
    }
}

// Draws the changed cell at (column, row), or the run of blanks it begins, wherever the cursor
// is; returns the column after them. Kept out of render_frame's row loop, whose registers its
// moves and colour changes would take.
[[gnu::noinline]] int draw_changed(Frame& f, int column, int row, bool known) {
    if (Erase erase = erasable_run(f, column, row, known); erase.length > 0) {
        // An erase leaves the cursor where it is: it must not wait to wrap.
        move_to(f, column, row, false);
        emit(f, column, row, erase, known);
        return column + erase.length;
    }
    const Cell& cell = f.wanted(column, row);
    move_to(f, column, row, true);
    if (is_blank(cell)) {
        if (!writable_in_force(f, column, row))
            set_colours(f.out, f.shadow, blank_colours(f, column, row, known));
    } else {
        set_colours(f.out, f.shadow, cell.attr);
    }
    return write_glyphs(f, column, row, [](int) { return false; });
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
        bool* unsure = shadow.blank_colour_unsure[row - 1];
        for (int column = 1; column <= ScreenWidth;) {
            if (known) {
                // Cells equal to the shadow, up to the cursor's cell, need nothing: skip them.
                int stop = row == f.cursor_row && f.cursor_column >= column ? f.cursor_column
                                                                            : ScreenWidth + 1;
                column = first_difference(cells, shown, column, stop);
                if (column > ScreenWidth) break;
            }
            const Cell& cell = cells[column - 1];
            bool at_cursor = row == f.cursor_row && column == f.cursor_column;
            if (known && ((shown[column - 1] == cell && !at_cursor) || f.same(column, row))) {
                // Looks the same: the shadow takes the model's cell, for the row compare; a blank
                // whose foreground was unsure stays so.
                if (shown[column - 1] != cell)
                    record_cell(shown[column - 1], unsure[column - 1], cell, shown[column - 1].attr,
                                !unsure[column - 1]);
                ++column;
                continue;
            }
            // The common case first: changed glyphs from where the cursor is, in the colours in
            // force, with single blanks of their background between them (too short to erase),
            // gathered and appended at once.
            if (shadow.cursor_row == row && shadow.cursor_column == column &&
                shadow.attribute_known && !shadow.attribute_default) {
                TextAttribute attr = shadow.attribute;
                int cursor_column = row == f.cursor_row ? f.cursor_column : 0;
                // By value: the loops' own variables stay in registers.
                auto joins = [cells, shown, known, attr, cursor_column](int c) {
                    const Cell& next = cells[c - 1];
                    bool under = c == cursor_column;
                    if (known && shown[c - 1] == next && !under) return false;
                    if (!is_blank(next)) return next.attr == attr;
                    return same_background(next.attr, attr) && !under && c != ScreenWidth &&
                           !is_blank(cells[c]);
                };
                if (joins(column)) {
                    column = write_glyphs(f, column, row, joins);
                    continue;
                }
            }
            column = draw_changed(f, column, row, known);
        }
    }
    shadow.cells_known = true;

    if (visible) move_to(f, model.cursor_column, model.cursor_row, false);
    // The shape matters only while the cursor is shown: it is sent when the cursor is shown in a
    // shape the terminal may not have.
    if (visible && (!shadow.cursor_shape_known || shadow.cursor_shape != model.cursor_shape)) {
        // DECSCUSR 3: blinking underline, as the PC's text cursor; 1: blinking block.
        emit(out, csi('q', 0, ' ').with(model.cursor_shape == CursorShape::Underline ? 3 : 1));
        shadow.cursor_shape = model.cursor_shape;
        shadow.cursor_shape_known = true;
    }
    if (!shadow.cursor_state_known || shadow.cursor_visible != visible) {
        emit(out, cursor_visibility(visible));
        shadow.cursor_visible = visible;
    }
    shadow.cursor_state_known = true;
}

void render_notice(std::span<const std::string> lines, TerminalShadow& shadow, std::string& out) {
    render_cleared(shadow, out);
    emit(out, cursor_visibility(false));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) emit(out, placement(1, static_cast<int>(i) + 1));
        out += lines[i];
    }
    invalidate_shadow(shadow);
}

void render_below_picture(TerminalShadow& shadow, std::string& out) {
    reset_colours(out, shadow);
    if (shadow.terminal_rows > DrawnRows) {
        emit(out, placement(1, DrawnRows + 1));
    } else {
        emit(out, placement(1, shadow.terminal_rows));
        out += "\r\n";
    }
    invalidate_shadow(shadow);
}

void render_cleared(TerminalShadow& shadow, std::string& out) {
    reset_colours(out, shadow);
    emit(out, placement(1, 1));
    emit(out, EraseScreen);
    invalidate_shadow(shadow);
}
