// The terminal core over a fake line: bytes typed at given times of a fake clock, everything the
// core writes kept, the end of the process observed. The core is what the terminal device, the web
// device and the benchmarks run; here it runs alone.
#include "console/terminal_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "console/keys.h"
#include "tests/support/named_cases.h"

namespace {

using named_cases::PrintTo;

// Thrown where the process would end.
struct Exited {
    int code;
};
// Thrown when the core waits for input that will never come.
struct NothingMoreTyped {};

// What happens outside the key stream, at a time of the fake clock, as a device reports it.
enum class Happening { Resize, Suspend, Continue, End };

class FakeTerminal final : private Transport, private TerminalHooks {
  public:
    explicit FakeTerminal(int columns = 80, int rows = 25)
        : size_{columns, rows}, core_(*this, *this) {
        reset_console();
        attach_terminal(core_);
    }
    ~FakeTerminal() { detach_terminal(core_); }

    // Bytes that arrive `at_ms` on the clock, or at once; none: the input ends then.
    void type(std::string bytes, long long at_ms = -1) {
        events_.push_back({at_ms < 0 ? clock_ : at_ms, std::move(bytes)});
    }
    // The terminal's size changes `at_ms` on the clock (as SIGWINCH tells the terminal device).
    void resize(int columns, int rows, long long at_ms) {
        events_.push_back({at_ms, {}, Happening::Resize, columns, rows});
    }
    // A signal's event `at_ms` on the clock: Ctrl+Z, a continue after a stop not the program's
    // own, or an end by `signal`.
    void signal(Happening what, long long at_ms, int signal = 0) {
        events_.push_back({at_ms, {}, what, 0, 0, signal});
    }
    // The next wait ends so, whatever is typed.
    void break_line() { hangup_ = true; }
    // While the process is stopped, an end comes (`kill %1`: SIGTERM, then SIGCONT).
    void end_while_stopped(int signal) { end_while_stopped_ = signal; }

    std::string output;
    bool raw = false;
    int taken = 0;
    long long clock_ = 0;
    std::vector<int> timeouts;  // of every wait
    // What had been written when the process stopped, and whether the terminal was raw then.
    std::vector<std::string> stops;
    bool raw_when_stopped = false;

  private:
    struct Event {
        long long at_ms;
        std::string bytes;
        std::optional<Happening> happening = std::nullopt;
        int columns = 0, rows = 0;
        int signal = 0;
    };

    bool due(long long until) const { return !events_.empty() && events_.front().at_ms <= until; }

    bool write_bytes(std::string_view bytes) override {
        output.append(bytes);
        return true;
    }
    int read_bytes(std::uint8_t* buffer, int capacity) override {
        if (!due(clock_) || events_.front().happening) return 0;
        Event& next = events_.front();
        if (next.bytes.empty()) return -1;
        int n = std::min(capacity, static_cast<int>(next.bytes.size()));
        std::memcpy(buffer, next.bytes.data(), static_cast<std::size_t>(n));
        next.bytes.erase(0, static_cast<std::size_t>(n));
        if (next.bytes.empty()) events_.pop_front();
        return n;
    }
    std::optional<TerminalEvent> pending_event() override {
        using Kind = TerminalEvent::Kind;
        if (!due(clock_) || !events_.front().happening) return std::nullopt;
        Event next = events_.front();
        events_.pop_front();
        switch (*next.happening) {
            case Happening::Resize:
                size_ = {next.columns, next.rows};
                return TerminalEvent{Kind::Resized, next.columns, next.rows};
            case Happening::Suspend:
                return TerminalEvent{Kind::Suspend};
            case Happening::Continue:
                return TerminalEvent{Kind::Continued};
            case Happening::End:
                return TerminalEvent{Kind::Ended, 0, 0, next.signal};
        }
        return std::nullopt;
    }
    TerminalEvent wait(int timeout_ms) override {
        timeouts.push_back(timeout_ms);
        if (hangup_) return {TerminalEvent::Kind::Hangup};
        if (std::optional<TerminalEvent> event = pending_event()) return *event;
        long long until = timeout_ms < 0 ? LLONG_MAX : clock_ + timeout_ms;
        if (!due(until)) {
            if (timeout_ms < 0) throw NothingMoreTyped{};
            clock_ = until;
            return {TerminalEvent::Kind::Timeout};
        }
        clock_ = std::max(clock_, events_.front().at_ms);
        if (std::optional<TerminalEvent> event = pending_event()) return *event;
        return {TerminalEvent::Kind::Input};
    }
    long long now_ms() override { return clock_; }

