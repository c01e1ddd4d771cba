// The life of the real binary on a terminal, as a terminal user lives it: the terminal resized
// under it (too small for a while), Ctrl+Z and `fg`, keys typed ahead, the ends it did not choose
// (SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, any other deadly signal, the terminal closed, the output's
// terminal hung up, a wait that fails), a terminal that stops reading, no terminal at all, and a
// long idle wait. After each end where the terminal remains, it must be as the program found it:
// its settings, a visible cursor of the default shape, and the default colours.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/e2e_session.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_runner.h"

extern char** environ;

namespace {

using named_cases::PrintTo;

using namespace std::chrono_literals;

// The 80x24 cells the program draws (row 25 never is) as a viewer sees them, with the cursor
// where it is shown: a blank's foreground and blink are not seen, but under the cursor.
std::string picture(const PtyTerminal& t) {
    std::string out = viewer_cells(t, 80, 24);
    if (t.cursor_visible())
        out += "cursor " + std::to_string(t.cursor_column()) + ',' + std::to_string(t.cursor_row());
    return out;
}

bool blank_beyond_picture(const PtyTerminal& t) {
    for (int row = 1; row <= t.rows(); ++row)
        for (int column = row <= 24 ? 81 : 1; column <= t.columns(); ++column)
            if (t.cell(column, row).ch != U' ') return false;
    return true;
}

// The program's terminal, from its standard input: the test writes to it after the program has
// given it back, to see in which colours the next character comes out.
std::string terminal_path(pid_t pid) {
    char path[PATH_MAX];
    std::string link = "/proc/" + std::to_string(pid) + "/fd/0";
    ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
    return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}

// Read system calls the process has made so far (/proc/<pid>/io).
long read_calls(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/io");
    for (std::string field; file >> field;) {
        long value = -1;
        file >> value;
        if (field == "syscr:") return value;
    }
    return -1;
}

// Polls `done` every 10 ms for at most `limit`: a generous bound on what must happen at once.
template <typename Done>
bool within(std::chrono::milliseconds limit, Done done) {
    for (auto deadline = std::chrono::steady_clock::now() + limit;
         std::chrono::steady_clock::now() < deadline;) {
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return done();
}

// The terminal as the program found it: settings, cursor shown in the default shape (DECSCUSR 0
// reads as libvterm's block), and a character written now in the default colours.
void expect_terminal_given_back(PtyTerminal& t, const std::string& tty) {
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
    EXPECT_TRUE(t.cursor_visible());
    EXPECT_EQ(t.cursor_shape(), 1);
    int column = t.cursor_column(), row = t.cursor_row();
    int fd = open(tty.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(fd, 0) << tty;
    EXPECT_EQ(write(fd, "Z", 1), 1);
    close(fd);
    ASSERT_TRUE(t.wait_until([&] { return t.cell(column, row).ch == U'Z'; })) << t.screen_text();
    ScreenCell z = t.cell(column, row);
    EXPECT_TRUE(z.fg_default && z.bg_default && !z.blink) << "colours not reset";
}

// Menu item 1, direct addressing, with the first two digits of the code typed: the program waits
// in the code field, its cursor shown as an underline after "10".
void start_code_101(PtyTerminal& t) {
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    ASSERT_TRUE(send_and_wait_for_change(t, "\r"));
    ASSERT_TRUE(send_and_wait_for_change(t, "1"));
    ASSERT_TRUE(send_and_wait_for_change(t, "0"));
    ASSERT_EQ(t.text_at(35, 8, 2), "10");
    ASSERT_TRUE(t.cursor_visible());
    ASSERT_EQ(t.cursor_shape(), 2);
}

// The code field still holds "10": the third digit and Enter give the result for 101 (window row
// 5 + 14, terminal row 20).
void finish_code_101(PtyTerminal& t) {
    ASSERT_TRUE(send_and_wait_for_change(t, "1"));
    ASSERT_TRUE(send_and_wait_for_change(t, "\r"));
    EXPECT_EQ(t.text_at(35, 8, 3), "101");
    EXPECT_EQ(t.text_at(14, 20, 15), "Aисп = Aк = 101") << t.screen_text();
}

bool shows_notice(const PtyTerminal& t, const std::string& found) {
    std::string notice = "Нужен терминал 80x24, сейчас " + found + " / Need 80x24, now " + found;
    if (t.row_text(1).rfind(notice, 0) != 0) return false;
    for (int row = 2; row <= t.rows(); ++row)
        if (t.row_text(row) != std::string(static_cast<std::size_t>(t.columns()), ' '))
            return false;
    return !t.cursor_visible();
}

TEST(TerminalResize, NoticeWhenTooSmallAndTheSameScreenBackWithTheCodeStillHalfTyped) {
    // 80x24 is enough: the whole screen but row 25, nothing scrolled.
    PtyTerminal t{program_options(80, 24)};
    ASSERT_NO_FATAL_FAILURE(start_code_101(t));
    EXPECT_EQ(t.cell(1, 1).ch, U'╒');
    EXPECT_EQ(t.cell(80, 24).ch, U'╛');
    std::string before = picture(t);

    t.resize(60, 20);
    ASSERT_TRUE(t.wait_until([&] { return shows_notice(t, "60x20"); })) << t.screen_text();

    t.resize(100, 30);  // larger than needed: the picture at the top-left, blanks beyond
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == before; })) << t.screen_text();
    EXPECT_TRUE(blank_beyond_picture(t));

