// The runs of tests/expectations/screens.json, which the web page's tests run too, on the real
// binary in a pseudo-terminal: each step types its keys and reads the terminal back cell by cell,
// text and colours; then how the program ended. Also the painting rules of the file's values.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "tests/support/e2e_session.h"
#include "tests/support/expected_screens.h"
#include "tests/support/pty_terminal.h"

namespace {

using nlohmann::json;

// A directory with no theory file in it, removed at the end.
struct EmptyDirectory {
    std::string path;
    EmptyDirectory() {
        char pattern[] = "/tmp/addrmodes-e2e-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~EmptyDirectory() { std::filesystem::remove_all(path); }
};

std::vector<std::string> run_names() {
    std::vector<std::string> names;
    for (const json& run : expectations().at("runs"))
        names.push_back(run.at("name"));
    return names;
}

const json& run_named(const std::string& name) {
    for (const json& run : expectations().at("runs"))
        if (run.at("name") == name) return run;
    throw std::runtime_error("no run " + name);
}

class SharedExpectations : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedExpectations, EveryStepShowsItsScreen) {
    const json& run = run_named(GetParam());
    std::unique_ptr<EmptyDirectory> empty;
    PtyOptions options = program_options();
    if (!run.at("theory_file").get<bool>()) {
        empty = std::make_unique<EmptyDirectory>();
        options.working_directory = empty->path;
        // The line on standard error after the run-time error report is no part of the screen
        // that the page shows too; the theory end-to-end tests look at it.
        options.standard_error = "/dev/null";
    }
    PtyTerminal terminal(options);
    ScreenValues values;
    for (const json& step : run.at("steps")) {
        for (const json& key : step.at("keys"))
            ASSERT_TRUE(send_and_wait_for_change(terminal, key_bytes(key)))
                << "after key " << key.get<std::string>() << "\n"
                << terminal.screen_text();
        if (step.contains("values"))
            for (const auto& [name, digits] : step["values"].items())
                values[name] = digits;
        ASSERT_TRUE(terminal_shows(terminal, step.at("screen"), values));
    }
    if (run.contains("exit")) {
        EXPECT_EQ(terminal.wait_exit(), run["exit"].at("code").get<int>());
    } else {
        EXPECT_TRUE(terminal.running());
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, SharedExpectations, ::testing::ValuesIn(run_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// A screen of blanks but for `digits` from (column, row) on.
ShownScreen showing(int column, int row, std::u32string digits) {
    return {[=](int c, int r) {
                bool in = r == row && c >= column && c < column + int(digits.size());
                return ShownCell{in ? digits[std::size_t(c - column)] : U'1', 7, 0, false};
            },
            80,
            25,
            false,
            1,
            1,
            false};
}

TEST(SharedExpectationsFile, EveryRunNamesKnownScreensAndKeys) {
    ShownScreen blank = showing(1, 1, U"");
    for (const json& run : expectations().at("runs")) {
        for (const json& step : run.at("steps")) {
            ScreenValues values;
            EXPECT_NO_THROW(expected_screen(step.at("screen"), values, blank))
                << step.at("screen").get<std::string>();
            for (const json& key : step.at("keys"))
                EXPECT_NO_THROW(key_bytes(key)) << key.get<std::string>();
        }
    }
    EXPECT_EQ(key_bytes("Alt+X"), "\x1bx");
    EXPECT_EQ(key_bytes("y"), "y");
    EXPECT_THROW(key_bytes("Nonsense"), std::runtime_error);
}

TEST(SharedExpectationsFile, ValuesReadOffTheScreenPlaceAndFillTheEntriesThatNeedThem) {
    const std::string screen = "indirect register addressing, result";
    // The register that code 101 selects shows 0011 (everything else shows 1s): the operand's
    // row is 7 + 3 on the terminal.
    ScreenValues values{{"code", "101"}};
    ExpectedScreen expected = expected_screen(screen, values, showing(22, 20, U"0011"));
    EXPECT_TRUE(expected.problems.empty());
    EXPECT_EQ(values.at("effective address"), "0011");
    EXPECT_EQ(values.at("operand"), "1111");
    EXPECT_EQ(expected.cells.at({46, 10}).ch, U'о');  // "операнд <"
    EXPECT_EQ(expected.cells.at({59, 10}).ch, U'0');  // its address, the register's contents
    EXPECT_EQ(expected.cells.at({62, 10}).ch, U'1');
    EXPECT_EQ(expected.cells.at({59, 10}).fg, 14);
    EXPECT_EQ(expected.cells.at({48, 11}).ch, U'1');  // "= " and the operand as the table shows it

    // Digits already painted where a value is first named are its digits, not what is shown:
    // the marked register is the table's row as the run read it before.
    ScreenValues known{{"code", "101"}, {"register 101", "0101"}, {"memory 0101", "0110"}};
    expected = expected_screen(screen, known, showing(22, 20, U"0011"));
    EXPECT_EQ(known.at("effective address"), "0101");
    EXPECT_EQ(known.at("operand"), "0110");
    EXPECT_EQ(expected.cells.at({46, 12}).ch, U'о');
    EXPECT_EQ(expected.cells.at({48, 13}).ch, U'0');

    // Nothing readable where the register's digits belong: the dependent entries have no place.
    ScreenValues none{{"code", "101"}};
    ShownScreen blanks{
        [](int, int) { return ShownCell{U' ', 7, 0, false}; }, 80, 25, false, 1, 1, false};
    ExpectedScreen unplaced = expected_screen(screen, none, blanks);
    EXPECT_FALSE(unplaced.problems.empty());
    EXPECT_EQ(unplaced.cells.at({46, 10}).ch, U' ');
    EXPECT_EQ(none.count("effective address"), 0u);
}

TEST(SharedExpectationsFile, ValuesReadOnAScreenThatDiffersAreNotKept) {
    ScreenValues values{{"code", "101"}};
    ShownScreen other = showing(22, 20, U"0011");
    EXPECT_FALSE(shows_screen(other, "indirect register addressing, result", values));
    EXPECT_EQ(values.size(), 1u);
}

}  // namespace
