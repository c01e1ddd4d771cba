// The recorded frames drawn by ncurses, for comparison with the renderer: each frame is put into
// the curses screen and refreshed; the output goes to a memory file whose growth is the byte count.
// Usage: curses_frames FRAMES_FILE; prints "setup N", then one "frame N" per frame, then
// "teardown N". The terminal type is xterm-256color, the size 80x25, as the benchmarks' terminal.
// ADDRMODES_CURSES_OUTPUT names a file to keep everything ncurses sent in.
#include <sys/mman.h>
#include <unistd.h>
#include <wchar.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

#include "bench/frame_record.h"
#include "console/console.h"
#include "console/cp866.h"
#include "console/renderer.h"

// After the program's headers: curses defines macros with the names of common words.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

namespace {

int OutputFd = -1;

long written() {
    return static_cast<long>(lseek(OutputFd, 0, SEEK_CUR));
}

// PC colour numbers to curses (ANSI) numbers, as the renderer sends them; 8-15 are the bright ones
// on a 256-colour terminal.
int curses_colour(int pc) {
    return (pc >= 8 ? 8 : 0) + AnsiColour[pc & 7];
}

std::map<std::pair<int, int>, short> Pairs;

short pair_for(int fg, int bg) {
    auto [it, added] = Pairs.try_emplace({fg, bg}, static_cast<short>(Pairs.size() + 1));
    if (added)
        init_pair(it->second, static_cast<short>(curses_colour(fg)),
                  static_cast<short>(curses_colour(bg)));
    return it->second;
}

void draw(const FrameRecord& frame) {
    for (int row = 0; row < RecordedRows; ++row) {
        for (int column = 0; column < RecordedColumns; ++column) {
            int attr = frame.attr[row][column];
            wchar_t text[2] = {static_cast<wchar_t>(cp866::Glyphs[frame.ch[row][column]]), 0};
            short pair = pair_for(foreground_of(attr), background_of(attr));
            cchar_t cell;
            setcchar(&cell, text, blinks(attr) ? A_BLINK : A_NORMAL, pair, nullptr);
            mvadd_wch(row, column, &cell);
        }
    }
    if (frame.cursor_visible) {
        curs_set(1);
        move(frame.cursor_row - 1, frame.cursor_column - 1);
    } else {
        curs_set(0);
    }
    refresh();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: curses_frames FRAMES_FILE\n");
        return 2;
    }
    std::FILE* frames = std::fopen(argv[1], "rb");
    if (frames == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::setlocale(LC_ALL, "C.UTF-8");
    setenv("TERM", "xterm-256color", 1);
    setenv("COLUMNS", "80", 1);
    setenv("LINES", "25", 1);
    // ncurses writes to the descriptor itself, so the counted stream is a memory file.
    OutputFd = memfd_create("curses-output", 0);
    std::FILE* out = fdopen(OutputFd, "w");
    std::FILE* in = std::fopen("/dev/null", "r");
    if (out == nullptr || in == nullptr || newterm("xterm-256color", out, in) == nullptr) {
        std::fprintf(stderr, "curses_frames: cannot start curses\n");
        return 1;
    }
    start_color();
    noecho();
    raw();
    leaveok(stdscr, FALSE);
    // Its own start-up (alternate screen, modes, the first clear) is counted apart from the frames.
    refresh();
    long before = written();
    std::printf("setup %ld\n", before);
    FrameRecord frame;
    while (std::fread(&frame, sizeof frame, 1, frames) == 1) {
        draw(frame);
        for (int i = 0; i < frame.bells; ++i)
            beep();
        long after = written();
        std::printf("frame %ld\n", after - before);
        before = after;
    }
    endwin();
    std::printf("teardown %ld\n", written() - before);
    if (const char* keep = std::getenv("ADDRMODES_CURSES_OUTPUT"); keep != nullptr && *keep != 0) {
        std::fflush(out);
        std::string bytes(static_cast<std::size_t>(written()), '\0');
        if (pread(OutputFd, bytes.data(), bytes.size(), 0) > 0) {
            if (std::FILE* file = std::fopen(keep, "wb")) {
                std::fwrite(bytes.data(), 1, bytes.size(), file);
                std::fclose(file);
            }
        }
    }
}
