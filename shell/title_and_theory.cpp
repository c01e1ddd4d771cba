#include "shell/title_and_theory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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
constexpr int EndOfFile = -1;

struct PlacedText {
    int column, row;
    std::string_view text;
};

constexpr PlacedText TitlePage[] = {
    {36, 2, "НОРИС"_cp},
    {32, 5, "Кафедра ФЕЛМА"_cp},
    {22, 8, "Работа 'Методы адресации' <часть 1>"_cp},
    {52, 11, "Выполнил:"_cp},
    {46, 13, "Студент группы ЖКБ-101"_cp},
    {52, 15, "Жуперов Ц.Ш."_cp},
    {46, 17, "Принял: Клобуц Н.Э."_cp},
    {31, 20, "Ольшаник 1995"_cp},
};

// Makes sure a byte is in the buffer; false at the physical end of the file, which is read only
// once: after it, or after a Ctrl+Z, nothing more is asked of the file.
bool fill(TheoryFile& file) {
    if (file.position < file.filled) return true;
    if (file.text_ended) return false;
    // A theory file may be endless (a device, a pipe): Ctrl+C and end signals still count.
    poll_interrupts();
    ssize_t n;
    do {
        n = read(file.fd, file.buffer, sizeof file.buffer);
    } while (n < 0 && errno == EINTR);
    if (n < 0) runtime_error(dos_error_number(errno), ReadCheck);
    file.position = 0;
    file.filled = static_cast<std::size_t>(n);
    if (n == 0) file.text_ended = true;
    return n > 0;
}

int peek_byte(TheoryFile& file) {
    return fill(file) ? file.buffer[file.position] : EndOfFile;
}

TheoryFile Theory;

void open_theory_file() {
    // A run ended by the test device while the pages were shown left its file open; a program
    // driven many times in one process must not run out of descriptors because of it.
    if (Theory.fd >= 0) close(Theory.fd);
    Theory.fd = -1;
    int fd;
    do {
        fd = open(TheoryFileName, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) runtime_error(dos_error_number(errno), OpenCheck);
    struct stat status {};
    if (fstat(fd, &status) != 0) runtime_error(dos_error_number(errno), OpenCheck);
    // A directory by that name can be opened here, but it is no text file to read.
    if (S_ISDIR(status.st_mode)) runtime_error(dos_error::AccessDenied, OpenCheck);
    Theory.fd = fd;
    Theory.position = Theory.filled = 0;
    Theory.text_ended = false;
}

void close_theory_file() {
    int fd = Theory.fd;
    Theory.fd = -1;
    if (close(fd) != 0 && errno != EINTR) runtime_error(dos_error_number(errno), CloseCheck);
}

}  // namespace

std::size_t read_theory_line(TheoryFile& file, char (&line)[TheoryLineLimit]) {
    std::size_t length = 0;
    while (!file.text_ended) {
        int byte = peek_byte(file);
        if (byte == EndOfFile || byte == CtrlZ) {
            // Nothing at or after a Ctrl+Z is ever read.
            file.text_ended = true;
            break;
        }
        if (byte != CarriageReturn && length == TheoryLineLimit) {
            // The rest of an overlong line is skipped a buffer at a time, up to its line end.
            const std::uint8_t* rest = file.buffer + file.position;
            const std::uint8_t* end = file.buffer + file.filled;
            const std::uint8_t* stop = std::find_if(
                rest, end, [](std::uint8_t b) { return b == CarriageReturn || b == CtrlZ; });
            file.position = static_cast<std::size_t>(stop - file.buffer);
            continue;
        }
        ++file.position;
        if (byte == CarriageReturn) {
            if (peek_byte(file) == LineFeed) ++file.position;
            break;
        }
        if (length < TheoryLineLimit) line[length++] = static_cast<char>(byte);
    }
    return length;
}

void show_title_and_theory() {
    set_background(0);
    set_foreground(13);
    clear_window();
    for (const PlacedText& placed : TitlePage) {
        move_to(placed.column, placed.row);
        write_text(placed.text);
    }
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