    t.resize(80, 25);
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == before; })) << t.screen_text();
    EXPECT_EQ(t.row_text(25), std::string(80, ' '));
    ASSERT_NO_FATAL_FAILURE(finish_code_101(t));
}

TEST(TerminalResize, ATheoryPageAndTheExitPromptSurviveIt) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(t.wait_for_screen_text("НОРИС") && t.settle(60ms));
    ASSERT_TRUE(send_and_wait_for_change(t, " "));  // theory page 1
    ASSERT_TRUE(send_and_wait_for_change(t, " "));  // theory page 2
    std::string page_two = picture(t);
    t.resize(79, 25);
    ASSERT_TRUE(t.wait_until([&] { return shows_notice(t, "79x25"); })) << t.screen_text();
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == page_two; })) << t.screen_text();
    // Still on page 2: one key to page 3, one more to the menu.
    ASSERT_TRUE(send_and_wait_for_change(t, " "));
    EXPECT_FALSE(t.screen_contains("Меню"));
    ASSERT_TRUE(send_and_wait_for_change(t, " "));
    ASSERT_TRUE(t.wait_for_screen_text("Меню"));

    ASSERT_TRUE(send_and_wait_for_change(t, "\x1bx"));
    ASSERT_EQ(t.text_at(51, 19, 11), "Выход Y/N ?");
    std::string prompt = picture(t);
    t.resize(80, 23);
    ASSERT_TRUE(t.wait_until([&] { return shows_notice(t, "80x23"); })) << t.screen_text();
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == prompt; })) << t.screen_text();
    t.send("y");  // the prompt still waits for its answer
    EXPECT_EQ(t.wait_exit(), 1);
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
}

TEST(TerminalSuspend, CtrlZGivesTheTerminalBackAndStopsAndSigcontRepaintsTheSameScreen) {
    PtyTerminal t{program_options()};
    ASSERT_NO_FATAL_FAILURE(start_code_101(t));
    std::string tty = terminal_path(t.pid());
    std::string before = picture(t);

    t.send("\x1a");  // Ctrl+Z: SIGTSTP from the terminal
    ASSERT_TRUE(t.wait_until([&] { return process_state(t.pid()) == 'T'; })) << "not stopped";
    t.settle(60ms);
    ASSERT_NO_FATAL_FAILURE(expect_terminal_given_back(t, tty));
    EXPECT_EQ(t.cursor_row(), 25);  // below the picture, which stays
    EXPECT_EQ(t.cell(1, 1).ch, U'╒');

    t.signal(SIGCONT);
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == before; })) << t.screen_text();
    EXPECT_EQ(t.row_text(25), std::string(80, ' '));                  // the test's "Z" is gone
    EXPECT_NE(t.terminal_settings(), t.initial_terminal_settings());  // raw again
    EXPECT_EQ(t.cursor_shape(), 2);
    ASSERT_NO_FATAL_FAILURE(finish_code_101(t));

    // Suspended a second time from the result, and continued again.
    before = picture(t);
    t.send("\x1a");
    ASSERT_TRUE(t.wait_until([&] { return process_state(t.pid()) == 'T'; })) << "not stopped";
    t.signal(SIGCONT);
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == before; })) << t.screen_text();
    EXPECT_TRUE(t.running());
}

