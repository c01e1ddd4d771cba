// Bytes per frame: a fixed session (the title, the three theory pages, menu moves, each
// demonstration run once and repeated once, the exit) rendered by the real renderer. For every
// frame: the bytes sent, a lower bound, the bytes ncurses sends for the same frame (curses_frames,
// a separate program), and the bytes of a naive full-screen redraw.
//
// The lower bound: the UTF-8 bytes of the cells that changed, plus the fewest cursor-move and
// colour bytes that reach them in reading order, for output made of glyphs and CSI sequences only
// (no control byte but the bell, as the renderer's). A move costs the shortest of CUP, CHA, VPA,
// CUF, CUB, CUD and CUU combinations that gets there, or re-sending the unchanged cells in between
// (their colours not counted); a run of changed blanks of one colour may cost an ECH instead of
// its spaces; a colour change costs the shortest SGR that sets it; the cursor's final place,
// visibility and shape cost what changed.
// Usage: bytes_per_frame [--frames] (--frames: one line per frame). To look at the bytes:
// ADDRMODES_FRAMES_FILE names a file to keep the recorded frames in (FrameRecord after
// FrameRecord, as curses_frames reads them), ADDRMODES_RENDERER_OUTPUT one for the renderer's
// output; curses_frames prints its own with ADDRMODES_CURSES_OUTPUT.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/frame_record.h"
#include "bench/key_scenarios.h"
#include "bench/summary.h"
#include "console/console.h"
#include "machine/random_source.h"

extern char** environ;

namespace {

// ---- The session ----------------------------------------------------------------------------

struct Frame {
    FrameRecord record;
    std::string label;     // what the key before it did
    std::size_t rendered;  // bytes the renderer sent
};

bool menu_shown() {
    return screen_bytes(37, 4, 4) == "Меню"_cp && screen_bytes(13, 19, 11) == "Выход Alt+X"_cp;
}

FrameRecord snapshot(std::size_t bells) {
    FrameRecord record{};
    for (int row = 0; row < RecordedRows; ++row) {
        for (int column = 0; column < RecordedColumns; ++column) {
            record.ch[row][column] = Screen.cells[row][column].ch;
            record.attr[row][column] = Screen.cells[row][column].attr;
        }
    }
    record.cursor_visible = Screen.cursor_visible && Screen.cursor_row <= RecordedRows;
    record.cursor_column = static_cast<std::uint8_t>(Screen.cursor_column);
    record.cursor_row = static_cast<std::uint8_t>(Screen.cursor_row);
    record.cursor_block = Screen.cursor_shape == CursorShape::Block;
    record.bells = static_cast<std::uint8_t>(bells);
    return record;
}

// Drives the program through the session, one key per wait, looking at the screen to see where
// the demonstrations are: in a code field (cursor shown), at a result, or back at the menu.
class Session {
  public:
    std::vector<Frame> frames;
    std::string stream;  // everything the renderer sent

    explicit Session(RenderingDevice& device) : device_(device) {
        plan(ch(' '), "theory pages");
        plan(ch(' '), "theory pages");
        plan(ch(' '), "theory pages");
        plan(ch(' '), "menu");
        for (int i = 0; i < 5; ++i)
            plan(Down, "menu moves");
        for (int i = 0; i < 5; ++i)
            plan(Up, "menu moves");
        device.on_frame = [this](std::string_view bytes) {
            std::size_t bells =
                static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\a'));
            frames.push_back({snapshot(bells), label_, bytes.size()});
            stream.append(bytes);
            frames.back().record.repaint = frames.size() == 1;
        };
        device.keys.on_wait = [this] { next_key(); };
    }

  private:
    struct Planned {
        Key key;
        std::string label;
        int seed;
    };

    void plan(Key key, std::string label, int seed = 0) {
        planned_.push_back({key, std::move(label), seed});
    }

    void plan_demonstration() {
        ++item_;
        if (item_ > 5) {
            plan(AltX, "exit");
            plan(ch('y'), "exit");
            return;
        }
        for (int i = 1; i < item_; ++i)
            plan(Down, "menu moves");
        plan(Enter, "demonstration " + std::to_string(item_), 20260101 + item_);
        repeated_ = false;
        fields_ = 0;
        waits_ = 0;
    }

    void next_key() {
        if (planned_.empty()) decide();
        if (planned_.empty()) return;
        Planned next = planned_.front();
        planned_.pop_front();
        // The demonstrations draw random memory cells: a fixed seed makes every run send the same.
        if (next.seed != 0) seed_random_source(static_cast<std::uint32_t>(next.seed));
        label_ = next.label;
        device_.keys.type({next.key});
    }

