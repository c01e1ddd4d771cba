/*
 * Starts the end-to-end tests off and tells them when the program has reacted. The cells and the
 * cursor are turned into one string, and comparing the strings from before and after a key shows
 * whether anything visible changed. pass_to_menu repeats that step from the title page on, while
 * open_writer polls in the same way for a pipe's reader.
 */
#include "tests/support/e2e_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

using namespace std::chrono_literals;

PtyOptions program_options(int columns, int rows) {
    PtyOptions options;
    options.columns = columns;
    options.rows = rows;
    options.working_directory = addrmodes_binary_directory();
    return options;
}

std::string viewer_cells(const PtyTerminal& terminal, int columns, int rows) {
    std::string cells;
    for (int row = 1; row <= rows; ++row) {
        for (int column = 1; column <= columns; ++column) {
            ScreenCell cell = terminal.cell(column, row);
            // A blank shows its background alone, except under the shown cursor.
            bool seen_as_blank = cell.ch == U' ' && !(terminal.cursor_visible() &&
                                                      terminal.cursor_column() == column &&
                                                      terminal.cursor_row() == row);
            // The character, foreground and blink are left out here: a blank on background 1 gives
            // " ,1;", a steady 'A' in colour 7 on it "65,7,1;".
            if (seen_as_blank) {
                cells += " ," + std::to_string(cell.bg) + ';';
                continue;
            }
            cells += std::to_string(cell.ch) + ',' + std::to_string(cell.fg) + ',' +
                     std::to_string(cell.bg) + (cell.blink ? "b;" : ";");
        }
    }
    return cells;
}

std::string screen_snapshot(const PtyTerminal& terminal) {
    return viewer_cells(terminal, terminal.columns(), terminal.rows()) +
           std::to_string(terminal.cursor_visible()) + ',' +
           std::to_string(terminal.cursor_column()) + ',' + std::to_string(terminal.cursor_row());
}

char process_state(pid_t pid) {
    std::vector<std::string> fields = process_stat(pid);
    return fields.empty() ? '?' : fields[0][0];
}

bool send_and_wait_for_change(PtyTerminal& terminal, std::string_view bytes) {
    // Taken before sending, since a quick answer could otherwise already be in `before` and the
    // wait would see no change.
    std::string before = screen_snapshot(terminal);
    terminal.send(bytes);
    bool changed = terminal.wait_until([&] { return screen_snapshot(terminal) != before; });
    // Settling comes first in the expression, so it is done even when no change was seen.
    return terminal.settle(60ms) && changed;
}

bool pass_to_menu(PtyTerminal& terminal) {
    if (!terminal.wait_for_screen_text("НОРИС") || !terminal.settle(60ms)) return false;
    for (int page = 0; page < 4; ++page)
        if (!send_and_wait_for_change(terminal, " ")) return false;
    return terminal.wait_for_screen_text("Меню");
}

TheorySource::~TheorySource() {
    // A test that closes `held` itself must set it back to -1, or the descriptor number is closed
    // a second time here.
    if (held >= 0) close(held);
}

bool open_writer(PtyTerminal& terminal, TheorySource& source) {
    return terminal.wait_until([&] {
        // Without O_NONBLOCK the open would block until a reader came, and the wait could not give
        // up. A failed try leaves -1 in `held`, so the destructor has nothing to close.
        source.held = open(source.path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return source.held >= 0;
    });
}
