/*
 * Reads the theory text's source into lines and pads a line to the window's width of 78 cells.
 */
#include "tests/support/theory_text.h"

#include <algorithm>
#include <fstream>

#include "tests/support/pty_terminal.h"

std::vector<std::string> shipped_theory_lines() {
    std::vector<std::string> lines;
    std::ifstream in(ADDRMODES_SOURCE_DIR "/data/wm.utf8.txt");
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::string window_row_text(std::string_view utf8) {
    // Five code points get 73 blanks; 78 or more get none and are not cut.
    return std::string(utf8) + std::string(78 - std::min<std::size_t>(code_points(utf8), 78), ' ');
}
