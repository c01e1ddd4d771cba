// Steps that almost every end-to-end test takes with the real binary: start it beside its theory
// file, pass the title page and the three theory pages, press a key and wait for the new screen.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "tests/support/program_runner.h"
#include "tests/support/pty_terminal.h"

// Options for the program in its build directory, where the shipped theory file lies.
PtyOptions program_options(int columns = 80, int rows = 25);

// What a viewer sees of the cells of the top-left `columns` x `rows`: a blank its background alone,
// but under the shown cursor. Two equal strings look the same.
std::string viewer_cells(const PtyTerminal& terminal, int columns, int rows);

// What a viewer sees of every cell, and the cursor: two equal snapshots look the same.
std::string screen_snapshot(const PtyTerminal& terminal);

// The process state letter of /proc/<pid>/stat ('T' when stopped), or '?'.
char process_state(pid_t pid);

// Sends `bytes` and waits until the screen has changed and output has stopped: the program is
// waiting for its next key then. Typed-ahead keys are discarded by the program, so a test that
// means each key to count sends the next one only after this returns.
bool send_and_wait_for_change(PtyTerminal& terminal, std::string_view bytes);

// Waits for the title page, then passes it and the three theory pages with a blank each.
bool pass_to_menu(PtyTerminal& terminal);

// A theory file of the test's making in a scratch directory, and the other end of it when it is a
// pipe or a terminal (the pipe's writer, the terminal's master), held open by the test until it
// closes it or the source goes.
struct TheorySource {
    ScratchDirectory directory;
    int held = -1;
    std::string path() const { return directory.path() + "/wm.h"; }
    ~TheorySource();
};

// Opens the writer's end of the named pipe `source` (into source.held) once the program holds the
// reading end open: opening it for writing without blocking fails until then.
bool open_writer(PtyTerminal& terminal, TheorySource& source);
