#include "bench/picture_bound.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

// ---- Pictures -------------------------------------------------------------------------------

bool same_look(const PictureCell& a, const PictureCell& b, bool under_cursor) {
    if (is_blank(a) && is_blank(b)) return a.bg == b.bg && (!under_cursor || a.fg == b.fg);
    return a == b;
}

bool looks_alike(const Picture& a, const Picture& b) {
    if (a.cursor_visible != b.cursor_visible) return false;
    if (b.cursor_visible && (a.cursor_row != b.cursor_row || a.cursor_column != b.cursor_column))
        return false;
    for (int row = 0; row < PictureRows; ++row) {
        for (int column = 0; column < PictureColumns; ++column) {
            bool under_cursor =
                b.cursor_visible && b.cursor_row == row + 1 && b.cursor_column == column + 1;
            if (!same_look(a.cells[row][column], b.cells[row][column], under_cursor)) return false;
        }
    }
    return true;
}

Picture PictureDecoder::take() {
    Picture picture{};
    for (int row = 0; row < PictureRows; ++row) {
        for (int column = 0; column < PictureColumns; ++column) {
            ScreenCell cell = screen_.cell(column + 1, row + 1);
            PictureCell& out = picture.cells[row][column];
            out.ch = cell.ch;
            if (cell.fg_default)
                out.fg = DefaultForeground;
            else if (cell.fg >= 0)
                out.fg = static_cast<std::uint8_t>(cell.fg);
            else
                throw std::runtime_error("a foreground outside the 16 colours");
            if (cell.bg_default)
                out.bg = DefaultBackground;
            else if (cell.bg >= 0 && cell.bg < 8)
                out.bg = static_cast<std::uint8_t>(cell.bg);
            else
                throw std::runtime_error("a background outside the 8 colours");
            out.blink = cell.blink;
        }
    }
    picture.cursor_row = screen_.cursor_row();
    picture.cursor_column = screen_.cursor_column();
    picture.cursor_visible = screen_.cursor_visible();
    picture.cursor_shape = screen_.cursor_shape();
    picture.cursor_blink = screen_.cursor_blinking();
    picture.bells = screen_.bell_count() - bells_taken_;
    bells_taken_ = screen_.bell_count();
    return picture;
}

// ---- The bound ------------------------------------------------------------------------------