    bool take_terminal() override {
        raw = true;
        ++taken;
        return true;
    }
    void give_terminal_back() override { raw = false; }
    TerminalSize terminal_size() override { return size_; }
    bool stop_process() override {
        stops.push_back(output);
        raw_when_stopped = raw;
        if (end_while_stopped_ == 0) return true;
        events_.push_front({clock_, {}, Happening::End, 0, 0, end_while_stopped_});
        return false;
    }
    [[noreturn]] void end_process(int exit_code, ProcessEnd, std::string_view,
                                  std::string_view) override {
        throw Exited{exit_code};
    }

    std::deque<Event> events_;
    bool hangup_ = false;
    int end_while_stopped_ = 0;
    TerminalSize size_;
    TerminalCore core_;
};

int exit_code_of(void (*run)()) {
    try {
        run();
    } catch (const Exited& exited) {
        return exited.code;
    }
    return -1;
}

TEST(TerminalCore, TakesTheTerminalDrawsOnlyBeforeAWaitAndGivesItBackAsFound) {
    FakeTerminal t;
    EXPECT_EQ(current_video_mode(), TerminalAsFound);
    set_video_mode(ColourTextMode);
    EXPECT_TRUE(t.raw);
    write_text("hi");
    write_char(7);
    write_char(7);
    EXPECT_EQ(t.output, "");  // nothing between waits
    t.type("x");
    EXPECT_EQ(read_key(), 'x');
    // The first frame clears, then draws; the bells go with it.
    std::size_t clear = t.output.find("\x1b[2J"), text = t.output.find("hi");
    EXPECT_TRUE(t.output.starts_with("\x1b[") && t.output.find('m') + 1 == clear) << t.output;
    EXPECT_NE(text, std::string::npos);
    EXPECT_LT(clear, text);
    EXPECT_TRUE(t.output.ends_with("\a\a"));

    t.output.clear();
    set_video_mode(TerminalAsFound);
    EXPECT_EQ(t.output, std::string("\x1b[0m\x1b[H\x1b[2J") + RestoreSequence);
    EXPECT_FALSE(t.raw);
}

struct EscapeCase {
    const char* name;
    std::vector<std::pair<long long, std::string>> typed;  // when, what
    std::vector<std::uint8_t> codes;                       // what read_key gives
};

class TerminalCoreEscape : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(TerminalCoreEscape, ALoneEscIsEscAfterTheDelayAndASequenceIsOneKey) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    for (const auto& [at, bytes] : GetParam().typed)
        t.type(bytes, at);
    std::vector<std::uint8_t> codes;
    for (std::size_t i = 0; i < GetParam().codes.size(); ++i)
        codes.push_back(read_key());
    EXPECT_EQ(codes, GetParam().codes);
    // The only timed waits are the Esc delay's, never longer than the delay.
    for (int timeout : t.timeouts)
        EXPECT_LE(timeout, EscapeDelayMs);
}

INSTANTIATE_TEST_SUITE_P(
    Delays, TerminalCoreEscape,
    ::testing::Values(EscapeCase{"LoneEsc", {{0, "\x1b"}}, {27}},
                      EscapeCase{"UpInOneRead", {{0, "\x1b[A"}}, {0, 72}},
                      EscapeCase{"UpSplitWithinTheDelay", {{0, "\x1b"}, {30, "[A"}}, {0, 72}},
                      EscapeCase{
                          "EscThenALetterAfterTheDelay", {{0, "\x1b"}, {50, "x"}}, {27, 'x'}},
                      EscapeCase{"CutShortThenAKey", {{0, "\x1b["}, {100, "1"}}, {0, 0xFF, '1'}}),
    named_cases::CaseName());

TEST(TerminalCore, KeyAvailableNeverBlocks) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    t.type("\x1b", 0);
    EXPECT_FALSE(key_waiting());  // the Esc is still undecided
    t.type("7", 1000);
    EXPECT_FALSE(key_waiting());
    for (int timeout : t.timeouts)
        EXPECT_EQ(timeout, 0);
    EXPECT_EQ(t.clock_, 0);
}

// A line that breaks, or input that ends, ends the process as a hangup: exit 129, the picture
// kept, the cursor below it, the terminal's settings back.
class TerminalCoreHangup : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalCoreHangup, EndsWith129AndGivesTheTerminalBack) {
    FakeTerminal terminal;
    set_video_mode(ColourTextMode);
    if (GetParam()) {
        terminal.break_line();
    } else {
        terminal.type("a", 0);
        terminal.type("", 10);
    }
    EXPECT_EQ(exit_code_of([] {
                  for (;;)
                      read_key();
              }),
              EndOfInputExitCode);
    EXPECT_TRUE(terminal.output.ends_with(std::string("\x1b[0m\x1b[25H") + RestoreSequence));
    EXPECT_FALSE(terminal.raw);
}

