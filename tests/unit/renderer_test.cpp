// The renderer's output replayed through libvterm, a real terminal emulator: after every frame the
// emulator's screen must look like the model, cell by cell (glyph, colours, blink; a blank by its
// background, and its foreground under the shown cursor) and cursor (place, visibility, shape).
// Screens are compared; bytes only where a test checks that a cheaper way was taken.
#include "console/renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "tests/support/emulated_terminal.h"

namespace {

// A terminal emulator of the given size and a shadow of it, as the terminal core keeps one.
class Terminal {
  public:
    explicit Terminal(int columns = 80, int rows = 25) : screen_(columns, rows) {
        invalidate_shadow(shadow);
        shadow.terminal_columns = columns;
        shadow.terminal_rows = rows;
    }

    TerminalShadow shadow{};

    void feed(const std::string& bytes) { screen_.feed(bytes); }

    // Renders `model` and plays the bytes into the emulator; returns them.
    std::string render(const ScreenModel& model) {
        std::string out;
        render_frame(model, shadow, out);
        feed(out);
        return out;
    }

    // Every difference between the emulator's screen and the model, described; empty when none.
    std::string differences(const ScreenModel& model) const { return screen_.differences(model); }

  private:
    EmulatedTerminal screen_;
};

ScreenModel blank_model(TextAttribute attr = 7) {
    ScreenModel model{};
    for (auto& row : model.cells)
        for (Cell& cell : row)
            cell = {' ', attr};
    model.cursor_column = 1;
    model.cursor_row = 1;
    model.cursor_visible = true;
    model.cursor_shape = CursorShape::Underline;
    return model;
}

// Random cells: any byte in any attribute, often in runs of one blank attribute (as cleared
// windows are), or only a few cells changed from `model`.
void scramble(ScreenModel& model, std::mt19937& random, int percent_changed) {
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 99), length(1, 40);
    for (int row = 0; row < ScreenHeight; ++row) {
        for (int column = 0; column < ScreenWidth;) {
            if (percent(random) >= percent_changed) {
                ++column;
                continue;
            }
            if (percent(random) < 30) {
                auto attr = static_cast<TextAttribute>(byte(random));
                std::uint8_t blank = percent(random) < 20 ? 0 : ' ';
                for (int n = length(random); n > 0 && column < ScreenWidth; --n, ++column)
                    model.cells[row][column] = {blank, attr};
            } else {
                model.cells[row][column++] = {static_cast<std::uint8_t>(byte(random)),
                                              static_cast<TextAttribute>(byte(random))};
            }
        }
    }
    std::uniform_int_distribution<int> column(1, ScreenWidth), row(1, ScreenHeight);
    model.cursor_column = column(random);
    model.cursor_row = row(random);
    model.cursor_visible = percent(random) < 60;
    model.cursor_shape = percent(random) < 80 ? CursorShape::Underline : CursorShape::Block;
}

TEST(Renderer, RandomScreensInTurnOnTerminalsOfEverySize) {
    struct Size {
        int columns, rows;
    };
    for (Size size : {Size{80, 25}, Size{80, 24}, Size{100, 30}}) {
        for (int changed : {100, 30, 2}) {
            std::mt19937 random(
                static_cast<std::uint32_t>(size.columns * 1000 + size.rows + changed));
            Terminal terminal(size.columns, size.rows);
            terminal.feed("\x1b[31;44mwhat was on the terminal before\r\n\x1b[5mand more");
            ScreenModel model = blank_model();
            for (int frame = 1; frame <= 40; ++frame) {
                scramble(model, random, frame == 1 ? 100 : changed);
                terminal.render(model);
                ASSERT_EQ(terminal.differences(model), "")
                    << size.columns << "x" << size.rows << ", " << changed << "% changed, frame "
                    << frame;
            }
        }
    }
}

TEST(Renderer, NothingIsSentWhenTheTerminalShowsTheModel) {
    std::mt19937 random(7);
    Terminal terminal;
    ScreenModel model = blank_model();
    scramble(model, random, 100);
    EXPECT_FALSE(terminal.render(model).empty());
    EXPECT_EQ(terminal.render(model), "");
}

