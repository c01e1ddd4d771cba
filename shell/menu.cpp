#include "shell/menu.h"

#include "console/console.h"
#include "console/keys.h"
#include "shell/startup.h"

namespace {

// The menu around its items, on black, in drawing order: the boxes light green (10), "Меню" light
// magenta (13), "Выход Alt+X" blinking light red (140).
constexpr PlacedText MenuPage[] = {
    {34, 2, "╔══════╗"_cp, 10},
    {34, 3, "║      ║"_cp, 10},
    {34, 4, "╚══════╝"_cp, 10},
    {10, 17, "╔══════════════╗"_cp, 10},
    {10, 18, "║              ║"_cp, 10},
    {10, 19, "╚══════════════╝"_cp, 10},
    {36, 3, "Меню"_cp, 13},
    {12, 18, "Выход Alt+X"_cp, 140},
};

// The items are cyan, on the bar and off it.
constexpr int ItemForeground = 3;

void show_item(std::uint8_t item) {
    write_at(MenuColumn, menu_row(item), method_of(item).caption);
}

// "Выход Y/N ?", on the row of "Выход Alt+X": only "y" ends the program; a key typed ahead is the
// answer. A refusal blanks the prompt to the window's edge.
constexpr int PromptColumn = 50, PromptRow = 18;

void exit_prompt() {
    set_background(0);
    set_foreground(14);
    move_to(PromptColumn, PromptRow);
    write_text("Выход Y/N ?"_cp);
    if (read_key() == 'y') quit_program();
    move_to(PromptColumn, PromptRow);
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
    write_placed(MenuPage);
    set_foreground(ItemForeground);
    for (std::uint8_t item = 1; item <= MethodCount; ++item)
        show_item(item);
    selection = 1;
    show_item_selected(1);
}

void run_demo(std::uint8_t item) {
    set_background(0);
    clear_window();
    if (item < 1 || item > MethodCount) return;
    RunningDemo = {item, method_of(item).caption};
    method_of(item).run();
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