INSTANTIATE_TEST_SUITE_P(Ways, TerminalCoreHangup, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "LineBroken" : "InputEnded");
                         });

}  // namespace

namespace {

// wait_key discards every key typed ahead of it, a lone Esc or a sequence cut short that came with
// the key before included: they get their delay, as the wait for a key would give them, and a
// sequence whose rest comes within it is discarded whole, not read as the keys of its bytes.
struct TypedAheadCase {
    const char* name;
    const char* with_the_enter;
    const char* five_ms_later = "";
};

class WaitKeyDiscard : public ::testing::TestWithParam<TypedAheadCase> {};

TEST_P(WaitKeyDiscard, DiscardsWhatCameWithTheKeyBefore) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    t.type(std::string("\r") + GetParam().with_the_enter, 0);
    if (*GetParam().five_ms_later != 0) t.type(GetParam().five_ms_later, 5);
    t.type("n", 1000);
    EXPECT_EQ(read_key(), KeyEnter);
    EXPECT_EQ(wait_key(), 'n');
}

INSTANTIATE_TEST_SUITE_P(
    TypedAhead, WaitKeyDiscard,
    ::testing::Values(TypedAheadCase{"LoneEsc", "\x1b"}, TypedAheadCase{"Space", " "},
                      TypedAheadCase{"Up", "\x1b[A"}, TypedAheadCase{"CutShort", "\x1b["},
                      TypedAheadCase{"EnterAndEsc", "\r\x1b"},
                      TypedAheadCase{"CtrlUpSplitWithinTheDelay", "\x1b[", "1;5A"}),
    named_cases::CaseName());

// While the terminal is too small the notice stands instead of the picture; what is typed at it is
// dropped, and the picture comes back as it was left before any key acts.
TEST(TerminalCoreTooSmall, KeysTypedAtTheNoticeAreDroppedAndThePictureComesBackAsLeft) {
    FakeTerminal t(60, 20);
    set_video_mode(ColourTextMode);
    write_text("kept");
    t.type("\x1b[Bxy", 0);
    t.type("\x1b", 10);  // a lone Esc decided while the notice stands
    t.resize(80, 25, 500);
    t.type("n", 1000);
    EXPECT_EQ(read_key(), 'n');
    std::size_t notice =
        t.output.find("Нужен терминал 80x24, сейчас 60x20 / Need 80x24, now 60x20");
    std::size_t picture = t.output.find("kept");
    ASSERT_NE(notice, std::string::npos) << t.output;
    EXPECT_GT(picture, notice);
    EXPECT_EQ(t.output.find("Need", notice + 60), std::string::npos) << "notice drawn again";
}

TEST(TerminalCoreTooSmall, CtrlCTypedAtTheNoticeStillBreaks) {
    FakeTerminal t(60, 20);
    set_video_mode(ColourTextMode);
    t.type("a\x03", 0);
    EXPECT_EQ(exit_code_of([] { read_key(); }), 255);
}

// Ctrl+C is an event of the core, not a key in its queue: it breaks before the keys typed ahead of
// it are read, and a queue that one read fills up cannot lose it.
TEST(TerminalCoreBreak, CtrlCTypedBehindOtherKeysBreaksBeforeTheyAreRead) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    t.type("xy\x03", 0);
    EXPECT_EQ(exit_code_of([] { read_key(); }), 255);
}

// Work between waits (a huge theory file read block by block) looks at what is typed once every
// LookBetweenWaitsMs, not at every block: a Ctrl+C typed meanwhile breaks at the next look.
TEST(TerminalCoreBreak, CtrlCTypedWhileTheProgramWorksBreaksAtTheNextLook) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    poll_interrupts();
    t.type("\x03", 0);
    for (int block = 0; block < 1000; ++block)
        poll_interrupts();
    EXPECT_EQ(t.timeouts, std::vector<int>{0}) << "looks within one interval";
    t.clock_ = LookBetweenWaitsMs;
    static int blocks = 0;
    EXPECT_EQ(exit_code_of([] {
                  for (blocks = 1;; ++blocks)
                      poll_interrupts();
              }),
              255);
    EXPECT_LE(blocks, LookClockCalls);
    EXPECT_TRUE(t.output.find("^C") != std::string::npos) << t.output;
}

TEST(TerminalCoreBreak, CtrlCAfterAReadThatFillsTheQueueStillBreaks) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    // The ESC pending from the first read and the CR after it are two keys: with the 510 CRs
    // after them the queue is full when the Ctrl+C comes, in the same read.
    t.type("\x1b", 0);
    t.type(std::string(KeyQueue::Capacity - 1, '\r') + "\x03", 10);
    EXPECT_EQ(exit_code_of([] { read_key(); }), 255);
}

}  // namespace

