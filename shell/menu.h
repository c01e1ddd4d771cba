// The main menu: the addressing methods, the bar, the dispatch, the exit prompt.
#pragma once

#include <cstdint>
#include <iterator>
#include <string_view>

#include "console/cp866.h"
#include "demos/demos.h"

// An addressing method as the menu offers it: its caption and the demonstration Enter runs.
struct Method {
    std::string_view caption;
    void (*run)();
};

// The menu's items in order, item 1 first. The menu draws its rows, dispatches, counts and wraps
// around from this table alone: a new method is its demonstration's file in demos/ (its entry
// declared in demos/demos.h) and one row here.
inline constexpr Method Methods[] = {
    {"Прямая адресация"_cp, run_direct_demo},
    {"Косвенная регистровая адресация"_cp, run_indirect_demo},
    {"Индексная регистровая адресация"_cp, run_indexed_demo},
    {"Относительная адресация по методу совмещения"_cp, run_combination_demo},
    // The trailing blank is a part of the caption: the bar covers it too.
    {"Относительно - индексная адресация "_cp, run_relative_indexed_demo},
};
inline constexpr std::uint8_t MethodCount = std::size(Methods);

// Items stand on every second window row from row 6, from column 10.
inline constexpr int MenuColumn = 10;
constexpr int menu_row(std::uint8_t item) {
    return 4 + 2 * item;
}
static_assert(menu_row(MethodCount) < 17, "the last item stands above the box of \"Выход Alt+X\"");

// The method of item `item` (1 to MethodCount).
constexpr const Method& method_of(std::uint8_t item) {
    return Methods[item - 1];
}

[[noreturn]] void menu_loop();
void draw_menu(std::uint8_t& selection);
void show_item_selected(std::uint8_t item);
void show_item_plain(std::uint8_t item);
void move_selection(std::uint8_t& selection, std::uint8_t item);
// Clears the window and runs item `item`'s demonstration; any other number runs nothing.
void run_demo(std::uint8_t item);
