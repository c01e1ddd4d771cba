// What every demonstration does alike, one test over the menu's table of methods: the screen it
// opens with, Esc inside a code field ignored, the key after a result (Esc back to the menu, any
// other key a new repetition), and repetition after repetition each shows its own fresh tables.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "shell/menu.h"
#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

// The demonstrations in the order of the menu's table of methods.
struct DemoCase {
    const char* name;
    std::uint32_t seed;  // a fixed seed, so that new contents are certain and a failure replays
    // The names the expectations file gives the codes, in the order they are typed.
    std::vector<std::string> code_names;
    std::vector<std::string> codes;  // one repetition's codes
};

const DemoCase Demos[] = {
    {"DirectAddressing", 31, {"code"}, {"111"}},
    {"IndirectRegisterAddressing", 1732, {"code"}, {"110"}},
    {"IndexedRegisterAddressing", 1414, {"X", "base address"}, {"010", "111"}},
    {"RelativeAddressingByCombination", 11, {"B", "D"}, {"110", "001"}},
    {"RelativeIndexedAddressing", 9, {"B", "X", "D"}, {"001", "010", "100"}},
};
static_assert(std::size(Demos) == MethodCount, "one case for each method of the menu");

// The screen while code `field` (0 the first) is typed.
const char* const FieldScreens[] = {"entry", "second code", "third code"};

// The first `count` codes of `codes` under their names.
ScreenValues named_codes(const DemoCase& demo, const std::vector<std::string>& codes,
                         std::size_t count) {
    ScreenValues values;
    for (std::size_t field = 0; field < count; ++field)
        values[demo.code_names.at(field)] = codes.at(field);
    return values;
}

struct NamedKey {
    const char* name;
    Key key;
};

class EachDemo : public ::testing::TestWithParam<int> {
  protected:
    int item() const { return GetParam(); }
    const DemoCase& demo() const { return Demos[item() - 1]; }
};

// The screen when the demonstration opens: its fresh tables, the prompt for the first code and
// nothing else, the cursor in the first field.
TEST_P(EachDemo, EntryScreen) {
    DemoRun run(item(), demo().seed);
    int entry = run.next_wait();
    run.finish();
    EXPECT_TRUE(demo_shows(item(), "entry", run.at(entry)));
    EXPECT_TRUE(run.at(entry).machine.RepeatDemo);
}

// Esc in an empty field, between digits and in a full field changes nothing; the result is that
// of the digits, and Esc after it goes back to the menu with its bar on item 1. The bar is moved
// away and back before the item is opened.
TEST_P(EachDemo, EscInsideTheFieldsIsIgnored) {
    ProgramSetup run;
    std::vector<WaitMoment> moments;
    record_every_wait(run.device, moments);
    std::vector<Key> keys = {Down, Down, Down, Up, Up, Up};
    keys.insert(keys.end(), static_cast<std::size_t>(item() - 1), Down);
    keys.push_back(Enter);
    for (const std::string& code : demo().codes) {
        for (char digit : code)
            keys.insert(keys.end(), {Esc, ch(digit)});
        keys.insert(keys.end(), {Esc, Enter});
    }
    run.pass_title_and_theory();
    run.device.type_each(keys);
    run.device.type_each({Esc});
    run.run();
    // One wait for each key, the title and theory pages' four first, and one with none left.
    std::size_t result = 4 + keys.size() + 1;
    ASSERT_EQ(moments.size(), result + 1);
    const WaitMoment& end = moments[result - 1];
    EXPECT_TRUE(end.machine.RepeatDemo);
    EXPECT_TRUE(
        demo_shows(item(), "result", end, named_codes(demo(), demo().codes, demo().codes.size())));
    expect_back_at_the_menu(moments[result]);
    for (std::size_t field = 0; field < demo().codes.size(); ++field)
        EXPECT_EQ(digits_of(EntryCodes[field + 1]), demo().codes[field]) << "field " << field + 1;
}

