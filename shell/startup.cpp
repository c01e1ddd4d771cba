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

// The frame: double lines across the screen on rows 1 and 24, single sides in columns 1 and 80
// between them, corners that join the two.
constexpr std::string_view FrameTop =
    "╒══════════════════════════════════════════════════════════════════════════════╕"_cp;
constexpr std::string_view FrameSide = "│"_cp;
constexpr std::string_view FrameBottom =
    "╘══════════════════════════════════════════════════════════════════════════════╛"_cp;
static_assert(FrameTop.size() == ScreenWidth && FrameBottom.size() == ScreenWidth);

}  // namespace

// Drawn before the window is narrowed: positions are screen positions.
void draw_frame() {
    set_background(1);
    set_foreground(14);
    write_at(1, 1, FrameTop);  // the cursor wraps to row 2
    for (int row = 2; row <= 23; ++row)
        write_at(1, row, FrameSide);
    // The cursor wraps to row 25, inside the whole-screen window: nothing scrolls.
    write_at(1, 24, FrameBottom);
    for (int row = 2; row <= 23; ++row)
        write_at(ScreenWidth, row, FrameSide);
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
    end_process(1, ProcessEnd::Restored, {});
}
