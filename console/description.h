// What the program says of its screen beside the picture, for a display that can tell it another
// way than by the picture (the web page reads it to a screen reader): a demonstration says which
// it is, what has just happened on its screen in the subject's words, where its panels stand and
// which table rows its result selects. A terminal shows the picture alone and is told nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class DescriptionKind : std::uint8_t {
    Screen,  // the demonstration's screen is drawn, with fresh contents, nothing typed yet
    Step,    // a code has been typed, and the screen asks for the next one
    Result,  // the last code has been typed and the result stands
    Closed,  // the demonstration has ended: the menu follows
};

// An item of a panel, in screen positions (1-based): a stretch of the screen from (column, row)
// to (right, bottom), read row by row as text, or, with a label, a field of `digits` digits from
// (column, row), `step` cells apart, rightwards or `down`.
struct DescribedItem {
    std::string_view label{};  // UTF-8; empty for a stretch of text
    int column = 0, row = 0;
    int right = 0, bottom = 0;
    int digits = 0, step = 1;
    bool down = false;
};

// Columns from `from` to `to`.
struct ColumnSpan {
    int from, to;
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

// A table of `rows` rows from screen row `top`: the columns of each row's address and data, and
// those beside the table where the marks of a selected row stand. No rows: the panel is no table.
struct DescribedTable {
    int top = 0, rows = 0;
    ColumnSpan address{0, 0}, data{0, 0};
    std::vector<ColumnSpan> marks{};
};

// A panel of a demonstration's screen, named as the lesson names it: a table, or items.
struct DescribedPanel {
    std::string_view name{};  // UTF-8
    DescribedTable table{};
    std::vector<DescribedItem> items{};
};

// Row `row` (from 1) of the table that is panel `panel` (from 0) of the screen's description.
struct SelectedRow {
    int panel, row;
    friend bool operator==(const SelectedRow&, const SelectedRow&) = default;
};

struct ProgramDescription {
    int demonstration = 0;  // the menu item, 1 to 5
    DescriptionKind kind = DescriptionKind::Screen;
    std::string text{};                    // UTF-8, what happened; empty for Closed
    std::string title{};                   // Screen: the demonstration's name, UTF-8
    std::vector<DescribedPanel> panels{};  // Screen: in the order the lesson goes through them
    std::vector<SelectedRow> selected{};   // Result: the rows the result selects
};

// The description as the web page takes it: one JSON object (web/src/program.js says what it
// holds), its texts in UTF-8.
std::string description_json(const ProgramDescription& description);
