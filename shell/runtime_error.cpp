/*
 * Turns a failed file operation into the end of the process. The errno value goes two ways: to a
 * number for the report and exit code, and to a cause in two languages for the note. The directory
 * is first made printable, then measured in columns, then shortened, because the measuring and
 * cutting helpers count on well-formed UTF-8. The note must be set before the report is issued,
 * since issuing it does not return.
 */
#include "shell/runtime_error.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "console/console.h"

// Several errno values share one number, so the result cannot be turned back: EACCES and EISDIR
// both give 5.
int dos_error_number(int errno_value) {
    switch (errno_value) {
        case ENOENT:
            return dos_error::FileNotFound;
        case ENOTDIR:
        case ENAMETOOLONG:
        case ELOOP:
            return dos_error::PathNotFound;
        case EMFILE:
        case ENFILE:
            return dos_error::TooManyOpenFiles;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
        case ETXTBSY:
            return dos_error::AccessDenied;
        case EBADF:
            return dos_error::InvalidHandle;
        case ENOMEM:
            return dos_error::InsufficientMemory;
        case EIO:
            return dos_error::ReadFault;
        default:
            return dos_error::GeneralFailure;
    }
}

std::string runtime_error_report(int number, ErrorLocation where) {
    char text[64];
    // The remainder keeps the number to three digits, so the text fits the buffer and `length`
    // counts all of it.
    int length = std::snprintf(text, sizeof text, "Runtime error %03d at %04X:%04X.\r\n",
                               number % 1000, where.segment, where.offset);
    return {text, static_cast<std::size_t>(length)};
}

void runtime_error(int number, ErrorLocation where) {
    end_process(number, ProcessEnd::PictureKept, runtime_error_report(number, where));
}

namespace {

struct Cause {
    const char* russian;
    const char* english;
    bool with_system_text;  // the system's own words follow the English
};

// Read and Close have one phrase each and leave the detail to the system's text. Open alone goes
// on to the second switch, where a phrase that already names the reason does without that text.
Cause cause_of(FileOperation operation, int errno_value) {
    switch (operation) {
        case FileOperation::Read:
            return {"ошибка чтения", "read error", true};
        case FileOperation::Close:
            return {"ошибка закрытия", "close error", true};
        case FileOperation::Open:
            break;
    }
    switch (errno_value) {
        case ENOENT:
            return {"нет такого файла", "no such file", false};
        case EACCES:
        case EPERM:
            return {"нет доступа", "permission denied", false};
        case EISDIR:
            return {"это каталог, а не файл", "a directory, not a file", false};
        case EMFILE:
        case ENFILE:
            return {"слишком много открытых файлов", "too many open files", false};
        default:
            return {"не открывается", "cannot be opened", true};
    }
}

// The directory as a terminal may show it: every character that is no control (C0, DEL, C1) and
// is well-formed UTF-8 is kept; any other byte becomes '?'.
std::string printable(std::string_view text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        // The lead byte tells the length; 0 marks a byte that cannot start a character.
        std::size_t length = byte < 0x80             ? 1
                             : (byte & 0xE0) == 0xC0 ? 2
                             : (byte & 0xF0) == 0xE0 ? 3
                             : (byte & 0xF8) == 0xF0 ? 4
                                                     : 0;
        bool whole = length > 0 && i + length <= text.size();
        // The mask strips the length bits from the lead byte: for D0 96, D0 & 1F is 10, and the
        // loop makes it 416 (hexadecimal).
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; whole && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        // The least code point for each length, indexed by length, refuses overlong forms: C0 AF
        // decodes to 2F, below 80.
        constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        bool shows = whole && c >= Smallest[length] && c <= 0x10FFFF &&
                     !(c >= 0xD800 && c <= 0xDFFF) && c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
        if (shows) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            shown += '?';
            // Only one byte is passed over, so a good character right after a broken one survives:
            // D0 41 shows as "?A".
            ++i;
        }
    }
    return shown;
}

// The columns a character of well-formed UTF-8 takes, at most: two from U+1100 on, where the wide
// ones begin (some there take one, and a combining mark none: counted so, a text is never shown
// wider than counted).
int columns_of(char32_t c) {
    return c < 0x1100 ? 1 : 2;
}

