// The screens of tests/expectations/screens.json, which the web page's tests read too, checked on
// the real binary in a pseudo-terminal: each run of the file types its keys and reads the terminal
// back cell by cell, text and colours, then checks how the program ended.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "console/cp866.h"
#include "tests/support/e2e_session.h"
#include "tests/support/pty_terminal.h"

namespace {

// ---- A small JSON reader: enough for the expectations file ----------------------------------

struct Json {
    enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    long number = 0;
    std::string string;
    std::vector<Json> array;
    // An object's members in order: names[i] is the name of members[i].
    std::vector<std::string> names;
    std::vector<Json> members;

    const Json* find(std::string_view key) const {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == key) return &members[i];
        return nullptr;
    }
    const Json& at(std::string_view key) const {
        const Json* value = find(key);
        if (!value) throw std::runtime_error("expectations: no \"" + std::string(key) + "\"");
        return *value;
    }
    bool flag(std::string_view key) const {
        const Json* value = find(key);
        return value && value->boolean;
    }
};

class JsonReader {
  public:
    explicit JsonReader(std::string text) : text_(std::move(text)) {}

    Json document() {
        Json value = read_value();
        skip_space();
        if (at_ != text_.size()) fail("text after the document");
        return value;
    }

  private:
    [[noreturn]] void fail(const std::string& what) const {
        throw std::runtime_error("expectations JSON at byte " + std::to_string(at_) + ": " + what);
    }
    void skip_space() {
        while (at_ < text_.size() &&
               std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
            ++at_;
    }
    char next() {
        skip_space();
        if (at_ == text_.size()) fail("unexpected end");
        return text_[at_];
    }
    void expect(char c) {
        if (next() != c) fail(std::string("expected '") + c + "'");
        ++at_;
    }
    bool take_word(std::string_view word) {
        if (text_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        return true;
    }

    static void append_utf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }

    std::string read_string() {
        expect('"');
        std::string out;
        for (;;) {
            if (at_ >= text_.size()) fail("unterminated string");
            char c = text_[at_++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) fail("unterminated escape");
            char e = text_[at_++];
            switch (e) {
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (at_ + 4 > text_.size()) fail("short \\u escape");
                    char32_t code =
                        static_cast<char32_t>(std::stoul(text_.substr(at_, 4), nullptr, 16));
                    at_ += 4;
                    if (code >= 0xD800 && code <= 0xDFFF) fail("surrogates are not used here");
                    append_utf8(out, code);
                    break;
                }
                default:
                    out += e;
                    break;  // \" \\ \/
            }
        }
    }

    Json read_value() {
        Json value;
        char c = next();
        if (c == '{') {
            ++at_;
            value.kind = Json::Kind::Object;
            if (next() == '}') {
                ++at_;
                return value;
            }
            for (;;) {
                std::string key = read_string();
                expect(':');
                value.names.push_back(std::move(key));
                value.members.push_back(read_value());
                if (next() == ',') {
                    ++at_;
                    continue;
                }
                expect('}');
                return value;
            }
        }
        if (c == '[') {
            ++at_;
            value.kind = Json::Kind::Array;
            if (next() == ']') {
                ++at_;
                return value;
            }
            for (;;) {
                value.array.push_back(read_value());
                if (next() == ',') {
                    ++at_;
                    continue;
                }
                expect(']');
                return value;
            }
        }
        if (c == '"') {
            value.kind = Json::Kind::String;
            value.string = read_string();
            return value;
        }
        if (take_word("true")) {
            value.kind = Json::Kind::Bool;
            value.boolean = true;
            return value;
        }
        if (take_word("false")) {
            value.kind = Json::Kind::Bool;
            return value;
        }
        if (take_word("null")) return value;
        std::size_t used = 0;
        try {
            value.number = std::stol(text_.substr(at_, 24), &used);
        } catch (const std::exception&) {
            fail("not a value");
        }
        at_ += used;
        value.kind = Json::Kind::Number;
        return value;
    }

