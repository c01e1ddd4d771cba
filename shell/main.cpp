// addrmodes: five ways in which the address field of an instruction becomes the address of its
// operand, shown on a small model machine in an 80x25 colour text screen.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "console/console.h"
#include "console/terminal_device.h"
#include "shell/startup.h"

int main() {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fputs("addrmodes: нужен терминал / standard input and output must be a terminal\n",
                   stderr);
        return NotATerminalExitCode;
    }
    static TerminalDevice terminal(STDIN_FILENO, STDOUT_FILENO);
    if (int error = terminal.start_error(); error != 0) {
        std::fprintf(stderr,
                     "addrmodes: не удаётся создать канал для сигналов / cannot create the pipe "
                     "for signals: %s\n",
                     std::strerror(error));
        return CannotStartExitCode;
    }
    attach_terminal(terminal.core());
    run_program();
}
