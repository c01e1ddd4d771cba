// The title page and the three pages of theory text read from "wm.h".
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char TheoryFileName[] = "wm.h";
inline constexpr int TheoryPages = 3;
inline constexpr int TheoryLinesPerPage = 20;
inline constexpr std::size_t TheoryLineLimit = 255;

// The theory file as it is read: through a small buffer, one line at a time, so that a file of
// any size costs only what is read.
struct TheoryFile {
    int fd = -1;
    std::uint8_t buffer[4096];
    std::size_t position = 0, filled = 0;
    bool text_ended = false;  // the physical end or a Ctrl+Z was reached
};

// Reads the next line: at most TheoryLineLimit characters kept, the rest of the line skipped up
// to and including its line end. Once the text has ended every line is empty. Returns the length;
// a failed read ends the process with the run-time error report.
std::size_t read_theory_line(TheoryFile& file, char (&line)[TheoryLineLimit]);

void show_title_and_theory();
