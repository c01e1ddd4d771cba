// The pseudo-terminal harness itself, against small shell commands: what a program writes must
// read back cell by cell as a real terminal shows it, and what a test types must reach it.
#include <gtest/gtest.h>
#include <termios.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include "tests/support/pty_terminal.h"

namespace {

// `sh -c script sh args...`: the script sees args as $1, $2, ...
PtyOptions shell(std::string script, std::vector<std::string> args = {}) {
    PtyOptions options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::move(script), "sh"};
    options.arguments.insert(options.arguments.end(), args.begin(), args.end());
    return options;
}

// Prints $1 byte for byte, then ends.
PtyOptions printing(std::string bytes) {
    return shell("printf '%s' \"$1\"", {std::move(bytes)});
}

// The line the child wrote after `marker`, without its line end.
std::string line_after(const std::string& output, const std::string& marker) {
    std::size_t start = output.find(marker);
    if (start == std::string::npos) return "<" + marker + " not found>";
    start += marker.size();
    std::size_t end = output.find_first_of("\r\n", start);
    return output.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

unsigned long settings_field(const std::string& settings, int index) {
    std::size_t pos = 0;
    for (int i = 0; i < index; ++i)
        pos = settings.find(':', pos) + 1;
    return std::stoul(settings.substr(pos), nullptr, 16);
}

TEST(PtyHarness, ColoursBlinkAndCharactersReadBackByCell) {
    // The eight SGR foregrounds 30-37 on the backgrounds 47-40, then the bright 90-97 on 40-47.
    std::string bytes = "\033[93;44mX\033[0m\033[5;31mY\033[0mZ\r\n";
    for (int i = 0; i < 8; ++i)
        bytes +=
            "\033[3" + std::to_string(i) + ";4" + std::to_string(7 - i) + "m" + std::to_string(i);
    bytes += "\033[0m\r\n";
    for (int i = 0; i < 8; ++i)
        bytes += "\033[9" + std::to_string(i) + ";4" + std::to_string(i) + "m" + std::to_string(i);
    bytes += "\033[0m\r\n╔═╗ Ключ\033[1;7mB\033[0m\033[5;10H";
    PtyTerminal term(printing(bytes));
    ASSERT_EQ(term.wait_exit(), 0) << term.screen_text();

    ScreenCell x = term.cell(1, 1);
    EXPECT_EQ(x.ch, U'X');
    EXPECT_EQ(x.fg, 14);
    EXPECT_EQ(x.bg, 1);
    EXPECT_FALSE(x.blink);
    EXPECT_FALSE(x.fg_default);
    EXPECT_FALSE(x.bg_default);

    ScreenCell y = term.cell(2, 1);
    EXPECT_EQ(y.ch, U'Y');
    EXPECT_EQ(y.fg, 4);
    EXPECT_TRUE(y.blink);
    EXPECT_FALSE(y.fg_default);
    EXPECT_EQ(y.bg, 0);
    EXPECT_TRUE(y.bg_default);

    ScreenCell z = term.cell(3, 1);
    EXPECT_EQ(z.ch, U'Z');
    EXPECT_EQ(z.fg, 7);
    EXPECT_TRUE(z.fg_default);
    EXPECT_EQ(z.bg, 0);
    EXPECT_TRUE(z.bg_default);
    EXPECT_FALSE(z.blink);

    // ANSI black red green yellow blue magenta cyan white are PC 0 4 2 6 1 5 3 7.
    const int pc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int i = 0; i < 8; ++i) {
        ScreenCell normal = term.cell(1 + i, 2);
        EXPECT_EQ(normal.ch, static_cast<char32_t>(U'0' + i));
        EXPECT_EQ(normal.fg, pc[i]) << "SGR 3" << i;
        EXPECT_EQ(normal.bg, pc[7 - i]) << "SGR 4" << 7 - i;
        ScreenCell bright = term.cell(1 + i, 3);
        EXPECT_EQ(bright.fg, 8 + pc[i]) << "SGR 9" << i;
        EXPECT_EQ(bright.bg, pc[i]) << "SGR 4" << i;
        EXPECT_FALSE(normal.fg_default || normal.bg_default || bright.fg_default ||
                     bright.bg_default);
    }

    EXPECT_EQ(term.cell(1, 4).ch, U'╔');
    EXPECT_EQ(term.text_at(1, 4, 8), "╔═╗ Ключ");
    EXPECT_FALSE(term.cell(8, 4).bold);
    EXPECT_TRUE(term.cell(9, 4).bold);
    EXPECT_TRUE(term.cell(9, 4).reverse);
    EXPECT_EQ(term.cell(10, 4).ch, U' ');

    std::string first_row = term.row_text(1);
    EXPECT_EQ(first_row, "XYZ" + std::string(77, ' '));
    EXPECT_EQ(term.cursor_column(), 10);
    EXPECT_EQ(term.cursor_row(), 5);
    EXPECT_NE(term.raw_output().find("\033[93;44mX"), std::string::npos);
    EXPECT_THROW(term.cell(81, 1), std::out_of_range);
    EXPECT_THROW(term.cell(1, 26), std::out_of_range);
}

