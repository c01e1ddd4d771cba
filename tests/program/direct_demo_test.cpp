// Menu item 1, direct addressing, on the scripted terminal: the result for each code, cell by
// cell. What every demonstration does alike is in each_demo_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "machine/machine.h"
#include "tests/support/demo_run.h"
#include "tests/support/program_runner.h"

namespace {

class DirectResult : public ::testing::TestWithParam<const char*> {};

TEST_P(DirectResult, MarksTheAddressedCell) {
    const std::string code = GetParam();
    DemoRun demo(1);
    demo.code(code);
    int result = demo.next_wait();  // the key that ends the repetition
    demo.finish();

    const WaitMoment& end = demo.at(result);
    int y = value_of_digits(code) + 14;
    EXPECT_TRUE(demo_shows(1, "result", end, {{"code", code}}));
    // Both capitals of "Aисп = Aк = " are the Latin A.
    EXPECT_EQ(window_bytes(13, y, 1, end.screen), "A");
    EXPECT_EQ(window_bytes(20, y, 1, end.screen), "A");
    EXPECT_EQ(digits_of(end.machine.EntryCodes[1]), code);
    EXPECT_FALSE(end.screen.cursor_visible);
    EXPECT_TRUE(end.machine.RepeatDemo);
}

INSTANTIATE_TEST_SUITE_P(Codes, DirectResult, ::testing::Values("000", "111", "101", "010"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string("Code") + info.param;
                         });

}  // namespace
