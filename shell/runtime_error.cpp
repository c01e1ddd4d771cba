#include "shell/runtime_error.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "console/console.h"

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
        std::size_t length = byte < 0x80             ? 1
                             : (byte & 0xE0) == 0xC0 ? 2
                             : (byte & 0xF0) == 0xE0 ? 3
                             : (byte & 0xF8) == 0xF0 ? 4
                                                     : 0;
        bool whole = length > 0 && i + length <= text.size();
        char32_t c = length == 1 ? byte : byte & (0x7F >> length);
        for (std::size_t k = 1; whole && k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            whole = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        bool shows = whole && c >= Smallest[length] && c <= 0x10FFFF &&
                     !(c >= 0xD800 && c <= 0xDFFF) && c >= 0x20 && !(c >= 0x7F && c <= 0x9F);
        if (shows) {
            shown.append(text.substr(i, length));
            i += length;
        } else {
            shown += '?';
            ++i;
        }
    }
    return shown;
}

}  // namespace

std::string file_error_note(std::string_view file, FileOperation operation, int errno_value,
                            std::string_view directory) {
    Cause cause = cause_of(operation, errno_value);
    std::string where_ru = "в текущем каталоге", where_en = "in the current directory";
    if (!directory.empty()) {
        std::string shown = printable(directory);
        where_ru = "в " + shown;
        where_en = "in " + shown;
    }
    std::string note = "addrmodes: " + printable(file) + ": " + cause.russian + " " + where_ru +
                       " / " + cause.english + " " + where_en;
    if (cause.with_system_text) note += std::string(": ") + std::strerror(errno_value);
    return note + "\n";
}

void file_error(std::string_view file, FileOperation operation, int errno_value,
                ErrorLocation where) {
    char directory[PATH_MAX];
    const char* found = getcwd(directory, sizeof directory);
    set_end_note(file_error_note(file, operation, errno_value, found != nullptr ? found : ""));
    runtime_error(dos_error_number(errno_value), where);
}
