/*
 * Paints a named screen of the JSON description into a map of expected cells and compares it, cell
 * by cell, with a screen read back. The screen model and the terminal are first wrapped in the
 * same ShownScreen, so one comparison serves both. Painting and reading are interleaved: where the
 * description names a value instead of giving its digits, Painter takes them from the screen,
 * stores them under that name and holds later entries to them. Entries must therefore be painted
 * in their listed order, and a caller's ScreenValues can carry the values from one screen to the
 * next.
 */
#include "tests/support/expected_screens.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "console/cp866.h"
#include "tests/support/bit_rows.h"
#include "tests/support/pty_terminal.h"

using nlohmann::json;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// decode_utf8_at advances i past the character it reads, so the loop has no step of its own. One
// element per character lets callers use the size as a number of cells.
std::u32string decode_utf8(const std::string& text) {
    std::u32string wide;
    for (std::size_t i = 0; i < text.size();)
        wide += cp866::decode_utf8_at(text.c_str(), i);
    return wide;
}

std::string utf8_of(char32_t c) {
    cp866::Utf8 glyph = cp866::encode_utf8(c);
    return std::string(glyph.bytes.data(), glyph.length);
}

// The 20 lines of `page` of the shipped theory file, as their glyphs.
std::vector<std::u32string> theory_page_lines(int page) {
    std::string bytes = read_file(ADDRMODES_SOURCE_DIR "/data/wm.h");
    // Starts with one line, so that lines.back() exists for the first byte.
    std::vector<std::u32string> lines(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Only a CR LF pair ends a line, and both bytes are dropped. A lone CR or LF goes through
        // the glyph table like any other byte and takes a cell.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.emplace_back();
            ++i;
        } else {
            lines.back() += cp866::Glyphs[static_cast<unsigned char>(bytes[i])];
        }
    }
    std::vector<std::u32string> shown;
    for (int k = 0; k < 20; ++k) {
        std::size_t index = static_cast<std::size_t>((page - 1) * 20 + k);
        shown.push_back(index < lines.size() ? lines[index] : U"");
    }
    return shown;
}

// The empty string is refused by its own test, because find_first_not_of finds no wrong character
// in it either.
bool all_binary_digits(const std::string& digits) {
    return !digits.empty() && digits.find_first_not_of("01") == std::string::npos;
}

// Paints one screen's entries in order, reading the values they name that are not yet known.
class Painter {
  public:
    Painter(ExpectedScreen& screen, ScreenValues& values, const ShownScreen& shown, int startup)
        : screen_(screen), values_(values), shown_(shown), startup_(startup) {}

    // Both ends of the ranges are included. A colour the area does not give stays unset and is not
    // compared, and neither is the blink.
    void blank(const json& area) {
        const json& columns = area.at("columns");
        const json& rows = area.at("rows");
        for (int row = rows[0]; row <= rows[1].get<int>(); ++row)
            for (int column = columns[0]; column <= columns[1].get<int>(); ++column) {
                ExpectedCell cell;
                cell.ch = U' ';
                if (area.contains("bg")) cell.bg = area["bg"].get<int>();
                if (area.contains("fg")) cell.fg = area["fg"].get<int>();
                screen_.cells[{column, row}] = cell;
            }
    }