    std::string text_;
    std::size_t at_ = 0;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const Json& expectations() {
    static const Json document =
        JsonReader(read_file(ADDRMODES_SOURCE_DIR "/tests/expectations/screens.json")).document();
    return document;
}

// ---- Expected screens -----------------------------------------------------------------------

std::u32string decode_utf8(std::string_view text) {
    std::u32string wide;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        wide += c;
        i += static_cast<std::size_t>(length);
    }
    return wide;
}

std::string encode_utf8(std::u32string_view wide) {
    std::string out;
    for (char32_t c : wide) {
        cp866::Utf8 glyph = cp866::encode_utf8(c);
        out.append(glyph.bytes.data(), glyph.length);
    }
    return out;
}

// What one cell must show; an unset field is not looked at.
struct ExpectedCell {
    std::optional<char32_t> ch;
    bool any_digit = false;  // one of the binary digits the program chose
    std::optional<int> fg, bg;
    std::optional<bool> blink;
};

struct ExpectedScreen {
    std::map<std::pair<int, int>, ExpectedCell> cells;  // (column, row)
    std::optional<bool> cursor_visible;
    std::optional<int> cursor_column, cursor_row;
    std::vector<std::string> problems;  // entries that could not be placed
};

// The lines of `page` of the shipped theory file, as their glyphs.
std::vector<std::u32string> theory_page_lines(int page) {
    std::string bytes = read_file(ADDRMODES_SOURCE_DIR "/data/wm.h");
    std::vector<std::u32string> lines(1);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.emplace_back();
            ++i;
        } else {
            lines.back() += cp866::Glyphs[b];
        }
    }
    std::vector<std::u32string> shown;
    for (int k = 0; k < 20; ++k) {
        std::size_t index = static_cast<std::size_t>((page - 1) * 20 + k);
        shown.push_back(index < lines.size() ? lines[index] : U"");
    }
    return shown;
}

int number(const Json& entry, std::string_view key, int otherwise = 0) {
    const Json* value = entry.find(key);
    return value ? static_cast<int>(value->number) : otherwise;
}

std::string text_of(const Json& entry, std::string_view key) {
    const Json* value = entry.find(key);
    return value ? value->string : "";
}

// The cells a text or a run of digits covers, from its (resolved) row.
std::vector<std::pair<int, int>> positions(const Json& entry, int row, int length) {
    int column = number(entry, "column"), step = number(entry, "step", 1);
    bool down = entry.flag("down");
    std::vector<std::pair<int, int>> cells;
    for (int k = 0; k < length; ++k)
        cells.emplace_back(down ? column : column + k * step, down ? row + k * step : row);
    return cells;
}

// The names an entry needs the values of before it can be placed and painted.
std::vector<std::string> dependencies(const Json& entry) {
    std::vector<std::string> names;
    if (entry.find("row_plus")) names.push_back(entry.at("row_plus").string);
    if (const Json* sum = entry.find("value_of"))
        for (const Json& name : sum->array)
            names.push_back(name.string);
    return names;
}

int value_of_digits(const std::string& digits) {
    return std::stoi(digits, nullptr, 2);
}

// `value` as `width` binary digits (the low ones).
std::string binary(int value, int width) {
    std::string digits;
    for (int bit = width - 1; bit >= 0; --bit)
        digits += static_cast<char>('0' + ((value >> bit) & 1));
    return digits;
}

void paint_theory_page(ExpectedScreen& screen, const Json& page) {
    std::vector<std::u32string> lines = theory_page_lines(number(page, "page"));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].size() > 78) throw std::runtime_error("a theory line wider than the window");
        for (std::size_t i = 0; i < lines[k].size(); ++i) {
            ExpectedCell& cell = screen.cells[{2 + static_cast<int>(i), 3 + static_cast<int>(k)}];
            cell.ch = lines[k][i];
            cell.fg = number(page, "fg");
            cell.bg = number(page, "bg");
            cell.blink = false;
        }
    }
}

// The character the screen shows at (column, row).
using ShownCharacter = std::function<char32_t(int column, int row)>;