namespace {

// The colours in force: foreground 0-15 or default, background 0-7 or default, blink; colouring
// number s is (fg * Backgrounds + bg) * 2 + blink.
constexpr int Foregrounds = 17, Backgrounds = 9;
constexpr int Colourings = Foregrounds * Backgrounds * 2;
constexpr long Unreachable = 1L << 50;

constexpr int fg_of(int s) {
    return s / 2 / Backgrounds;
}
constexpr int bg_of(int s) {
    return s / 2 % Backgrounds;
}
constexpr int blink_of(int s) {
    return s % 2;
}

using Costs = std::array<long, Colourings>;

Costs unreachable() {
    Costs costs;
    costs.fill(Unreachable);
    return costs;
}

// What writing a cell needs of the colours in force: -1 for a part that does not matter.
struct Need {
    int fg = -1, bg = -1, blink = -1;
    bool possible = true;
    bool admits(int s) const {
        return possible && (fg < 0 || fg == fg_of(s)) && (bg < 0 || bg == bg_of(s)) &&
               (blink < 0 || blink == blink_of(s));
    }
    void add(const Need& other) {
        auto merge = [&](int& mine, int theirs) {
            if (theirs < 0) return;
            if (mine >= 0 && mine != theirs) possible = false;
            mine = theirs;
        };
        merge(fg, other.fg);
        merge(bg, other.bg);
        merge(blink, other.blink);
        possible = possible && other.possible;
    }
};

// The shortest SGR from any colouring to each: g[t] = min over s of h[s] + sgr(s, t). An SGR sets
// the parts that differ ("CSI 33;44m": 2 bytes, then each parameter and its separator or final)
// or resets and sets the parts that are not the default ("CSI ;33m", "CSI m"). The parts:
// foreground and background 2 digits each, blink "5" or "25".
void cheapest_sgr(const Costs& h, Costs& g) {
    long best = Unreachable;
    std::array<long, Foregrounds> by_fg;
    std::array<long, Backgrounds> by_bg;
    std::array<long, 2> by_blink;
    std::array<long, Foregrounds * Backgrounds> by_fg_bg;
    std::array<long, Foregrounds * 2> by_fg_blink;
    std::array<long, Backgrounds * 2> by_bg_blink;
    by_fg.fill(Unreachable);
    by_bg.fill(Unreachable);
    by_blink.fill(Unreachable);
    by_fg_bg.fill(Unreachable);
    by_fg_blink.fill(Unreachable);
    by_bg_blink.fill(Unreachable);
    for (int s = 0; s < Colourings; ++s) {
        long v = h[s];
        if (v >= Unreachable) continue;
        int f = fg_of(s), b = bg_of(s), l = blink_of(s);
        best = std::min(best, v);
        by_fg[f] = std::min(by_fg[f], v);
        by_bg[b] = std::min(by_bg[b], v);
        by_blink[l] = std::min(by_blink[l], v);
        by_fg_bg[f * Backgrounds + b] = std::min(by_fg_bg[f * Backgrounds + b], v);
        by_fg_blink[f * 2 + l] = std::min(by_fg_blink[f * 2 + l], v);
        by_bg_blink[b * 2 + l] = std::min(by_bg_blink[b * 2 + l], v);
    }
    for (int t = 0; t < Colourings; ++t) {
        int f = fg_of(t), b = bg_of(t), l = blink_of(t);
        const long fg_part = 3, bg_part = 3, blink_part = l ? 2 : 3;
        long reset =
            3 + (f != DefaultForeground ? 3 : 0) + (b != DefaultBackground ? 3 : 0) + (l ? 2 : 0);
        long v = h[t];
        v = std::min(v, best + std::min(reset, 2 + fg_part + bg_part + blink_part));
        v = std::min(v, by_fg[f] + 2 + bg_part + blink_part);
        v = std::min(v, by_bg[b] + 2 + fg_part + blink_part);
        v = std::min(v, by_blink[l] + 2 + fg_part + bg_part);
        v = std::min(v, by_fg_bg[f * Backgrounds + b] + 2 + blink_part);
        v = std::min(v, by_fg_blink[f * 2 + l] + 2 + bg_part);
        v = std::min(v, by_bg_blink[b * 2 + l] + 2 + fg_part);
        g[t] = std::min(v, Unreachable);
    }
}

int digits(int n) {
    return n < 10 ? 1 : n < 100 ? 2 : 3;
}
// A parameter left out when it is 1.
int optional(int n) {
    return n > 1 ? digits(n) : 0;
}

int utf8_length(char32_t ch) {
    return ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
}

enum class Place { Unknown, At, PendingWrap };

// Where the cursor is: at (row, column), or after a write into the last column of `row` (the
// next glyph goes to the next row's first cell), or unknown.
struct Cursor {
    Place place = Place::Unknown;
    int row = 0, column = 0;
    friend bool operator==(const Cursor&, const Cursor&) = default;
};

int vertical(int from, int to) {
    if (from == to) return 0;
    int distance = std::abs(to - from);
    int best = std::min(3 + optional(distance), 3 + optional(to));  // CUU/CUD, VPA
    if (to > from) best = std::min(best, distance);                 // LF each
    return best;
}

int next_tab_stop(int column) {
    return std::min(PictureColumns, (column - 1) / 8 * 8 + 9);
}

int horizontal(int from, int to) {
    if (from == to) return 0;
    int best = std::min(3 + optional(to), 3 + optional(std::abs(to - from)));  // CHA, CUF/CUB
    best = std::min(best, to == 1 ? 1 : 1 + 3 + optional(to - 1));             // CR, CR CUF
    for (int start : {from, 1}) {
        int cost = start == from ? 0 : 1;
        for (int column = start; column < PictureColumns && cost < best;) {
            column = next_tab_stop(column);
            ++cost;
            best = std::min(best, cost + (column == to ? 0 : 3 + optional(std::abs(to - column))));
        }
    }
    return best;
}

// The cheapest move by control functions alone.
int direct_move(const Cursor& from, int row, int column) {
    if (from.place != Place::At) return cursor_position_cost(row, column);
    if (from.row == row && from.column == column) return 0;
    return std::min(cursor_position_cost(row, column),
                    vertical(from.row, row) + horizontal(from.column, column));
}

enum class Purpose { Write, Erase, Place };

struct Move {
    long cost;
    Need need;  // of the colours in force, where cells are written again on the way
};

}  // namespace