// The program as a job of a shell with job control: the shell must see it stopped by SIGTSTP
// (status 128 + 20), find its terminal given back, and `fg` must bring the same screen back.
TEST(TerminalSuspend, AsAShellJobItStopsWithSigtstpAndFgBringsItBack) {
    PtyOptions options = program_options();
    options.program = "/bin/bash";
    options.arguments = {"-c",
                         "set -m; ./addrmodes; echo \"stopped with $?\"; read line; fg; "
                         "echo \"ended with $?\"; read line"};
    PtyTerminal t{options};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    std::string before = picture(t);

    t.send("\x1a");
    ASSERT_TRUE(t.wait_for_screen_text("stopped with 148")) << t.screen_text();
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
    EXPECT_TRUE(t.cursor_visible());

    t.send("\r");  // the shell's `fg`
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == before; })) << t.screen_text();
    ASSERT_TRUE(send_and_wait_for_change(t, "\x1bx"));
    t.send("y");
    ASSERT_TRUE(t.wait_for_screen_text("ended with 1")) << t.screen_text();
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
    t.send("\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

// Killed while stopped, as `kill %1` does it (SIGTERM, then SIGCONT): the program, continued in
// the background, must end at once without taking the terminal from the shell again (which would
// stop it anew on SIGTTOU). Started in the background and brought to the foreground, so that the
// shell keeps its exit status for `wait`; until the shell has heard of the continue, `wait` still
// sees the job stopped (148), hence the loop.
TEST(TerminalSuspend, KilledWhileStoppedItEndsWithoutTakingTheTerminalAgain) {
    PtyOptions options = program_options();
    options.program = "/bin/bash";
    options.arguments = {"-c",
                         "set -m; ./addrmodes & pid=$!; fg %1; echo \"stopped with $?\"; "
                         "read line; kill -TERM $pid; kill -CONT $pid; "
                         "s=148; while [ $s = 148 ]; do wait $pid 2>/dev/null; s=$?; done; "
                         "echo \"ended with $s\"; read line"};
    PtyTerminal t{options};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    t.send("\x1a");
    ASSERT_TRUE(t.wait_for_screen_text("stopped with 148")) << t.screen_text();
    t.send("\r");
    ASSERT_TRUE(t.wait_for_screen_text("ended with 143")) << t.screen_text();
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
    t.send("\r");
    EXPECT_EQ(t.wait_exit(), 0);
}

// ---- Keys typed ahead of the final wait -----------------------------------------------------

// The Enter that completes the code and an Esc in one read (a laggy link, a paste): the Esc is
// typed ahead of the result's wait and discarded with it; the result stays until the next key.
TEST(TypedAhead, AnEscThatCameWithTheEnterIsDiscardedAndTheResultStays) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    ASSERT_TRUE(send_and_wait_for_change(t, "\r"));
    for (const char* digit : {"1", "0", "1"})
        ASSERT_TRUE(send_and_wait_for_change(t, digit));
    ASSERT_TRUE(send_and_wait_for_change(t, "\r\x1b"));
    ASSERT_TRUE(t.settle(300ms));
    EXPECT_EQ(t.text_at(14, 20, 15), "Aисп = Aк = 101") << t.screen_text();
    EXPECT_FALSE(t.screen_contains("Меню"));
    // The next key repeats the demonstration: its screen again, the result gone.
    ASSERT_TRUE(send_and_wait_for_change(t, " "));
    EXPECT_EQ(t.text_at(30, 4, 20), "│ ПРЯМАЯ АДРЕСАЦИЯ │") << t.screen_text();
    EXPECT_NE(t.text_at(14, 20, 15), "Aисп = Aк = 101");
}

