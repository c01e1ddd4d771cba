#include "shell/menu.h"

#include "console/console.h"
#include "console/keys.h"
#include "demos/demos.h"
#include "shell/startup.h"

// Items are numbered from 1; index 0 holds item 1.
const std::uint8_t MenuRows[5] = {6, 8, 10, 12, 14};
const std::string_view MenuCaptions[5] = {
    "Прямая адресация"_cp,
    "Косвенная регистровая адресация"_cp,
    "Индексная регистровая адресация"_cp,
    "Относительная адресация по методу совмещения"_cp,
    "Относительно - индексная адресация "_cp,
};

namespace {

void show_item(std::uint8_t item) {
    move_to(10, MenuRows[item - 1]);
    write_text(MenuCaptions[item - 1]);
}

// "Выход Y/N ?": only "y" ends the program; a key typed ahead is the answer.
void exit_prompt() {
    set_background(0);
    set_foreground(14);
    move_to(50, 18);
    write_text("Выход Y/N ?"_cp);
    if (read_key() == 'y') quit_program();
    move_to(50, 18);
    clear_to_line_end();
}

}  // namespace

void show_item_selected(std::uint8_t item) {
    set_background(1);
    show_item(item);
}

void show_item_plain(std::uint8_t item) {
    set_background(0);
    show_item(item);
}

void move_selection(std::uint8_t& selection, std::uint8_t item) {
    set_foreground(3);
    show_item_plain(selection);
    selection = item;
    show_item_selected(item);
}

void draw_menu(std::uint8_t& selection) {
    hide_cursor();
    set_background(0);
    clear_window();
    set_foreground(10);
    move_to(34, 2);
    write_text("╔══════╗"_cp);
    move_to(34, 3);
    write_text("║      ║"_cp);
    move_to(34, 4);
    write_text("╚══════╝"_cp);
    move_to(10, 17);
    write_text("╔══════════════╗"_cp);
    move_to(10, 18);
    write_text("║              ║"_cp);
    move_to(10, 19);
    write_text("╚══════════════╝"_cp);
    set_foreground(13);
    move_to(36, 3);
    write_text("Меню"_cp);
    set_foreground(140);
    move_to(12, 18);
    write_text("Выход Alt+X"_cp);
    set_foreground(3);
    for (std::uint8_t item = 1; item <= 5; ++item)
        show_item(item);
    selection = 1;
    show_item_selected(1);
}

void run_demo(std::uint8_t item) {
    set_background(0);
    clear_window();
    switch (item) {
        case 1:
            run_direct_demo();
            break;
        case 2:
            run_indirect_demo();
            break;
        case 3:
            run_indexed_demo();
            break;
        case 4:
            run_combination_demo();
            break;
        case 5:
            run_relative_indexed_demo();
            break;
        default:
            break;
    }
}

void menu_loop() {
    std::uint8_t selection = 1;
    draw_menu(selection);
    for (;;) {
        while (key_waiting())
            read_key();
        std::uint8_t key = read_key();
        if (key == 0) {
            std::uint8_t code = read_key();
            if (code == scan::AltX)
                exit_prompt();
            else if (code == scan::Up)
                move_selection(selection, selection == 1 ? 5 : selection - 1);
            else if (code == scan::Down)
                move_selection(selection, selection == 5 ? 1 : selection + 1);
        } else if (key == KeyEnter) {
            run_demo(selection);
            draw_menu(selection);
        }
    }
}