    // Character i of line k goes to column 2 + i, row 3 + k, so the widest line, 78 characters,
    // fills columns 2 to 79. Nothing is painted after a line's end: those cells keep what an
    // earlier blank area put there.
    void theory_page(const json& page) {
        std::vector<std::u32string> lines = theory_page_lines(page.at("page"));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].size() > 78)
                throw std::runtime_error("a theory line wider than the window");
            for (std::size_t i = 0; i < lines[k].size(); ++i)
                screen_.cells[{2 + static_cast<int>(i), 3 + static_cast<int>(k)}] = {
                    lines[k][i], false, page.at("fg").get<int>(), page.at("bg").get<int>(), false};
        }
    }

    // Finds the entry's cells, then what they must hold: the digits of a value or a sum, any
    // binary digit, or plain text. An entry that lacks a value for its row or its sum is reported
    // in problems and left unpainted, so the comparison goes on with the rest.
    void entry(const json& entry) {
        int column = entry.at("column"), row = entry.at("row");
        std::string where =
            "the entry at (" + std::to_string(column) + ", " + std::to_string(row) + ")";
        // The row may depend on a value, which an earlier entry or the caller must have supplied.
        // The count test comes first because values_[name] would insert an empty value for an
        // unknown name.
        if (entry.contains("row_plus")) {
            const std::string& name = entry["row_plus"].get_ref<const std::string&>();
            if (!values_.count(name)) {
                screen_.problems.push_back("no place for " + where + ": no value " + name);
                return;
            }
            row += value_of_digits(values_[name]);
        }
        std::u32string text = decode_utf8(entry.value("text", ""));
        // Text is measured after decoding, so a two-byte Cyrillic letter takes one cell.
        int length =
            entry.contains("digits") ? entry["digits"].get<int>() : static_cast<int>(text.size());
        std::vector<std::pair<int, int>> cells = positions(entry, column, row, length);
        std::optional<std::string> digits;
        if (entry.contains("value")) {
            digits = value(entry["value"].get_ref<const std::string&>(), cells);
            // The entry is still painted after this: with "digits" its cells accept any binary
            // digit, otherwise they expect the text.
            if (!digits)
                screen_.problems.push_back(where + ": the screen shows no digits for " +
                                           entry["value"].get<std::string>());
        } else if (entry.contains("sum_of")) {
            int sum = 0;
            for (const json& name : entry["sum_of"]) {
                auto known = values_.find(name.get<std::string>());
                if (known == values_.end()) {
                    screen_.problems.push_back(where + ": no value " + name.get<std::string>());
                    return;
                }
                sum += value_of_digits(known->second);
            }
            // The sum is written with as many digits as the entry has cells, since the loop below
            // takes one digit for each cell.
            digits = binary_digits(sum, length);
        }
        for (std::size_t k = 0; k < cells.size(); ++k) {
            ExpectedCell cell;
            if (digits)
                cell.ch = static_cast<char32_t>((*digits)[k]);
            else if (entry.contains("digits"))
                cell.any_digit = true;
            else
                cell.ch = text[k];
            cell.fg = entry.at("fg").get<int>();
            // "start-up" stands in for a number where the background is the one the caller passed
            // in; it is tested first because get<int> would throw on a string.
            cell.bg = entry.at("bg") == "start-up" ? startup_ : entry.at("bg").get<int>();
            cell.blink = entry.value("blink", false);
            // Replaces the whole cell, so nothing of an earlier blank or entry at this position
            // remains.
            screen_.cells[cells[k]] = cell;
        }
    }

  private:
    // The step applies along the direction of writing. From column 10 with step 2, three cells
    // fall in columns 10, 12 and 14 of one row; with "down" they share the column and the rows
    // advance by 2.
    static std::vector<std::pair<int, int>> positions(const json& entry, int column, int row,
                                                      int length) {
        int step = entry.value("step", 1);
        bool down = entry.value("down", false);
        std::vector<std::pair<int, int>> cells;
        for (int k = 0; k < length; ++k)
            cells.emplace_back(down ? column : column + k * step, down ? row + k * step : row);
        return cells;
    }

    // The value `name`: known, or the digits painted so far on `cells`, or those shown there.
    std::optional<std::string> value(const std::string& name,
                                     const std::vector<std::pair<int, int>>& cells) {
        if (auto known = values_.find(name); known != values_.end()) {
            // The caller indexes the digits by cell, so a known value must have exactly one digit
            // per cell. A different length is a contradiction between the value and the
            // description, and throws instead of being listed as a difference.
            if (known->second.size() != cells.size())
                throw std::runtime_error("value " + name + " has " +
                                         std::to_string(known->second.size()) + " digits, not " +
                                         std::to_string(cells.size()));
            return known->second;
        }
        // Both strings get one character per cell, with '?' for anything unusable, so a single bad
        // cell makes the whole string fail all_binary_digits.
        std::string painted, shown;
        for (auto [column, row] : cells) {
            auto cell = screen_.cells.find({column, row});
            painted += cell != screen_.cells.end() && cell->second.ch && *cell->second.ch < 0x80
                           ? static_cast<char>(*cell->second.ch)
                           : '?';
            // The position is checked before the read because the model's cell function indexes
            // its array directly.
            bool on_screen =
                column >= 1 && column <= shown_.columns && row >= 1 && row <= shown_.rows;
            char32_t ch = on_screen ? shown_.cell(column, row).ch : U'?';
            shown += ch == U'0' || ch == U'1' ? static_cast<char>(ch) : '?';
        }
        // Digits already painted on these cells win over those on the screen, so that a wrong
        // screen is reported as a difference and not taken as the value.
        std::string digits = all_binary_digits(painted) ? painted : shown;
        if (!all_binary_digits(digits)) return std::nullopt;
        // From here on the name is known: later entries that show it, add it up or place
        // themselves by it use these digits.
        values_[name] = digits;
        return digits;
    }

    ExpectedScreen& screen_;
    ScreenValues& values_;
    const ShownScreen& shown_;
    int startup_;
};