int cursor_position_cost(int row, int column) {
    return 3 + (row > 1 ? digits(row) : 0) + (column > 1 ? 1 + digits(column) : 0);
}

struct PictureBound::State {
    Cursor cursor;
    Costs costs;
};

namespace {

using State = PictureBound::State;

void merge_state(std::vector<State>& states, const Cursor& cursor, const Costs& costs) {
    for (State& state : states) {
        if (state.cursor == cursor) {
            for (int s = 0; s < Colourings; ++s)
                state.costs[s] = std::min(state.costs[s], costs[s]);
            return;
        }
    }
    states.push_back({cursor, costs});
}

// One picture's step.
class Step {
  public:
    Step(const Picture& shown, const Picture& next) : shown_(shown), next_(next) {}

    bool under_cursor(int row, int column) const {
        return next_.cursor_visible && next_.cursor_row == row && next_.cursor_column == column;
    }
    const PictureCell& target(int row, int column) const {
        return next_.cells[row - 1][column - 1];
    }
    bool changed(int row, int column) const {
        return !same_look(shown_.cells[row - 1][column - 1], target(row, column),
                          under_cursor(row, column));
    }
    Need need_of(int row, int column) const {
        const PictureCell& cell = target(row, column);
        if (is_blank(cell)) return {under_cursor(row, column) ? cell.fg : -1, cell.bg, -1};
        return {cell.fg, cell.bg, cell.blink};
    }
    int bytes_of(int row, int column) const { return utf8_length(target(row, column).ch); }

    // Cells (row, column) .. the one before (to_row, to_column) in reading order written again:
    // their bytes and what they need of the colours; false where they cannot be (a row end that
    // would scroll).
    bool rewrite(int row, int column, int to_row, int to_column, long& bytes, Need& need) const {
        bytes = 0;
        need = {};
        while (row < to_row || (row == to_row && column < to_column)) {
            need.add(need_of(row, column));
            bytes += bytes_of(row, column);
            if (!need.possible || bytes > 12) return false;
            if (++column > PictureColumns) {
                if (row + 1 > PictureRows) return false;
                column = 1;
                ++row;
            }
        }
        return true;
    }

    std::vector<Move> moves(const Cursor& from, int row, int column, Purpose purpose) const {
        std::vector<Move> found;
        found.reserve(12);
        found.push_back({direct_move(from, row, column), {}});
        // Glyphs written from where the next one would go, across a row end by autowrap.
        int write_row = from.row, write_column = from.column;
        bool can_write = from.place == Place::At;
        if (from.place == Place::PendingWrap) {
            write_row = from.row + 1;
            write_column = 1;
            can_write = write_row <= PictureRows;
            if (purpose == Purpose::Write && write_row == row && write_column == column)
                found.push_back({0, {}});
        }
        long bytes;
        Need need;
        if (can_write && (write_row < row || (write_row == row && write_column < column)) &&
            rewrite(write_row, write_column, row, column, bytes, need)) {
            // Ending after the last column leaves a pending wrap: only a glyph may follow.
            if (purpose == Purpose::Write || column > 1) found.push_back({bytes, need});
        }
        // A move to a cell shortly before, then the cells up to the target written again.
        for (int k = 1; k <= 8 && column - k >= 1; ++k) {
            if (!rewrite(row, column - k, row, column, bytes, need)) break;
            found.push_back({direct_move(from, row, column - k) + bytes, need});
        }
        return found;
    }