// ---- The terminal too small -----------------------------------------------------------------

// The notice fits the terminal: on as many lines as it needs, the sizes alone where the words
// do not fit; nothing else on the screen, no cursor.
TEST(TooSmall, TheNoticeFitsTheWidthWithTheSizeFoundAlwaysVisible) {
    struct Case {
        int columns, rows;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {30, 6, {"Нужен терминал 80x24,", "сейчас 30x6", "Need 80x24, now 30x6"}},
        {10, 3, {"80x24 >", "10x3"}},
    };
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    for (const Case& c : cases) {
        t.resize(c.columns, c.rows);
        auto shown = [&] {
            for (int row = 1; row <= c.rows; ++row) {
                std::string expected = row <= static_cast<int>(c.lines.size())
                                           ? c.lines[static_cast<std::size_t>(row - 1)]
                                           : "";
                std::string text = t.row_text(row);
                text.erase(text.find_last_not_of(' ') + 1);
                if (text != expected) return false;
            }
            return !t.cursor_visible();
        };
        EXPECT_TRUE(t.wait_until(shown)) << c.columns << "x" << c.rows << "\n" << t.screen_text();
    }
}

// Keys typed at the notice are dropped: no bar moved unseen, no exit confirmed unseen; the menu
// comes back exactly as it was left and still answers.
TEST(TooSmall, KeysTypedAtTheNoticeAreDroppedAndTheScreenComesBackAsLeft) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    ASSERT_TRUE(t.settle(60ms));
    std::string before = picture(t);
    t.resize(60, 20);
    ASSERT_TRUE(t.wait_for_screen_text("Need 80x24, now 60x20")) << t.screen_text();
    for (const char* typed : {"\x1b[B", "\x1b[B", "\x1bx", "y"}) {
        t.send(typed);
        ASSERT_TRUE(t.settle(100ms));
    }
    EXPECT_TRUE(t.running()) << "an exit was confirmed at the notice";
    t.resize(80, 25);
    ASSERT_TRUE(t.wait_until([&] { return picture(t) == before; })) << t.screen_text();
    ASSERT_TRUE(send_and_wait_for_change(t, "\x1b[B"));
    EXPECT_EQ(t.cell(11, 9).bg, 1) << "the bar did not move from item 1 to item 2";
}

// ---- A terminal that stops reading ----------------------------------------------------------

// Repaints the menu by resizing the terminal, without reading a byte of it, until the program is
// blocked in a write: once the terminal's buffer is full (the kernel may still take one write
// past its limit), two more repaints are asked for, and the buffer is still full after them. The
// program then waits with a frame it cannot write: in write(), or, where it reads Ctrl+C as a
// byte, in the wait for room beside its input. False if it never blocks.
bool block_in_write(PtyTerminal& t) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        t.resize(attempt % 2 == 0 ? 81 : 80, 25);
        std::this_thread::sleep_for(5ms);
        if (!t.output_blocked()) continue;
        for (int more = 1; more <= 2; ++more) {
            t.resize((attempt + more) % 2 == 0 ? 81 : 80, 25);
            std::this_thread::sleep_for(50ms);
        }
        if (t.output_blocked()) return true;
    }
    return false;
}

struct BlockedCase {
    const char* name;
    int signal;                         // sent to the process, or 0
    const char* typed;                  // typed on the terminal, or nullptr
    int exit_code;                      // -1: the process stops instead
    unsigned char interrupt_key = 003;  // the terminal's intr character; 0: none
};

class BlockedOutput : public ::testing::TestWithParam<BlockedCase> {};

