#include "shell/startup.h"

#include <sys/time.h>

#include "console/console.h"
#include "machine/random_source.h"
#include "shell/menu.h"
#include "shell/title_and_theory.h"

std::uint16_t SavedVideoMode = 0;

namespace {

std::uint32_t time_of_day_seed() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<std::uint32_t>(now.tv_sec) * 1000003u +
           static_cast<std::uint32_t>(now.tv_usec);
}

}  // namespace

void draw_frame() {
    set_background(1);
    set_foreground(14);
    move_to(1, 1);
    write_char(213);  // ╒
    for (int column = 2; column <= 79; ++column)
        write_char(205);  // ═
    write_char(184);      // ╕: column 80; the cursor wraps to row 2
    for (int row = 2; row <= 23; ++row) {
        move_to(1, row);
        write_char(179);  // │
    }
    move_to(1, 24);
    write_char(212);  // ╘
    for (int column = 2; column <= 79; ++column)
        write_char(205);
    write_char(190);  // ╛: column 80; the cursor wraps to row 25, inside the whole-screen window
    for (int row = 2; row <= 23; ++row) {
        move_to(80, row);
        write_char(179);
    }
}

void run_program() {
    reset_console();
    SavedVideoMode = current_video_mode();
    set_video_mode(ColourTextMode);
    seed_random_source(time_of_day_seed());
    draw_frame();
    set_window(2, 2, 79, 23);
    show_title_and_theory();
    menu_loop();
}

void quit_program() {
    set_video_mode(SavedVideoMode);
    end_program(1, ProcessEnd::Restored, {});
}
