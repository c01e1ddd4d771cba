#include "shell/menu.h"

#include "console/console.h"
#include "console/keys.h"
#include "shell/startup.h"

namespace {

// The items are cyan, on the bar and off it.
constexpr int ItemForeground = 3;

void show_item(std::uint8_t item) {
    move_to(MenuColumn, menu_row(item));
    write_text(method_of(item).caption);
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
    set_foreground(ItemForeground);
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
    set_foreground(ItemForeground);
    for (std::uint8_t item = 1; item <= MethodCount; ++item)
        show_item(item);
    selection = 1;
    show_item_selected(1);
}

void run_demo(std::uint8_t item) {
    set_background(0);
    clear_window();
    if (item >= 1 && item <= MethodCount) method_of(item).run();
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
                move_selection(selection, selection == 1 ? MethodCount : selection - 1);
            else if (code == scan::Down)
                move_selection(selection, selection == MethodCount ? 1 : selection + 1);
        } else if (key == KeyEnter) {
            run_demo(selection);
            draw_menu(selection);
        }
    }
}
