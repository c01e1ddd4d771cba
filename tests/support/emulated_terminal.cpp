/*
 * Compares what the emulated terminal shows with the screen model and returns the differences as
 * text, empty when the two agree. It goes through the picture cell by cell, then the area around
 * it, then the cursor. Model bytes and attributes are translated to glyphs and colours first, and
 * differences a viewer could not see are passed over.
 */
#include "tests/support/emulated_terminal.h"

#include <cstdio>

#include "console/cp866.h"
#include "console/renderer.h"

std::string EmulatedTerminal::differences(const ScreenModel& model) const {
    std::string found;
    auto note = [&](int column, int row, const std::string& what) {
        // The length is tested before appending, so the last note may run past 2000. The cursor
        // lines below bypass this limit and are still reported after a badly wrong picture.
        if (found.size() < 2000)
            found.append("(")
                .append(std::to_string(column))
                .append(",")
                .append(std::to_string(row))
                .append(") ")
                .append(what)
                .append("\n");
    };
    // A default colour is no PC colour: the picture never leaves one.
    auto foreground = [](const ScreenCell& cell) { return cell.fg_default ? -1 : cell.fg; };
    auto background = [](const ScreenCell& cell) { return cell.bg_default ? -1 : cell.bg; };
    for (int row = 1; row <= DrawnRows; ++row) {
        for (int column = 1; column <= ScreenWidth; ++column) {
            // The model's arrays count from 0, the terminal's cells from 1.
            const Cell& expected = model.cells[row - 1][column - 1];
            ScreenCell shown = screen_.cell(column, row);
            if (shown.ch != cp866::Glyphs[expected.ch]) {
                char what[48];
                std::snprintf(what, sizeof what, "glyph U+%04X, model byte 0x%02X",
                              static_cast<unsigned>(shown.ch), expected.ch);
                note(column, row, what);
            }
            // A blank looks the same in any foreground and blink, except under the shown cursor,
            // which takes the cell's foreground.
            bool blank = shown.ch == U' ';
            // The model's cursor decides here, not the terminal's, whose own state is compared
            // further down.
            bool under_cursor =
                model.cursor_visible && model.cursor_column == column && model.cursor_row == row;
            if ((!blank || under_cursor) && foreground(shown) != foreground_of(expected.attr))
                note(column, row, "foreground " + std::to_string(foreground(shown)));
            if (background(shown) != background_of(expected.attr))
                note(column, row, "background " + std::to_string(background(shown)));
            if (!blank && shown.blink != blinks(expected.attr)) note(column, row, "blink");
        }
    }
    for (int row = 1; row <= screen_.rows(); ++row) {
        // Rows of the picture are checked only to the right of it, rows below it from column 1. A
        // terminal no larger than the picture has nothing to check.
        for (int column = row <= DrawnRows ? ScreenWidth + 1 : 1; column <= screen_.columns();
             ++column) {
            ScreenCell shown = screen_.cell(column, row);
            // A blank with a colour set as its background counts as drawn, even if that colour
            // looks like the default.
            if (shown.ch != U' ' || !shown.bg_default)
                note(column, row, "drawn outside the picture");
        }
    }
    // A model cursor below the drawn rows has no place on the terminal, so it is expected to be
    // hidden.
    bool visible = model.cursor_visible && model.cursor_row <= DrawnRows;
    if (screen_.cursor_visible() != visible)
        found += visible ? "cursor hidden\n" : "cursor shown\n";
    // Position and shape matter only for a cursor that should show; a hidden one may stand
    // anywhere.
    if (visible) {
        if (screen_.cursor_column() != model.cursor_column ||
            screen_.cursor_row() != model.cursor_row)
            found += "cursor at (" + std::to_string(screen_.cursor_column()) + "," +
                     std::to_string(screen_.cursor_row()) + ")\n";
        int shape =
            model.cursor_shape == CursorShape::Underline ? UnderlineCursorShape : BlockCursorShape;
        if (screen_.cursor_shape() != shape)
            found += "cursor shape " + std::to_string(screen_.cursor_shape()) + "\n";
    }
    return found;
}