// For each key, a run of one repetition and the key after its result. Esc: the menu with the bar
// on item 1, the demonstration left, the cursor hidden; the item opened again from there shows
// its entry screen. Any other key: a new repetition at once, its entry screen and nothing else
// (no digit of the key in the field, the cursor in the first field), the tables refilled.
// Alt+B's and Alt+N's scan codes are the codes of the digits 0 and 1: they must not reach the new
// field.
TEST_P(EachDemo, EscAfterTheResultReturnsToTheMenuAnyOtherKeyRepeats) {
    const NamedKey keys[] = {
        {"Esc", Esc},
        {"Enter", Enter},
        {"Space", ch(' ')},
        {"q", ch('q')},
        {"z", ch('z')},
        {"0", ch('0')},
        {"1", ch('1')},
        {"Up", Up},
        {"Down", Down},
        {"F1", extended_key(scan::F1)},
        {"Alt+B", extended_key(48)},
        {"Alt+N", extended_key(49)},
    };
    for (const NamedKey& key : keys) {
        SCOPED_TRACE(key.name);
        DemoRun run(item(), demo().seed);
        for (const std::string& code : demo().codes)
            run.code(code);
        int result = run.next_wait();
        run.type(key.key);
        int after = run.next_wait();
        const bool back_to_menu = key.key == Esc;
        if (back_to_menu) {
            // The redrawn menu's bar starts on item 1 again, so these keys open the item again.
            for (int i = 1; i < item(); ++i)
                run.type(Down);
            run.type(Enter);
        }
        int entry = run.next_wait();
        run.finish();
        if (HasFatalFailure()) return;

        const WaitMoment& next = run.at(after);
        if (back_to_menu) {
            expect_back_at_the_menu(next);
        } else {
            EXPECT_EQ(after, entry);
            EXPECT_NE(table_values(item(), run.at(result)), table_values(item(), next))
                << "the tables are refilled";
        }
        const WaitMoment& fresh = run.at(entry);
        EXPECT_TRUE(fresh.machine.RepeatDemo);
        EXPECT_TRUE(demo_shows(item(), "entry", fresh));
    }
}

// Repetitions in a row, each checked at every wait: the screen shows this repetition's tables
// and codes and nothing else, the cursor shows only while a field takes digits, and every row
// of every table is refilled, so each changes at some point.
TEST_P(EachDemo, EveryRepetitionShowsItsOwnBits) {
    const std::string codes[] = {"000", "111", "011", "100", "001", "110", "101", "010"};
    const Key repeat_keys[] = {Enter,   ch('1'), ch('0'), Down, Up, extended_key(scan::Right),
                               ch(' '), ch('a'), ch('q'), Esc};
    const std::size_t repetitions = std::size(repeat_keys);
    const std::size_t fields = demo().codes.size();
    DemoRun run(item(), demo().seed);
    std::vector<std::vector<std::string>> typed(repetitions);
    std::vector<std::vector<int>> field_waits(repetitions);
    std::vector<int> results(repetitions);
    for (std::size_t k = 0; k < repetitions; ++k) {
        for (std::size_t field = 0; field < fields; ++field) {
            typed[k].push_back(codes[(k + 3 * field) % std::size(codes)]);
            field_waits[k].push_back(run.next_wait());
            run.code(typed[k].back());
        }
        results[k] = run.next_wait();
        run.type(repeat_keys[k]);
    }
    int menu_wait = run.next_wait();
    run.finish();
    ASSERT_FALSE(HasFatalFailure());

    std::map<std::string, bool> changed;
    for (std::size_t k = 0; k < repetitions; ++k) {
        SCOPED_TRACE("repetition " + std::to_string(k + 1));
        for (std::size_t field = 0; field < fields; ++field)
            EXPECT_TRUE(demo_shows(item(), FieldScreens[field], run.at(field_waits[k][field]),
                                   named_codes(demo(), typed[k], field)));
        const WaitMoment& end = run.at(results[k]);
        EXPECT_TRUE(demo_shows(item(), "result", end, named_codes(demo(), typed[k], fields)));
        EXPECT_TRUE(end.machine.RepeatDemo);
        // Shown while a field waits for its first, second and third digit; hidden once it is
        // full, and at the result.
        for (int wait = field_waits[k][0]; wait <= results[k]; ++wait) {
            bool shown = wait < results[k] && (wait - field_waits[k][0]) % 4 != 3;
            EXPECT_EQ(run.at(wait).screen.cursor_visible, shown) << "wait " << wait;
        }
        ScreenValues tables = table_values(item(), run.at(field_waits[k][0]));
        ScreenValues before;
        if (k > 0) before = table_values(item(), run.at(results[k - 1]));
        for (const auto& [name, digits] : tables) {
            changed.try_emplace(name, false);
            if (k > 0) changed[name] |= before.at(name) != digits;
        }
    }
    for (const auto& [name, refilled] : changed)
        EXPECT_TRUE(refilled) << name;
    expect_back_at_the_menu(run.at(menu_wait));
}

INSTANTIATE_TEST_SUITE_P(Methods, EachDemo, ::testing::Range(1, int(MethodCount) + 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(Demos[info.param - 1].name);
                         });

}  // namespace
