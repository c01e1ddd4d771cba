#include "demos/demo_loop.h"

#include "console/console.h"
#include "console/keys.h"
#include "machine/entry_field.h"

void run_demonstration_loop(void (*draw_screen)(), void (*codes_and_result)()) {
    RepeatDemo = true;
    while (RepeatDemo) {
        draw_screen();
        codes_and_result();
        if (wait_key() == KeyEsc) RepeatDemo = false;
    }
}

void read_code_field(std::size_t code_row, int column, int row) {
    set_background(5);
    set_foreground(15);
    read_bit_code(EntryCodes[code_row], column, row);
}

void write_at(int column, int row, std::string_view text) {
    move_to(column, row);
    write_text(text);
}