    // The colourings after a move and an SGR that meet `wanted`: the cells on the way written in
    // the colours before the SGR, or after it.
    // `after_sgr`: cheapest_sgr of the state's costs.
    Costs move_and_colour(const State& state, const Costs& after_sgr,
                          const std::vector<Move>& moves, const Need& wanted) const {
        Costs before = unreachable(), moved_then_sgr;
        for (int s = 0; s < Colourings; ++s) {
            if (state.costs[s] >= Unreachable) continue;
            for (const Move& move : moves)
                if (move.need.admits(s))
                    before[s] = std::min(before[s], state.costs[s] + move.cost);
        }
        cheapest_sgr(before, moved_then_sgr);
        Costs result = unreachable();
        for (int s = 0; s < Colourings; ++s) {
            if (!wanted.admits(s)) continue;
            long best = moved_then_sgr[s];
            if (after_sgr[s] < Unreachable)
                for (const Move& move : moves)
                    if (move.need.admits(s)) best = std::min(best, after_sgr[s] + move.cost);
            result[s] = best;
        }
        return result;
    }

    const Picture& shown_;
    const Picture& next_;
};

}  // namespace

namespace {

// The cheapest ways from `states` on `shown` to `next`, by the cursor's place at the end.
std::vector<State> step_to(const Picture& shown, const Picture& next, std::vector<State> states) {
    Step step(shown, next);
    std::vector<std::pair<int, int>> changed;  // (row, column) in reading order
    for (int row = 1; row <= PictureRows; ++row)
        for (int column = 1; column <= PictureColumns; ++column)
            if (step.changed(row, column)) changed.push_back({row, column});

    std::vector<std::vector<State>> nodes(changed.size() + 1);
    nodes[0] = std::move(states);
    for (std::size_t i = 0; i < changed.size(); ++i) {
        const int row = changed[i].first, column = changed[i].second;
        Need need = step.need_of(row, column);
        const PictureCell& cell = step.target(row, column);
        for (const State& state : nodes[i]) {
            // The glyph written.
            Costs recoloured;
            cheapest_sgr(state.costs, recoloured);
            Costs written = step.move_and_colour(
                state, recoloured, step.moves(state.cursor, row, column, Purpose::Write), need);
            int bytes = step.bytes_of(row, column);
            for (long& c : written)
                if (c < Unreachable) c += bytes;
            Cursor after = column < PictureColumns ? Cursor{Place::At, row, column + 1}
                                                   : Cursor{Place::PendingWrap, row, column};
            merge_state(nodes[i + 1], after, written);
            if (!is_blank(cell)) continue;

            // A run of blanks of this background erased from here, or from the cursor when the
            // cells between are such blanks already.
            struct Start {
                int column;
                Costs costs;
                Need need;
            };
            std::vector<Start> starts;
            starts.push_back(
                {column,
                 step.move_and_colour(state, recoloured,
                                      step.moves(state.cursor, row, column, Purpose::Erase), need),
                 need});
            if (state.cursor.place == Place::At && state.cursor.row == row &&
                state.cursor.column < column) {
                Need run = need;
                bool blanks = true;
                for (int c = state.cursor.column; c < column && blanks; ++c) {
                    blanks = is_blank(step.target(row, c)) && step.target(row, c).bg == cell.bg;
                    run.add(step.need_of(row, c));
                }
                if (blanks && run.possible) {
                    Costs costs = unreachable();
                    for (int s = 0; s < Colourings; ++s)
                        if (run.admits(s)) costs[s] = recoloured[s];
                    starts.push_back({state.cursor.column, costs, run});
                }
            }
            for (Start& start : starts) {
                Need run = start.need;
                int checked = column;  // cells up to here are blanks of the run
                std::size_t last = i;
                // The colourings that can erase the run, and their costs so far.
                std::vector<std::pair<int, long>> reachable;
                for (int s = 0; s < Colourings; ++s)
                    if (start.costs[s] < Unreachable) reachable.push_back({s, start.costs[s]});
                auto erased = [&](std::size_t j, long cost) {
                    Cursor at{Place::At, row, start.column};
                    State* into = nullptr;
                    for (State& state : nodes[j + 1])
                        if (state.cursor == at) into = &state;
                    if (into == nullptr) {
                        nodes[j + 1].push_back({at, unreachable()});
                        into = &nodes[j + 1].back();
                    }
                    for (auto [s, c] : reachable)
                        if (run.admits(s)) into->costs[s] = std::min(into->costs[s], c + cost);
                };
                for (std::size_t j = i; j < changed.size() && changed[j].first == row; ++j) {
                    int end = changed[j].second;
                    bool blanks = true;
                    for (int c = checked + 1; c <= end && blanks; ++c) {
                        blanks = is_blank(step.target(row, c)) && step.target(row, c).bg == cell.bg;
                        run.add(step.need_of(row, c));
                    }
                    if (!blanks || !run.possible) break;
                    checked = end;
                    last = j;
                    erased(j, 3 + optional(end - start.column + 1));  // ECH
                }
                // EL where the rest of the row is such blanks.
                bool blanks = true;
                for (int c = checked + 1; c <= PictureColumns && blanks; ++c) {
                    blanks = is_blank(step.target(row, c)) && step.target(row, c).bg == cell.bg;
                    run.add(step.need_of(row, c));
                }
                if (blanks && run.possible) erased(last, 3);
            }
        }
        std::vector<State>().swap(nodes[i]);
    }

    // The cursor placed where the picture shows it.
    std::vector<State> ended;
    for (const State& state : nodes.back()) {
        if (!next.cursor_visible) {
            merge_state(ended, state.cursor, state.costs);
            continue;
        }
        std::vector<Move> moves =
            step.moves(state.cursor, next.cursor_row, next.cursor_column, Purpose::Place);
        Costs costs = unreachable();
        for (int s = 0; s < Colourings; ++s) {
            if (state.costs[s] >= Unreachable) continue;
            for (const Move& move : moves)
                if (move.need.admits(s)) costs[s] = std::min(costs[s], state.costs[s] + move.cost);
        }
        merge_state(ended, {Place::At, next.cursor_row, next.cursor_column}, costs);
    }
    return ended;
}

}  // namespace

