// The shipped theory text as the tests read it back from the screen: the lines of its UTF-8
// source (data/wm.utf8.txt) and a line as the theory window shows it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The UTF-8 lines of the shipped theory text's source, without their line ends.
std::vector<std::string> shipped_theory_lines();

// A window row as the terminal shows it: the text, then blanks to the window's right edge.
std::string window_row_text(std::string_view utf8);