// Ctrl+C and Ctrl+Z sent as signals act within a second although the terminal does not read, as
// SIGTERM does, and so does Ctrl+C typed as a byte: the terminal's settings given back, what could
// not be written dropped.
TEST_P(BlockedOutput, TheSignalActsAtOnceAndTheTerminalIsGivenBack) {
    const BlockedCase& c = GetParam();
    PtyOptions options = program_options();
    options.interrupt_key = c.interrupt_key;
    PtyTerminal t{options};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    ASSERT_TRUE(block_in_write(t)) << "the program never blocked in a write";
    if (c.signal != 0) t.signal(c.signal);
    if (c.typed != nullptr) t.send(c.typed);
    if (c.exit_code >= 0) {
        ASSERT_TRUE(within(3s, [&] { return !t.running(); })) << "still running";
        EXPECT_EQ(t.wait_exit(), c.exit_code);
    } else {
        ASSERT_TRUE(within(3s, [&] { return process_state(t.pid()) == 'T'; })) << "not stopped";
    }
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
}

INSTANTIATE_TEST_SUITE_P(Signals, BlockedOutput,
                         ::testing::Values(BlockedCase{"CtrlC", SIGINT, nullptr, 255},
                                           BlockedCase{"CtrlCAsAByte", 0, "\x03", 255, 0},
                                           BlockedCase{"Sigterm", SIGTERM, nullptr, 143},
                                           BlockedCase{"CtrlZ", SIGTSTP, nullptr, -1}),
                         named_cases::CaseName());

// The foreground process group of the process's controlling terminal (/proc/<pid>/stat, field 8),
// or -1.
pid_t foreground_group(pid_t pid) {
    std::vector<std::string> fields = process_stat(pid);
    return fields.size() > 8 - 3 ? std::stoi(fields[8 - 3]) : -1;
}

// Moves the program to the background of its terminal while it runs, as any process of its session
// may (tcsetpgrp, with SIGTTOU ignored), though no shell does: a process forked before the
// program's exec, in a group of its own, which takes the terminal's foreground when the test
// writes a byte to a named pipe, and ends when the test closes it. The program starts with SIGTTIN
// and SIGTTOU ignored, so that the kernel lets it touch the terminal from the background.
class ForegroundTaker {
  public:
    ForegroundTaker() { mkfifo(pipe_.c_str(), 0600); }
    ~ForegroundTaker() {
        if (writer_ >= 0) close(writer_);
    }
    // For PtyOptions::before_exec: async-signal-safe calls only.
    std::function<void()> in_child() const {
        return [path = pipe_] {
            signal(SIGTTIN, SIG_IGN);
            signal(SIGTTOU, SIG_IGN);
            if (fork() != 0) return;
            // Nothing of the harness's stays open here (its pipe that reports a failed exec).
            for (int fd = 3; fd < 1024; ++fd)
                close(fd);
            setpgid(0, 0);
            int fd = open(path.c_str(), O_RDONLY);
            char byte;
            if (fd >= 0 && read(fd, &byte, 1) == 1) tcsetpgrp(STDIN_FILENO, getpgrp());
            while (fd >= 0 && read(fd, &byte, 1) > 0) {
            }
            _exit(0);
        };
    }
    // Takes the foreground from `program`; true once it is no longer the foreground group.
    bool take_from(pid_t program) {
        for (int slice = 0; slice < 500 && writer_ < 0; ++slice) {
            writer_ = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer_ < 0) std::this_thread::sleep_for(10ms);  // no reader yet
        }
        if (writer_ < 0 || write(writer_, "x", 1) != 1) return false;
        return within(5s, [&] {
            pid_t group = foreground_group(program);
            return group > 0 && group != program;
        });
    }

  private:
    ScratchDirectory directory_;
    std::string pipe_ = directory_.path() + "/take";
    int writer_ = -1;
};

struct EndCase {
    const char* name;
    int signal;         // sent to the process, or 0
    const char* typed;  // typed on the terminal, or nullptr
    int exit_code;      // -1: the process stops instead
    // A crash only restores the settings from its signal handler; the cursor stays where it was.
    bool cursor_below_picture = true;
    // Moved to the background first, with SIGTTIN and SIGTTOU ignored (see ForegroundTaker).
    bool in_background = false;
};

class TerminalEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(TerminalEnds, EndsWithItsCodeAndGivesTheTerminalBack) {
    const EndCase& end = GetParam();
    ForegroundTaker taker;
    PtyOptions options = program_options();
    if (end.in_background) options.before_exec = taker.in_child();
    PtyTerminal t{options};
    ASSERT_NO_FATAL_FAILURE(start_code_101(t));
    std::string tty = terminal_path(t.pid());
    if (end.in_background) {
        ASSERT_TRUE(taker.take_from(t.pid())) << "still in the foreground";
    }
    if (end.signal != 0) t.signal(end.signal);
    if (end.typed != nullptr) t.send(end.typed);
    if (end.exit_code >= 0) {
        EXPECT_EQ(t.wait_exit(), end.exit_code);
    } else {
        ASSERT_TRUE(t.wait_until([&] { return process_state(t.pid()) == 'T'; })) << "not stopped";
        ASSERT_TRUE(t.settle(60ms));
    }
    ASSERT_NO_FATAL_FAILURE(expect_terminal_given_back(t, tty));
    EXPECT_EQ(t.text_at(30, 4, 20), "│ ПРЯМАЯ АДРЕСАЦИЯ │");  // the picture stays
    if (end.cursor_below_picture) {
        EXPECT_EQ(t.cursor_row(), 25);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ends, TerminalEnds,
    ::testing::Values(EndCase{"Sigterm", SIGTERM, nullptr, 143},
                      EndCase{"Sighup", SIGHUP, nullptr, 129},
                      EndCase{"Sigquit", SIGQUIT, nullptr, 131},
                      EndCase{"Sigpipe", SIGPIPE, nullptr, 128 + SIGPIPE},
                      EndCase{"CtrlBackslash", 0, "\x1c", 131},
                      EndCase{"Crash", SIGSEGV, nullptr, 128 + SIGSEGV, false},
                      // Every other signal whose default action ends the process: as a crash.
                      EndCase{"Sigusr1", SIGUSR1, nullptr, 128 + SIGUSR1, false},
                      EndCase{"Sigusr2", SIGUSR2, nullptr, 128 + SIGUSR2, false},
                      EndCase{"Sigalrm", SIGALRM, nullptr, 128 + SIGALRM, false},
                      EndCase{"Sigxcpu", SIGXCPU, nullptr, 128 + SIGXCPU, false},
                      EndCase{"Sigxfsz", SIGXFSZ, nullptr, 128 + SIGXFSZ, false},
                      EndCase{"Sigvtalrm", SIGVTALRM, nullptr, 128 + SIGVTALRM, false},
                      EndCase{"Sigprof", SIGPROF, nullptr, 128 + SIGPROF, false},
                      EndCase{"Sigio", SIGIO, nullptr, 128 + SIGIO, false},
                      EndCase{"Sigpwr", SIGPWR, nullptr, 128 + SIGPWR, false},
                      EndCase{"Sigsys", SIGSYS, nullptr, 128 + SIGSYS, false},
                      EndCase{"Sigtrap", SIGTRAP, nullptr, 128 + SIGTRAP, false},
                      EndCase{"Sigstkflt", SIGSTKFLT, nullptr, 128 + SIGSTKFLT, false},
                      EndCase{"Sigrtmin", SIGRTMIN, nullptr, 128 + SIGRTMIN, false},
                      EndCase{"Sigrtmax", SIGRTMAX, nullptr, 128 + SIGRTMAX, false},
                      // Where it may touch the terminal from the background (SIGTTOU ignored), it
                      // gives back from there what it drew; a read there (EIO) is no hangup: it
                      // stops as on Ctrl+Z.
                      EndCase{"SigtermInTheBackground", SIGTERM, nullptr, 143, true, true},
                      EndCase{"CrashInTheBackground", SIGSEGV, nullptr, 128 + SIGSEGV, false, true},
                      EndCase{"KeyReadInTheBackground", 0, " ", -1, true, true}),
    named_cases::CaseName());

// ---- Without the harness: a terminal the test can close, and no terminal at all -------------

struct Pty {
    int master = -1;
    std::string slave;
};

Pty open_pty() {
    Pty pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty.master < 0 || grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) return pty;
    pty.slave = ptsname(pty.master);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(pty.master, TIOCSWINSZ, &size);
    return pty;
}