TEST(Renderer, OneChangedCellAnywhere) {
    struct Place {
        int column, row;
    };
    for (Place place : {Place{1, 1}, Place{80, 1}, Place{40, 12}, Place{1, 24}, Place{80, 24},
                        Place{79, 24}, Place{2, 2}}) {
        for (std::uint8_t ch :
             {std::uint8_t{'x'}, std::uint8_t{0xB3}, std::uint8_t{0}, std::uint8_t{0xFF}}) {
            Terminal terminal(80, 24);
            ScreenModel model = blank_model(0x1E);
            model.cursor_column = 10;
            model.cursor_row = 5;
            terminal.render(model);
            model.cells[place.row - 1][place.column - 1] = {ch, 0x4F};
            terminal.render(model);
            EXPECT_EQ(terminal.differences(model), "")
                << "(" << place.column << "," << place.row << ") byte " << int{ch};
            // And back: the cell is blank again.
            model.cells[place.row - 1][place.column - 1] = {' ', 0x1E};
            terminal.render(model);
            EXPECT_EQ(terminal.differences(model), "")
                << "(" << place.column << "," << place.row << ") back to blank";
        }
    }
}

TEST(Renderer, ColourOnlyChanges) {
    struct Change {
        const char* what;
        TextAttribute from, to;
    };
    const Change changes[] = {
        {"foreground", 0x07, 0x0E}, {"bright to dark", 0x0E, 0x06}, {"background", 0x1E, 0x5E},
        {"blink on", 0x1E, 0x9E},   {"blink off", 0x9E, 0x1E},      {"everything", 0x9F, 0x20},
    };
    for (const Change& change : changes) {
        Terminal terminal;
        ScreenModel model = blank_model(change.from);
        const std::string_view text = "Меню: Прямая адресация ═══ 0101"_cp;
        for (std::size_t i = 0; i < text.size(); ++i)
            model.cells[5][10 + i] = {static_cast<std::uint8_t>(text[i]), change.from};
        terminal.render(model);
        // The text keeps its bytes; only the attribute of part of it, and of the blanks round
        // it, changes.
        for (int column = 5; column < 30; ++column)
            model.cells[5][column].attr = change.to;
        terminal.render(model);
        EXPECT_EQ(terminal.differences(model), "") << change.what;
    }
}

TEST(Renderer, LastColumnNeverWrapsOrScrolls) {
    // A 24-row terminal: a write into the last column of the last row, then the cursor placed,
    // must not scroll the picture.
    Terminal terminal(80, 24);
    ScreenModel model = blank_model(0x1E);
    for (int row = 1; row <= DrawnRows; ++row) {
        model.cells[row - 1][0] = {static_cast<std::uint8_t>('A' + row), 0x1E};
        model.cells[row - 1][ScreenWidth - 1] = {0xB3, 0x1E};
    }
    model.cursor_visible = false;
    terminal.render(model);
    EXPECT_EQ(terminal.differences(model), "");
    struct Step {
        int changed_row;  // the row whose last column changes
        int cursor_column, cursor_row;
        bool visible;
    };
    for (Step step : {Step{24, 1, 1, true}, Step{24, 80, 24, true}, Step{1, 1, 2, true},
                      Step{12, 5, 13, false}, Step{23, 1, 24, true}, Step{24, 79, 24, true}}) {
        model.cells[step.changed_row - 1][ScreenWidth - 1] = {'#', 0x4E};
        model.cells[step.changed_row % DrawnRows][0] = {'*', 0x2A};
        model.cursor_column = step.cursor_column;
        model.cursor_row = step.cursor_row;
        model.cursor_visible = step.visible;
        terminal.render(model);
        EXPECT_EQ(terminal.differences(model), "") << "row " << step.changed_row;
        model.cells[step.changed_row - 1][ScreenWidth - 1] = {0xB3, 0x1E};
    }
}

TEST(Renderer, CursorShownHiddenMovedAndShaped) {
    struct Step {
        int column, row;
        bool visible;
        CursorShape shape;
    };
    const Step steps[] = {
        {10, 5, true, CursorShape::Underline},  {10, 5, false, CursorShape::Underline},
        {34, 8, true, CursorShape::Underline},  {35, 8, true, CursorShape::Underline},
        {33, 8, true, CursorShape::Underline},  {1, 9, true, CursorShape::Block},
        {1, 9, false, CursorShape::Block},      {80, 24, true, CursorShape::Block},
        {80, 24, true, CursorShape::Underline}, {5, 25, true, CursorShape::Underline},
        {2, 2, true, CursorShape::Underline},
    };
    Terminal terminal;
    ScreenModel model = blank_model(0x50);
    int n = 0;
    for (const Step& step : steps) {
        ++n;
        model.cursor_column = step.column;
        model.cursor_row = step.row;
        model.cursor_visible = step.visible;
        model.cursor_shape = step.shape;
        // A digit typed where the cursor was: the cursor moves on after it, as in a code field.
        model.cells[step.row <= DrawnRows ? step.row - 1 : 0][step.column - 1] = {
            static_cast<std::uint8_t>('0' + n % 2), 0x5F};
        terminal.render(model);
        EXPECT_EQ(terminal.differences(model), "") << "step " << n;
    }
}