// The screen `name`. The runs of digits with a `same_as` name take their values from what the
// screen shows, and the entries that depend on those values are placed and painted so.
ExpectedScreen expected_screen(const std::string& name, const ShownCharacter& shown) {
    const Json& definition = expectations().at("screens").at(name);
    ExpectedScreen screen;
    if (const Json* blank = definition.find("blank_window")) {
        for (int row = 2; row <= 23; ++row)
            for (int column = 2; column <= 79; ++column) {
                ExpectedCell& cell = screen.cells[{column, row}];
                cell.ch = U' ';
                cell.bg = number(*blank, "bg");
            }
    }
    if (definition.flag("blank_screen")) {
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                screen.cells[{column, row}].ch = U' ';
    }
    std::vector<const Json*> entries;
    if (const Json* parts = definition.find("parts"))
        for (const Json& part : parts->array)
            for (const Json& entry : expectations().at("parts").at(part.string).array)
                entries.push_back(&entry);
    std::size_t texts_from = entries.size();
    if (const Json* texts = definition.find("texts"))
        for (const Json& entry : texts->array)
            entries.push_back(&entry);

    // Place every entry whose dependencies are known, reading the values it names, until none is
    // left that can be placed.
    std::map<std::string, std::string> values;
    std::vector<std::optional<int>> rows(entries.size());
    auto known = [&](const std::string& name) { return values.count(name) > 0; };
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Json& entry = *entries[i];
            std::vector<std::string> needs = dependencies(entry);
            if (rows[i] || !std::all_of(needs.begin(), needs.end(), known)) continue;
            std::string plus = text_of(entry, "row_plus");
            rows[i] = number(entry, "row") + (plus.empty() ? 0 : value_of_digits(values[plus]));
            progress = true;
            std::string capture = text_of(entry, "same_as");
            if (!entry.find("digits") || capture.empty() || entry.find("value_of") ||
                known(capture))
                continue;
            std::string digits;
            for (auto [column, row] : positions(entry, *rows[i], number(entry, "digits"))) {
                char32_t ch = column >= 1 && column <= 80 && row >= 1 && row <= 25
                                  ? shown(column, row)
                                  : U'?';
                digits += ch == U'0' || ch == U'1' ? static_cast<char>(ch) : '?';
            }
            if (digits.find('?') == std::string::npos) values[capture] = digits;
        }
    }

    auto paint = [&](const Json& entry, int row) {
        std::optional<std::string> digits;
        if (const Json* sum = entry.find("value_of")) {
            int total = 0;
            for (const Json& name : sum->array)
                total += value_of_digits(values[name.string]);
            digits = binary(total, number(entry, "digits"));
        } else if (entry.find("digits") && known(text_of(entry, "same_as"))) {
            digits = values[text_of(entry, "same_as")];
        }
        std::u32string text = decode_utf8(text_of(entry, "text"));
        int length = entry.find("digits") ? number(entry, "digits") : static_cast<int>(text.size());
        std::vector<std::pair<int, int>> cells = positions(entry, row, length);
        for (std::size_t k = 0; k < cells.size(); ++k) {
            ExpectedCell cell;
            if (digits)
                cell.ch = static_cast<char32_t>((*digits)[k]);
            else if (entry.find("digits"))
                cell.any_digit = true;
            else
                cell.ch = text[k];
            cell.fg = number(entry, "fg");
            cell.bg = number(entry, "bg");
            cell.blink = entry.flag("blink");
            screen.cells[cells[k]] = cell;
        }
    };
    auto paint_range = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) {
            if (rows[i]) {
                paint(*entries[i], *rows[i]);
                continue;
            }
            std::string missing;
            for (const std::string& needed : dependencies(*entries[i]))
                if (!known(needed)) missing += " " + needed;
            screen.problems.push_back("no place for the entry at (" +
                                      std::to_string(number(*entries[i], "column")) + ", " +
                                      std::to_string(number(*entries[i], "row")) +
                                      "): the screen shows no digits for" + missing);
        }
    };
    paint_range(0, texts_from);  // the parts, then the theory page, then the texts
    if (const Json* page = definition.find("theory_page")) paint_theory_page(screen, *page);
    paint_range(texts_from, entries.size());

    if (const Json* scrolled = definition.find("scrolled")) {
        int by = static_cast<int>(scrolled->number);
        std::map<std::pair<int, int>, ExpectedCell> moved;
        for (const auto& [position, cell] : screen.cells)
            if (position.second > by) moved[{position.first, position.second - by}] = cell;
        for (int row = 25 - by + 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                moved[{column, row}].ch = U' ';
        screen.cells = std::move(moved);
    }
    if (const Json* cursor = definition.find("cursor")) {
        screen.cursor_visible = cursor->flag("visible");
        if (cursor->find("column")) screen.cursor_column = number(*cursor, "column");
        if (cursor->find("row")) screen.cursor_row = number(*cursor, "row");
    }
    return screen;
}

