#include "console/size_notice.h"

#include <algorithm>
#include <string_view>

namespace {

// Characters, not bytes: every character of the notice takes one column.
int width_of(std::string_view utf8) {
    return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// The first `width` characters of `utf8`.
std::string_view cut(std::string_view utf8, int width) {
    int shown = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        bool starts_character = (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80;
        if (starts_character && ++shown > width) return utf8.substr(0, i);
    }
    return utf8;
}

// Greedy word wrap into `lines`. False when a word is wider than `width`.
bool wrap(std::string_view text, int width, std::vector<std::string>& lines) {
    std::string line;
    while (!text.empty()) {
        std::size_t end = text.find(' ');
        std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (width_of(word) > width) return false;
        if (!line.empty() && width_of(line) + 1 + width_of(word) > width) {
            lines.push_back(line);
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    if (!line.empty()) lines.push_back(line);
    return true;
}

}  // namespace

std::vector<std::string> size_notice_lines(int columns, int rows) {
    // Never the last column, so that nothing waits to wrap or scrolls.
    int width = std::max(columns - 1, 1);
    std::string found = std::to_string(columns) + "x" + std::to_string(rows);
    std::string whole = "Нужен терминал 80x24, сейчас " + found + " / Need 80x24, now " + found;
    if (width_of(whole) <= width) return {whole};

    // The size found stays with the word before it ('\x01': a blank no line breaks at).
    std::vector<std::string> lines;
    if (wrap("Нужен терминал 80x24, сейчас\x01" + found, width, lines) &&
        wrap("Need 80x24, now\x01" + found, width, lines) &&
        static_cast<int>(lines.size()) <= rows) {
        for (std::string& line : lines)
            std::replace(line.begin(), line.end(), '\x01', ' ');
        return lines;
    }

    lines.clear();
    std::string sizes = "80x24 > " + found;
    if (!wrap(sizes, width, lines)) {
        lines.clear();
        for (std::string_view rest = sizes; !rest.empty();) {
            std::string_view piece = cut(rest, width);
            rest.remove_prefix(piece.size());
            while (!piece.empty() && piece.back() == ' ')
                piece.remove_suffix(1);
            lines.emplace_back(piece);
            if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
    }
    if (static_cast<int>(lines.size()) > rows) lines.resize(static_cast<std::size_t>(rows));
    return lines;
}
