// The title page and the three pages of theory text read from "wm.h".
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr char TheoryFileName[] = "wm.h";
inline constexpr int TheoryPages = 3;
inline constexpr int TheoryLinesPerPage = 20;
inline constexpr std::size_t TheoryLineLimit = 255;
inline constexpr std::size_t TheoryBlockSize = std::size_t{64} << 10;

// The theory file as it is read: a block at a time into a fixed buffer, one line at a time out of
// it, so that a file of any size costs only what is read.
struct TheoryFile {
    int fd = -1;
    // A pipe is read only once it has bytes (or its writer has gone): before its first writer a
    // read would take the missing writer for the end of the text.
    bool is_pipe = false;
    std::size_t position = 0, filled = 0;
    bool text_ended = false;  // the physical end or a Ctrl+Z was reached
    // Page-aligned: the kernel copies into it fastest so.
    alignas(4096) std::uint8_t buffer[TheoryBlockSize];
};

// Reads the next line: at most TheoryLineLimit characters kept, the rest of the line skipped up
// to and including its line end. Once the text has ended every line is empty. Returns the length;
// a failed read ends the process with the run-time error report. A file that blocks (a pipe whose
// writer pauses) is waited for as a key is: Ctrl+C, the end signals and Ctrl+Z still act.
std::size_t read_theory_line(TheoryFile& file, char (&line)[TheoryLineLimit]);

void show_title_and_theory();
