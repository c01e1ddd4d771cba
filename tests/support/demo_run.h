// A demonstration run on the scripted terminal from the menu, one key per wait, with the
// screen and the machine's tables kept at every wait; the demonstrations' screens of the
// expectations file checked on a kept screen; the cursor at each wait; back at the menu.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "machine/machine.h"
#include "tests/support/bit_rows.h"
#include "tests/support/expected_screens.h"
#include "tests/support/program_runner.h"

// The screen and the machine's tables as they were when the program waited for a key.
struct WaitMoment {
    ScreenModel screen;
    MachineTables machine;
};
// Appends a WaitMoment to `moments` at every wait of `device`, then calls `also` if it is set.
void record_every_wait(ScriptedTerminal& device, std::vector<WaitMoment>& moments,
                       std::function<void()> also = {});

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

// The screen `which` ("entry", "result", ...) of menu item `item` in the expectations file, with
// the tables that `moment` holds and the values in `given` (the typed codes), on the moment's
// screen; the index row and the adder of relative-indexed addressing on `startup_background`.
testing::AssertionResult demo_shows(int item, std::string_view which, const WaitMoment& moment,
                                    const ScreenValues& given = {}, int startup_background = 0);
// The same on `screen`, with the tables that `tables` holds.
testing::AssertionResult demo_shows_on(const ScreenModel& screen, int item, std::string_view which,
                                       const WaitMoment& tables, const ScreenValues& given = {},
                                       int startup_background = 0);
// The values of the tables that menu item `item` shows, named as the expectations file names
// them ("memory 000", ...).
ScreenValues table_values(int item, const WaitMoment& moment);

// Where the cursor stands at a wait: shown in window column `column` of the field row, or hidden.
struct CursorAt {
    int wait;
    bool visible;
    int column;
};
// Each wait's cursor as `cursors` says, the fields on window row `field_row`.
void expect_cursors(const DemoRun& demo, int field_row, std::initializer_list<CursorAt> cursors);

// Back at the menu after Esc: the menu with the bar on item 1, the demonstration left, the cursor
// hidden.
void expect_back_at_the_menu(const WaitMoment& moment);