TEST(PtyHarness, CursorVisibilityAndShapeFollowTheProgram) {
    PtyTerminal term(shell("printf '%s' \"$1\"; read a; printf '%s' \"$2\"; read b",
                           {"\033[?25l\033[4 q", "\033[?25h\033[5 q"}));
    // Nothing has been read yet: the emulator's reset state.
    EXPECT_TRUE(term.cursor_visible());
    EXPECT_EQ(term.cursor_shape(), 1);  // block
    EXPECT_TRUE(term.cursor_blinking());

    EXPECT_TRUE(term.wait_until([&] {
        return !term.cursor_visible() && term.cursor_shape() == 2 && !term.cursor_blinking();
    })) << "hidden steady underline expected";
    term.send("\r");
    EXPECT_TRUE(term.wait_until([&] {
        return term.cursor_visible() && term.cursor_shape() == 3 && term.cursor_blinking();
    })) << "visible blinking bar expected";
    term.send("\r");
    EXPECT_EQ(term.wait_exit(), 0);
}

TEST(PtyHarness, ChildSeesTheSizeAndTheResize) {
    PtyOptions options = shell(
        "trap 'echo now $(stty size)' WINCH; echo at start $(stty size); "
        "while :; do sleep 0.05; done");
    options.columns = 90;
    options.rows = 20;
    PtyTerminal term(options);
    ASSERT_TRUE(term.wait_for_text(1, 1, "at start 20 90")) << term.screen_text();
    EXPECT_EQ(term.row_text(1).size(), 90u);

    term.resize(100, 30);
    EXPECT_EQ(term.columns(), 100);
    EXPECT_EQ(term.rows(), 30);
    EXPECT_TRUE(term.wait_for_screen_text("now 30 100")) << term.screen_text();
    EXPECT_EQ(term.row_text(30).size(), 100u);
}

TEST(PtyHarness, ExitCodesAndSignals) {
    PtyTerminal exits(shell("exit 3"));
    EXPECT_EQ(exits.wait_exit(), 3);
    EXPECT_FALSE(exits.running());

    PtyTerminal busy(shell("echo ready; while :; do :; done"));
    ASSERT_TRUE(busy.wait_for_text(1, 1, "ready"));
    EXPECT_TRUE(busy.running());
    // A busy loop must show up in the child's CPU time.
    EXPECT_TRUE(busy.wait_until([&] { return busy.child_cpu_ticks() >= 5; }));
    busy.signal(SIGTERM);
    EXPECT_EQ(busy.wait_exit(), 128 + SIGTERM);
    EXPECT_FALSE(busy.running());
    EXPECT_EQ(busy.child_cpu_ticks(), -1);

    // Ctrl+C reaches the child as SIGINT: the pseudo-terminal is its controlling terminal and it
    // is in the foreground.
    PtyTerminal interrupted(shell("echo ready; exec sleep 30"));
    ASSERT_TRUE(interrupted.wait_for_text(1, 1, "ready"));
    interrupted.press(U'c', {.ctrl = true});
    EXPECT_EQ(interrupted.wait_exit(), 128 + SIGINT);

    PtyOptions missing;
    missing.program = "/nonexistent/program";
    EXPECT_THROW(PtyTerminal{missing}, std::system_error);
}

