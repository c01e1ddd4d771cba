// A theory file that never ends (here a link to /dev/zero: one endless line) keeps the program
// reading; Ctrl+C and the end signals still end it at once, with the terminal given back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include "tests/support/e2e_session.h"
#include "tests/support/program_runner.h"

namespace {

struct EndCase {
    const char* name;
    int signal;  // 0: Ctrl+C typed
    int exit_code;
};

class EndlessTheory : public ::testing::TestWithParam<EndCase> {};

TEST_P(EndlessTheory, EndsWhileReading) {
    ScratchDirectory directory;
    ASSERT_EQ(symlink("/dev/zero", (directory.path() + "/wm.h").c_str()), 0);
    PtyOptions options = program_options();
    options.working_directory = directory.path();
    PtyTerminal terminal(options);
    ASSERT_TRUE(terminal.wait_for_screen_text("НОРИС"));
    ASSERT_TRUE(terminal.settle());
    terminal.send(" ");
    // The program is now reading the endless line: give it a moment, then end it.
    EXPECT_FALSE(terminal.wait_exit(std::chrono::milliseconds(300)).has_value());
    if (GetParam().signal == 0)
        terminal.send("\x03");
    else
        terminal.signal(GetParam().signal);
    EXPECT_EQ(terminal.wait_exit(std::chrono::seconds(5)), GetParam().exit_code);
    EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
    EXPECT_TRUE(terminal.cursor_visible());
}

INSTANTIATE_TEST_SUITE_P(Ends, EndlessTheory,
                         ::testing::Values(EndCase{"CtrlC", 0, 255},
                                           EndCase{"Sigterm", SIGTERM, 143},
                                           EndCase{"Sighup", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
