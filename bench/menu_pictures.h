/* The pictures the ncurses menu program draws, as terminal_runs hands them to it: what a viewer
 * saw of the program's own screens (decoded by libvterm), cell by cell. Plain bytes, written with
 * fwrite; C, for the C program that reads them. The file holds MENU_PICTURES pictures: the
 * program's first frame, its menu with the bar on item 1, the same with the bar on item 2. */
#ifndef ADDRMODES_BENCH_MENU_PICTURES_H
#define ADDRMODES_BENCH_MENU_PICTURES_H

#include <stdint.h>

#define MENU_PICTURE_ROWS 25
#define MENU_PICTURE_COLUMNS 80
#define MENU_PICTURES 3
/* Colours 0-15 are the terminal's indexed (ANSI) ones; these two its default colours. */
#define MENU_DEFAULT_FOREGROUND 16
#define MENU_DEFAULT_BACKGROUND 8

struct menu_cell {
    uint32_t ch; /* a code point; ' ' for a blank */
    uint8_t fg, bg, blink, unused;
};

struct menu_picture {
    struct menu_cell cells[MENU_PICTURE_ROWS][MENU_PICTURE_COLUMNS];
    uint8_t cursor_row, cursor_column; /* 1-based */
    uint8_t cursor_visible, unused;
};

#endif
