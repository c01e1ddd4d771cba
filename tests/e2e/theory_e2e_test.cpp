// The real binary in a pseudo-terminal: the title page and the three theory pages of the shipped
// theory file, the run-time error report without one, and a theory file of control sequences that
// must reach the terminal as glyphs. Terminal positions: window (1, 1) is terminal (2, 2).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "console/cp866.h"
#include "shell/runtime_error.h"
#include "tests/support/expected_screens.h"
#include "tests/support/program_runner.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/theory_text.h"

namespace {

using namespace std::chrono_literals;

// Code page 866 bytes as the glyphs the terminal shows for them.
std::string glyphs(std::string_view bytes) {
    std::string utf8;
    for (char b : bytes) {
        const cp866::Utf8& glyph = cp866::Utf8Glyphs[static_cast<unsigned char>(b)];
        utf8.append(glyph.bytes.data(), glyph.length);
    }
    return utf8;
}

PtyOptions in_directory(const ScratchDirectory& directory, int rows = 25) {
    PtyOptions options;
    options.rows = rows;
    options.working_directory = directory.path();
    return options;
}

// The title page as the expectations file describes it, `shift` rows up from where it was drawn
// (the terminal has scrolled), as far as it is still on the screen; the cursor, which the way out
// gives back, is not looked at.
testing::AssertionResult shows_title_page(const PtyTerminal& t, int shift) {
    ShownScreen shown = shown_screen(t);
    ShownScreen scrolled = shown;
    scrolled.rows += shift;
    scrolled.cell = [&shown, shift](int column, int row) {
        return shown.cell(column, row - shift);
    };
    ScreenValues values;
    ExpectedScreen expected = expected_screen("title", values, scrolled);
    std::erase_if(expected.cells,
                  [shift](const auto& entry) { return entry.first.second <= shift; });
    expected.cursor_visible.reset();
    std::vector<std::string> found = differences(expected, scrolled);
    if (found.empty()) return testing::AssertionSuccess();
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << found.size() << " differences from the title page " << shift << " rows up";
    for (std::size_t i = 0; i < found.size() && i < 20; ++i)
        failure << "\n  " << found[i];
    return failure << "\n" << t.screen_text();
}

// Sends a key once the screen shows `now`, and waits until it shows `next` at (column, row).
bool next_page(PtyTerminal& t, int column, int row, std::string_view next) {
    if (!t.settle(60ms)) return false;
    t.send(" ");
    // The frame may arrive in more than one read: the whole page is there once output stops.
    return t.wait_for_text(column, row, next) && t.settle(60ms);
}

TEST(TheoryEndToEnd, ShippedTheoryThroughTheThreePagesToTheMenu) {
    ScratchDirectory directory;
    directory.write_file("wm.h", read_file(ADDRMODES_SOURCE_DIR "/data/wm.h"));
    const std::vector<std::string> lines = shipped_theory_lines();
    ASSERT_GE(lines.size(), 60u);
    PtyTerminal terminal(in_directory(directory));

    ASSERT_TRUE(terminal_shows(terminal, "title"));

    for (int page = 1; page <= 3; ++page) {
        const std::string& first = lines[static_cast<std::size_t>(20 * (page - 1))];
        ASSERT_TRUE(next_page(terminal, 2, 3, window_row_text(first))) << "page " << page << ":\n"
                                                                       << terminal.screen_text();
        EXPECT_EQ(terminal.text_at(2, 2, 78), std::string(78, ' ')) << "row 1 of page " << page;
        for (int line = 1; line <= 20; ++line)
            EXPECT_EQ(terminal.text_at(2, 2 + line, 78),
                      window_row_text(lines[static_cast<std::size_t>(20 * (page - 1) + line - 1)]))
                << "page " << page << ", line " << line;
        EXPECT_EQ(terminal.text_at(2, 23, 78), std::string(78, ' ')) << "page " << page;
        for (int column : {2, 40, 79}) {
            EXPECT_EQ(terminal.cell(column, 3).bg, 5) << "page " << page;
            EXPECT_EQ(terminal.cell(column, 23).bg, 5) << "page " << page;
        }
        // The text's colour, on its first glyph (a blank shows no foreground).
        int first_glyph = 2;
        while (first_glyph < 79 && terminal.cell(first_glyph, 3).ch == U' ')
            ++first_glyph;
        EXPECT_EQ(terminal.cell(first_glyph, 3).fg, 10) << "page " << page;
        EXPECT_FALSE(terminal.cursor_visible()) << "page " << page;
        EXPECT_EQ(terminal.text_at(1, 1, 1), "╒");
    }
    ASSERT_TRUE(next_page(terminal, 37, 4, "Меню")) << terminal.screen_text();
    EXPECT_TRUE(terminal.running());
}

// Without "wm.h" the title page is left by its key and the program ends with the report below the
// picture, then a line on standard error that says where the file was looked for. The report goes
// under the frame, the line after it, and the prompt after that on a fresh line: the terminal
// scrolls for each (and a 24-row one once more for the report itself). The line takes one row: the
// scratch directory, named twice, is too long for 80 columns and is shortened in its middle. With
// standard error elsewhere, the terminal shows the report alone and the whole line goes there.
TEST(TheoryEndToEnd, MissingTheoryFileReportsErrorTwoUnderThePicture) {
    struct Case {
        int rows;
        bool error_to_file;
    };
    for (Case c : {Case{25, false}, Case{24, false}, Case{25, true}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows" +
                     (c.error_to_file ? ", stderr to a file" : ""));
        ScratchDirectory directory;
        const std::string where = std::filesystem::canonical(directory.path()).string();
        const std::string note =
            "addrmodes: wm.h: нет такого файла в " + where + " / no such file in " + where;
        std::string shortened = file_error_note("wm.h", FileOperation::Open, ENOENT, where, 80);
        shortened.pop_back();  // its line feed
        ASSERT_LT(code_points(shortened), code_points(note));
        EXPECT_NE(shortened.find(where.substr(where.size() - 3)), std::string::npos) << shortened;
        PtyOptions options = in_directory(directory, c.rows);
        const std::string error_file = directory.path() + "/errors";
        if (c.error_to_file) options.standard_error = error_file;
        PtyTerminal terminal(options);
        ASSERT_TRUE(terminal_shows(terminal, "title"));
        ASSERT_TRUE(terminal.settle(60ms));
        terminal.send(" ");
        EXPECT_EQ(terminal.wait_exit(), 2);

        const int note_rows = c.error_to_file ? 0 : 1;
        const int scrolled = 1 + note_rows + (c.rows == 24 ? 1 : 0);
        const int report_row = 25 - scrolled;
        EXPECT_TRUE(
            std::regex_match(terminal.row_text(report_row),
                             std::regex("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\. {49}")))
            << terminal.screen_text();
        EXPECT_EQ(terminal.raw_output().find("Runtime error"),
                  terminal.raw_output().rfind("Runtime error"))
            << "the report was written more than once";
        std::string note_shown;
        for (int row = report_row + 1; row <= report_row + note_rows; ++row)
            note_shown += terminal.row_text(row);
        const std::size_t note_cells = 80 * static_cast<std::size_t>(note_rows);
        EXPECT_EQ(
            note_shown,
            note_rows == 0 ? "" : shortened + std::string(note_cells - code_points(shortened), ' '))
            << terminal.screen_text();
        if (c.error_to_file) {
            EXPECT_EQ(read_file(error_file), note + "\n");
            EXPECT_FALSE(terminal.screen_contains("addrmodes:")) << terminal.screen_text();
        }
        EXPECT_TRUE(shows_title_page(terminal, scrolled));
        EXPECT_EQ(terminal.row_text(c.rows), std::string(80, ' ')) << "the prompt's line";
        EXPECT_EQ(terminal.cursor_row(), c.rows);
        EXPECT_EQ(terminal.cursor_column(), 1);
        EXPECT_TRUE(terminal.cursor_visible());
        EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
    }
}

// What is wrong in a stretch of output: a byte that is no UTF-8, a control character, a C1 code
// point, or an escape sequence other than the renderer's own (cursor moves CUP, CUU, CUD, CUF,
// CUB, CHA, VPA; erasing ED, EL, ECH; colours, cursor visibility and shape). BEL is counted, not
// wrong; CR and LF are the renderer's shortest moves to the first column and one row down (output
// processing is off, so LF keeps the column). Empty when nothing is.
std::string foreign_controls(std::string_view output, int& bells) {
    static const std::regex own_sequence(
        "\x1b\\[(\\d+(;\\d+)*)?[ABCDGHJKXdm]|\x1b\\[\\?25[hl]|\x1b\\[\\d q");
    for (std::size_t i = 0; i < output.size();) {
        auto byte = static_cast<unsigned char>(output[i]);
        if (byte == 0x1B) {
            std::size_t end = i + 1;
            if (end < output.size() && output[end] == '[') {
                ++end;
                while (end < output.size() && (static_cast<unsigned char>(output[end]) < 0x40 ||
                                               static_cast<unsigned char>(output[end]) > 0x7E))
                    ++end;
            }
            std::string sequence(output.substr(i, end + 1 - i));
            if (!std::regex_match(sequence, own_sequence))
                return "escape sequence at " + std::to_string(i) + ": " + sequence.substr(1);
            i = end + 1;
            continue;
        }
        if (byte == 0x07) {
            ++bells;
            ++i;
            continue;
        }
        if (byte == '\r' || byte == '\n') {
            ++i;
            continue;
        }
        if (byte < 0x20 || byte == 0x7F) return "control byte at " + std::to_string(i);
        std::size_t length = byte < 0x80             ? 1
                             : (byte & 0xE0) == 0xC0 ? 2
                             : (byte & 0xF0) == 0xE0 ? 3
                                                     : 0;
        if (length == 0 || i + length > output.size()) return "no UTF-8 at " + std::to_string(i);
        char32_t c = length == 1 ? byte : length == 2 ? byte & 0x1F : byte & 0x0F;
        for (std::size_t k = 1; k < length; ++k) {
            auto next = static_cast<unsigned char>(output[i + k]);
            if ((next & 0xC0) != 0x80) return "no UTF-8 at " + std::to_string(i);
            c = (c << 6) | (next & 0x3F);
        }
        if (c >= 0x80 && c <= 0x9F) return "C1 control at " + std::to_string(i);
        i += length;
    }
    return "";
}

TEST(TheoryEndToEnd, ControlSequencesInTheTheoryFileShowAsGlyphs) {
    // Code page 866 lines: 0x1B shows as ←, 0x9B as Ы, 0x9C as Ь, 0x9D as Э; BEL rings.
    const std::vector<std::string> lines = {
        "\x1b[2J\x1b[H"
        "clear",                   // erase the screen, home the cursor
        "\x1b]52;c;SGVsbG8=\x07",  // OSC 52: write the clipboard
        "\x1b]0;title\x1b\\",      // OSC 0: set the window title
        "\x9b"
        "31m\x9d"
        "2;c1 title\x9c",     // C1 CSI and C1 OSC ... ST
        "\x1b[6n\x1b[c",      // report the cursor, the device attributes
        "\x1bP+q544e\x1b\\",  // DCS: ask for a terminfo capability
    };
    std::string file;
    for (const std::string& line : lines)
        file += line + "\r\n";
    ScratchDirectory directory;
    directory.write_file("wm.h", file);
    PtyTerminal terminal(in_directory(directory));

    ASSERT_TRUE(terminal_shows(terminal, "title"));
    ASSERT_TRUE(terminal.settle(60ms));
    const std::size_t pages_start = terminal.raw_output().size();
    terminal.send(" ");
    ASSERT_TRUE(terminal.wait_for_text(2, 3, glyphs(lines[0]))) << terminal.screen_text();
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::string shown = lines[n];
        std::erase(shown, '\x07');  // the bell is a control, not a glyph
        EXPECT_EQ(terminal.text_at(2, 3 + static_cast<int>(n), 78), window_row_text(glyphs(shown)))
            << "line " << n + 1;
    }
    EXPECT_EQ(terminal.text_at(2, 4, 3), "←]5");
    EXPECT_EQ(terminal.text_at(2, 6, 1), "Ы");
    EXPECT_EQ(terminal.cell(2, 3).bg, 5) << "the erase of the screen reached the terminal";
    EXPECT_EQ(terminal.text_at(1, 1, 1), "╒");
    for (int page = 2; page <= 3; ++page)
        ASSERT_TRUE(next_page(terminal, 2, 3, std::string(78, ' '))) << terminal.screen_text();
    ASSERT_TRUE(next_page(terminal, 37, 4, "Меню")) << terminal.screen_text();
    ASSERT_TRUE(terminal.settle(60ms));

    int bells = 0;
    const std::string pages = terminal.raw_output().substr(pages_start);
    EXPECT_EQ(foreign_controls(pages, bells), "");
    EXPECT_EQ(bells, 1) << "the one BEL of the file";
    EXPECT_EQ(terminal.bell_count(), 1);
    for (std::string_view sequence : {"\x1b[2J", "\x1b[H"})
        EXPECT_EQ(pages.find(sequence), std::string::npos)
            << "sent: " << std::string(sequence.substr(1));
    // Nothing the program ever wrote opens a string sequence or asks the terminal for a reply.
    for (std::string_view sequence : {"\x1b]", "\x1bP", "\x1b\\", "\x1b[6n", "\x1b[c"})
        EXPECT_EQ(terminal.raw_output().find(sequence), std::string::npos)
            << "sent: " << std::string(sequence.substr(1));
}

}  // namespace
