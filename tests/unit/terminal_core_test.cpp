// The terminal core over a fake line: bytes typed at given times of a fake clock, everything the
// core writes kept, the end of the process observed. The core is what the terminal device, the web
// device and the benchmarks run; here it runs alone.
#include "console/terminal_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <deque>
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

class FakeTerminal final : private Transport, private TerminalHooks {
  public:
    explicit FakeTerminal(int columns = 80, int rows = 25) : core_(*this, *this, columns, rows) {
        reset_console();
        attach_terminal(core_);
    }

    // Bytes that arrive `at_ms` on the clock, or at once; none: the input ends then.
    void type(std::string bytes, long long at_ms = -1) {
        events_.push_back({at_ms < 0 ? clock_ : at_ms, std::move(bytes), 0, 0});
    }
    // The terminal's size changes `at_ms` on the clock (as SIGWINCH tells the terminal device).
    void resize(int columns, int rows, long long at_ms) {
        events_.push_back({at_ms, {}, columns, rows});
    }
    // The next wait ends so, whatever is typed.
    void break_line() { hangup_ = true; }

    std::string output;
    bool raw = false;
    long long clock_ = 0;
    std::vector<int> timeouts;  // of every wait

  private:
    struct Event {
        long long at_ms;
        std::string bytes;
        int columns, rows;  // a resize when columns > 0
    };

    bool write_bytes(std::string_view bytes) override {
        output.append(bytes);
        return true;
    }
    int read_bytes(std::uint8_t* buffer, int capacity) override {
        if (events_.empty() || events_.front().at_ms > clock_ || events_.front().columns > 0)
            return 0;
        Event& next = events_.front();
        if (next.bytes.empty()) return -1;
        int n = std::min(capacity, static_cast<int>(next.bytes.size()));
        std::memcpy(buffer, next.bytes.data(), static_cast<std::size_t>(n));
        next.bytes.erase(0, static_cast<std::size_t>(n));
        if (next.bytes.empty()) events_.pop_front();
        return n;
    }
    Wake wait_for_input(int timeout_ms) override {
        timeouts.push_back(timeout_ms);
        if (hangup_) return Wake::Hangup;
        long long until = timeout_ms < 0 ? LLONG_MAX : clock_ + timeout_ms;
        if (events_.empty() || events_.front().at_ms > until) {
            if (timeout_ms < 0) throw NothingMoreTyped{};
            clock_ = until;
            return Wake::Timeout;
        }
        clock_ = std::max(clock_, events_.front().at_ms);
        return events_.front().columns > 0 ? Wake::Event : Wake::Input;
    }
    long long now_ms() override { return clock_; }

    void take() override { raw = true; }
    void give_back() override { raw = false; }
    void attend() override {
        if (!events_.empty() && events_.front().columns > 0 && events_.front().at_ms <= clock_) {
            core_.set_terminal_size(events_.front().columns, events_.front().rows);
            core_.repaint();
            events_.pop_front();
        }
    }
    [[noreturn]] void end(int exit_code, ProcessEnd, std::string_view) override {
        throw Exited{exit_code};
    }

    std::deque<Event> events_;
    bool hangup_ = false;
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
// the key before included: they are decided at once, as the delay would decide them.
struct TypedAheadCase {
    const char* name;
    const char* with_the_enter;
};

class WaitKeyDiscard : public ::testing::TestWithParam<TypedAheadCase> {};

TEST_P(WaitKeyDiscard, DiscardsWhatCameWithTheKeyBefore) {
    FakeTerminal t;
    set_video_mode(ColourTextMode);
    t.type(std::string("\r") + GetParam().with_the_enter, 0);
    t.type("n", 1000);
    EXPECT_EQ(read_key(), KeyEnter);
    EXPECT_EQ(wait_key(), 'n');
}

INSTANTIATE_TEST_SUITE_P(TypedAhead, WaitKeyDiscard,
                         ::testing::Values(TypedAheadCase{"LoneEsc", "\x1b"},
                                           TypedAheadCase{"Space", " "},
                                           TypedAheadCase{"Up", "\x1b[A"},
                                           TypedAheadCase{"CutShort", "\x1b["},
                                           TypedAheadCase{"EnterAndEsc", "\r\x1b"}),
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
