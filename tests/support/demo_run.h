// A demonstration run through the scripted device from the menu, one key per wait, with the
// screen and the machine's tables kept at every wait; and the checks that every demonstration
// shares: the key after a result, Esc back to the menu or any other key for a new repetition.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "tests/support/program_runner.h"
#include "tests/support/screen_expectations.h"

// Leads to menu item `item` and opens it. While the menu waits, the random source is seeded with
// `seed`, so that a run's fills are known, and the start-up attribute is made `startup`, as a
// display that reported it would have it.
struct DemoRun {
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    int keys = 0;
    // Called at every wait once its moment is kept, with the wait's number (1 for the first).
    std::function<void(int wait)> at_each_wait;

    explicit DemoRun(int item, std::uint32_t seed = 1, TextAttribute startup = colours(7, 0));
    void type(Key key);
    // The digits, each a key, then Enter.
    void code(std::string_view digits);
    // The number of the wait at which the program has handled every key typed so far.
    int next_wait() const { return keys + 1; }
    const WaitMoment& at(int wait) const { return moments.at(static_cast<std::size_t>(wait - 1)); }
    // Runs until the script is used up: one wait per key, and the last one with none left.
    void finish();
};

// Where the cursor stands at a wait: shown in window column `column` of the field row, or hidden.
struct CursorAt {
    int wait;
    bool visible;
    int column;
};
// Each wait's cursor as `cursors` says, the fields on window row `field_row`.
void expect_cursors(const DemoRun& demo, int field_row, std::initializer_list<CursorAt> cursors);

// The cursor's window position on `screen`.
int window_cursor_column(const ScreenModel& screen);
int window_cursor_row(const ScreenModel& screen);

// True when `length` cells from window (column, row) of `screen` all carry `attr`.
bool span_in(const ScreenModel& screen, int column, int row, int length, TextAttribute attr);

// Whether any of rows 1..count differs between the two tables.
template <std::size_t Rows, std::size_t N>
bool rows_differ(const BitTable<Rows, N>& a, const BitTable<Rows, N>& b, std::size_t count = Rows) {
    for (std::size_t row = 1; row <= count; ++row)
        if (!(a[row] == b[row])) return true;
    return false;
}

// Back at the menu after Esc: the menu with the bar on item 1, the demonstration left, the cursor
// hidden.
void expect_back_at_the_menu(const WaitMoment& moment);

struct NamedKey {
    const char* name;
    Key key;
};

// One repetition of a demonstration and what a new one must show.
struct RepetitionEnd {
    int item;
    std::uint32_t seed;
    std::vector<std::string> codes;  // typed in turn, each followed by Enter
    // The screen while the first code is to be typed, from the tables the moment holds.
    std::function<ScreenPicture(const WaitMoment&)> entry_screen;
    int field_column, field_row;  // the first field
    // Checks that the new repetition's tables are refilled, not the result's.
    std::function<void(const WaitMoment& result, const WaitMoment& next)> expect_refilled;
};

// For each key, a run of one repetition and the key after its result. Esc: the menu with the bar
// on item 1, the demonstration left, the cursor hidden; the item opened again from there shows
// its entry screen. Any other key: a new repetition at once, its entry screen and nothing else
// (no digit of the key in the field), the cursor in the first field, the tables refilled.
void expect_keys_after_result(const RepetitionEnd& demo, std::initializer_list<NamedKey> keys);