// Every difference between the terminal and the expected screen, one line each; empty if none.
std::string differences(const PtyTerminal& terminal, const ExpectedScreen& expected) {
    std::ostringstream out;
    int shown = 0;
    auto report = [&](const std::string& what) {
        if (++shown <= 20) out << "  " << what << "\n";
    };
    for (const std::string& problem : expected.problems)
        report(problem);
    for (const auto& [position, want] : expected.cells) {
        auto [column, row] = position;
        std::string where = "(" + std::to_string(column) + ", " + std::to_string(row) + "): ";
        ScreenCell got = terminal.cell(column, row);
        std::string got_ch = encode_utf8(std::u32string(1, got.ch));
        if (want.ch && got.ch != *want.ch)
            report(where + "'" + got_ch + "' instead of '" +
                   encode_utf8(std::u32string(1, *want.ch)) + "'");
        if (want.any_digit && got.ch != U'0' && got.ch != U'1')
            report(where + "'" + got_ch + "' instead of a binary digit");
        // A blank shows only its background.
        bool blank = want.ch == U' ' && got.ch == U' ';
        if (want.fg && !blank && got.fg != *want.fg)
            report(where + "foreground " + std::to_string(got.fg) + " instead of " +
                   std::to_string(*want.fg));
        if (want.bg && got.bg != *want.bg)
            report(where + "background " + std::to_string(got.bg) + " instead of " +
                   std::to_string(*want.bg));
        if (want.blink && !blank && got.blink != *want.blink)
            report(where + (got.blink ? "blinks" : "does not blink"));
    }
    if (expected.cursor_visible && terminal.cursor_visible() != *expected.cursor_visible)
        report(std::string("cursor ") + (terminal.cursor_visible() ? "shown" : "hidden"));
    if (expected.cursor_column && terminal.cursor_column() != *expected.cursor_column)
        report("cursor in column " + std::to_string(terminal.cursor_column()));
    if (expected.cursor_row && terminal.cursor_row() != *expected.cursor_row)
        report("cursor in row " + std::to_string(terminal.cursor_row()));
    if (shown > 20) out << "  ... " << shown - 20 << " more\n";
    return out.str();
}

std::string key_bytes(const std::string& name) {
    const Json* bytes = expectations().at("keys").find(name);
    if (name != "about" && bytes) return bytes->string;
    if (decode_utf8(name).size() != 1) throw std::runtime_error("unknown key name " + name);
    return name;
}

// ---- The runs -------------------------------------------------------------------------------

