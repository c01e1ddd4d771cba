// Ends forced on the real binary where it waits in a corner: the wait for a theory file that
// blocks (a named pipe whose writer is silent, a terminal) when poll starts failing, a start with
// no descriptor left for the signals' wake-up pipe, Ctrl+C arriving as a byte (the terminal's
// intr key turned off) while the theory file is waited for, the terminal's signal keys on a
// terminal that is not the program's controlling terminal, and a start in the background of a
// shell with SIGTTIN and SIGTTOU ignored. Each is seen from this process: the exit status, the
// terminal's settings against those before the start, the cursor, and the CPU time the program
// used (a wait that spins burns a second of it in a second).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/e2e_session.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_runner.h"

// The sanitizers' build (AddressSanitizer and UndefinedBehaviorSanitizer together): there the
// run time checks the first object of each class with the help of a pipe of its own, made before
// the program makes its own, and takes the lack of descriptors for a bad object.
#if defined(__SANITIZE_ADDRESS__)
#define SANITIZERS_BUILT_IN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SANITIZERS_BUILT_IN 1
#endif
#endif

namespace {

using named_cases::PrintTo;
using namespace std::chrono_literals;

enum class Theory {
    Shipped,            // the shipped file, in the build directory
    PipeWithoutWriter,  // a named pipe no one has opened for writing
    PipeSilentWriter,   // a named pipe held open by a writer that sends nothing
    Terminal,           // a pseudo-terminal on which nothing is typed
};

enum class Act {
    Nothing,
    LowerFileLimit,  // the open-file limit down to 1 while the program waits: poll fails (EINVAL)
    Type,            // `typed` typed on the program's terminal
};

enum class Start {
    OwnSession,             // its terminal its controlling terminal, as an emulator starts a shell
    NoControllingTerminal,  // a session of its own with no controlling terminal (setsid's start)
    // A job in the background of a shell with job control, SIGTTIN and SIGTTOU ignored: once the
    // job stops, the shell brings it to the foreground (its exit status is the program's).
    BackgroundJob,
};

struct ForcedEnd {
    const char* name;
    Theory theory;
    unsigned char interrupt_key;  // the terminal's intr character; 0: none
    rlim_t file_limit;            // the open-file limit the program starts with; 0: the test's
    Act act;
    int exit_code;
    bool draws;  // false: the program ends before it draws anything
    Start start = Start::OwnSession;
    const char* typed = "\x03";  // Ctrl+C
};

// Makes the file (a terminal's master is held from here on; a pipe's writer is opened later, once
// the program holds the reading end).
void make_theory(TheorySource& source, Theory theory) {
    if (theory == Theory::PipeWithoutWriter || theory == Theory::PipeSilentWriter) {
        ASSERT_EQ(mkfifo(source.path().c_str(), 0600), 0);
    } else if (theory == Theory::Terminal) {
        source.held = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(source.held, 0);
        ASSERT_EQ(grantpt(source.held), 0);
        ASSERT_EQ(unlockpt(source.held), 0);
        ASSERT_EQ(symlink(ptsname(source.held), source.path().c_str()), 0);
    }
}

class ForcedEnds : public ::testing::TestWithParam<ForcedEnd> {};

TEST_P(ForcedEnds, EndWithTheirCodeTheTerminalGivenBackAndNoSpin) {
    const ForcedEnd& end = GetParam();
    TheorySource source;
    ASSERT_NO_FATAL_FAILURE(make_theory(source, end.theory));
    PtyOptions options = program_options();
    if (end.theory != Theory::Shipped) options.working_directory = source.directory.path();
    options.interrupt_key = end.interrupt_key;
    options.controlling_terminal = end.start != Start::NoControllingTerminal;
    if (end.start == Start::BackgroundJob) {
        options.program = "/bin/bash";
        options.arguments = {"-c",
                             "set -m; trap '' TTIN TTOU; ./addrmodes & wait $!; fg %1 >/dev/null"};
    }
    const std::string errors = source.directory.path() + "/errors";
    // A shell with job control takes its terminal from its standard error.
    if (end.start != Start::BackgroundJob) options.standard_error = errors;
    if (end.file_limit != 0) {
#ifdef SANITIZERS_BUILT_IN
        GTEST_SKIP() << "the sanitizers need the descriptors this case takes away";
#endif
        options.before_exec = [limit = end.file_limit] {
            rlimit files{limit, limit};
            setrlimit(RLIMIT_NOFILE, &files);
        };
    }
    PtyTerminal t{options};

    if (end.draws) {
        ASSERT_TRUE(t.wait_for_screen_text("НОРИС")) << t.screen_text();
        ASSERT_TRUE(t.settle(60ms));
        t.send(" ");
        if (end.theory == Theory::PipeSilentWriter) {
            ASSERT_TRUE(open_writer(t, source));
        }
        // The first page is begun (magenta) before the wait for the file.
        ASSERT_TRUE(t.wait_until([&] { return t.cell(2, 3).bg == 5; })) << t.screen_text();
        ASSERT_TRUE(t.settle(100ms));
        ASSERT_TRUE(t.running());
    }
    if (end.act == Act::LowerFileLimit) {
        rlimit one{1, 1};
        ASSERT_EQ(prlimit(t.pid(), RLIMIT_NOFILE, &one, nullptr), 0);
        t.signal(SIGWINCH);  // the wait begins anew, with the limit in force
    } else if (end.act == Act::Type) {
        t.send(end.typed);
    }

    std::optional<int> exit_code = t.wait_exit(5s);
    if (!exit_code) {
        t.signal(SIGKILL);
        t.wait_exit();
    }
    EXPECT_EQ(exit_code, end.exit_code);
    ASSERT_TRUE(t.cpu_time().has_value());
    EXPECT_LT(*t.cpu_time(), 1s) << "CPU time used";
    EXPECT_EQ(t.terminal_settings(), t.initial_terminal_settings());
    EXPECT_TRUE(t.cursor_visible());
    if (!end.draws) {
        EXPECT_EQ(t.raw_output(), "") << "the terminal was touched";
        std::string message = read_file(errors);
        EXPECT_NE(message.find("cannot create the pipe for signals"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
        return;
    }
    EXPECT_EQ(t.text_at(1, 1, 1), "╒") << "the picture stays";
    if (end.exit_code == 255) {
        EXPECT_TRUE(t.screen_contains("^C")) << t.screen_text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ForcedEnds,
    ::testing::Values(
        ForcedEnd{"FailingPollWaitingForAPipeWithASilentWriter", Theory::PipeSilentWriter, 003, 0,
                  Act::LowerFileLimit, 129, true},
        ForcedEnd{"FailingPollWaitingForATerminal", Theory::Terminal, 003, 0, Act::LowerFileLimit,
                  129, true},
        // 0, 1 and 2 are open: descriptor 3 is the last one allowed, and a pipe needs two.
        ForcedEnd{"NoDescriptorsForTheWakeUpPipe", Theory::Shipped, 003, 4, Act::Nothing, 71,
                  false},
        ForcedEnd{"CtrlCAsAByteWaitingForAPipe", Theory::PipeWithoutWriter, 0, 0, Act::Type, 255,
                  true},
        // The keys a controlling terminal makes signals of act as their signals would: Ctrl+C
        // breaks, Ctrl+\ ends as SIGQUIT, and Ctrl+Z is dropped: nothing could continue a stop.
        ForcedEnd{"CtrlCWithoutAControllingTerminal", Theory::Shipped, 003, 0, Act::Type, 255, true,
                  Start::NoControllingTerminal},
        ForcedEnd{"CtrlBackslashWithoutAControllingTerminal", Theory::Shipped, 003, 0, Act::Type,
                  131, true, Start::NoControllingTerminal, "\x1c"},
        ForcedEnd{"CtrlZThenCtrlCWithoutAControllingTerminal", Theory::Shipped, 003, 0, Act::Type,
                  255, true, Start::NoControllingTerminal, "\x1a\x03"},
        // It waits for the foreground before it takes the terminal; the page's key is then read.
        ForcedEnd{"StartedInTheBackgroundWithTtinAndTtouIgnored", Theory::Shipped, 003, 0,
                  Act::Type, 255, true, Start::BackgroundJob}),
    named_cases::CaseName());

}  // namespace