    void decide() {
        if (item_ == 0 || menu_shown()) {
            if (item_ <= 5) plan_demonstration();
            return;
        }
        if (++waits_ > 200)
            throw std::runtime_error("a demonstration did not come back to the menu");
        std::string label = "demonstration " + std::to_string(item_);
        if (Screen.cursor_visible) {
            static const char* const Codes[] = {"101", "011", "110", "010", "111", "001"};
            const char* code = Codes[fields_++ % 6];
            for (const char* digit = code; *digit != 0; ++digit)
                plan(ch(*digit), label);
            plan(Enter, label);
        } else if (!repeated_) {
            repeated_ = true;
            fields_ = 0;
            plan(ch(' '), label);
        } else {
            plan(Esc, label);
        }
    }

    RenderingDevice& device_;
    std::deque<Planned> planned_;
    std::string label_ = "title";
    int item_ = 0;
    bool repeated_ = false;
    int fields_ = 0;
    int waits_ = 0;
};

// ---- The lower bound ------------------------------------------------------------------------

int digits(int n) {
    return n < 10 ? 1 : n < 100 ? 2 : 3;
}
// A parameter that may be left out when it is 1.
int optional_count(int n) {
    return n > 1 ? digits(n) : 0;
}

constexpr int PendingWrap = 81;  // the column after a write into the last one

struct Place {
    int row = 0, column = 0;  // row 0: unknown
};

int cursor_position_cost(int row, int column) {
    // CSI row ; column H, each part left out when it is 1.
    return 3 + (row > 1 ? digits(row) : 0) + (column > 1 ? 1 + digits(column) : 0);
}

int horizontal_cost(int from, int to) {
    if (from == to) return 0;
    int best = 3 + optional_count(to);  // CHA
    if (from != PendingWrap)
        best = std::min(best, 3 + optional_count(std::abs(to - from)));  // CUF, CUB
    return best;
}

int vertical_cost(int from, int to) {
    if (from == to) return 0;
    return std::min(3 + optional_count(to),
                    3 + optional_count(std::abs(to - from)));  // VPA, CUD, CUU
}

int move_cost(const Place& from, int row, int column) {
    int best = cursor_position_cost(row, column);
    if (from.row == 0) return best;
    if (from.row == row && from.column == column) return 0;
    return std::min(best, horizontal_cost(from.column, column) + vertical_cost(from.row, row));
}

int sgr_length(int parameters, int characters) {
    return 3 + characters + (parameters - 1);
}

int colour_cost(bool known, int from, int to) {
    if (known && from == to) return 0;
    bool blink = (to & 128) != 0;
    // From a reset (an empty first parameter): CSI ; fg ; bg [; 5] m
    int best = sgr_length(blink ? 4 : 3, 4 + (blink ? 1 : 0));
    if (known) {
        int parameters = 0, characters = 0;
        if ((from & 15) != (to & 15)) ++parameters, characters += 2;
        if ((from & 112) != (to & 112)) ++parameters, characters += 2;
        if ((from & 128) != (to & 128)) ++parameters, characters += blink ? 1 : 2;
        best = std::min(best, sgr_length(parameters, characters));
    }
    return best;
}

int glyph_bytes(std::uint8_t ch) {
    return cp866::Utf8Glyphs[ch].length;
}

// What the cheapest row-major renderer knows of the terminal between frames.
struct BoundState {
    bool known = false;
    FrameRecord shown{};
    Place cursor;
    bool attribute_known = false;
    int attribute = 0;
    bool cursor_known = false;
    bool cursor_visible = false;
    bool cursor_block = false;
};

bool changed(const BoundState& state, const FrameRecord& frame, int row, int column) {
    return !state.known || state.shown.ch[row - 1][column - 1] != frame.ch[row - 1][column - 1] ||
           state.shown.attr[row - 1][column - 1] != frame.attr[row - 1][column - 1];
}

bool blank_target(const FrameRecord& frame, int row, int column, int attr) {
    std::uint8_t ch = frame.ch[row - 1][column - 1];
    return (ch == ' ' || ch == 0) && frame.attr[row - 1][column - 1] == attr;
}

// One changed cell written: the move there (or the cells in between written again), the colour,
// the glyph.
long write_cost(BoundState& state, const FrameRecord& frame, int row, int column) {
    std::uint8_t ch = frame.ch[row - 1][column - 1], attr = frame.attr[row - 1][column - 1];
    int move = move_cost(state.cursor, row, column);
    if (move > 0 && state.cursor.row == row && state.cursor.column < column) {
        int rewrite = 0;
        for (int c = state.cursor.column; c < column; ++c)
            rewrite += glyph_bytes(frame.ch[row - 1][c - 1]);
        move = std::min(move, rewrite);
    }
    long bytes = move + colour_cost(state.attribute_known, state.attribute, attr) + glyph_bytes(ch);
    state.attribute_known = true;
    state.attribute = attr;
    state.cursor = {row, column < RecordedColumns ? column + 1 : PendingWrap};
    return bytes;
}

long lower_bound(BoundState& state, const FrameRecord& frame) {
    long bytes = 0;
    if (!state.known || frame.repaint) {
        bytes += 4;  // CSI 2 J: the terminal beyond the picture is cleared once
        state = BoundState{};
    }
    for (int row = 1; row <= RecordedRows; ++row) {
        for (int column = 1; column <= RecordedColumns; ++column) {
            if (!changed(state, frame, row, column)) continue;
            int attr = frame.attr[row - 1][column - 1];
            if (!blank_target(frame, row, column, attr)) {
                bytes += write_cost(state, frame, row, column);
                continue;
            }
            // Blanks of one colour (unchanged ones in between included, up to the last changed
            // one): written one by one, or erased at once by ECH, whichever costs less.
            int end = column;
            for (int c = column; c <= RecordedColumns && blank_target(frame, row, c, attr); ++c)
                if (changed(state, frame, row, c)) end = c;
            BoundState written = state;
            long write = 0;
            for (int c = column; c <= end; ++c)
                if (changed(state, frame, row, c)) write += write_cost(written, frame, row, c);
            int length = end - column + 1;
            long erase = move_cost(state.cursor, row, column) +
                         colour_cost(state.attribute_known, state.attribute, attr) + 3 +
                         optional_count(length);
            if (write <= erase) {
                bytes += write;
                state = written;
            } else {
                bytes += erase;
                state.attribute_known = true;
                state.attribute = attr;
                state.cursor = {row, column};  // ECH leaves the cursor where it was
            }
            column = end;
        }
    }
    if (frame.cursor_visible) {
        bytes += move_cost(state.cursor, frame.cursor_row, frame.cursor_column);
        state.cursor = {frame.cursor_row, frame.cursor_column};
        if (!state.cursor_known || state.cursor_block != static_cast<bool>(frame.cursor_block))
            bytes += 5;  // DECSCUSR
        state.cursor_block = frame.cursor_block;
    }
    if (!state.cursor_known || state.cursor_visible != static_cast<bool>(frame.cursor_visible)) {
        bytes += 6;  // CSI ? 25 h / l
        state.cursor_visible = frame.cursor_visible;
    }
    state.cursor_known = true;
    state.known = true;
    state.shown = frame;
    return bytes + frame.bells;
}

// ---- The naive redraw -----------------------------------------------------------------------

// Every frame that changes anything redrawn whole: home, every cell, a full SGR wherever the
// colour differs from the cell before, CR LF between rows, then the cursor placed and shown or
// hidden.
long naive_redraw(const FrameRecord& frame) {
    long bytes = 3;  // CSI H
    int attribute = -1;
    for (int row = 0; row < RecordedRows; ++row) {
        if (row > 0) bytes += 2;
        for (int column = 0; column < RecordedColumns; ++column) {
            int attr = frame.attr[row][column];
            if (attr != attribute) bytes += colour_cost(false, 0, attr) + 1;  // CSI 0;fg;bg m
            attribute = attr;
            bytes += glyph_bytes(frame.ch[row][column]);
        }
    }
    if (frame.cursor_visible) bytes += cursor_position_cost(frame.cursor_row, frame.cursor_column);
    return bytes + 6 + frame.bells;
}

bool same_picture(const FrameRecord& a, const FrameRecord& b) {
    return std::memcmp(a.ch, b.ch, sizeof a.ch) == 0 &&
           std::memcmp(a.attr, b.attr, sizeof a.attr) == 0 &&
           a.cursor_visible == b.cursor_visible && a.cursor_block == b.cursor_block &&
           (!a.cursor_visible ||
            (a.cursor_column == b.cursor_column && a.cursor_row == b.cursor_row)) &&
           b.bells == 0;
}

// ---- ncurses --------------------------------------------------------------------------------

struct CursesCounts {
    long setup = 0, teardown = 0;
    std::vector<long> frames;
};

CursesCounts run_curses(const std::vector<Frame>& frames, const std::string& directory) {
    const char* keep = std::getenv("ADDRMODES_FRAMES_FILE");
    std::string path = keep != nullptr && *keep != 0 ? keep : directory + "/frames.bin";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    for (const Frame& frame : frames)
        std::fwrite(&frame.record, sizeof frame.record, 1, file);
    std::fclose(file);

    std::string output_path = directory + "/curses.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string program = CURSES_FRAMES_BINARY;
    char* argv[] = {program.data(), path.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + program);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(program + " failed");

    CursesCounts counts;
    std::FILE* in = std::fopen(output_path.c_str(), "r");
    char word[32];
    long value;
    while (in != nullptr && std::fscanf(in, "%31s %ld", word, &value) == 2) {
        if (std::strcmp(word, "setup") == 0)
            counts.setup = value;
        else if (std::strcmp(word, "teardown") == 0)
            counts.teardown = value;
        else
            counts.frames.push_back(value);
    }
    if (in != nullptr) std::fclose(in);
    if (counts.frames.size() != frames.size())
        throw std::runtime_error("curses_frames lost frames");
    return counts;
}

// ---- The report -----------------------------------------------------------------------------

struct Totals {
    int frames = 0;
    long rendered = 0, bound = 0, curses = 0, naive = 0;
    void add(long r, long b, long c, long n) {
        ++frames;
        rendered += r, bound += b, curses += c, naive += n;
    }
};

double ratio(long a, long b) {
    return b > 0 ? static_cast<double>(a) / static_cast<double>(b) : 0.0;
}

void print_row(const char* name, const Totals& t) {
    std::printf("%-24s %6d %10ld %10ld %10ld %10ld %7.2f %7.2f %7.2f\n", name, t.frames, t.rendered,
                t.bound, t.curses, t.naive, ratio(t.rendered, t.bound), ratio(t.rendered, t.curses),
                ratio(t.naive, t.rendered));
}

}  // namespace

