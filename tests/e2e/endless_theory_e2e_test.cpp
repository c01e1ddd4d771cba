// Theory files that never end or that block: a link to /dev/zero (one endless line), a named pipe
// that no one writes to, and one whose writer stops in the middle of a line. The program keeps
// reading or waiting; Ctrl+C (as a signal, or as the byte a terminal with no intr key sends),
// Ctrl+\, the end signals and Ctrl+Z still act at once, with the terminal given back. A pipe that
// does deliver its text is read as any file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "tests/support/e2e_session.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_runner.h"

namespace {

using named_cases::PrintTo;

using namespace std::chrono_literals;

enum class Theory {
    Endless,             // a link to /dev/zero
    SilentPipe,          // a named pipe with no writer
    PipeStoppedMidLine,  // a named pipe whose writer sent a line and half of the next, and waits
};

void make_theory(TheorySource& source, Theory kind) {
    if (kind == Theory::Endless)
        ASSERT_EQ(symlink("/dev/zero", source.path().c_str()), 0);
    else
        ASSERT_EQ(mkfifo(source.path().c_str(), 0600), 0);
}

bool write_text(int fd, const std::string& bytes) {
    return write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

// Starts the program with `kind` as its theory file, passes the title page, and waits until the
// program is in the theory file's read: for the pipe cut in a line, the picture shows its first
// line then (the picture is brought up to date before the wait for the file, as before a key).
void start_reading(PtyTerminal& terminal, TheorySource& source, Theory kind) {
    ASSERT_TRUE(terminal.wait_for_screen_text("НОРИС"));
    ASSERT_TRUE(terminal.settle());
    terminal.send(" ");
    if (kind == Theory::PipeStoppedMidLine) {
        ASSERT_TRUE(open_writer(terminal, source));
        ASSERT_TRUE(
            write_text(source.held, std::string("Строка 1"_cp) + "\r\n" + std::string("Стро"_cp)));
        ASSERT_TRUE(terminal.wait_for_text(2, 3, "Строка 1")) << terminal.screen_text();
    } else {
        // Give it a moment in the endless read or in the wait for a writer.
        EXPECT_FALSE(terminal.wait_exit(300ms).has_value());
    }
    ASSERT_TRUE(terminal.running());
}

PtyOptions in_directory(const TheorySource& source) {
    PtyOptions options = program_options();
    options.working_directory = source.directory.path();
    return options;
}

struct EndCase {
    std::string name;
    Theory theory;
    int signal;         // sent to the process, or 0
    const char* typed;  // typed on the terminal, or nullptr
    int exit_code;
    unsigned char interrupt_key;  // the terminal's intr character; 0: none
};

class BlockingTheory : public ::testing::TestWithParam<EndCase> {};

TEST_P(BlockingTheory, EndsWhileReading) {
    const EndCase& end = GetParam();
    TheorySource source;
    ASSERT_NO_FATAL_FAILURE(make_theory(source, end.theory));
    PtyOptions options = in_directory(source);
    options.interrupt_key = end.interrupt_key;
    PtyTerminal terminal(options);
    ASSERT_NO_FATAL_FAILURE(start_reading(terminal, source, end.theory));
    if (end.typed != nullptr)
        terminal.send(end.typed);
    else
        terminal.signal(end.signal);
    EXPECT_EQ(terminal.wait_exit(std::chrono::seconds(5)), end.exit_code);
    EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.text_at(1, 1, 1), "╒") << "the picture stays";
    if (end.exit_code == 255) {
        EXPECT_TRUE(terminal.screen_contains("^C")) << terminal.screen_text();
    }
}

std::vector<EndCase> end_cases() {
    std::vector<EndCase> cases;
    const struct {
        const char* name;
        Theory theory;
    } theories[] = {{"Endless", Theory::Endless},
                    {"SilentPipe", Theory::SilentPipe},
                    {"PipeStoppedMidLine", Theory::PipeStoppedMidLine}};
    const struct {
        const char* name;
        int signal;
        const char* typed;
        int exit_code;
        unsigned char interrupt_key = 003;
    } ends[] = {{"CtrlC", 0, "\x03", 255},          {"CtrlCAsAByte", 0, "\x03", 255, 0},
                {"CtrlBackslash", 0, "\x1c", 131},  {"Sigint", SIGINT, nullptr, 255},
                {"Sigterm", SIGTERM, nullptr, 143}, {"Sighup", SIGHUP, nullptr, 129}};
    for (const auto& theory : theories)
        for (const auto& end : ends)
            cases.push_back({std::string(theory.name) + "_" + end.name, theory.theory, end.signal,
                             end.typed, end.exit_code, end.interrupt_key});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Ends, BlockingTheory, ::testing::ValuesIn(end_cases()),
                         named_cases::CaseName());

// Ctrl+Z while the pipe has no writer: the terminal is given back and the process stops; SIGCONT
// brings the same picture back and the wait goes on. Then a writer delivers the text, cut in the
// middle of a line, and the three pages and the menu follow as from a file.
TEST(BlockingTheorySuspend, CtrlZStopsTheWaitAndTheTextThatComesLaterIsShown) {
    TheorySource source;
    ASSERT_NO_FATAL_FAILURE(make_theory(source, Theory::SilentPipe));
    PtyTerminal terminal(in_directory(source));
    ASSERT_NO_FATAL_FAILURE(start_reading(terminal, source, Theory::SilentPipe));
    ASSERT_TRUE(terminal.settle());
    // The picture: the 24 rows the program draws, their colours, and the cursor (hidden here).
    auto picture = [&] {
        return viewer_cells(terminal, terminal.columns(), terminal.rows()) +
               (terminal.cursor_visible() ? "shown" : "");
    };
    const std::string before = picture();
    EXPECT_EQ(terminal.cell(2, 3).bg, 5) << "the first page was begun before the wait";

    terminal.send("\x1a");
    ASSERT_TRUE(terminal.wait_until([&] { return process_state(terminal.pid()) == 'T'; }))
        << "not stopped";
    terminal.settle(60ms);
    EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
    EXPECT_TRUE(terminal.cursor_visible());
    EXPECT_EQ(terminal.cursor_row(), 25) << "below the picture";

    terminal.signal(SIGCONT);
    ASSERT_TRUE(terminal.wait_until([&] { return picture() == before; })) << terminal.screen_text();
    EXPECT_NE(terminal.terminal_settings(), terminal.initial_terminal_settings()) << "raw again";

    const std::string text = numbered_theory(60);
    ASSERT_TRUE(open_writer(terminal, source));
    ASSERT_TRUE(write_text(source.held, text.substr(0, 15)));  // "Строка 1\r\nСтрок"
    ASSERT_TRUE(terminal.wait_for_text(2, 3, "Строка 1"));
    ASSERT_TRUE(write_text(source.held, text.substr(15)));
    close(source.held);
    source.held = -1;
    ASSERT_TRUE(terminal.wait_for_text(2, 22, "Строка 20")) << terminal.screen_text();
    ASSERT_TRUE(terminal.settle(60ms));
    EXPECT_EQ(terminal.text_at(2, 4, 8), "Строка 2");
    ASSERT_TRUE(send_and_wait_for_change(terminal, " "));
    EXPECT_EQ(terminal.text_at(2, 3, 9), "Строка 21");
    ASSERT_TRUE(send_and_wait_for_change(terminal, " "));
    EXPECT_EQ(terminal.text_at(2, 22, 9), "Строка 60");
    ASSERT_TRUE(send_and_wait_for_change(terminal, " "));
    ASSERT_TRUE(terminal.wait_for_screen_text("Меню")) << terminal.screen_text();
    EXPECT_TRUE(terminal.running());
}

// Keys typed while the pipe has no writer are typed ahead of the first page's wait, and it
// discards them: once the text comes, the page stays until a key is pressed while it is shown.
TEST(BlockingTheoryKeys, KeysTypedWhileItWaitsAreDiscardedAsTypedAhead) {
    TheorySource source;
    ASSERT_NO_FATAL_FAILURE(make_theory(source, Theory::SilentPipe));
    PtyTerminal terminal(in_directory(source));
    ASSERT_NO_FATAL_FAILURE(start_reading(terminal, source, Theory::SilentPipe));
    for (const char* typed : {" ", "\r", "\x1b[B", "x"}) {
        terminal.send(typed);
        ASSERT_TRUE(terminal.settle(60ms));
    }
    ASSERT_TRUE(terminal.running());
    ASSERT_TRUE(open_writer(terminal, source));
    ASSERT_TRUE(write_text(source.held, numbered_theory(60)));
    ASSERT_TRUE(terminal.wait_for_text(2, 22, "Строка 20")) << terminal.screen_text();
    ASSERT_TRUE(terminal.settle(300ms));
    EXPECT_EQ(terminal.text_at(2, 3, 9), "Строка 1 ") << terminal.screen_text();
    ASSERT_TRUE(send_and_wait_for_change(terminal, " "));
    EXPECT_EQ(terminal.text_at(2, 3, 9), "Строка 21") << terminal.screen_text();
}

}  // namespace
