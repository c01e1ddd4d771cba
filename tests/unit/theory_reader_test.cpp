// The theory file reader (one line at a time through a fixed buffer), the error numbers of failed
// file operations and the run-time error report.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "console/console.h"
#include "shell/runtime_error.h"
#include "shell/title_and_theory.h"
#include "tests/support/named_cases.h"
#include "tests/support/scripted_terminal.h"

namespace {

using named_cases::PrintTo;

// An unnamed temporary file holding `bytes`, read from its start.
int temporary_file(const std::string& bytes) {
    std::string name =
        (std::filesystem::temp_directory_path() / "addrmodes-theory-XXXXXX").string();
    int fd = mkstemp(name.data());
    if (fd < 0) return -1;
    unlink(name.c_str());
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
}

// A file of `size` bytes, all NUL but for `head` at its start and `tail` at `tail_offset`; sparse,
// so that a huge one costs no disk.
int sparse_file(off_t size, const std::string& head, off_t tail_offset = 0,
                const std::string& tail = "") {
    int fd = temporary_file(head);
    if (fd < 0 || ftruncate(fd, size) != 0) return -1;
    if (!tail.empty() &&
        pwrite(fd, tail.data(), tail.size(), tail_offset) != static_cast<ssize_t>(tail.size()))
        return -1;
    lseek(fd, 0, SEEK_SET);
    return fd;
}

off_t file_position(int fd) {
    return lseek(fd, 0, SEEK_CUR);
}

std::string next_line(TheoryFile& file) {
    char line[TheoryLineLimit];
    std::size_t length = read_theory_line(file, line);
    return {line, length};
}

constexpr std::size_t BufferSize = sizeof(TheoryFile::buffer);

struct ReaderCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;  // then every further line is empty
};

std::string repeated(std::size_t n, char first = 'a') {
    std::string text;
    for (std::size_t i = 0; i < n; ++i)
        text += static_cast<char>(first + i % 26);
    return text;
}

std::vector<ReaderCase> reader_cases() {
    using namespace std::string_literals;
    return {
        {"CrLf", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"LoneLfIsACharacterOfTheLine", "a\nb\r\nc\r\n", {"a\nb", "c"}},
        {"LfOnlyFileIsOneLine", "one\ntwo\nthree\n", {"one\ntwo\nthree\n"}},
        {"LoneCrEndsALine", "a\rb\r\n", {"a", "b"}},
        {"CrCrLfGivesAnEmptyLine", "a\r\r\nb\r\n", {"a", "", "b"}},
        {"EmptyLines", "\r\n\r\nx\r\n", {"", "", "x"}},
        {"CrAtTheEndOfTheFile", "ab\r", {"ab"}},
        {"LastLineWithoutCr", "ab\r\ncd", {"ab", "cd"}},
        {"CtrlZInTheMiddleOfALine",
         "ab\r\ncd\x1A"
         "ef\r\ngh\r\n",
         {"ab", "cd"}},
        {"CtrlZAtALineStart",
         "ab\r\n\x1A"
         "cd\r\nef\r\n",
         {"ab"}},
        {"CtrlZRightAfterCr", "ab\r\x1A\n", {"ab"}},
        {"EmptyFile", "", {}},
        {"OnlyCtrlZ", "\x1A", {}},
        {"LongLineKeeps255AndSkipsTheRest",
         repeated(300) + "\r\nnext\r\n",
         {repeated(255), "next"}},
        {"Exactly255", repeated(255) + "\r\nnext\r\n", {repeated(255), "next"}},
        {"Exactly256", repeated(256) + "\r\nnext\r\n", {repeated(255), "next"}},
        {"LongLineEndingWithCtrlZ", repeated(300) + "\x1A" + "next\r\n", {repeated(255)}},
        {"AllOtherBytesKept",
         "\0\x07\x08\x09\x1B[2J\x9B\xFF\r\n"s,
         {"\0\x07\x08\x09\x1B[2J\x9B\xFF"s}},
        // The line end across the edge of the buffer: CR is the buffer's last byte, LF the
        // next buffer's first.
        {"CrLfAcrossTheBufferEdge",
         repeated(BufferSize - 1) + "\r\nnext\r\n",
         {repeated(255), "next"}},
        {"CrFirstInTheSecondBuffer",
         repeated(BufferSize) + "\r\nnext\r\n",
         {repeated(255), "next"}},
        // The kept part of a line comes from two buffers: 98 characters, then 157.
        {"KeptCharactersFromTwoBuffers",
         repeated(BufferSize - 100) + "\r\n" + repeated(300, 'A') + "\r\nnext\r\n",
         {repeated(255), repeated(255, 'A'), "next"}},
        {"CtrlZFirstInTheSecondBuffer",
         repeated(BufferSize) + "\x1A" + "next\r\n",
         {repeated(255)}},
    };
}