TEST(Renderer, RepaintsWholeAfterTheShadowIsForgotten) {
    std::mt19937 random(11);
    Terminal terminal;
    ScreenModel model = blank_model();
    scramble(model, random, 100);
    terminal.render(model);
    // Something disturbed the terminal (a resume, a resize): the renderer forgets and repaints.
    terminal.feed("\x1b[H\x1b[7;33mscribbled over\x1b[10;10H\x1b[2K");
    invalidate_shadow(terminal.shadow);
    terminal.render(model);
    EXPECT_EQ(terminal.differences(model), "");
}

}  // namespace

namespace {

// Whether the output erases cells: an ECH or an EL.
bool has_erase(const std::string& out) {
    for (std::size_t at = out.find("\x1b["); at != std::string::npos;
         at = out.find("\x1b[", at + 2)) {
        std::size_t final = out.find_first_not_of("0123456789;?", at + 2);
        if (final != std::string::npos && (out[final] == 'X' || out[final] == 'K')) return true;
    }
    return false;
}

// Where the terminal would paint erased cells in its default colours, no ECH or EL is sent and
// the screens still match.
TEST(Renderer, WithoutBackColourEraseEveryBlankIsWritten) {
    std::mt19937 random(11);
    Terminal terminal;
    terminal.shadow.erase_in_colour = false;
    ScreenModel model = blank_model();
    for (int frame = 1; frame <= 20; ++frame) {
        scramble(model, random, frame == 1 ? 100 : 30);
        std::string out = terminal.render(model);
        ASSERT_EQ(terminal.differences(model), "") << frame;
        // Cleared in the terminal's own colours, which such a terminal erases in.
        if (frame == 1) {
            EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);
        }
        ASSERT_FALSE(has_erase(out)) << "an erase in frame " << frame;
    }
}

}  // namespace