std::string screen_text(const ShownScreen& shown) {
    std::string text;
    for (int row = 1; row <= shown.rows; ++row) {
        for (int column = 1; column <= shown.columns; ++column)
            text += utf8_of(shown.cell(column, row).ch);
        text += '\n';
    }
    return text;
}

}  // namespace

// Parsed once, at the first call, and kept until the process ends, so callers may hold references
// into it.
const json& expectations() {
    static const json document =
        json::parse(read_file(ADDRMODES_SOURCE_DIR "/tests/expectations/screens.json"));
    return document;
}

// "about" is never looked up among the keys; having five characters, it throws like any other
// unknown name. The length is counted in characters, so a single non-ASCII letter is accepted and
// returned as its UTF-8 bytes.
std::string key_bytes(const std::string& name) {
    const json& keys = expectations().at("keys");
    if (name != "about" && keys.contains(name)) return keys[name];
    if (decode_utf8(name).size() != 1) throw std::runtime_error("unknown key name " + name);
    return name;
}

// The cell function keeps a reference and reads the model as it is at each call, while the cursor
// fields are copied now. The model must outlive the result, and a fresh one is needed after the
// model changes.
ShownScreen shown_screen(const ScreenModel& screen) {
    return {[&screen](int column, int row) {
                const Cell& cell = screen.cells[row - 1][column - 1];
                return ShownCell{cp866::Glyphs[cell.ch], foreground_of(cell.attr),
                                 background_of(cell.attr), blinks(cell.attr)};
            },
            ScreenWidth,
            ScreenHeight,
            screen.cursor_visible,
            screen.cursor_column,
            screen.cursor_row,
            true};
}

// As with the model, cells are read on demand through a reference and the size and cursor are
// copied at the call, so a wait has to build a new ShownScreen for each look.
ShownScreen shown_screen(const PtyTerminal& terminal) {
    return {[&terminal](int column, int row) {
                ScreenCell cell = terminal.cell(column, row);
                return ShownCell{cell.ch, cell.fg, cell.bg, cell.blink};
            },
            terminal.columns(),
            terminal.rows(),
            terminal.cursor_visible(),
            terminal.cursor_column(),
            terminal.cursor_row(),
            false};
}

// Paints in layers: blank areas, shared parts, the theory page, then the screen's own texts, each
// overwriting the cells below it. Values read on the way are added even if the screen later proves
// wrong, which is why shows_screen passes a copy. An unknown screen or part name throws.
ExpectedScreen expected_screen(const std::string& name, ScreenValues& values,
                               const ShownScreen& shown, int startup_background) {
    const json& definition = expectations().at("screens").at(name);
    ExpectedScreen screen;
    Painter painter(screen, values, shown, startup_background);
    for (const json& area : definition.value("blank", json::array()))
        painter.blank(area);
    for (const json& part : definition.value("parts", json::array()))
        for (const json& entry : expectations().at("parts").at(part.get<std::string>()))
            painter.entry(entry);
    if (definition.contains("theory_page")) painter.theory_page(definition["theory_page"]);
    for (const json& entry : definition.value("texts", json::array()))
        painter.entry(entry);
    if (definition.contains("cursor")) {
        const json& cursor = definition["cursor"];
        screen.cursor_visible = cursor.at("visible").get<bool>();
        if (cursor.contains("column")) screen.cursor_column = cursor["column"].get<int>();
        if (cursor.contains("row")) screen.cursor_row = cursor["row"].get<int>();
    }
    return screen;
}

