// What a terminal too small for the picture shows instead of it: the size it needs and the size
// it has, fitted to the width and height it has.
#pragma once

#include <string>
#include <vector>

// The notice's lines (UTF-8), none wider than columns - 1, at most `rows`: the whole notice on
// one line where it fits; else its Russian and English halves, each on as many lines as it needs
// (the size found never apart from the word before it); where even that does not fit, the sizes
// alone ("80x24 > 30x6").
std::vector<std::string> size_notice_lines(int columns, int rows);
