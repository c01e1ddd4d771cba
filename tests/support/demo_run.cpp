/*
 * Drives one demonstration from the menu with a script of typed keys and checks what stood on the
 * screen at each wait. The constructor installs the wait callback and scripts the way to the menu
 * item; further keys are added before finish runs the program. Each wait leaves a copy of the
 * screen and the tables in moments, from which the check functions build named values to compare
 * with the expectations file.
 */
#include "tests/support/demo_run.h"

#include <cstddef>

#include "machine/random_source.h"

namespace {

// The screens of the demonstrations in the expectations file, menu item 1 first.
const char* const DemoScreenNames[] = {
    "direct addressing", "indirect register addressing", "indexed register addressing",
    "relative addressing by combination", "relative-indexed addressing"};

// Rows 1..count of `table` as the values "<name> <address>", the address in `address_bits`
// binary digits as the table's address column shows it.
template <std::size_t Rows, std::size_t N>
void add_table(ScreenValues& values, const std::string& name, const BitTable<Rows, N>& table,
               std::size_t count, int address_bits) {
    // Rows count from 1 but addresses from 0: row 6 with three address bits is stored as "memory
    // 101".
    for (std::size_t row = 1; row <= count; ++row)
        values[name + " " + binary_digits(static_cast<int>(row - 1), address_bits)] =
            digits_of(table[row]);
}

}  // namespace

void record_every_wait(ScriptedTerminal& device, std::vector<WaitMoment>& moments,
                       std::function<void()> also) {
    // `moments` is held by reference, so the vector must outlive the waits of the device. The copy
    // is taken before `also` runs, so a change made by `also` first shows in a later moment.
    device.on_wait = [&moments, also = std::move(also)] {
        moments.push_back({Screen, Machine});
        if (also) also();
    };
}

DemoRun::DemoRun(int item, std::uint32_t seed, TextAttribute startup) {
    // The callback keeps `this`, so the DemoRun must stay where it was constructed; a copy would
    // carry a callback that still points at the first object.
    record_every_wait(run.device, moments, [this, seed, startup] {
        // The menu is recognised by its heading on the screen, so seeding happens again whenever
        // the program is back at the menu.
        if (window_bytes(36, 3, 4) == "Меню"_cp) {
            seed_random_source(seed);
            Screen.startup_attribute = startup;
        }
        if (at_each_wait) at_each_wait(static_cast<int>(moments.size()));
    });
    run.pass_title_and_theory();
    // The title and the theory count as four keys. Item 3 adds two Downs and an Enter, which makes
    // 7, so its first screen is kept at wait 8.
    keys = 4;
    for (int i = 1; i < item; ++i)
        type(Down);
    type(Enter);
}

void DemoRun::type(Key key) {
    run.device.type_each({key});
    ++keys;
}

void DemoRun::code(std::string_view digits) {
    // Enter counts as well: the code "011" adds four keys.
    for (char digit : digits)
        type(ch(digit));
    type(Enter);
}

void DemoRun::finish() {
    RunOutcome outcome = run.run();
    // The run has to stop for want of keys, not because the program ended.
    EXPECT_FALSE(outcome.ended);
    ASSERT_EQ(static_cast<int>(moments.size()), next_wait()) << window_picture();
}

ScreenValues table_values(int item, const WaitMoment& moment) {
    ScreenValues values;
    switch (item) {
        case 1:
            add_table(values, "memory", moment.machine.MemoryCells, 8, 3);
            break;
        case 2:
            add_table(values, "register", moment.machine.RegisterFile, 8, 3);
            add_table(values, "memory", moment.machine.MemoryCells, 16, 4);
            break;
        case 3:
            add_table(values, "index register", moment.machine.IndexRegisters3, 8, 3);
            break;
        case 4:
            add_table(values, "base register", moment.machine.BaseRegisters7, 8, 3);
            break;
        case 5:  // its base registers are the register memory, its index registers memory rows
            add_table(values, "base register", moment.machine.RegisterFile, 8, 3);
            add_table(values, "index register", moment.machine.MemoryCells, 8, 3);
            break;
    }
    return values;
}

testing::AssertionResult demo_shows(int item, std::string_view which, const WaitMoment& moment,
                                    const ScreenValues& given, int startup_background) {
    return demo_shows_on(moment.screen, item, which, moment, given, startup_background);
}

testing::AssertionResult demo_shows_on(const ScreenModel& screen, int item, std::string_view which,
                                       const WaitMoment& tables, const ScreenValues& given,
                                       int startup_background) {
    ScreenValues values = table_values(item, tables);
    // The given values go in last, so they replace a table value of the same name.
    for (const auto& [name, digits] : given)
        values[name] = digits;
    std::string name = std::string(DemoScreenNames[item - 1]) + ", " + std::string(which);
    return model_shows(name, values, screen, startup_background);
}

void expect_cursors(const DemoRun& demo, int field_row, std::initializer_list<CursorAt> cursors) {
    for (const CursorAt& cursor : cursors) {
        const ScreenModel& screen = demo.at(cursor.wait).screen;
        EXPECT_EQ(screen.cursor_visible, cursor.visible) << "wait " << cursor.wait;
        // A hidden cursor's position is not compared, so `column` has no effect then.
        if (cursor.visible) {
            EXPECT_EQ(cursor_window_column(screen), cursor.column) << "wait " << cursor.wait;
            EXPECT_EQ(cursor_window_row(screen), field_row) << "wait " << cursor.wait;
        }
    }
}

void expect_back_at_the_menu(const WaitMoment& moment) {
    EXPECT_TRUE(model_shows("menu", {}, moment.screen));
    EXPECT_FALSE(moment.machine.RepeatDemo);
}
