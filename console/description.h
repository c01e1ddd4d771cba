// What the program says of its screen beside the picture, for a display that can tell it another
// way than by the picture (the web page reads it to a screen reader): a demonstration says which
// it is, what has just happened on its screen in the subject's words, where its panels stand and
// which table rows its result selects. A terminal shows the picture alone and is told nothing.
// Plain data of a fixed size: the panels are the demonstrations' constant tables, the texts are
// kept in the description itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum class DescriptionKind : std::uint8_t {
    Screen,  // the demonstration's screen is drawn, with fresh contents, nothing typed yet
    Step,    // a code has been typed, and the screen asks for the next one
    Result,  // the last code has been typed and the result stands
    Closed,  // the demonstration has ended: the menu follows
};

// An item of a panel, in window positions: a stretch of the screen from (column, row) to (right,
// bottom), read row by row as text; or, with a label, a field of `digits` digits from (column,
// row), `step` cells apart, rightwards or `down`.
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
};

// A table of `rows` rows from window row `top`: the columns of each row's address and data, and
// those beside the table where the marks of a selected row stand. No rows: the panel is no table.
struct DescribedTable {
    int top = 0, rows = 0;
    ColumnSpan address{0, 0}, data{0, 0};
    std::span<const ColumnSpan> marks{};
};

// A panel of a demonstration's screen, named as the lesson names it: a table, or items.
struct DescribedPanel {
    std::string_view name{};  // UTF-8
    DescribedTable table{};
    std::span<const DescribedItem> items{};
};

// Row `row` (from 1) of the table that is panel `panel` (from 0) of the screen's description.
struct SelectedRow {
    int panel, row;
    friend bool operator==(const SelectedRow&, const SelectedRow&) = default;
};

// UTF-8 text of a fixed capacity, which the program's texts stay well within.
struct DescriptionText {
    static constexpr std::size_t Capacity = 256;
    std::array<char, Capacity> bytes{};
    std::size_t length = 0;

    // Appends `more`, as much of it as there is room for.
    DescriptionText& operator+=(std::string_view more);
    DescriptionText& operator+=(char c) { return *this += std::string_view(&c, 1); }
    std::string_view view() const { return {bytes.data(), length}; }
};

struct ProgramDescription {
    int demonstration = 0;  // the menu item, 1 to 5
    DescriptionKind kind = DescriptionKind::Screen;
    DescriptionText text{};                    // what happened; empty for Closed
    std::string_view caption{};                // Screen: the demonstration's name, code page 866
    std::span<const DescribedPanel> panels{};  // Screen: in the order the lesson takes them
    std::array<SelectedRow, 2> selected{};     // Result: the rows the result selects,
    int selected_count = 0;                    // this many of them
    // Where the window stands: its (1, 1) is screen position (1 + column_offset, 1 + row_offset).
    // The console sets it as it passes the description on.
    int column_offset = 0, row_offset = 0;
};

// The description as the web page takes it: one JSON object (web/src/program.js says what it
// holds), its texts in UTF-8, its positions screen positions, written into `buffer`; returns its
// length. A buffer of JsonCapacity holds any description the program gives (the tests say so);
// what would not fit is left out.
inline constexpr std::size_t JsonCapacity = 4096;
std::size_t write_description_json(const ProgramDescription& description, std::span<char> buffer);
