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

void begin_demo_screen(int column, int row, std::initializer_list<std::string_view> title_box) {
    set_background(0);
    clear_window();
    set_foreground(14);
    write_lines(column, row, title_box);
}

void draw_instruction_register(int row, std::string_view top, std::string_view fields,
                               std::string_view bottom) {
    set_foreground(5);
    write_at(5, row + 1, "Регистр команд:"_cp);
    set_foreground(15);
    set_background(5);
    write_lines(21, row, {top, fields, bottom});
}

void read_two_field_codes(std::string_view first_prompt, std::string_view second_prompt) {
    show_prompt(47, 7, first_prompt);
    read_code_field(1, 34, 7);
    replace_prompt(47, 7, second_prompt);
    read_code_field(2, 40, 7);
    set_background(0);
    move_to(47, 7);
    clear_to_line_end();
}

void replace_prompt(int column, int row, std::string_view prompt) {
    set_background(0);
    set_foreground(140);
    move_to(column, row);
    clear_to_line_end();
    show_prompt(column, row, prompt);
}

void show_prompt(int column, int row, std::string_view prompt) {
    set_background(0);
    set_foreground(140);
    write_at(column, row, "<<"_cp);
    set_foreground(12);
    write_text(prompt);
}