class ReadTheoryLine : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReadTheoryLine, SplitsLinesAsTheFileIsShown) {
    const ReaderCase& c = GetParam();
    TheoryFile file{};
    file.fd = temporary_file(c.bytes);
    ASSERT_GE(file.fd, 0);
    for (std::size_t i = 0; i < c.lines.size(); ++i)
        EXPECT_EQ(next_line(file), c.lines[i]) << "line " << i + 1;

    // Once the text has ended every line is empty, and the file is not read any further.
    EXPECT_EQ(next_line(file), "");
    off_t ended_at = file_position(file.fd);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(next_line(file), "");
    EXPECT_TRUE(file.text_ended);
    EXPECT_EQ(file_position(file.fd), ended_at);
    close(file.fd);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ReadTheoryLine, testing::ValuesIn(reader_cases()),
                         named_cases::CaseName());

TEST(ReadTheoryLineStreams, AHugeLineCostsNoMemoryAndTheNextLineFollows) {
    constexpr off_t LineLength = off_t{64} << 20;
    TheoryFile file{};
    file.fd = sparse_file(LineLength + 11, "start", LineLength, "\r\nnext\r\nend");
    ASSERT_GE(file.fd, 0);
    rusage before{};
    getrusage(RUSAGE_SELF, &before);

    EXPECT_EQ(next_line(file), "start" + std::string(250, '\0'));
    EXPECT_EQ(next_line(file), "next");

    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Kilobytes: the line went through the fixed buffer, not into memory.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 8 * 1024);
    // The file was read only as far as the end of "next" and one buffer beyond.
    EXPECT_LE(file_position(file.fd), LineLength + 8 + static_cast<off_t>(BufferSize));
    EXPECT_EQ(next_line(file), "end");
    close(file.fd);
}

TEST(ReadTheoryLineStreams, NothingAfterACtrlZIsRead) {
    TheoryFile file{};
    file.fd = sparse_file(off_t{1} << 30,
                          "0123456789\x1A"
                          "after\r\n");
    ASSERT_GE(file.fd, 0);
    EXPECT_EQ(next_line(file), "0123456789");
    for (int i = 0; i < 59; ++i)
        ASSERT_EQ(next_line(file), "") << "line " << i + 2;
    EXPECT_LE(file_position(file.fd), static_cast<off_t>(BufferSize));
    close(file.fd);
}

TEST(ReadTheoryLineStreams, ReadsOnlyTheLinesAskedFor) {
    std::string text;
    for (int i = 1; i <= 60; ++i)
        text += "line " + std::to_string(i) + "\r\n";
    const off_t text_end = static_cast<off_t>(text.size());
    TheoryFile file{};
    file.fd = sparse_file(off_t{1} << 30, text);
    ASSERT_GE(file.fd, 0);
    for (int i = 1; i <= 60; ++i)
        ASSERT_EQ(next_line(file), "line " + std::to_string(i));
    EXPECT_FALSE(file.text_ended);
    EXPECT_LE(file_position(file.fd), text_end + static_cast<off_t>(BufferSize));
    close(file.fd);
}

// The line's end is found wherever it stands in the line (the scan goes many bytes a step), and
// only at a CR or a Ctrl+Z: no other byte value stops it.
TEST(ReadTheoryLineStops, AtACrOrACtrlZAtEveryOffsetAndAtNoOtherByte) {
    std::string others;
    for (int i = 0; others.size() < 700; ++i)
        if (i % 256 != 13 && i % 256 != 26) others += static_cast<char>(i % 256);
    for (std::size_t offset = 0; offset <= 520; ++offset) {
        for (char stop : {'\r', '\x1A'}) {
            SCOPED_TRACE("stop " + std::to_string(stop) + " at " + std::to_string(offset));
            TheoryFile file{};
            file.fd = temporary_file(others.substr(0, offset) + stop + "\nnext\r\n");
            ASSERT_GE(file.fd, 0);
            EXPECT_EQ(next_line(file), others.substr(0, std::min<std::size_t>(offset, 255)));
            EXPECT_EQ(next_line(file), stop == '\r' ? "next" : "");
            close(file.fd);
        }
    }
}

