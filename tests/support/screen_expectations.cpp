/*
 * Checks what a text screen shows against a picture made of placed, coloured strings. paint turns
 * the picture into a map of cells; compare holds it against the ScreenModel and terminal_shows
 * against the emulated terminal. Both gather mismatches in Differences and return a googletest
 * result that ends with a dump of what was found. Positions are 1-based within the window, and
 * each helper converts them to its own target's coordinates.
 */
#include "tests/support/screen_expectations.h"

#include <map>
#include <sstream>
#include <utility>

#include "shell/menu.h"
#include "tests/support/pty_terminal.h"

namespace {

constexpr int WindowColumns = 78;
constexpr int WindowRows = 22;

// Packs colours into one byte: foreground in bits 0-3, background from bit 4, blinking in bit 7. A
// foreground above 15 asks for blinking, so 19 on 1 gives 3 | 128 | 16 = 147. The background must
// stay within 0 to 7, or it would spill into the blink bit.
TextAttribute attribute_of(int foreground, int background) {
    return static_cast<TextAttribute>((foreground > 15 ? (foreground % 16) | 128 : foreground) |
                                      (background << 4));
}

// The picture painted in order: window (column, row) -> the cell it must hold.
using Painted = std::map<std::pair<int, int>, Cell>;

// The key is {row, column}, so a walk over the map goes row by row. Each byte of a text fills one
// cell, and where texts overlap the later one replaces the earlier.
Painted paint(const ScreenPicture& picture) {
    Painted cells;
    for (const PlacedText& placed : picture)
        for (std::size_t i = 0; i < placed.text.size(); ++i)
            cells[{placed.row, placed.column + static_cast<int>(i)}] = {
                static_cast<std::uint8_t>(placed.text[i]),
                attribute_of(placed.foreground, placed.background)};
    return cells;
}

// Both the window origin and the position count from 1, hence the 2: with window_top 2, row 1 is
// element 1. Nothing is range-checked, so callers must keep to cells that exist.
const Cell& window_cell_of(const ScreenModel& screen, int column, int row) {
    return screen.cells[screen.window_top + row - 2][screen.window_left + column - 2];
}

std::string glyph(std::uint8_t byte) {
    const cp866::Utf8& utf8 = cp866::Utf8Glyphs[byte];
    return std::string(utf8.bytes.data(), utf8.length);
}

// Undoes attribute_of: 147 reads as 3 on 1 blinking.
std::string describe(Cell cell) {
    std::ostringstream out;
    out << "'" << glyph(cell.ch) << "' in " << (cell.attr & 15) << " on " << ((cell.attr >> 4) & 7)
        << ((cell.attr & 128) ? " blinking" : "");
    return out.str();
}

// Collects the differences; reports at most a few of them, then the whole window.
struct Differences {
    // Counts every mismatch, although only the first eight are described.
    int count = 0;
    std::ostringstream text;
    void add(int column, int row, const std::string& expected, const std::string& found) {
        if (++count <= 8)
            text << "\n  (" << column << ", " << row << "): expected " << expected << ", found "
                 << found;
    }
};

testing::AssertionResult compare(const ScreenPicture& picture, const ScreenModel& screen,
                                 bool only) {
    Painted cells = paint(picture);
    Differences differences;
    for (int row = 1; row <= WindowRows; ++row)
        for (int column = 1; column <= WindowColumns; ++column) {
            const Cell& found = window_cell_of(screen, column, row);
            auto expected = cells.find({row, column});
            if (expected != cells.end()) {
                if (found != expected->second)
                    differences.add(column, row, describe(expected->second), describe(found));
            } else if (only && (found.ch != ' ' || (found.attr & 0x70) != 0)) {
                // Outside the picture only the character and the background bits matter. The
                // foreground of a space is invisible and may be anything.
                differences.add(column, row, "a blank on 0", describe(found));
            }
        }
    if (differences.count == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << differences.count << " cells differ:" << differences.text.str() << "\nThe window:\n"
           << window_picture(screen);
}

}  // namespace

// Highest bit first, padded with zeros: 5 in width 4 gives "0101". Bits above the width are
// dropped, so width 2 gives "01".
std::string binary_digits(int value, int width) {
    std::string digits;
    for (int bit = width - 1; bit >= 0; --bit)
        digits += char('0' + ((value >> bit) & 1));
    return digits;
}

// "101" builds up as 1, 2, 5, and an empty text gives 0. The characters are not checked, so
// callers must pass only '0' and '1'.
int value_of_digits(std::string_view digits) {
    int value = 0;
    for (char digit : digits)
        value = 2 * value + (digit - '0');
    return value;
}

testing::AssertionResult window_shows(const ScreenPicture& picture, const ScreenModel& screen) {
    return compare(picture, screen, false);
}

testing::AssertionResult window_shows_only(const ScreenPicture& picture,
                                           const ScreenModel& screen) {
    return compare(picture, screen, true);
}

testing::AssertionResult terminal_shows(const PtyTerminal& terminal, const ScreenPicture& picture) {
    Differences differences;
    for (const auto& [position, expected] : paint(picture)) {
        auto [row, column] = position;
        // Window position (1, 1) is expected at terminal position (2, 2). Only painted cells are
        // compared, and one that falls off the terminal makes cell() throw.
        ScreenCell found = terminal.cell(column + 1, row + 1);
        int foreground = expected.attr & 15, background = (expected.attr >> 4) & 7;
        bool blink = (expected.attr & 128) != 0;
        if (found.ch != cp866::Glyphs[expected.ch] || found.fg != foreground ||
            found.bg != background || found.blink != blink) {
            std::ostringstream shown;
            shown << "'" << terminal.text_at(column + 1, row + 1, 1) << "' in " << found.fg
                  << " on " << found.bg << (found.blink ? " blinking" : "");
            differences.add(column, row, describe(expected), shown.str());
        }
    }
    if (differences.count == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << differences.count << " cells differ:" << differences.text.str() << "\nThe terminal:\n"
           << terminal.screen_text();
}

std::string window_picture(const ScreenModel& screen) {
    std::string lines;
    for (int row = 1; row <= WindowRows; ++row) {
        for (int column = 1; column <= WindowColumns; ++column)
            lines += glyph(window_cell_of(screen, column, row).ch);
        lines += '\n';
    }
    return lines;
}

// Returns the raw code page bytes, one per cell, so the result is compared with _cp literals and
// not with UTF-8.
std::string window_text(const ScreenModel& screen, int column, int row, int length) {
    std::string bytes;
    for (int i = 0; i < length; ++i)
        bytes += static_cast<char>(window_cell_of(screen, column + i, row).ch);
    return bytes;
}

TextAttribute window_colours(const ScreenModel& screen, int column, int row) {
    return window_cell_of(screen, column, row).attr;
}

void record_every_wait(ScriptedDevice& device, std::vector<WaitMoment>& moments,
                       std::function<void()> also) {
    // Replaces any earlier on_wait handler. `moments` is captured by reference and must live as
    // long as the handler can be called; each moment is recorded before `also` runs.
    device.on_wait = [&moments, also = std::move(also)] {
        moments.push_back({Screen, MemoryCells, RegisterFile, IndexRegisters3, BaseRegisters7,
                           EntryCodes, SumBits, RepeatDemo});
        if (also) also();
    };
}

testing::AssertionResult menu_bar_on(int item, const ScreenModel& screen) {
    if (window_text(screen, 36, 3, 4) != "Меню"_cp)
        return testing::AssertionFailure() << "no menu on the window:\n" << window_picture(screen);
    for (std::uint8_t shown = 1; shown <= MethodCount; ++shown) {
        std::string_view caption = method_of(shown).caption;
        int row = menu_row(shown);
        if (window_text(screen, 10, row, static_cast<int>(caption.size())) != caption)
            return testing::AssertionFailure() << "item " << int(shown) << " missing";
        // The chosen item must be 3 on 1 (19) and all others 3 on 0 (3). Passing an item number
        // that no entry has therefore checks that the bar is on none of them.
        TextAttribute bar = attribute_of(3, shown == item ? 1 : 0);
        for (int i = 0; i < static_cast<int>(caption.size()); ++i)
            if (window_colours(screen, 10 + i, row) != bar)
                return testing::AssertionFailure()
                       << "item " << int(shown) << " is " << (shown == item ? "not " : "")
                       << "on the bar at column " << 10 + i;
    }
    return testing::AssertionSuccess();
}