// Looks only at the cells that were painted; the rest of the screen may show anything. One cell
// can give several lines, for its glyph, each colour and its blink.
std::vector<std::string> differences(const ExpectedScreen& expected, const ShownScreen& shown) {
    std::vector<std::string> found = expected.problems;
    for (const auto& [position, want] : expected.cells) {
        auto [column, row] = position;
        std::string where = "(" + std::to_string(column) + ", " + std::to_string(row) + "): ";
        if (column < 1 || column > shown.columns || row < 1 || row > shown.rows) {
            found.push_back(where + "outside the screen");
            continue;
        }
        ShownCell got = shown.cell(column, row);
        if (want.ch && got.ch != *want.ch)
            found.push_back(where + "'" + utf8_of(got.ch) + "' instead of '" + utf8_of(*want.ch) +
                            "'");
        if (want.any_digit && got.ch != U'0' && got.ch != U'1')
            found.push_back(where + "'" + utf8_of(got.ch) + "' instead of a binary digit");
        // A blank looks the same in any foreground and blink, except under the shown cursor.
        bool under_cursor =
            shown.cursor_visible && shown.cursor_column == column && shown.cursor_row == row;
        // For a terminal, an expected blank in foreground 7 that reads back as 15 is no
        // difference, but a wrong background still is. For the model, or under the shown cursor,
        // the foreground and blink count too.
        bool colours_unseen =
            !shown.blanks_keep_foreground && !under_cursor && want.ch == U' ' && got.ch == U' ';
        if (want.fg && !colours_unseen && got.fg != *want.fg)
            found.push_back(where + "foreground " + std::to_string(got.fg) + " instead of " +
                            std::to_string(*want.fg));
        if (want.bg && got.bg != *want.bg)
            found.push_back(where + "background " + std::to_string(got.bg) + " instead of " +
                            std::to_string(*want.bg));
        if (want.blink && !colours_unseen && got.blink != *want.blink)
            found.push_back(where + (got.blink ? "blinks" : "does not blink"));
    }
    if (expected.cursor_visible && shown.cursor_visible != *expected.cursor_visible)
        found.push_back(std::string("cursor ") + (shown.cursor_visible ? "shown" : "hidden"));
    if (expected.cursor_column && shown.cursor_column != *expected.cursor_column)
        found.push_back("cursor in column " + std::to_string(shown.cursor_column));
    if (expected.cursor_row && shown.cursor_row != *expected.cursor_row)
        found.push_back("cursor in row " + std::to_string(shown.cursor_row));
    return found;
}

testing::AssertionResult shows_screen(const ShownScreen& shown, const std::string& name,
                                      ScreenValues& values, int startup_background) {
    // Works on a copy, so digits read off a screen that does not match never reach the caller.
    ScreenValues read = values;
    std::vector<std::string> found =
        differences(expected_screen(name, read, shown, startup_background), shown);
    if (found.empty()) {
        values = std::move(read);
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "screen \"" << name << "\": " << found.size() << " differences";
    // Lists at most 20 differences; the count above gives them all.
    for (std::size_t i = 0; i < found.size() && i < 20; ++i)
        failure << "\n  " << found[i];
    return failure << "\n" << screen_text(shown);
}

testing::AssertionResult model_shows(const std::string& name, ScreenValues values,
                                     const ScreenModel& screen, int startup_background) {
    return shows_screen(shown_screen(screen), name, values, startup_background);
}

// Starts with no values, so named digits are read off the model itself. The expected screen has no
// cursor fields, so the cursor is not compared.
testing::AssertionResult model_shows_part(const std::string& part, const ScreenModel& screen) {
    ShownScreen shown = shown_screen(screen);
    ExpectedScreen expected;
    ScreenValues values;
    Painter painter(expected, values, shown, 0);
    for (const json& entry : expectations().at("parts").at(part))
        painter.entry(entry);
    std::vector<std::string> found = differences(expected, shown);
    if (found.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << "part \"" << part << "\": " << found.size() << " differences";
    for (std::size_t i = 0; i < found.size() && i < 20; ++i)
        failure << "\n  " << found[i];
    return failure << "\n" << screen_text(shown);
}

// The result of the wait is not used: the comparison after it decides, and on a timeout it
// supplies the failure text.
testing::AssertionResult terminal_shows(PtyTerminal& terminal, const std::string& name,
                                        ScreenValues& values) {
    terminal.wait_until([&] {
        // Each try gets its own copy, so a successful try leaves the caller's values alone and the
        // final comparison reads the digits afresh.
        ScreenValues trial = values;
        return bool(shows_screen(shown_screen(terminal), name, trial));
    });
    return shows_screen(shown_screen(terminal), name, values);
}

testing::AssertionResult terminal_shows(PtyTerminal& terminal, const std::string& name) {
    ScreenValues values;
    return terminal_shows(terminal, name, values);
}