PictureBound::PictureBound() = default;
PictureBound::~PictureBound() = default;

long PictureBound::add(const Picture& next) {
    std::vector<State> ended;
    if (shown_ == nullptr) {
        // One clear, in any background: SGR from an unknown state (a reset and the parts that
        // are not the default), then CSI 2 J; the cursor's place is unknown.
        for (int bg = 0; bg < Backgrounds; ++bg) {
            Picture cleared{};
            for (auto& row : cleared.cells)
                for (PictureCell& cell : row)
                    cell = {U' ', DefaultForeground, static_cast<std::uint8_t>(bg), 0};
            State start{{}, unreachable()};
            for (int s = 0; s < Colourings; ++s) {
                if (bg_of(s) != bg) continue;
                start.costs[s] = 3 + (fg_of(s) != DefaultForeground ? 3 : 0) +
                                 (bg != DefaultBackground ? 3 : 0) + (blink_of(s) ? 2 : 0) + 4;
            }
            for (State& state : step_to(cleared, next, {start}))
                merge_state(ended, state.cursor, state.costs);
        }
    } else {
        ended = step_to(*shown_, next, carried_);
    }
    long end_cost = Unreachable;
    for (const State& state : ended)
        for (long c : state.costs)
            end_cost = std::min(end_cost, c);
    // Carried on relative to the cheapest, so that the numbers stay small.
    for (State& state : ended)
        for (long& c : state.costs)
            if (c < Unreachable) c -= end_cost;
    carried_ = std::move(ended);

    long bytes = end_cost;
    if (shown_ == nullptr || shown_->cursor_visible != next.cursor_visible) bytes += 6;
    if (next.cursor_visible &&
        (!shape_known_ || shape_ != next.cursor_shape || shape_blink_ != next.cursor_blink)) {
        bytes += 5;  // DECSCUSR
        shape_known_ = true;
        shape_ = next.cursor_shape;
        shape_blink_ = next.cursor_blink;
    }
    if (shown_ == nullptr)
        shown_ = std::make_unique<Picture>(next);
    else
        *shown_ = next;
    return bytes + next.bells;
}
