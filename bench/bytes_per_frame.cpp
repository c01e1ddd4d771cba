// Bytes per frame: a fixed session (the title, the three theory pages, menu moves, each
// demonstration run once and repeated once, the exit) rendered by the real renderer. For every
// frame: the bytes sent, a lower bound, the bytes ncurses sends for the same frame (curses_frames,
// a separate program), and the bytes of a naive full-screen redraw.
//
// The lower bound is computed from pictures alone: the renderer's bytes for each frame are decoded
// by libvterm into what a viewer sees, and the bound is the cheapest output that takes one such
// picture to the next (bench/picture_bound.h says what it may use and what it counts).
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
#include "bench/picture_bound.h"
#include "bench/summary.h"
#include "console/console.h"
#include "console/renderer.h"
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

    explicit Session(ScriptedTerminal& device) : device_(device) {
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
        };
        device.on_wait = [this] { next_key(); };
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
        device_.type({next.key});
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

    ScriptedTerminal& device_;
    std::deque<Planned> planned_;
    std::string label_ = "title";
    int item_ = 0;
    bool repeated_ = false;
    int fields_ = 0;
    int waits_ = 0;
};

// ---- The naive redraw, and the pictures checked against the model ------------------------

int colour_cost(int attr) {
    // From a reset: CSI 0 ; fg ; bg [; 5] m
    return blinks(static_cast<TextAttribute>(attr)) ? 12 : 10;
}

int glyph_bytes(std::uint8_t ch) {
    return cp866::Utf8Glyphs[ch].length;
}

// The model's cell as a viewer sees it.
PictureCell model_look(std::uint8_t ch, std::uint8_t attr) {
    return {cp866::Glyphs[ch], static_cast<std::uint8_t>(foreground_of(attr)),
            static_cast<std::uint8_t>(background_of(attr)),
            static_cast<std::uint8_t>(blinks(attr))};
}

// Where the picture the renderer's bytes made differs from the model in what a viewer sees;
// empty when nowhere.
std::string picture_differences(const Picture& picture, const FrameRecord& frame) {
    std::string found;
    for (int row = 1; row <= PictureRows && found.size() < 400; ++row) {
        for (int column = 1; column <= PictureColumns && found.size() < 400; ++column) {
            PictureCell expected =
                row <= RecordedRows
                    ? model_look(frame.ch[row - 1][column - 1], frame.attr[row - 1][column - 1])
                    : PictureCell{U' ', DefaultForeground, DefaultBackground, 0};
            bool under =
                frame.cursor_visible && frame.cursor_row == row && frame.cursor_column == column;
            if (!same_look(expected, picture.cells[row - 1][column - 1], under)) {
                char place[16];
                std::snprintf(place, sizeof place, "(%d,%d) ", column, row);
                found += place;
            }
        }
    }
    if (picture.cursor_visible != static_cast<bool>(frame.cursor_visible))
        found += "cursor visibility ";
    else if (frame.cursor_visible && (picture.cursor_row != frame.cursor_row ||
                                      picture.cursor_column != frame.cursor_column))
        found += "cursor place ";
    if (picture.bells != frame.bells) found += "bells ";
    return found;
}

// ---- The naive redraw, and the pictures checked against the model ------------------------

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
            if (attr != attribute) bytes += colour_cost(attr);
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
    ScriptedTerminal device;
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
    // The bound from what the renderer's bytes show in a terminal emulator, checked against the
    // model first.
    PictureDecoder decoder;
    PictureBound picture_bound;
    std::size_t offset = 0;
    const FrameRecord* previous = nullptr;
    if (each_frame)
        std::printf("%5s %-24s %10s %10s %10s %10s\n", "frame", "after", "renderer", "bound",
                    "ncurses", "naive");
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const Frame& frame = frames[i];
        decoder.feed(std::string_view(session.stream).substr(offset, frame.rendered));
        offset += frame.rendered;
        Picture picture = decoder.take();
        if (std::string wrong = picture_differences(picture, frame.record); !wrong.empty()) {
            std::fprintf(stderr, "bytes_per_frame: frame %zu shows otherwise than the model: %s\n",
                         i + 1, wrong.c_str());
            return 1;
        }
        long bound = picture_bound.add(picture);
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
    add_summary("session bytes, renderer", static_cast<double>(total.rendered), "bytes", 0,
                "lower bound", static_cast<double>(total.bound));
    add_summary("session bytes, renderer", static_cast<double>(total.rendered), "bytes", 0,
                "ncurses", static_cast<double>(total.curses));
    add_summary("session bytes, naive redraw", static_cast<double>(total.naive), "bytes", 0,
                "renderer", static_cast<double>(total.rendered));
}