// The file is read a block of 64 KiB at a time, however short its lines.
TEST(ReadTheoryLineStreams, ReadsInBlocksOf64KiB) {
    TheoryFile file{};
    file.fd = sparse_file(off_t{1} << 20, "line 1\r\nline 2\r\n");
    ASSERT_GE(file.fd, 0);
    EXPECT_EQ(next_line(file), "line 1");
    EXPECT_EQ(file_position(file.fd), off_t{64} << 10);
    EXPECT_EQ(next_line(file), "line 2");
    EXPECT_EQ(file_position(file.fd), off_t{64} << 10);
    close(file.fd);
}

// A pipe whose writer pauses in the middle of a line, and between a CR and its LF, gives the
// same lines as a file; the reader waits for the rest. Without the pipe flag the reader meets the
// pause as a read that would block.
TEST(ReadTheoryLineStreams, APipeWhoseWriterPausesGivesTheSameLines) {
    for (bool is_pipe : {true, false}) {
        SCOPED_TRACE(is_pipe ? "known to be a pipe" : "a descriptor that would block");
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        pid_t writer = fork();
        if (writer == 0) {
            close(ends[0]);
            for (const char* piece : {"ab", "cd\r", "\nef"}) {
                if (write(ends[1], piece, std::strlen(piece)) < 0) break;
                usleep(20000);
            }
            _exit(0);
        }
        ASSERT_GT(writer, 0);
        close(ends[1]);
        TheoryFile file{};
        file.fd = ends[0];
        file.is_pipe = is_pipe;
        EXPECT_EQ(next_line(file), "abcd");
        EXPECT_EQ(next_line(file), "ef");
        EXPECT_EQ(next_line(file), "");
        EXPECT_TRUE(file.text_ended);
        close(ends[0]);
        waitpid(writer, nullptr, 0);
    }
}

// A failed read ends the process at once with the report for the read's check.
TEST(ReadTheoryLineErrors, AFailedReadEndsTheProcessWithTheReport) {
    struct Failure {
        const char* what;
        int fd;
        int number;
        int error;
    };
    const std::string directory = std::filesystem::temp_directory_path().string();
    std::string name = directory + "/addrmodes-theory-XXXXXX";
    int writable = mkstemp(name.data());
    ASSERT_GE(writable, 0);
    int write_only = open(name.c_str(), O_WRONLY);
    unlink(name.c_str());
    close(writable);
    int a_directory = open(directory.c_str(), O_RDONLY | O_DIRECTORY);
    const Failure failures[] = {
        {"descriptor open for writing only (EBADF)", write_only, dos_error::InvalidHandle, EBADF},
        {"a directory (EISDIR)", a_directory, dos_error::AccessDenied, EISDIR},
    };

    ScriptedTerminal device;
    attach_terminal(device.core());
    reset_console();
    for (const Failure& failure : failures) {
        ASSERT_GE(failure.fd, 0) << failure.what;
        TheoryFile file{};
        file.fd = failure.fd;
        try {
            next_line(file);
            ADD_FAILURE() << failure.what << ": the read did not fail";
        } catch (const ProcessEnded& end) {
            EXPECT_EQ(end.exit_code, failure.number) << failure.what;
            EXPECT_EQ(end.how, ProcessEnd::PictureKept) << failure.what;
            char expected[40];
            std::snprintf(expected, sizeof expected, "Runtime error %03d at 0001:0020.\r\n",
                          failure.number);
            EXPECT_EQ(end.report, expected) << failure.what;
            EXPECT_EQ(end_note(), file_error_note("wm.h", FileOperation::Read, failure.error,
                                                  std::filesystem::current_path().string()))
                << failure.what;
            EXPECT_TRUE(end_note().starts_with("addrmodes: wm.h: ошибка чтения в "))
                << failure.what;
        }
        close(failure.fd);
    }
}

TEST(DosErrorNumber, FollowsThePcFileErrorNumbers) {
    struct Mapping {
        int errno_value;
        int number;
    };
    const Mapping mappings[] = {
        {ENOENT, 2},
        {ENOTDIR, 3},
        {ENAMETOOLONG, 3},
        {ELOOP, 3},
        {EMFILE, 4},
        {ENFILE, 4},
        {EACCES, 5},
        {EPERM, 5},
        {EISDIR, 5},
        {EROFS, 5},
        {ETXTBSY, 5},
        {EBADF, 6},
        {ENOMEM, 8},
        {EIO, 30},
        // Anything else is a general failure.
        {ENXIO, 31},
        {EINVAL, 31},
        {EOVERFLOW, 31},
    };
    for (const Mapping& m : mappings)
        EXPECT_EQ(dos_error_number(m.errno_value), m.number) << "errno " << m.errno_value;
}