// Starts the program in its build directory, in a new session, on the three descriptors that
// `open_fd` opens in the child (it returns -1 on failure). With `controlling`, standard input's
// terminal becomes the session's controlling terminal, as a terminal emulator starts a shell.
template <typename OpenFd>
pid_t start_program(OpenFd open_fd, bool controlling) {
    std::string binary = ADDRMODES_BINARY;
    std::string directory = addrmodes_binary_directory();
    pid_t pid = fork();
    if (pid != 0) return pid;
    setsid();
    for (int target = 0; target < 3; ++target) {
        int fd = open_fd(target);
        if (fd < 0 || dup2(fd, target) < 0) _exit(126);
        if (fd > 2) close(fd);
    }
    if (controlling && ioctl(0, TIOCSCTTY, 0) != 0) _exit(126);
    if (chdir(directory.c_str()) != 0) _exit(126);
    char* argv[] = {binary.data(), nullptr};
    execve(binary.c_str(), argv, environ);
    _exit(127);
}

// The exit code, or 128 + the signal; -1 if the process has not ended within 10 s.
int wait_for_exit(pid_t pid) {
    for (int slice = 0; slice < 500; ++slice) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Reads the master until `text` has come (true) or 10 s have passed.
bool read_until(int master, const std::string& text) {
    std::string output;
    for (int slice = 0; slice < 500 && output.find(text) == std::string::npos; ++slice) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    }
    return output.find(text) != std::string::npos;
}

class TerminalClosed : public ::testing::TestWithParam<bool> {};

// Closing the emulator: as the controlling terminal, the kernel sends SIGHUP; as a terminal that
// is only open, the program sees its input end. Both end with 129.
TEST_P(TerminalClosed, EndsWith129) {
    bool controlling = GetParam();
    Pty pty = open_pty();
    ASSERT_FALSE(pty.slave.empty());
    pid_t pid = start_program(
        [&](int) { return open(pty.slave.c_str(), O_RDWR | (controlling ? 0 : O_NOCTTY)); },
        controlling);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(read_until(pty.master, "НОРИС"));
    close(pty.master);
    EXPECT_EQ(wait_for_exit(pid), 129);
}

INSTANTIATE_TEST_SUITE_P(Closed, TerminalClosed, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "ControllingTerminal"
                                                           : "OpenTerminal");
                         });