// Walks well-formed UTF-8 one character at a time: its length in bytes and its columns.
struct Character {
    std::size_t length;
    int columns;
};
Character character_at(std::string_view text, std::size_t at) {
    auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // A length that runs past the end of the text is cut to what is left, so the loop below stays
    // inside it.
    length = std::min(length, text.size() - at);
    char32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
    return {length, columns_of(c)};
}

int columns_of(std::string_view text) {
    int columns = 0;
    for (std::size_t at = 0; at < text.size(); at += character_at(text, at).length)
        columns += character_at(text, at).columns;
    return columns;
}

// The longest start of `text` that takes at most `columns`.
std::string_view start_within(std::string_view text, int columns) {
    std::size_t at = 0;
    for (int used = 0; at < text.size();) {
        Character next = character_at(text, at);
        // A character is taken whole or not at all, so the result may be a column short: "a" and a
        // two-column character within 2 columns give "a".
        if (used + next.columns > columns) break;
        used += next.columns;
        at += next.length;
    }
    return text.substr(0, at);
}

// The longest end of `text` that takes at most `columns`.
std::string_view end_within(std::string_view text, int columns) {
    std::size_t from = text.size();
    for (int used = 0; from > 0;) {
        std::size_t start = from - 1;
        // Steps back over continuation bytes to the lead byte, so that the end never begins inside
        // a character.
        while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        int width = character_at(text, start).columns;
        if (used + width > columns) break;
        used += width;
        from = start;
    }
    return text.substr(from);
}

constexpr std::string_view Elision = "...";
// Must stay equal to the width of `Elision`, as the room for shortened text is reckoned with it.
constexpr int ElisionColumns = 3;

}  // namespace

std::string file_error_note(std::string_view file, FileOperation operation, int errno_value,
                            std::string_view directory, int columns) {
    Cause cause = cause_of(operation, errno_value);
    // Builds the whole line around a given form of the directory, so that the full and the
    // shortened line differ in nothing else. An unknown directory ignores `shown`.
    auto line_for = [&](std::string_view shown) {
        std::string where_ru = "в текущем каталоге", where_en = "in the current directory";
        if (!directory.empty()) {
            where_ru = "в " + std::string(shown);
            where_en = "in " + std::string(shown);
        }
        std::string line = "addrmodes: " + printable(file) + ": " + cause.russian + " " + where_ru +
                           " / " + cause.english + " " + where_en;
        if (cause.with_system_text) line += std::string(": ") + std::strerror(errno_value);
        return line;
    };
    const std::string shown = printable(directory);
    std::string line = line_for(shown);
    if (columns <= 0 || columns_of(line) <= columns) return line + "\n";
    // Too wide: the directory, named twice, loses its middle, its start and its end kept.
    if (!directory.empty()) {
        // The line without both copies of the directory is the fixed part; each copy gets half of
        // what remains, less its dots. With 80 columns, a line of 120 and a directory of 40: (80 -
        // 40) / 2 - 3 = 17, split into 8 and 9, and 40 + 2 * (8 + 3 + 9) = 80.
        int room = (columns - (columns_of(line) - 2 * columns_of(shown))) / 2 - ElisionColumns;
        // Below 2 one of the ends would be empty; the full line is then kept and cut at its end
        // instead.
        if (room >= 2) {
            line = line_for(std::string(start_within(shown, room / 2)) + std::string(Elision) +
                            std::string(end_within(shown, room - room / 2)));
            return line + "\n";
        }
    }
    // Even so too wide (a narrow terminal, a long system text): the line's end goes.
    if (columns <= ElisionColumns) return std::string(start_within(line, columns)) + "\n";
    // Reached only with more than 3 columns, so at least one column of text can stand before the
    // dots.
    return std::string(start_within(line, columns - ElisionColumns)) + std::string(Elision) + "\n";
}

void file_error(std::string_view file, FileOperation operation, int errno_value,
                ErrorLocation where) {
    char directory[PATH_MAX];
    const char* found = getcwd(directory, sizeof directory);
    // When getcwd fails the directory is passed as empty, and the note says "in the current
    // directory". The failure's errno came in as an argument, so whatever getcwd does to errno
    // cannot change the report.
    set_end_note(file_error_note(file, operation, errno_value, found != nullptr ? found : "",
                                 end_note_columns()));
    runtime_error(dos_error_number(errno_value), where);
}
