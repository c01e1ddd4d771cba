// The title page, the three theory pages read from "wm.h", and the run-time error report when
// that file cannot be read, on the scripted terminal.
#include "shell/title_and_theory.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "shell/startup.h"
#include "tests/support/expected_screens.h"
#include "tests/support/named_cases.h"
#include "tests/support/program_runner.h"

namespace {

using named_cases::PrintTo;

namespace fs = std::filesystem;

const TextAttribute PageColours = colours(10, 5);
constexpr int WindowColumns = 78;
constexpr int WindowRows = 22;

// The screen at each wait of a run: [0] the title page, [1]-[3] the theory pages, [4] the menu.
struct Recorder {
    std::vector<ScreenModel> shots;
    explicit Recorder(ScriptedTerminal& device) {
        device.on_wait = [this] { shots.push_back(Screen); };
    }
};

Cell window_cell_of(const ScreenModel& shot, int column, int row) {
    return shot.cells[row][column];
}

std::string window_row_of(const ScreenModel& shot, int row) {
    std::string bytes;
    for (int column = 1; column <= WindowColumns; ++column)
        bytes += static_cast<char>(window_cell_of(shot, column, row).ch);
    return bytes;
}

// The frame drawn at start-up, and row 25 blank, light grey on black.
void expect_frame_and_row_25(const ScreenModel& shot, const std::string& when) {
    EXPECT_TRUE(model_shows_part("frame", shot)) << when;
    for (int column = 1; column <= 80; ++column)
        ASSERT_EQ(shot.cells[24][column - 1], (Cell{' ', 7})) << when << " row 25 " << column;
}

// The title page as the expectations file describes it, every cell of the window (the blanks in
// its colours too); row 25 blank.
void expect_title_page(const ScreenModel& shot) {
    EXPECT_TRUE(model_shows("title", {}, shot));
    expect_frame_and_row_25(shot, "title page");
}

TEST(TitlePage, EightTextsInsideTheFrameCellByCell) {
    ProgramSetup run;
    Recorder recorder(run.device);
    RunOutcome outcome = run.run();
    EXPECT_FALSE(outcome.ended);
    ASSERT_EQ(recorder.shots.size(), 1u);
    expect_title_page(recorder.shots[0]);
}

// ---- Keys ------------------------------------------------------------------------------------

std::string numbered_line(int n) {
    return std::string("Строка "_cp) + std::to_string(n);
}

enum class Stage { Title, Page1, Page2, Page3, Menu };

// Which screen a shot shows, with the 60 numbered lines of ProgramSetup as the theory file.
Stage stage_of(const ScreenModel& shot) {
    auto starts_with = [](const std::string& row, const std::string& text) {
        return row.compare(0, text.size(), text) == 0 && row[text.size()] == ' ';
    };
    if (model_shows("title", {}, shot)) return Stage::Title;
    if (model_shows("menu", {}, shot)) return Stage::Menu;
    for (int page = 1; page <= 3; ++page)
        if (starts_with(window_row_of(shot, 2), numbered_line(20 * (page - 1) + 1)))
            return static_cast<Stage>(page);
    ADD_FAILURE() << "a screen that is neither the title, a page nor the menu";
    return Stage::Title;
}

struct KeysCase {
    const char* name;
    std::vector<std::vector<Key>> bursts;
    Stage waiting_on;  // where the program waits when the script has run out
};

const Key Space = ch(' ');
const Key F1 = extended_key(scan::F1);

class TitleAndTheoryKeys : public testing::TestWithParam<KeysCase> {};

TEST_P(TitleAndTheoryKeys, EachPageTakesOneKeyPressedWhileItIsShown) {
    const KeysCase& c = GetParam();
    ProgramSetup run;
    Recorder recorder(run.device);
    for (const std::vector<Key>& burst : c.bursts)
        run.device.type(burst);
    RunOutcome outcome = run.run();
    EXPECT_FALSE(outcome.ended);
    // One wait per burst, and one more where the script ran out.
    ASSERT_EQ(recorder.shots.size(), c.bursts.size() + 1);
    EXPECT_EQ(stage_of(recorder.shots.back()), c.waiting_on);
    for (std::size_t i = 0; i + 1 < recorder.shots.size(); ++i)
        EXPECT_EQ(stage_of(recorder.shots[i]), static_cast<Stage>(i)) << "wait " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, TitleAndTheoryKeys,
    testing::Values(
        KeysCase{"OneKeyLeavesTheTitle", {{ch('a')}}, Stage::Page1},
        // The second key of a burst is typed ahead of the first page: the page discards it.
        KeysCase{"TypedAheadKeyDoesNotLeaveTheNextPage", {{ch('a'), ch('b')}}, Stage::Page1},
        KeysCase{"TypedAheadKeysDiscardedOnEveryPage",
                 {{ch('a'), ch('b')}, {Enter, Space, Esc}, {ch('c'), Down}, {Up, ch('d')}},
                 Stage::Menu},
        // An arrow leaves the title with its 0; its scan code is discarded by the next wait.
        KeysCase{"ExtendedKeyLeavesOnePageOnly", {{Up}}, Stage::Page1},
        KeysCase{"ExtendedKeyOnAPage", {{ch('a')}, {F1}}, Stage::Page2},
        KeysCase{"ExtendedKeysThroughEveryPage", {{Up}, {Down}, {F1}, {AltX}}, Stage::Menu},
        KeysCase{"AnyKeyLeavesAPage",
                 {{Enter}, {Esc}, {Space}, {character_key(static_cast<std::uint8_t>("я"_cp[0]))}},
                 Stage::Menu}),
    named_cases::CaseName());

// ---- Theory files ----------------------------------------------------------------------------

std::string crlf_lines(int from, int to) {
    std::string text;
    for (int n = from; n <= to; ++n)
        text += numbered_line(n) + "\r\n";
    return text;
}

std::vector<std::string> numbered_rows(int from, int to) {
    std::vector<std::string> rows;
    for (int n = from; n <= to; ++n)
        rows.push_back(numbered_line(n));
    return rows;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A page of 20 numbered lines as the window shows it: row 1 empty, the lines on rows 2-21.
std::vector<std::string> full_page(int page) {
    return std::vector<std::string>{""} + numbered_rows(20 * page - 19, 20 * page);
}

// 300 characters that show where they were cut: "0123456789" over and over.
std::string digits(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += static_cast<char>('0' + i % 10);
    return text;
}

struct TheoryCase {
    const char* name;
    std::string file;
    // Window rows from row 1 down, for each page; the rows not given are blank.
    std::vector<std::string> pages[3];
    int bells = 0;
};

std::vector<TheoryCase> theory_cases() {
    const std::string long_line = digits(300), kept = long_line.substr(0, 255);
    const std::string line_78 = std::string(78, 'x');
    return {
        {"EmptyFile", "", {}},
        {"TwentyFiveLines",
         crlf_lines(1, 25),
         {full_page(1), std::vector<std::string>{""} + numbered_rows(21, 25), {}}},
        // The long line takes four rows; the page needs three rows more than the window has,
        // so the empty row 1 and lines 1 and 2 scroll out before the page is seen.
        {"LineOf300Characters",
         crlf_lines(1, 4) + long_line + "\r\n" + crlf_lines(6, 60),
         {numbered_rows(3, 4) +
              std::vector<std::string>{kept.substr(0, 78), kept.substr(78, 78),
                                       kept.substr(156, 78), kept.substr(234)} +
              numbered_rows(6, 20),
          full_page(2), full_page(3)}},
        // Exactly 78 characters fill their row and leave the row below empty: one row more.
        {"LineOfExactly78Characters",
         crlf_lines(1, 4) + line_78 + "\r\n" + crlf_lines(6, 60),
         {numbered_rows(1, 4) + std::vector<std::string>{line_78, ""} + numbered_rows(6, 20),
          full_page(2), full_page(3)}},
        // A file with line feeds alone is one line: each line feed moves down one row in the
        // same column. The two rows it adds to the page scroll the empty row 1 and "Один" out.
        {"LineFeedOnlyLineEnds",
         std::string("Один"_cp) + "\n" + std::string("Два"_cp) + "\n" + std::string("Три"_cp),
         {{std::string("    Два"_cp), std::string("       Три"_cp)}, {}, {}}},
        {"CtrlZInsideLine5",
         crlf_lines(1, 4) + std::string("Стр"_cp) + "\x1A" + std::string("ока 5"_cp) + "\r\n" +
             crlf_lines(6, 60),
         {std::vector<std::string>{""} + numbered_rows(1, 4) + std::vector{std::string("Стр"_cp)},
          {},
          {}}},
        {"LastLineWithoutCr",
         std::string("Первая"_cp) + "\r\n" + std::string("Последняя"_cp),
         {{"", std::string("Первая"_cp), std::string("Последняя"_cp)}, {}, {}}},
        // The bell rings; the backspace steps back over "c" without erasing it, "d" overwrites
        // it; byte 9 shows as its glyph. A backspace in column 1 stays there.
        {"ControlBytes7And8And9",
         "ab\x07"
         "c\x08"
         "d\x09"
         "e\r\n\x08x\r\n",
         {{"",
           "abd\x09"
           "e",
           "x"},
          {},
          {}},
         1},
    };
}

class TheoryPages : public testing::TestWithParam<TheoryCase> {};

TEST_P(TheoryPages, ShowTheFileAsWritten) {
    const TheoryCase& c = GetParam();
    ProgramSetup run;
    run.directory.write_file("wm.h", c.file);
    Recorder recorder(run.device);
    run.pass_title_and_theory();
    RunOutcome outcome = run.run();
    EXPECT_FALSE(outcome.ended);
    // The title page, three pages each waiting for its key, then the menu.
    ASSERT_EQ(recorder.shots.size(), 5u);
    expect_title_page(recorder.shots[0]);
    for (int page = 1; page <= 3; ++page) {
        const ScreenModel& shot = recorder.shots[static_cast<std::size_t>(page)];
        const std::vector<std::string>& expected = c.pages[static_cast<std::size_t>(page - 1)];
        ASSERT_LE(expected.size(), static_cast<std::size_t>(WindowRows));
        for (int row = 1; row <= WindowRows; ++row) {
            std::string want = static_cast<std::size_t>(row) <= expected.size()
                                   ? expected[static_cast<std::size_t>(row - 1)]
                                   : "";
            want.resize(WindowColumns, ' ');
            EXPECT_EQ(window_row_of(shot, row), want) << "page " << page << ", row " << row;
            for (int column = 1; column <= WindowColumns; ++column)
                ASSERT_EQ(window_cell_of(shot, column, row).attr, PageColours)
                    << "page " << page << ", window (" << column << ", " << row << ")";
        }
        EXPECT_FALSE(shot.cursor_visible) << "page " << page;
        expect_frame_and_row_25(shot, "page " + std::to_string(page) + ", frame ");
    }
    EXPECT_EQ(stage_of(recorder.shots[4]), Stage::Menu);
    EXPECT_EQ(run.bells, c.bells);
}

INSTANTIATE_TEST_SUITE_P(Files, TheoryPages, testing::ValuesIn(theory_cases()),
                         named_cases::CaseName());

// Starts the program as start-up does, but stops when the title and theory pages return.
void run_title_and_theory(ScriptedTerminal& device, const std::string& directory) {
    fs::path previous = fs::current_path();
    fs::current_path(directory);
    attach_terminal(device.core());
    reset_console();
    set_video_mode(ColourTextMode);
    draw_frame();
    set_window(2, 2, 79, 23);
    try {
        show_title_and_theory();
    } catch (...) {
        fs::current_path(previous);
        throw;
    }
    fs::current_path(previous);
}

// The read position of this process's descriptor open on `path`, or -1 when none is open.
long long open_position(const fs::path& path) {
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        fs::path target = fs::read_symlink(entry.path(), error);
        if (error || target != path) continue;
        std::ifstream info("/proc/self/fdinfo/" + entry.path().filename().string());
        std::string key;
        long long position = -1;
        info >> key >> position;
        return position;
    }
    return -1;
}

TEST(TheoryPages, ReturnWithTheCursorShownOnRow2OfAnEmptyMagentaWindow) {
    ProgramSetup run;
    Recorder recorder(run.device);
    run.pass_title_and_theory();
    run_title_and_theory(run.device, run.directory.path());
    ASSERT_EQ(recorder.shots.size(), 4u);
    for (int row = 1; row <= WindowRows; ++row)
        for (int column = 1; column <= WindowColumns; ++column)
            ASSERT_EQ(window_cell(column, row), (Cell{' ', PageColours}))
                << "window (" << column << ", " << row << ")";
    EXPECT_TRUE(Screen.cursor_visible);
    EXPECT_EQ(Screen.cursor_shape, CursorShape::Underline);
    EXPECT_EQ(cursor_window_column(), 1);
    EXPECT_EQ(cursor_window_row(), 2);
    EXPECT_EQ(open_position(fs::canonical(run.directory.path()) / "wm.h"), -1)
        << "the theory file is still open";
}

// The file is open only while the pages are shown, and only its 60 lines are read: a file of a
// gigabyte after them costs no more than one buffer.
TEST(TheoryPages, ReadOnlyTheSixtyLinesWhileThePagesAreShown) {
    ProgramSetup run;
    const std::string text = crlf_lines(1, 60);
    const fs::path file = fs::canonical(run.directory.path()) / "wm.h";
    run.directory.write_file("wm.h", text);
    fs::resize_file(file, std::uintmax_t{1} << 30);
    std::vector<long long> positions;
    run.device.on_wait = [&] { positions.push_back(open_position(file)); };
    run.pass_title_and_theory();
    EXPECT_FALSE(run.run().ended);
    ASSERT_EQ(positions.size(), 5u);
    EXPECT_EQ(positions[0], -1) << "opened before the title page's key";
    for (int page = 1; page <= 3; ++page)
        EXPECT_GE(positions[page], 0) << "page " << page;
    EXPECT_LE(positions[3], static_cast<long long>(text.size() + sizeof(TheoryFile::buffer)));
    EXPECT_EQ(positions[4], -1) << "still open in the menu";
}

// A run that the device ends while the pages are shown ends as a process does: the theory file
// does not stay open behind it, however many runs there are.
TEST(TheoryPages, ARunEndedOnAPageLeavesNoDescriptorBehind) {
    ProgramSetup run;
    const fs::path file = fs::canonical(run.directory.path()) / "wm.h";
    auto descriptors = [] {
        return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
    };
    const auto before = descriptors();
    for (int runs = 0; runs < 3; ++runs) {
        ScriptedTerminal device;
        device.type_each({Space, Space});  // the script runs out on page 2
        long long position = -2;
        device.on_wait = [&] { position = open_position(file); };
        EXPECT_FALSE(run_scripted(device, run.directory.path()).ended);
        EXPECT_GE(position, 0) << "the file was not open on page 2";
        EXPECT_EQ(open_position(file), -1) << "run " << runs + 1 << " left the file open";
    }
    EXPECT_EQ(descriptors(), before);
}

// A named pipe whose writer hands the text over in pieces, cut anywhere (a CR and its LF too),
// shows the same pages as a file with that text.
TEST(TheoryPages, APipeIsReadAsAFile) {
    const std::string text = numbered_theory(60);
    auto pages_of = [](ProgramSetup& run) {
        Recorder recorder(run.device);
        run.pass_title_and_theory();
        EXPECT_FALSE(run.run().ended);
        return recorder.shots;
    };
    ProgramSetup from_file;
    const std::vector<ScreenModel> expected = pages_of(from_file);

    ProgramSetup from_pipe;
    const std::string fifo = from_pipe.directory.path() + "/wm.h";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    pid_t writer = fork();
    if (writer == 0) {
        int fd = open(fifo.c_str(), O_WRONLY);
        for (std::size_t at = 0, piece = 1; fd >= 0 && at < text.size(); at += piece++) {
            if (write(fd, text.data() + at, std::min(piece, text.size() - at)) < 0) break;
            usleep(200);
        }
        _exit(0);
    }
    ASSERT_GT(writer, 0);
    const std::vector<ScreenModel> shots = pages_of(from_pipe);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    ASSERT_EQ(shots.size(), 5u);
    ASSERT_EQ(expected.size(), 5u);
    for (std::size_t i = 1; i <= 3; ++i)
        EXPECT_EQ(std::memcmp(&shots[i].cells, &expected[i].cells, sizeof Screen.cells), 0)
            << "page " << i;
    EXPECT_EQ(stage_of(shots[4]), Stage::Menu);
}

// ---- The run-time error report -----------------------------------------------------------------

struct ErrorResult {
    bool prepared = true;  // false: the child could not be made what the case needs
    bool ended = false;
    int exit_code = -1;
    bool picture_kept = false;
    bool title_page_kept = false;
    bool cursor_hidden = false;
    int waits = 0;
    char report[64] = {};
    char note[512] = {};
};

// Runs the program in `directory` with one key for the title page.
ErrorResult run_to_the_report(const std::string& directory) {
    ScriptedTerminal device;
    ScreenModel title{};
    device.on_wait = [&] { title = Screen; };
    device.type({Space});
    RunOutcome outcome = run_scripted(device, directory);
    ErrorResult result;
    result.ended = outcome.ended;
    result.exit_code = outcome.exit_code;
    result.picture_kept = outcome.how == ProcessEnd::PictureKept;
    result.title_page_kept = std::memcmp(&title.cells, &Screen.cells, sizeof Screen.cells) == 0;
    result.cursor_hidden = !Screen.cursor_visible;
    result.waits = device.waits;
    std::strncpy(result.report, outcome.report.c_str(), sizeof result.report - 1);
    std::strncpy(result.note, outcome.note.c_str(), sizeof result.note - 1);
    return result;
}

// The same, in a child process prepared by `prepare` (dropping privileges, using up descriptors),
// so that the test process keeps its own. The child goes into the directory first: once it is
// someone else, the directory it came from (a build directory in a private home) may be closed
// to it, and the run goes back to where it started.
ErrorResult run_to_the_report_in_child(const std::string& directory,
                                       const std::function<bool()>& prepare) {
    int channel[2];
    if (pipe(channel) != 0) return {};
    pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        ErrorResult result;
        if (chdir(directory.c_str()) == 0 && prepare())
            result = run_to_the_report(".");
        else
            result.prepared = false;
        ssize_t ignored = write(channel[1], &result, sizeof result);
        (void)ignored;
        _exit(0);
    }
    close(channel[1]);
    ErrorResult result;
    if (child < 0 || read(channel[0], &result, sizeof result) != sizeof result) result = {};
    close(channel[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return result;
}

constexpr uid_t Nobody = 65534;

bool become_nobody() {
    return setgroups(0, nullptr) == 0 && setgid(Nobody) == 0 && setuid(Nobody) == 0;
}

// No descriptor left: the lowest free one is at the limit.
bool use_up_descriptors() {
    // One run ended by Ctrl+Break at the title page makes every device call once while
    // descriptors are still free: UndefinedBehaviorSanitizer checks a virtual call's object with
    // the help of a pipe the first time it meets its type, and would take the lack of a
    // descriptor for a bad object.
    ScriptedTerminal warm_up;
    warm_up.type({BreakKey});
    run_scripted(warm_up, ".");
    int lowest_free = dup(0);
    if (lowest_free < 0) return false;
    close(lowest_free);
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = static_cast<rlim_t>(lowest_free);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

struct ErrorCase {
    const char* name;
    // Makes "wm.h" in the directory what the case needs.
    std::function<void(const ScratchDirectory&)> make;
    // Runs the case in a child prepared by this; none: in this process.
    std::function<bool()> prepare_child;
    int number;
    // The cause in the line on standard error, in Russian and in English.
    const char* cause_ru;
    const char* cause_en;
};

class TheoryFileErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(TheoryFileErrors, EndTheRunWithTheReportAfterTheTitlePage) {
    const ErrorCase& c = GetParam();
    ScratchDirectory directory;
    c.make(directory);
    ErrorResult result;
    if (c.prepare_child) {
        // The unprivileged child must be able to enter the directory.
        fs::permissions(directory.path(), fs::perms::all, fs::perm_options::add);
        result = run_to_the_report_in_child(directory.path(), c.prepare_child);
    } else {
        result = run_to_the_report(directory.path());
    }
    if (!result.prepared) GTEST_SKIP() << "this system lets no process drop to that state";
    ASSERT_TRUE(result.ended) << "the program did not end";
    EXPECT_EQ(result.exit_code, c.number);
    char number[4];
    std::snprintf(number, sizeof number, "%03d", c.number);
    EXPECT_TRUE(std::regex_match(result.report, std::regex(std::string("Runtime error ") + number +
                                                           " at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
        << "report: " << result.report;
    EXPECT_TRUE(result.picture_kept);
    EXPECT_EQ(result.waits, 1) << "only the title page waited for a key";
    EXPECT_TRUE(result.title_page_kept) << "something was drawn after the title page";
    EXPECT_TRUE(result.cursor_hidden);
    const std::string where = fs::canonical(directory.path()).string();
    EXPECT_EQ(std::string(result.note), std::string("addrmodes: wm.h: ") + c.cause_ru + " в " +
                                            where + " / " + c.cause_en + " in " + where + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, TheoryFileErrors,
    testing::Values(
        ErrorCase{
            "Missing", [](const ScratchDirectory&) {}, {}, 2, "нет такого файла", "no such file"},
        ErrorCase{"DanglingSymbolicLink",
                  [](const ScratchDirectory& d) {
                      fs::create_symlink("nowhere", fs::path(d.path()) / "wm.h");
                  },
                  {},
                  2,
                  "нет такого файла",
                  "no such file"},
        ErrorCase{
            "Directory",
            [](const ScratchDirectory& d) { fs::create_directory(fs::path(d.path()) / "wm.h"); },
            {},
            5,
            "это каталог, а не файл",
            "a directory, not a file"},
        // Root reads every file: the case runs in a child as the unprivileged user
        // "nobody", for whom mode 000 denies the read.
        ErrorCase{"Unreadable",
                  [](const ScratchDirectory& d) {
                      d.write_file("wm.h", numbered_theory(60));
                      fs::permissions(fs::path(d.path()) / "wm.h", fs::perms::none);
                  },
                  [] { return geteuid() != 0 || become_nobody(); }, 5, "нет доступа",
                  "permission denied"},
        ErrorCase{"TooManyOpenFiles",
                  [](const ScratchDirectory& d) { d.write_file("wm.h", numbered_theory(60)); },
                  use_up_descriptors, 4, "слишком много открытых файлов", "too many open files"}),
    named_cases::CaseName());

}  // namespace
