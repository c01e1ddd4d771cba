/*
 * Reads keys one at a time, and `next` alone decides whether a key stores a digit, erases one or
 * ends the entry.
 */
#include "machine/entry_field.h"

#include "console/console.h"
#include "console/keys.h"

void read_bit_code(BitRow<3>& code, int column, int row) {
    move_to(column, row);
    show_cursor();
    int next = 1;  // the number of the next digit; 4 means that three digits are in
    for (;;) {
        std::uint8_t key = wait_key();
        if (next <= 3 && (key == '0' || key == '1')) {
            code[static_cast<std::size_t>(next)] = key - '0';
            move_to(column + next - 1, row);
            write_number(code[static_cast<std::size_t>(next)]);
            ++next;
        }
        if (next == 4) hide_cursor();
        // Backspace only steps `next` back; the old digit stays in `code` until another is typed
        // over it, which Enter waits for.
        if (key == KeyBackspace && next >= 2) {
            --next;
            move_to(column + next - 1, row);
            write_char(' ');
            move_to(column + next - 1, row);
            show_cursor();
        }
        if (key == KeyEnter && next == 4) return;
    }
}