// The output's terminal hangs up while the input's stays: the next write fails (EIO) and the
// program ends as a hangup does, 129, the input terminal's settings given back.
TEST(OutputHangsUp, EndsWith129AndGivesTheInputTerminalBack) {
    Pty input = open_pty(), output = open_pty();
    ASSERT_FALSE(input.slave.empty() || output.slave.empty());
    // Held open here, to read the input terminal's settings from after the end.
    int input_slave = open(input.slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(input_slave, 0);
    termios initial{};
    ASSERT_EQ(tcgetattr(input_slave, &initial), 0);
    pid_t pid = start_program(
        [&](int target) {
            return open(target == 0 ? input.slave.c_str() : output.slave.c_str(),
                        O_RDWR | O_NOCTTY);
        },
        false);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(read_until(output.master, "НОРИС"));
    close(output.master);
    ASSERT_EQ(write(input.master, " ", 1), 1);  // the next page: a write to the hung-up terminal
    EXPECT_EQ(wait_for_exit(pid), 129);
    termios after{};
    ASSERT_EQ(tcgetattr(input_slave, &after), 0);
    EXPECT_EQ(after.c_iflag, initial.c_iflag);
    EXPECT_EQ(after.c_oflag, initial.c_oflag);
    EXPECT_EQ(after.c_lflag, initial.c_lflag);
    EXPECT_EQ(std::memcmp(after.c_cc, initial.c_cc, sizeof after.c_cc), 0);
    close(input_slave);
    close(input.master);
}

struct Redirection {
    const char* name;
    bool input_is_terminal;
    bool output_is_terminal;
};

class NotATerminal : public ::testing::TestWithParam<Redirection> {};

TEST_P(NotATerminal, OneLineOnStandardErrorExit64AndNothingDrawn) {
    const Redirection& r = GetParam();
    Pty pty = open_pty();
    ASSERT_FALSE(pty.slave.empty());
    char directory_template[] = "/tmp/addrmodes-notty-XXXXXX";
    ASSERT_NE(mkdtemp(directory_template), nullptr);
    std::string directory = directory_template;
    std::string output = directory + "/output", errors = directory + "/errors";
    pid_t pid = start_program(
        [&](int target) {
            if (target == 0)
                return r.input_is_terminal ? open(pty.slave.c_str(), O_RDONLY | O_NOCTTY)
                                           : open("/dev/null", O_RDONLY);
            if (target == 1)
                return r.output_is_terminal
                           ? open(pty.slave.c_str(), O_WRONLY | O_NOCTTY)
                           : open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            return open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        },
        false);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(wait_for_exit(pid), 64);

    std::string message = read_file(errors);
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(message.find('\x1b'), std::string::npos);
    if (!r.output_is_terminal) {
        EXPECT_EQ(read_file(output), "");
    } else {
        int flags = fcntl(pty.master, F_GETFL);
        fcntl(pty.master, F_SETFL, flags | O_NONBLOCK);
        char byte;
        EXPECT_LE(read(pty.master, &byte, 1), 0) << "something was drawn";
    }
    close(pty.master);
    unlink(output.c_str());
    unlink(errors.c_str());
    rmdir(directory.c_str());
}

INSTANTIATE_TEST_SUITE_P(Redirections, NotATerminal,
                         ::testing::Values(Redirection{"InputFromDevNullOutputToFile", false,
                                                       false},
                                           Redirection{"OutputToFile", true, false},
                                           Redirection{"InputFromDevNull", false, true}),
                         named_cases::CaseName());

// ---- Idle -----------------------------------------------------------------------------------

// Waiting for a key is a blocking read: over seconds of idle the CPU time stays where it was (a
// busy loop would add about 100 ticks a second). Measured after a sequence cut short, whose
// resolution is the one timed wait, and in the menu.
TEST(TerminalIdle, WaitingForAKeyUsesNoCpu) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    t.send("\x1b[");
    t.settle(200ms);
    long before = t.child_cpu_ticks();
    ASSERT_GE(before, 0);
    std::this_thread::sleep_for(3s);
    long after = t.child_cpu_ticks();
    EXPECT_LE(after - before, 10) << "CPU ticks while idle";
    // Still waiting, and still answering.
    ASSERT_TRUE(send_and_wait_for_change(t, "\x1b[B"));
    EXPECT_EQ(t.cell(11, 9).bg, 1);
}

// ---- A wait that fails ----------------------------------------------------------------------

// With no descriptors allowed any more, poll fails (EINVAL) at every try: the program must end as
// a hangup, its terminal given back, not retry at full speed.
TEST(FailingWait, EndsAsAHangupInsteadOfSpinning) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    rlimit none{0, 0};
    rlimit old{};
    ASSERT_EQ(prlimit(t.pid(), RLIMIT_NOFILE, nullptr, &old), 0);
    none.rlim_max = old.rlim_max;
    ASSERT_EQ(prlimit(t.pid(), RLIMIT_NOFILE, &none, nullptr), 0);
    t.send("\x1b[B");
    EXPECT_EQ(t.wait_exit(), 129);
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
}

// ---- The wake-up pipe -----------------------------------------------------------------------

// A key costs one read, of the terminal: the signals' wake-up pipe is read only when a signal has
// written to it.
TEST(WakeUpPipe, AKeyCostsOneReadOfTheTerminalOnly) {
    PtyTerminal t{program_options()};
    ASSERT_TRUE(pass_to_menu(t)) << t.screen_text();
    ASSERT_TRUE(t.settle(60ms));
    long before = read_calls(t.pid());
    ASSERT_GE(before, 0);
    constexpr int Keys = 10;
    for (int key = 0; key < Keys; ++key)
        ASSERT_TRUE(send_and_wait_for_change(t, key % 2 == 0 ? "\x1b[B" : "\x1b[A"));
    long reads = read_calls(t.pid()) - before;
    EXPECT_GE(reads, Keys);
    EXPECT_LE(reads, Keys + Keys / 2) << "reads for " << Keys << " keys";
}

}  // namespace