// A directory with no theory file in it, removed at the end.
struct EmptyDirectory {
    std::string path;
    EmptyDirectory() {
        char pattern[] = "/tmp/addrmodes-e2e-XXXXXX";
        if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~EmptyDirectory() { std::filesystem::remove_all(path); }
};

std::vector<std::string> run_names() {
    std::vector<std::string> names;
    for (const Json& run : expectations().at("runs").array)
        names.push_back(run.at("name").string);
    return names;
}

const Json& run_named(const std::string& name) {
    for (const Json& run : expectations().at("runs").array)
        if (run.at("name").string == name) return run;
    throw std::runtime_error("no run " + name);
}

class SharedExpectations : public ::testing::TestWithParam<std::string> {};

TEST_P(SharedExpectations, EveryStepShowsItsScreen) {
    const Json& run = run_named(GetParam());
    std::unique_ptr<EmptyDirectory> empty;
    PtyOptions options = program_options();
    if (!run.at("theory_file").boolean) {
        empty = std::make_unique<EmptyDirectory>();
        options.working_directory = empty->path;
        // The line on standard error after the run-time error report is no part of the screen
        // that the page shows too; the theory end-to-end tests look at it.
        options.program = "/bin/sh";
        options.arguments = {"-c", "exec \"$0\" 2>/dev/null", ADDRMODES_BINARY};
    }
    PtyTerminal terminal(options);
    for (const Json& step : run.at("steps").array) {
        for (const Json& key : step.at("keys").array)
            ASSERT_TRUE(send_and_wait_for_change(terminal, key_bytes(key.string)))
                << "after key " << key.string << "\n"
                << terminal.screen_text();
        const std::string& screen_name = step.at("screen").string;
        ShownCharacter shown = [&](int column, int row) { return terminal.cell(column, row).ch; };
        auto found_now = [&] { return differences(terminal, expected_screen(screen_name, shown)); };
        terminal.wait_until([&] { return found_now().empty(); });
        std::string found = found_now();
        ASSERT_TRUE(found.empty()) << "screen \"" << screen_name << "\":\n"
                                   << found << terminal.screen_text();
    }
    if (const Json* exit = run.find("exit")) {
        EXPECT_EQ(terminal.wait_exit(), exit->at("code").number);
    } else {
        EXPECT_TRUE(terminal.running());
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, SharedExpectations, ::testing::ValuesIn(run_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

TEST(SharedExpectationsFile, EveryRunNamesKnownScreensAndKeys) {
    ShownCharacter blank = [](int, int) { return U' '; };
    for (const Json& run : expectations().at("runs").array) {
        for (const Json& step : run.at("steps").array) {
            EXPECT_NO_THROW(expected_screen(step.at("screen").string, blank))
                << step.at("screen").string;
            for (const Json& key : step.at("keys").array)
                EXPECT_NO_THROW(key_bytes(key.string)) << key.string;
        }
    }
    EXPECT_EQ(key_bytes("Alt+X"), "\x1bx");
    EXPECT_EQ(key_bytes("y"), "y");
    EXPECT_THROW(key_bytes("Nonsense"), std::runtime_error);
}

TEST(SharedExpectationsFile, ValuesReadOffTheScreenPlaceAndFillTheEntriesThatNeedThem) {
    const std::string screen = "indirect register addressing, code 101";
    // The register that code 101 selects holds 0011: the operand's row is 7 + 3 on the terminal.
    ShownCharacter register_0011 = [](int column, int row) {
        if (row == 20 && column >= 22 && column <= 25) return U"0011"[column - 22];
        return U'1';
    };
    ExpectedScreen expected = expected_screen(screen, register_0011);
    EXPECT_TRUE(expected.problems.empty());
    EXPECT_EQ(expected.cells.at({46, 10}).ch, U'о');  // "операнд <"
    EXPECT_EQ(expected.cells.at({59, 10}).ch, U'0');  // its address, the register's value
    EXPECT_EQ(expected.cells.at({62, 10}).ch, U'1');
    EXPECT_EQ(expected.cells.at({59, 10}).fg, 14);
    EXPECT_EQ(expected.cells.at({48, 11}).ch, U'1');  // "= " and the operand as the table shows it
    // Nothing readable where the register's digits belong: the dependent entries have no place.
    ExpectedScreen unplaced = expected_screen(screen, [](int, int) { return U' '; });
    EXPECT_FALSE(unplaced.problems.empty());
    EXPECT_EQ(unplaced.cells.at({46, 10}).ch, U' ');
}

}  // namespace