namespace {

// ---- The events a device reports, acted on by the core --------------------------------------

const std::string BelowThePicture = "\x1b[0m\x1b[25H";

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++found;
    return found;
}

// "kept" drawn and a key read; " more" drawn, then `what` happens while the program waits for the
// next key, which comes after it. `t.output` holds what was written from that wait on.
void read_a_key_around(FakeTerminal& t, Happening what) {
    set_video_mode(ColourTextMode);
    write_text("kept");
    t.type("a", 0);
    EXPECT_EQ(read_key(), 'a');
    write_text(" more");
    t.signal(what, 100);
    t.type("b", 200);
    t.output.clear();
    EXPECT_EQ(read_key(), 'b');
}

// Ctrl+Z: the picture brought up to date, the cursor below it and the terminal's own settings
// back before the process stops; continued, the terminal is taken again, everything is drawn
// afresh, and the keys act as before.
TEST(TerminalCoreEvents, SuspendGivesTheTerminalBackStopsThenTakesItAgainAndRepaints) {
    FakeTerminal t;
    read_a_key_around(t, Happening::Suspend);
    ASSERT_EQ(t.stops.size(), 1u);
    const std::string& at_stop = t.stops[0];
    EXPECT_NE(at_stop.find(" more"), std::string::npos) << at_stop;
    EXPECT_TRUE(at_stop.ends_with(BelowThePicture + RestoreSequence)) << at_stop;
    EXPECT_FALSE(t.raw_when_stopped);
    EXPECT_TRUE(t.raw);
    EXPECT_EQ(t.taken, 2);
    const std::string after = t.output.substr(at_stop.size());
    EXPECT_EQ(count(after, "\x1b[2J"), 1u) << after;
    EXPECT_NE(after.find("kept"), std::string::npos) << after;
}

// `kill %1` sends SIGTERM and SIGCONT to the stopped job: it ends as the signal says, the terminal
// left as given back at the stop, not taken again.
TEST(TerminalCoreEvents, AnEndWhileStoppedEndsWithoutTakingTheTerminalAgain) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    t.end_while_stopped(SIGTERM);
    t.signal(Happening::Suspend, 0);
    EXPECT_EQ(exit_code_of([] { read_key(); }), 128 + SIGTERM);
    ASSERT_EQ(t.stops.size(), 1u);
    EXPECT_EQ(t.output, t.stops[0]);  // nothing written after the stop
    EXPECT_EQ(t.taken, 1);
    EXPECT_FALSE(t.raw);
}

// Continued after a stop that was not its own (SIGSTOP), the program takes the terminal again and
// repaints it, for the terminal may have been used meanwhile.
TEST(TerminalCoreEvents, ContinuedTakesTheTerminalAgainAndRepaints) {
    FakeTerminal t;
    read_a_key_around(t, Happening::Continue);
    EXPECT_TRUE(t.stops.empty());
    EXPECT_EQ(t.taken, 2);
    EXPECT_EQ(count(t.output, "\x1b[2J"), 1u) << t.output;
    EXPECT_NE(t.output.find("kept"), std::string::npos) << t.output;
}

// SIGTERM, SIGHUP, SIGQUIT: exit 128 + the signal, the picture kept with the cursor below it, the
// terminal's settings back.
TEST(TerminalCoreEvents, AnEndSignalEndsWith128PlusItsNumberAndGivesTheTerminalBack) {
    for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
        FakeTerminal t;
        set_video_mode(ColourTextMode);
        write_text("kept");
        t.signal(Happening::End, 0, signal);
        EXPECT_EQ(exit_code_of([] { read_key(); }), 128 + signal);
        EXPECT_NE(t.output.find("kept"), std::string::npos) << signal;
        EXPECT_TRUE(t.output.ends_with(BelowThePicture + RestoreSequence)) << signal;
        EXPECT_FALSE(t.raw) << signal;
    }
}

// A resize that came while the program drew is acted on before the frame: one frame, the whole
// picture for the terminal as it is, not a frame for the old size and then another.
TEST(TerminalCoreEvents, WhatCameWhileTheProgramWorkedActsBeforeTheFrameIsMade) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    t.type("a", 0);
    EXPECT_EQ(read_key(), 'a');
    write_text("drawn meanwhile");
    t.resize(100, 30, 0);
    t.type("b", 100);
    t.output.clear();
    EXPECT_EQ(read_key(), 'b');
    EXPECT_EQ(count(t.output, "\x1b[2J"), 1u) << t.output;
    EXPECT_EQ(count(t.output, "drawn meanwhile"), 1u) << t.output;
}

}  // namespace
