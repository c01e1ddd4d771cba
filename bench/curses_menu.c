/* The ncurses menu program, the program's peer in a pseudo-terminal: the least a program drawing
 * the program's own screens through ncurses does. It draws the first picture; on any key it draws
 * the menu (the bar on item 1); then Down moves the bar to item 2 and Up back to item 1. Each
 * change writes only the cells whose look changes, in runs of one colour, worked out once before
 * the first key, and one refresh. It ends at the end of input; SIGTERM ends it too.
 * Usage: curses_menu PICTURES (bench/menu_pictures.h; terminal_runs writes the file). */
#define _XOPEN_SOURCE_EXTENDED 1
#define NCURSES_WIDECHAR 1
#include <locale.h>
#include <ncursesw/curses.h>
#include <stdio.h>
#include <wchar.h>

#include "bench/menu_pictures.h"

enum { FIRST, MENU, DOWN, UP, CHANGES };

/* A run of cells on one row with one colouring, written by one mvaddnwstr. */
struct run {
    short row, column, length, pair;
    attr_t attributes;
    const wchar_t* text;
};

static struct menu_picture pictures[MENU_PICTURES];
static wchar_t texts[MENU_PICTURES][MENU_PICTURE_ROWS][MENU_PICTURE_COLUMNS];
/* The runs of each change: the first picture on ncurses' blank screen, the menu over it, Down,
 * Up. */
static struct run runs[CHANGES][MENU_PICTURE_ROWS * MENU_PICTURE_COLUMNS];
static int run_count[CHANGES];
static short pairs[MENU_DEFAULT_FOREGROUND + 1][MENU_DEFAULT_BACKGROUND + 1];
static short pairs_made;
static int cursor_shown = 1; /* as ncurses finds the terminal */

static short pair_of(const struct menu_cell* cell) {
    short* pair = &pairs[cell->fg][cell->bg];
    if (*pair == 0 &&
        (cell->fg != MENU_DEFAULT_FOREGROUND || cell->bg != MENU_DEFAULT_BACKGROUND)) {
        *pair = ++pairs_made;
        init_pair(*pair, cell->fg == MENU_DEFAULT_FOREGROUND ? -1 : cell->fg,
                  cell->bg == MENU_DEFAULT_BACKGROUND ? -1 : cell->bg);
    }
    return *pair;
}

static int blank(const struct menu_cell* cell) {
    return cell->ch == ' ';
}

/* Whether a viewer tells the two apart: blanks by their background, and their foreground under
 * a shown cursor; other cells by everything. */
static int looks_different(const struct menu_cell* a, const struct menu_cell* b, int under_cursor) {
    if (blank(a) && blank(b)) return a->bg != b->bg || (under_cursor && a->fg != b->fg);
    return a->ch != b->ch || a->fg != b->fg || a->bg != b->bg || a->blink != b->blink;
}

static int same_colouring(const struct menu_cell* a, const struct menu_cell* b) {
    return a->fg == b->fg && a->bg == b->bg && a->blink == b->blink;
}

/* The runs that take the screen from `from` (NULL: ncurses' first screen, blanks in the default
 * colours) to picture `to`. */
static void plan(int change, const struct menu_picture* from, int to) {
    static const struct menu_cell first = {' ', MENU_DEFAULT_FOREGROUND, MENU_DEFAULT_BACKGROUND, 0,
                                           0};
    const struct menu_picture* target = &pictures[to];
    for (int row = 0; row < MENU_PICTURE_ROWS; ++row) {
        struct run* open = NULL;
        for (int column = 0; column < MENU_PICTURE_COLUMNS; ++column) {
            const struct menu_cell* cell = &target->cells[row][column];
            int under_cursor = target->cursor_visible && target->cursor_row == row + 1 &&
                               target->cursor_column == column + 1;
            if (!looks_different(from ? &from->cells[row][column] : &first, cell, under_cursor)) {
                open = NULL;
                continue;
            }
            if (open == NULL || !same_colouring(&target->cells[row][open->column], cell)) {
                open = &runs[change][run_count[change]++];
                open->row = (short)row;
                open->column = (short)column;
                open->length = 0;
                open->pair = pair_of(cell);
                open->attributes = cell->blink ? A_BLINK : A_NORMAL;
                open->text = &texts[to][row][column];
            }
            ++open->length;
        }
    }
}

static void show(int change, int to) {
    for (int i = 0; i < run_count[change]; ++i) {
        const struct run* r = &runs[change][i];
        attr_set(r->attributes, r->pair, NULL);
        mvaddnwstr(r->row, r->column, r->text, r->length);
    }
    const struct menu_picture* picture = &pictures[to];
    if (picture->cursor_visible != cursor_shown) {
        curs_set(picture->cursor_visible ? 1 : 0);
        cursor_shown = picture->cursor_visible;
    }
    if (picture->cursor_visible) move(picture->cursor_row - 1, picture->cursor_column - 1);
    refresh();
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: curses_menu PICTURES\n");
        return 2;
    }
    FILE* file = fopen(argv[1], "rb");
    if (file == NULL || fread(pictures, sizeof pictures, 1, file) != 1) {
        perror(argv[1]);
        return 1;
    }
    fclose(file);
    for (int p = 0; p < MENU_PICTURES; ++p)
        for (int row = 0; row < MENU_PICTURE_ROWS; ++row)
            for (int column = 0; column < MENU_PICTURE_COLUMNS; ++column)
                texts[p][row][column] = (wchar_t)pictures[p].cells[row][column].ch;
    /* Wide characters need a UTF-8 character type, and nothing else of the locale is used. */
    setlocale(LC_CTYPE, "C.UTF-8");
    initscr();
    start_color();
    use_default_colors();
    cbreak();
    noecho();
    keypad(stdscr, TRUE);
    plan(FIRST, NULL, 0);
    show(FIRST, 0);
    /* The other changes are worked out while the first picture is shown. */
    plan(MENU, &pictures[0], 1);
    plan(DOWN, &pictures[1], 2);
    plan(UP, &pictures[2], 1);
    int bar = 0; /* 0: the first picture; 1, 2: the menu with the bar on that item */
    for (;;) {
        int key = getch();
        if (key == ERR) break;
        if (bar == 0) {
            show(MENU, 1);
            bar = 1;
        } else if (key == KEY_DOWN && bar == 1) {
            show(DOWN, 2);
            bar = 2;
        } else if (key == KEY_UP && bar == 2) {
            show(UP, 1);
            bar = 1;
        }
    }
    endwin();
    return 0;
}
