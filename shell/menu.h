// The main menu: the five addressing methods, the bar, the dispatch, the exit prompt.
#pragma once

#include <cstdint>
#include <string_view>

extern const std::uint8_t MenuRows[5];
extern const std::string_view MenuCaptions[5];

[[noreturn]] void menu_loop();
void draw_menu(std::uint8_t& selection);
void show_item_selected(std::uint8_t item);
void show_item_plain(std::uint8_t item);
void move_selection(std::uint8_t& selection, std::uint8_t item);
void run_demo(std::uint8_t item);