namespace {

// A model of blanks in one attribute with a few glyphs, rendered once on a fresh terminal.
ScreenModel sparse_model(TextAttribute blank) {
    ScreenModel model = blank_model(blank);
    for (int row = 1; row <= DrawnRows; ++row) {
        model.cells[row - 1][0] = {0xB3, 0x1E};
        model.cells[row - 1][ScreenWidth - 1] = {0xB3, 0x1E};
    }
    const std::string_view text = "Адресация"_cp;
    for (std::size_t i = 0; i < text.size(); ++i)
        model.cells[11][30 + i] = {static_cast<std::uint8_t>(text[i]), 0x0D};
    model.cursor_visible = false;
    return model;
}

// After its own clear the renderer knows the screen is blank: in the picture's background on a
// terminal as wide as the screen (the rows below it given back their default colours), in the
// terminal's own colours on a wider one, where every blank must then be painted.
TEST(Renderer, TheScreenIsBlankAfterItsOwnClear) {
    struct Size {
        int columns, rows;
        bool cleared_in_picture_background;
    };
    for (Size size : {Size{80, 25, true}, Size{80, 24, true}, Size{100, 30, false}}) {
        Terminal terminal(size.columns, size.rows);
        terminal.feed("\x1b[41mleft over\x1b[2J\x1b[12;40Hmore");
        ScreenModel model = sparse_model(0x07);
        std::string out = terminal.render(model);
        EXPECT_EQ(terminal.differences(model), "") << size.columns << "x" << size.rows;
        EXPECT_EQ(has_erase(out), !size.cleared_in_picture_background)
            << size.columns << "x" << size.rows << ": the blank rows erased again";
        if (size.cleared_in_picture_background) {
            EXPECT_LT(out.size(), 500u) << "only the sides and the text drawn";
        }
        // The same after the shadow is forgotten, as after a resume.
        invalidate_shadow(terminal.shadow);
        terminal.render(model);
        EXPECT_EQ(terminal.differences(model), "") << size.columns << "x" << size.rows;
    }
}

// A blank shows no foreground or blink: a change of those alone sends nothing, unless the shown
// cursor is on the cell.
TEST(Renderer, ForegroundOnlyChangesOfBlanksShowOnlyUnderTheCursor) {
    Terminal terminal;
    ScreenModel model = sparse_model(0x17);
    model.cursor_visible = true;
    model.cursor_column = 5;
    model.cursor_row = 20;
    terminal.render(model);
    ASSERT_EQ(terminal.differences(model), "");
    for (int column = 10; column < 70; ++column)
        model.cells[4][column].attr = 0x9E;  // yellow, blinking, same background
    model.cells[4][5] = {0, 0x1A};           // byte 0 is a blank too
    EXPECT_EQ(terminal.render(model), "");
    EXPECT_EQ(terminal.differences(model), "");
    // The cursor comes onto one of them: that cell must take its foreground.
    model.cursor_column = 20;
    model.cursor_row = 5;
    EXPECT_NE(terminal.render(model), "");
    EXPECT_EQ(terminal.differences(model), "");
    // And the cells round it are not repainted when it leaves.
    model.cursor_column = 5;
    model.cursor_row = 20;
    std::string out = terminal.render(model);
    EXPECT_EQ(terminal.differences(model), "");
    EXPECT_EQ(out.find(' '), std::string::npos) << "blanks written again";
}

// The short moves, each where it is the cheapest: the screen must come out right, and the move
// must be the one named.
TEST(Renderer, ShortMovesByCarriageReturnLineFeedAndAutowrap) {
    struct Case {
        const char* what;
        int columns, rows;
        TextAttribute attr;                        // of the changed cells
        std::vector<std::pair<int, int>> changed;  // (column, row) in reading order
        const char* expected;                      // bytes between the last two glyphs
    };
    const Case cases[] = {
        {"LF keeps the column", 80, 25, 0x1E, {{40, 5}, {41, 6}}, "\n"},
        {"three rows down", 80, 25, 0x1E, {{40, 5}, {41, 8}}, "\n\n\n"},
        {"CR to the row below", 80, 25, 0x1E, {{40, 5}, {1, 6}}, "\n\r"},
        {"a blank between written again", 80, 25, 0x07, {{40, 5}, {42, 5}}, " "},
        {"autowrap from the last column", 80, 25, 0x1E, {{80, 5}, {1, 6}}, ""},
        {"autowrap into the last drawn row", 80, 24, 0x1E, {{80, 23}, {1, 24}}, ""},
        {"no autowrap on a wider terminal", 100, 25, 0x1E, {{80, 5}, {1, 6}}, "\n\r"},
        {"nothing written past the picture", 100, 25, 0x1E, {{80, 5}, {2, 6}}, "\n\x1b[2G"},
    };
    for (const Case& c : cases) {
        Terminal terminal(c.columns, c.rows);
        ScreenModel model = sparse_model(0x07);
        terminal.render(model);
        for (auto [column, row] : c.changed)
            model.cells[row - 1][column - 1] = {'#', c.attr};
        std::string out = terminal.render(model);
        EXPECT_EQ(terminal.differences(model), "") << c.what;
        std::size_t first = out.find('#'), last = out.rfind('#');
        ASSERT_NE(first, last) << c.what << ": " << out;
        EXPECT_EQ(out.substr(first + 1, last - first - 1), c.expected) << c.what;
    }
}

// A write into the last column of the last drawn row of a 24-row terminal leaves a pending wrap:
// whatever follows (the cursor shown anywhere, a cell of the row above) never scrolls.
TEST(Renderer, NothingFollowsAPendingWrapButAPlacement) {
    for (auto [column, row] : {std::pair{80, 24}, std::pair{1, 1}, std::pair{79, 24}}) {
        Terminal terminal(80, 24);
        ScreenModel model = sparse_model(0x07);
        terminal.render(model);
        model.cells[23][79] = {'#', 0x4E};
        model.cursor_visible = true;
        model.cursor_column = column;
        model.cursor_row = row;
        std::string out = terminal.render(model);
        EXPECT_EQ(terminal.differences(model), "") << column << "," << row;
        std::string after = out.substr(out.find('#') + 1);
        EXPECT_EQ(after.find_first_of("\r\n"), std::string::npos) << column << "," << row;
        EXPECT_EQ(after.rfind("\x1b[", 0), 0u) << "a placement first: " << after;
        EXPECT_NE(after.find('H'), std::string::npos) << "by CUP: " << after;
    }
}

}  // namespace
