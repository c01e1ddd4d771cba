// The process entry and the process exit.
#pragma once

#include <cstdint>

extern std::uint16_t SavedVideoMode;

// Start-up: notes the video mode, selects 80x25 colour text, seeds the random source, draws the
// frame, narrows the window to its inside, then the title and theory pages and the menu. Never
// returns: the process ends in `quit_program`, a run-time error report, or Ctrl+Break.
[[noreturn]] void run_program();

// Gives the start-up video mode back and ends the process with exit code 1.
[[noreturn]] void quit_program();

// Draws the frame around the screen in yellow on blue.
void draw_frame();
