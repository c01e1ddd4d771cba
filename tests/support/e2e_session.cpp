#include "tests/support/e2e_session.h"

#include <chrono>

using namespace std::chrono_literals;

PtyOptions program_options(int columns, int rows) {
    PtyOptions options;
    options.columns = columns;
    options.rows = rows;
    options.working_directory = addrmodes_binary_directory();
    return options;
}

std::string screen_snapshot(const PtyTerminal& terminal) {
    std::string snapshot;
    for (int row = 1; row <= terminal.rows(); ++row) {
        for (int column = 1; column <= terminal.columns(); ++column) {
            ScreenCell cell = terminal.cell(column, row);
            // A blank shows its background alone, except under the shown cursor.
            bool seen_as_blank = cell.ch == U' ' && !(terminal.cursor_visible() &&
                                                      terminal.cursor_column() == column &&
                                                      terminal.cursor_row() == row);
            if (seen_as_blank) {
                snapshot += " ," + std::to_string(cell.bg) + ';';
                continue;
            }
            snapshot += std::to_string(cell.ch) + ',' + std::to_string(cell.fg) + ',' +
                        std::to_string(cell.bg) + (cell.blink ? "b;" : ";");
        }
    }
    snapshot += std::to_string(terminal.cursor_visible()) + ',' +
                std::to_string(terminal.cursor_column()) + ',' +
                std::to_string(terminal.cursor_row());
    return snapshot;
}

bool send_and_wait_for_change(PtyTerminal& terminal, std::string_view bytes) {
    std::string before = screen_snapshot(terminal);
    terminal.send(bytes);
    bool changed = terminal.wait_until([&] { return screen_snapshot(terminal) != before; });
    return terminal.settle(60ms) && changed;
}

bool pass_to_menu(PtyTerminal& terminal) {
    if (!terminal.wait_for_screen_text("НОРИС") || !terminal.settle(60ms)) return false;
    for (int page = 0; page < 4; ++page)
        if (!send_and_wait_for_change(terminal, " ")) return false;
    return terminal.wait_for_screen_text("Меню");
}