int main(int argc, char** argv) {
    bool each_frame = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
    BenchDirectory directory;
    RenderingDevice device;
    Session session(device);
    RunOutcome outcome = run_scripted(device, directory.path());
    if (!outcome.ended || outcome.exit_code != 1) {
        std::fprintf(stderr, "bytes_per_frame: the session did not end with the exit (code %d)\n",
                     outcome.exit_code);
        return 1;
    }
    const std::vector<Frame>& frames = session.frames;
    if (const char* keep = std::getenv("ADDRMODES_RENDERER_OUTPUT");
        keep != nullptr && *keep != 0) {
        if (std::FILE* file = std::fopen(keep, "wb")) {
            std::fwrite(session.stream.data(), 1, session.stream.size(), file);
            std::fclose(file);
        }
    }
    CursesCounts curses = run_curses(frames, directory.path());

    std::vector<std::string> order;
    std::map<std::string, Totals> phases;
    Totals total;
    BoundState bound_state;
    const FrameRecord* previous = nullptr;
    if (each_frame)
        std::printf("%5s %-24s %10s %10s %10s %10s\n", "frame", "after", "renderer", "bound",
                    "ncurses", "naive");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        long bound = lower_bound(bound_state, frame.record);
        bool changed = previous == nullptr || !same_picture(*previous, frame.record);
        long naive = changed ? naive_redraw(frame.record) : 0;
        previous = &frame.record;
        long rendered = static_cast<long>(frame.rendered);
        if (each_frame)
            std::printf("%5zu %-24s %10ld %10ld %10ld %10ld\n", i + 1, frame.label.c_str(),
                        rendered, bound, curses.frames[i], naive);
        if (!phases.count(frame.label)) order.push_back(frame.label);
        phases[frame.label].add(rendered, bound, curses.frames[i], naive);
        total.add(rendered, bound, curses.frames[i], naive);
    }
    std::printf("%-24s %6s %10s %10s %10s %10s %7s %7s %7s\n", "frames after", "frames", "renderer",
                "bound", "ncurses", "naive", "r/bound", "r/curs", "naive/r");
    for (const std::string& label : order)
        print_row(label.c_str(), phases[label]);
    print_row("whole session", total);
    std::printf("ncurses' own start-up %ld bytes and ending %ld bytes are not counted above.\n",
                curses.setup, curses.teardown);

    add_summary("session frames", total.frames, "frames");
    add_summary("session bytes, renderer", static_cast<double>(total.rendered), "bytes");
    add_summary("session bytes, lower bound", static_cast<double>(total.bound), "bytes");
    add_summary("session bytes, ncurses", static_cast<double>(total.curses), "bytes");
    add_summary("session bytes, naive redraw", static_cast<double>(total.naive), "bytes");
    add_summary("renderer / lower bound", ratio(total.rendered, total.bound), "ratio", 2);
    add_summary("renderer / ncurses", ratio(total.rendered, total.curses), "ratio", 2);
    add_summary("naive redraw / renderer", ratio(total.naive, total.rendered), "ratio", 2);
}
