#include "shell/title_and_theory.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "console/console.h"
#include "shell/runtime_error.h"

namespace {

constexpr ErrorLocation OpenCheck{0x0001, 0x0010};
constexpr ErrorLocation ReadCheck{0x0001, 0x0020};
constexpr ErrorLocation CloseCheck{0x0001, 0x0030};

constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t CtrlZ = 26;

// The title page, light magenta (13) on black.
constexpr PlacedText TitlePage[] = {
    {36, 2, "НОРИС"_cp, 13},
    {32, 5, "Кафедра ФЕЛМА"_cp, 13},
    {22, 8, "Работа 'Методы адресации' <часть 1>"_cp, 13},
    {52, 11, "Выполнил:"_cp, 13},
    {46, 13, "Студент группы ЖКБ-101"_cp, 13},
    {52, 15, "Жуперов Ц.Ш."_cp, 13},
    {46, 17, "Принял: Клобуц Н.Э."_cp, 13},
    {31, 20, "Ольшаник 1995"_cp, 13},
};

// Waits until the file has bytes to read or its writer has gone, acting meanwhile on Ctrl+Break
// and on the terminal's events; through the terminal core, which also wakes for signals, when it
// can. A file that cannot be waited for is one that cannot be read: its read would only fail
// again.
void wait_for_data(int fd) {
    if (!wait_readable(fd)) {
        pollfd file{fd, POLLIN, 0};
        while (poll(&file, 1, -1) < 0) {
            if (errno != EINTR) file_error(TheoryFileName, FileOperation::Read, errno, ReadCheck);
            poll_interrupts();
        }
    }
    poll_interrupts();
}

// Makes sure a byte is in the buffer; false at the physical end of the file, which is read only
// once: after it nothing more is asked of the file.
bool fill(TheoryFile& file) {
    if (file.position < file.filled) return true;
    if (file.text_ended) return false;
    // A theory file may be endless (a device, a pipe): Ctrl+C and end signals still count.
    poll_interrupts();
    bool wait = file.is_pipe;
    ssize_t n;
    for (;;) {
        if (wait) wait_for_data(file.fd);
        n = read(file.fd, file.buffer, sizeof file.buffer);
        if (n >= 0) break;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            wait = true;  // opened without blocking: a pipe, a terminal, a device
        else if (errno == EINTR)
            poll_interrupts();
        else
            file_error(TheoryFileName, FileOperation::Read, errno, ReadCheck);
    }
    file.position = 0;
    file.filled = static_cast<std::size_t>(n);
    if (n == 0) file.text_ended = true;
    return n > 0;
}

// Where the line goes out of [from, to): its CR or a Ctrl+Z, whichever comes first; `to` when
// neither is there.
const std::uint8_t* line_stop_in_two_passes(const std::uint8_t* from, const std::uint8_t* to) {
    const auto* cr = static_cast<const std::uint8_t*>(
        std::memchr(from, CarriageReturn, static_cast<std::size_t>(to - from)));
    const std::uint8_t* end = cr != nullptr ? cr : to;
    const auto* ctrl_z = static_cast<const std::uint8_t*>(
        std::memchr(from, CtrlZ, static_cast<std::size_t>(end - from)));
    return ctrl_z != nullptr ? ctrl_z : end;
}

#if defined(__x86_64__) && !defined(__EMSCRIPTEN__)
#define ADDRMODES_ONE_PASS_LINE_STOP 1
// A block of a huge line holds neither byte, and two scans of it cost as much as half the kernel's
// copy into the buffer: where the processor has AVX2, both bytes are looked for in one pass, 128
// bytes a step, and only the step that holds one is scanned again. Each byte is looked up by its
// low four bits in a table that holds CR at 0xD, Ctrl+Z at 0xA and elsewhere 0x80, which no byte
// with those low bits equals (a byte with its high bit set looks up 0), so that one comparison
// finds both.
__attribute__((target("avx2"))) inline __m256i stops_in(const std::uint8_t* at) {
    const __m256i table =
        _mm256_setr_epi8(-128, -128, -128, -128, -128, -128, -128, -128, -128, -128, CtrlZ, -128,
                         -128, CarriageReturn, -128, -128, -128, -128, -128, -128, -128, -128, -128,
                         -128, -128, -128, CtrlZ, -128, -128, CarriageReturn, -128, -128);
    __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    return _mm256_cmpeq_epi8(bytes, _mm256_shuffle_epi8(table, bytes));
}

__attribute__((target("avx2"))) const std::uint8_t* line_stop_in_one_pass(const std::uint8_t* from,
                                                                          const std::uint8_t* to) {
    for (; to - from >= 128; from += 128) {
        __m256i any = _mm256_or_si256(_mm256_or_si256(stops_in(from), stops_in(from + 32)),
                                      _mm256_or_si256(stops_in(from + 64), stops_in(from + 96)));
        if (!_mm256_testz_si256(any, any)) break;
    }
    return line_stop_in_two_passes(from, to);
}
#endif

const std::uint8_t* line_stop(const std::uint8_t* from, const std::uint8_t* to) {
#ifdef ADDRMODES_ONE_PASS_LINE_STOP
    static const bool one_pass = __builtin_cpu_supports("avx2");
    if (one_pass) return line_stop_in_one_pass(from, to);
#endif
    return line_stop_in_two_passes(from, to);
}

TheoryFile Theory;

void open_theory_file() {
    // Opened without blocking: a pipe with no writer yet must not hold the process in open(),
    // where no signal would be acted on. Its reads wait for data, as any blocking file's do.
    int fd;
    for (;;) {
        fd = open(TheoryFileName, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (fd >= 0 || errno != EINTR) break;
        poll_interrupts();
    }
    if (fd < 0) file_error(TheoryFileName, FileOperation::Open, errno, OpenCheck);
    struct stat status {};
    if (fstat(fd, &status) != 0) file_error(TheoryFileName, FileOperation::Open, errno, OpenCheck);
    // A directory by that name can be opened here, but it is no text file to read.
    if (S_ISDIR(status.st_mode)) file_error(TheoryFileName, FileOperation::Open, EISDIR, OpenCheck);
    Theory.fd = fd;
    Theory.is_pipe = S_ISFIFO(status.st_mode);
    Theory.position = Theory.filled = 0;
    Theory.text_ended = false;
}

void close_theory_file() {
    int fd = Theory.fd;
    Theory.fd = -1;
    if (close(fd) != 0 && errno != EINTR)
        file_error(TheoryFileName, FileOperation::Close, errno, CloseCheck);
}

}  // namespace

std::size_t read_theory_line(TheoryFile& file, char (&line)[TheoryLineLimit]) {
    std::size_t length = 0;
    while (!file.text_ended && fill(file)) {
        const std::uint8_t* from = file.buffer + file.position;
        const std::uint8_t* to = file.buffer + file.filled;
        const std::uint8_t* stop = line_stop(from, to);
        // At most TheoryLineLimit characters are kept; the rest of the line is skipped.
        std::size_t kept =
            std::min(static_cast<std::size_t>(stop - from), TheoryLineLimit - length);
        std::memcpy(line + length, from, kept);
        length += kept;
        file.position = static_cast<std::size_t>(stop - file.buffer);
        if (stop == to) continue;  // the line goes on in the next block
        if (*stop == CtrlZ) {
            // Nothing at or after a Ctrl+Z is ever read.
            file.text_ended = true;
            break;
        }
        ++file.position;  // the CR, and a LF straight after it
        if (fill(file) && file.buffer[file.position] == LineFeed) ++file.position;
        break;
    }
    return length;
}

void show_title_and_theory() {
    set_background(0);
    set_foreground(13);
    clear_window();
    write_placed(TitlePage);
    hide_cursor();
    wait_key();

    open_theory_file();
    set_background(5);
    set_foreground(10);
    clear_window();
    new_line();
    char line[TheoryLineLimit];
    for (int page = 1; page <= TheoryPages; ++page) {
        for (int row = 1; row <= TheoryLinesPerPage; ++row) {
            std::size_t length = read_theory_line(Theory, line);
            write_text({line, length});
            new_line();
        }
        wait_key();
        clear_window();
        new_line();
    }
    show_cursor();
    close_theory_file();
}
