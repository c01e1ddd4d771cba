#include "shell/runtime_error.h"

#include <cerrno>
#include <cstdio>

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
    end_program(number, ProcessEnd::PictureKept, runtime_error_report(number, where));
}
