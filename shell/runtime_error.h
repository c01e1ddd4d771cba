// The run-time error report: a failed operation on the theory file ends the process with
// "Runtime error NNN at XXXX:XXXX." on standard output and NNN as the exit code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// PC disk operating system error numbers for the file failures that can happen here.
namespace dos_error {
inline constexpr int FileNotFound = 2;
inline constexpr int PathNotFound = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int InvalidHandle = 6;
inline constexpr int InsufficientMemory = 8;
inline constexpr int ReadFault = 30;
inline constexpr int GeneralFailure = 31;
}  // namespace dos_error

// Where a check failed: a fixed value per check, shown as segment:offset.
struct ErrorLocation {
    std::uint16_t segment, offset;
};

// The error number for a failed open, read or close, from the host's errno.
int dos_error_number(int errno_value);

// "Runtime error 002 at 0001:0010." followed by CR LF.
std::string runtime_error_report(int number, ErrorLocation where);

// Ends the process with the report; nothing more is drawn and the picture stays.
[[noreturn]] void runtime_error(int number, ErrorLocation where);

enum class FileOperation : std::uint8_t { Open, Read, Close };

// The line for standard error after the report of a failed file operation: which file, in which
// directory (empty: unknown) and why, in Russian and in English, ended by a line feed. The
// directory's bytes that a terminal would take for controls show as '?'. With `columns` (0: any
// width) the line takes no more, so that it costs the picture above it one row: a long directory
// is shortened in its middle ("/hom...ssing"), and where that is not enough the line's end is cut
// ("...").
std::string file_error_note(std::string_view file, FileOperation operation, int errno_value,
                            std::string_view directory, int columns = 0);

// Ends the process with the report for the failed operation (its number from errno_value), and
// the note above, for the current directory, on standard error after it: no wider than the
// terminal standard error goes to.
[[noreturn]] void file_error(std::string_view file, FileOperation operation, int errno_value,
                             ErrorLocation where);