TEST(RuntimeErrorReport, IsTheExactBytes) {
    struct Report {
        int number;
        ErrorLocation where;
        const char* text;
    };
    const Report reports[] = {
        {2, {0x0001, 0x0010}, "Runtime error 002 at 0001:0010.\r\n"},
        {5, {0x0001, 0x0020}, "Runtime error 005 at 0001:0020.\r\n"},
        {31, {0xABCD, 0x00EF}, "Runtime error 031 at ABCD:00EF.\r\n"},
        {255, {0xFFFF, 0x0000}, "Runtime error 255 at FFFF:0000.\r\n"},
    };
    for (const Report& r : reports)
        EXPECT_EQ(runtime_error_report(r.number, r.where), r.text);
}

// The line after the report: the file, the directory, the cause, in Russian and English; the
// system's words where the cause has no words of its own; no byte of the directory that a
// terminal would take for a control. Given the terminal's width, no wider: the directory loses
// its middle, the same in both halves, or where that is not enough the line loses its end (a wide
// character counted as two columns).
TEST(FileErrorNote, SaysWhichFileWhereAndWhy) {
    struct Note {
        FileOperation operation;
        int errno_value;
        const char* directory;
        std::string line;
        int columns = 0;
    };
    const Note notes[] = {
        {FileOperation::Open, ENOENT, "/home/u/src",
         "addrmodes: wm.h: нет такого файла в /home/u/src / no such file in /home/u/src\n"},
        {FileOperation::Open, EACCES, "/srv",
         "addrmodes: wm.h: нет доступа в /srv / permission denied in /srv\n"},
        {FileOperation::Open, EISDIR, "/a",
         "addrmodes: wm.h: это каталог, а не файл в /a / a directory, not a file in /a\n"},
        {FileOperation::Open, EMFILE, "/a",
         "addrmodes: wm.h: слишком много открытых файлов в /a / too many open files in /a\n"},
        {FileOperation::Open, ENXIO, "/a",
         std::string("addrmodes: wm.h: не открывается в /a / cannot be opened in /a: ") +
             std::strerror(ENXIO) + "\n"},
        {FileOperation::Read, EIO, "/a",
         std::string("addrmodes: wm.h: ошибка чтения в /a / read error in /a: ") +
             std::strerror(EIO) + "\n"},
        {FileOperation::Close, EIO, "/a",
         std::string("addrmodes: wm.h: ошибка закрытия в /a / close error in /a: ") +
             std::strerror(EIO) + "\n"},
        {FileOperation::Open, ENOENT, "",
         "addrmodes: wm.h: нет такого файла в текущем каталоге / no such file in the current "
         "directory\n"},
        // ESC, BEL, DEL, a C1 CSI in UTF-8, a lone continuation byte, a cut-off sequence; the
        // Cyrillic name stays.
        {FileOperation::Open, ENOENT, "/д\x1b]0;x\x07\x7f\xc2\x9b\x80/\xd0",
         "addrmodes: wm.h: нет такого файла в /д?]0;x?????"
         "/? / no such file in /д?]0;x?????"
         "/?\n"},
        {FileOperation::Open, ENOENT,
         "/home/student/courses/computer-organisation/lab-3/addressing",
         "addrmodes: wm.h: нет такого файла в /hom...ssing / no such file in /hom...ssing\n", 80},
        {FileOperation::Open, ENOENT, "/a",
         "addrmodes: wm.h: нет такого файла в /a / no such file in /a\n", 59},
        {FileOperation::Open, ENOENT, "/a",
         "addrmodes: wm.h: нет такого файла в /a / no such file i...\n", 58},
        {FileOperation::Open, ENOENT, "/home/u/出版物/报告/第三章",
         "addrmodes: wm.h: нет такого файла в /h...章 / no such file in /h...章\n", 70},
        {FileOperation::Open, ENOENT, "", "addrmodes: wm.h: нет такого файла в т...\n", 40},
        {FileOperation::Open, ENOENT, "/srv", "ad\n", 2},
    };
    for (const Note& note : notes)
        EXPECT_EQ(
            file_error_note("wm.h", note.operation, note.errno_value, note.directory, note.columns),
            note.line)
            << note.columns << " columns";
}

}  // namespace
