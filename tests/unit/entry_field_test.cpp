// The binary code entry field as a state table: what each key does to the digits shown, the code
// row and the cursor.
#include "machine/entry_field.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "tests/support/program_runner.h"

namespace {

constexpr int FieldColumn = 34, FieldRow = 7;

// What the field shows when the program next waits: its three cells, and the cursor.
struct Observed {
    std::string digits;
    int cursor_column;
    bool cursor_visible;
};

struct EntryRun {
    std::vector<Observed> at_each_wait;  // [0] is before the first key
    bool returned = false;
};

EntryRun type_into_field(const std::vector<Key>& keys) {
    ScriptedTerminal device;
    reset_console();
    attach_terminal(device.core());
    set_video_mode(ColourTextMode);
    set_window(2, 2, 79, 23);
    hide_cursor();
    set_background(5);
    set_foreground(15);
    EntryRun run;
    device.on_wait = [&] {
        run.at_each_wait.push_back({window_bytes(FieldColumn, FieldRow, 3), cursor_window_column(),
                                    Screen.cursor_visible});
    };
    device.type_each(keys);
    EntryCodes[1] = {{1, 1, 1}};
    try {
        read_bit_code(EntryCodes[1], FieldColumn, FieldRow);
        run.returned = true;
    } catch (const ScriptExhausted&) {
    }
    return run;
}

struct StateCase {
    const char* name;
    std::vector<Key> keys;
    std::string shown;  // the field after the last key
    int cursor_column;  // window column of the cursor, when visible
    bool cursor_visible;
    bool returned;
};

TEST(EntryField, StateTable) {
    const Key F1 = extended_key(scan::F1), Left = extended_key(scan::Left);
    const Key AltB = extended_key(48), AltN = extended_key(49);
    const StateCase cases[] = {
        {"empty", {}, "   ", 34, true, false},
        {"one digit", {ch('1')}, "1  ", 35, true, false},
        {"two digits", {ch('0'), ch('1')}, "01 ", 36, true, false},
        {"three digits hide the cursor", {ch('1'), ch('1'), ch('0')}, "110", 0, false, false},
        {"a fourth digit does nothing",
         {ch('1'), ch('1'), ch('0'), ch('0')},
         "110",
         0,
         false,
         false},
        {"backspace on empty does nothing", {Backspace}, "   ", 34, true, false},
        {"backspace erases the last digit", {ch('1'), ch('0'), Backspace}, "1  ", 35, true, false},
        {"backspace on full shows the cursor again",
         {ch('1'), ch('0'), ch('1'), Backspace},
         "10 ",
         36,
         true,
         false},
        {"enter with no digits", {Enter}, "   ", 34, true, false},
        {"enter with two digits", {ch('1'), ch('0'), Enter}, "10 ", 36, true, false},
        {"enter with three digits returns",
         {ch('0'), ch('0'), ch('1'), Enter},
         "001",
         0,
         false,
         true},
        {"esc, letters and 2-9 are ignored",
         {Esc, ch('a'), ch('2'), ch('9'), ch(' '), ch('1')},
         "1  ",
         35,
         true,
         false},
        {"extended keys are ignored, second code included",
         // F1's second code is 59, ';'; Left's is 75; Alt+B's and Alt+N's are 48 and 49, the codes
         // of '0' and '1': none may count as anything
         {F1, Left, AltB, AltN, ch('1')},
         "1  ",
         35,
         true,
         false},
        {"an extended key does not confirm, nor does its second code change a full field",
         {ch('1'), ch('1'), ch('1'), AltB},
         "111",
         0,
         false,
         false},
    };
    for (const StateCase& c : cases) {
        EntryRun run = type_into_field(c.keys);
        ASSERT_FALSE(run.at_each_wait.empty()) << c.name;
        const Observed& last = run.at_each_wait.back();
        EXPECT_EQ(run.returned, c.returned) << c.name;
        if (!c.returned) {
            EXPECT_EQ(last.digits, c.shown) << c.name;
            EXPECT_EQ(last.cursor_visible, c.cursor_visible) << c.name;
            if (c.cursor_visible) {
                EXPECT_EQ(last.cursor_column, c.cursor_column) << c.name;
            }
        } else {
            EXPECT_EQ(window_bytes(FieldColumn, FieldRow, 3), c.shown) << c.name;
            EXPECT_FALSE(Screen.cursor_visible) << c.name;
        }
    }
}

TEST(EntryField, CorrectedCodeLandsInFieldAndRow) {
    EntryRun run = type_into_field({ch('1'), ch('0'), ch('1'), Backspace, ch('0'), Enter});
    ASSERT_TRUE(run.returned);
    EXPECT_EQ(window_bytes(FieldColumn, FieldRow, 3), "100");
    EXPECT_EQ(EntryCodes[1], (BitRow<3>{{1, 0, 0}}));
    // The digits are white on magenta, and an erased digit left a magenta blank before it was
    // typed again.
    EXPECT_TRUE(window_span_has(FieldColumn, FieldRow, 3, colours(15, 5)));
    const std::vector<std::string> shown = {"   ", "1  ", "10 ", "101", "10 ", "100"};
    ASSERT_EQ(run.at_each_wait.size(), shown.size());
    for (std::size_t k = 0; k < shown.size(); ++k)
        EXPECT_EQ(run.at_each_wait[k].digits, shown[k]) << k;
}

TEST(EntryField, KeysTypedAheadAreDiscarded) {
    ScriptedTerminal device;
    reset_console();
    attach_terminal(device.core());
    set_window(2, 2, 79, 23);
    // Each burst's first key is read; the rest were typed while it was handled.
    device.type({ch('1'), ch('1'), ch('1')});
    device.type({ch('0'), Enter});
    device.type({ch('1'), ch('1')});
    device.type({Enter});
    read_bit_code(EntryCodes[2], 40, 7);
    EXPECT_EQ(window_bytes(40, 7, 3), "101");
    EXPECT_EQ(EntryCodes[2], (BitRow<3>{{1, 0, 1}}));
}

}  // namespace