TEST(PtyHarness, TerminalSettingsReadLikeSttyAndShowWhatTheChildLeft) {
    const std::string marker = "settings:";
    PtyTerminal quiet(shell("printf 'hello\\n" + marker + "'; stty -g"));
    std::string before = quiet.initial_terminal_settings();
    ASSERT_EQ(quiet.wait_exit(), 0);
    EXPECT_EQ(line_after(quiet.raw_output(), marker), before) << "stty -g in the child";
    EXPECT_EQ(quiet.terminal_settings(), before);

    // Cooked mode: canonical input with echo and signals, CR read as NL, NL written as CR NL.
    unsigned long iflag = settings_field(before, 0);
    unsigned long oflag = settings_field(before, 1);
    unsigned long lflag = settings_field(before, 3);
    EXPECT_TRUE(iflag & ICRNL);
    EXPECT_TRUE(oflag & OPOST);
    EXPECT_TRUE(oflag & ONLCR);
    EXPECT_TRUE(lflag & ICANON);
    EXPECT_TRUE(lflag & ECHO);
    EXPECT_TRUE(lflag & ISIG);

    // A child that leaves the terminal raw is seen after it has gone.
    PtyTerminal raw(shell("stty raw -echo; printf '" + marker + "'; stty -g"));
    ASSERT_EQ(raw.wait_exit(), 0);
    std::string after = raw.terminal_settings();
    EXPECT_NE(after, raw.initial_terminal_settings());
    EXPECT_EQ(line_after(raw.raw_output(), marker), after);
    EXPECT_FALSE(settings_field(after, 3) & ICANON);
}

TEST(PtyHarness, TypedKeysAndTerminalRepliesReachTheChild) {
    PtyTerminal term(
        shell("read line; echo \"<$line>\"; stty -icanon -echo min 1; echo ready; "
              "dd bs=1 count=3 2>/dev/null | od -An -tx1; "
              "printf '\\033[?1h'; echo app; dd bs=1 count=11 2>/dev/null | od -An -tx1; "
              "printf '\\033[9;7H\\033[6n'; dd bs=1 count=6 2>/dev/null | od -An -tx1 >&2; "
              "stty icanon echo"));
    term.send("hello\r");
    ASSERT_TRUE(term.wait_for_screen_text("<hello>")) << term.screen_text();
    EXPECT_EQ(term.text_at(1, 1, 5), "hello") << "echoed by the terminal";
    ASSERT_TRUE(term.wait_for_screen_text("ready")) << term.screen_text();
    // Without Enter, unmodified.
    term.press(TerminalKey::Up);
    EXPECT_TRUE(term.wait_for_screen_text(" 1b 5b 41")) << term.screen_text();
    // After CSI ?1h the cursor keys come in application mode. Ctrl+B (not a signal or editing
    // character of the cooked settings) arrives as 0x02, Alt+x as ESC x.
    ASSERT_TRUE(term.wait_for_screen_text("app")) << term.screen_text();
    term.press(TerminalKey::Up);
    term.press(TerminalKey::F5);
    term.press(U'b', {.ctrl = true});
    term.press(U'x', {.alt = true});
    EXPECT_TRUE(term.wait_for_screen_text(" 1b 4f 41 1b 5b 31 35 7e 02 1b 78"))
        << term.screen_text();
    // The cursor position report that the emulator answered to CSI 6n.
    EXPECT_TRUE(term.wait_for_screen_text(" 1b 5b 39 3b 37 52")) << term.screen_text();
    EXPECT_EQ(term.wait_exit(), 0);
    EXPECT_EQ(term.terminal_settings(), term.initial_terminal_settings());
}

}  // namespace
