// The screens of tests/expectations/screens.json, which the web page's tests read too, checked on
// the real binary in a pseudo-terminal: each run of the file types its keys and reads the terminal
// back cell by cell, text and colours, then checks how the program ended.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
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
    std::string same_as;  // cells of runs with this name must read alike
    int run_index = 0;    // position within its run
};

struct ExpectedScreen {
    std::map<std::pair<int, int>, ExpectedCell> cells;  // (column, row)
    std::optional<bool> cursor_visible;
    std::optional<int> cursor_column, cursor_row;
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

void paint_text(ExpectedScreen& screen, const Json& text) {
    int column = static_cast<int>(text.at("column").number);
    int row = static_cast<int>(text.at("row").number);
    bool down = text.flag("down");
    int fg = static_cast<int>(text.at("fg").number);
    int bg = static_cast<int>(text.at("bg").number);
    bool blink = text.flag("blink");
    if (const Json* digits = text.find("digits")) {
        std::string name = text.find("same_as") ? text.at("same_as").string : "";
        for (int k = 0; k < digits->number; ++k) {
            ExpectedCell cell;
            cell.any_digit = true;
            cell.fg = fg, cell.bg = bg, cell.blink = blink;
            cell.same_as = name;
            cell.run_index = k;
            screen.cells[{down ? column : column + k, down ? row + k : row}] = cell;
        }
        return;
    }
    std::u32string wide = decode_utf8(text.at("text").string);
    for (std::size_t k = 0; k < wide.size(); ++k) {
        ExpectedCell cell;
        cell.ch = wide[k];
        cell.fg = fg, cell.bg = bg, cell.blink = blink;
        int offset = static_cast<int>(k);
        screen.cells[{down ? column : column + offset, down ? row + offset : row}] = cell;
    }
}

ExpectedScreen expected_screen(const std::string& name) {
    const Json& definition = expectations().at("screens").at(name);
    ExpectedScreen screen;
    if (const Json* blank = definition.find("blank_window")) {
        for (int row = 2; row <= 23; ++row)
            for (int column = 2; column <= 79; ++column) {
                ExpectedCell cell;
                cell.ch = U' ';
                cell.bg = static_cast<int>(blank->at("bg").number);
                screen.cells[{column, row}] = cell;
            }
    }
    if (definition.flag("blank_screen")) {
        for (int row = 1; row <= 25; ++row)
            for (int column = 1; column <= 80; ++column)
                screen.cells[{column, row}].ch = U' ';
    }
    if (const Json* parts = definition.find("parts"))
        for (const Json& part : parts->array)
            for (const Json& text : expectations().at("parts").at(part.string).array)
                paint_text(screen, text);
    if (const Json* page = definition.find("theory_page")) {
        std::vector<std::u32string> lines =
            theory_page_lines(static_cast<int>(page->at("page").number));
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].size() > 78)
                throw std::runtime_error("a theory line wider than the window");
            for (std::size_t i = 0; i < lines[k].size(); ++i) {
                ExpectedCell& cell =
                    screen.cells[{2 + static_cast<int>(i), 3 + static_cast<int>(k)}];
                cell.ch = lines[k][i];
                cell.fg = static_cast<int>(page->at("fg").number);
                cell.bg = static_cast<int>(page->at("bg").number);
                cell.blink = false;
            }
        }
    }
    if (const Json* texts = definition.find("texts"))
        for (const Json& text : texts->array)
            paint_text(screen, text);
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
        if (const Json* column = cursor->find("column"))
            screen.cursor_column = static_cast<int>(column->number);
        if (const Json* row = cursor->find("row"))
            screen.cursor_row = static_cast<int>(row->number);
    }
    return screen;
}

// Every difference between the terminal and the expected screen, one line each; empty if none.
std::string differences(const PtyTerminal& terminal, const ExpectedScreen& expected) {
    std::ostringstream out;
    int shown = 0;
    auto report = [&](int column, int row, const std::string& what) {
        if (++shown <= 20) out << "  (" << column << ", " << row << "): " << what << "\n";
    };
    std::map<std::string, std::map<int, char32_t>> runs;
    for (const auto& [position, want] : expected.cells) {
        auto [column, row] = position;
        ScreenCell got = terminal.cell(column, row);
        std::string got_ch = encode_utf8(std::u32string(1, got.ch));
        if (want.ch && got.ch != *want.ch)
            report(
                column, row,
                "'" + got_ch + "' instead of '" + encode_utf8(std::u32string(1, *want.ch)) + "'");
        if (want.any_digit && got.ch != U'0' && got.ch != U'1')
            report(column, row, "'" + got_ch + "' instead of a binary digit");
        // A blank shows only its background.
        bool blank = want.ch == U' ' && got.ch == U' ';
        if (want.fg && !blank && got.fg != *want.fg)
            report(
                column, row,
                "foreground " + std::to_string(got.fg) + " instead of " + std::to_string(*want.fg));
        if (want.bg && got.bg != *want.bg)
            report(
                column, row,
                "background " + std::to_string(got.bg) + " instead of " + std::to_string(*want.bg));
        if (want.blink && !blank && got.blink != *want.blink)
            report(column, row, got.blink ? "blinks" : "does not blink");
        if (!want.same_as.empty()) {
            auto [slot, fresh] = runs[want.same_as].emplace(want.run_index, got.ch);
            if (!fresh && slot->second != got.ch)
                report(column, row, "differs from the other run named " + want.same_as);
        }
    }
    if (expected.cursor_visible && terminal.cursor_visible() != *expected.cursor_visible)
        report(0, 0, std::string("cursor ") + (terminal.cursor_visible() ? "shown" : "hidden"));
    if (expected.cursor_column && terminal.cursor_column() != *expected.cursor_column)
        report(0, 0, "cursor in column " + std::to_string(terminal.cursor_column()));
    if (expected.cursor_row && terminal.cursor_row() != *expected.cursor_row)
        report(0, 0, "cursor in row " + std::to_string(terminal.cursor_row()));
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
    }
    PtyTerminal terminal(options);
    for (const Json& step : run.at("steps").array) {
        for (const Json& key : step.at("keys").array)
            ASSERT_TRUE(send_and_wait_for_change(terminal, key_bytes(key.string)))
                << "after key " << key.string << "\n"
                << terminal.screen_text();
        const std::string& screen_name = step.at("screen").string;
        ExpectedScreen expected = expected_screen(screen_name);
        terminal.wait_until([&] { return differences(terminal, expected).empty(); });
        std::string found = differences(terminal, expected);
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

TEST(SharedExpectationsFile, ReadsAsTheTestsNeedIt) {
    // Every screen a run names is defined, and every key name it types is known.
    for (const Json& run : expectations().at("runs").array) {
        for (const Json& step : run.at("steps").array) {
            EXPECT_NO_THROW(expected_screen(step.at("screen").string)) << step.at("screen").string;
            for (const Json& key : step.at("keys").array)
                EXPECT_NO_THROW(key_bytes(key.string));
        }
    }
    ExpectedScreen menu = expected_screen("menu");
    // Painted in order: the caption "Меню" lies over the blank inside of its box.
    EXPECT_EQ(menu.cells.at({37, 4}).ch, U'М');
    EXPECT_EQ(menu.cells.at({36, 4}).ch, U' ');
    EXPECT_EQ(menu.cells.at({11, 7}).bg, 1);
    EXPECT_EQ(key_bytes("Alt+X"), "\x1bx");
    EXPECT_EQ(key_bytes("y"), "y");
    EXPECT_THROW(key_bytes("Nonsense"), std::runtime_error);
}

}  // namespace
