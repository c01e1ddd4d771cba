// The code page 866 table, its UTF-8 forms and the compile-time conversion of screen texts.
#include "console/cp866.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "console/renderer.h"

namespace {

TEST(Cp866, EveryByteHasItsOwnPrintableGlyph) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        char32_t glyph = cp866::Glyphs[static_cast<std::size_t>(b)];
        EXPECT_GE(glyph, U' ') << b;
        EXPECT_NE(glyph, U'\x7F') << b;
        EXPECT_FALSE(glyph >= 0x80 && glyph <= 0x9F) << b;  // no C1 control ever comes out
        if (b != 0) {
            EXPECT_TRUE(seen.insert(glyph).second) << "glyph of " << b << " repeats";
        }
    }
    EXPECT_EQ(cp866::Glyphs[0], U' ');  // 0x00 shows as a blank
}

TEST(Cp866, ReverseMapComesFromTheSameTable) {
    for (int b = 1; b < 256; ++b)
        EXPECT_EQ(cp866::byte_of(cp866::Glyphs[static_cast<std::size_t>(b)]), b) << b;
    EXPECT_EQ(cp866::byte_of(U' '), 0x20);
    EXPECT_EQ(cp866::byte_of(U'«'), -1);
}

TEST(Cp866, KnownLandmarks) {
    const std::pair<int, char32_t> cases[] = {
        {0x01, U'☺'}, {0x1E, U'▲'}, {0x1F, U'▼'}, {0x7F, U'⌂'}, {0x80, U'А'},
        {0xAF, U'п'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xC9, U'╔'}, {0xCD, U'═'},
        {0xE0, U'р'}, {0xEF, U'я'}, {0xF0, U'Ё'}, {0xFC, U'№'}, {0xFF, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : cases)
        EXPECT_EQ(cp866::Glyphs[static_cast<std::size_t>(byte)], glyph) << byte;
}

TEST(Cp866, Utf8FormsDecodeBackToTheGlyph) {
    for (std::size_t b = 0; b < 256; ++b) {
        const cp866::Utf8& form = cp866::Utf8Glyphs[b];
        auto u = [&](int k) {
            return static_cast<unsigned char>(form.bytes[static_cast<std::size_t>(k)]);
        };
        char32_t decoded = form.length == 1 ? u(0)
                           : form.length == 2
                               ? ((u(0) & 0x1F) << 6) | (u(1) & 0x3F)
                               : ((u(0) & 0x0F) << 12) | ((u(1) & 0x3F) << 6) | (u(2) & 0x3F);
        EXPECT_EQ(decoded, cp866::Glyphs[b]) << b;
    }
}

TEST(Cp866, ScreenTextsBecomeCodePage866Bytes) {
    constexpr std::string_view latin = "Aб"_cp, cyrillic = "Аисп"_cp, box = "╔═╗"_cp;
    EXPECT_EQ(latin, std::string_view("\x41\xA1", 2));
    EXPECT_EQ(cyrillic, std::string_view("\x80\xA8\xE1\xAF", 4));
    EXPECT_EQ(box, std::string_view("\xC9\xCD\xBB", 3));
    EXPECT_EQ("Выход Y/N ?"_cp.size(), 11u);
    EXPECT_EQ("Относительная адресация по методу совмещения"_cp.size(), 44u);
}

// The colours the renderer asks a terminal for, on a screen that is all one attribute: the
// parameters of the SGR before the first cell, without a reset that may lead them.
std::string colours_sent_for(int foreground, int background) {
    ScreenModel model{};
    for (auto& row : model.cells)
        for (Cell& cell : row)
            cell = {'X', static_cast<TextAttribute>(foreground | background << 4)};
    TerminalShadow shadow{};
    invalidate_shadow(shadow);
    shadow.terminal_columns = ScreenWidth;
    shadow.terminal_rows = DrawnRows;
    std::string out;
    render_frame(model, shadow, out);
    std::size_t first = out.find('X');
    std::size_t start = out.rfind("\x1b[", first);
    if (first == std::string::npos || start == std::string::npos || out[first - 1] != 'm')
        return out;
    std::string parameters = out.substr(start + 2, first - 1 - (start + 2));
    return parameters.starts_with("0;") ? parameters.substr(2) : parameters;
}

// The PC's colour numbers are not the ANSI ones: blue and red, cyan and brown swap places.
TEST(Cp866, PcColoursAreSentAsTheirAnsiColours) {
    struct Row {
        const char* name;
        int pc;
        const char* foreground;  // the SGR parameter for it as a foreground
        const char* background;  // and as a background; backgrounds are 0 to 7
    };
    const Row rows[] = {
        {"black", 0, "30", "40"},    {"blue", 1, "34", "44"},         {"green", 2, "32", "42"},
        {"cyan", 3, "36", "46"},     {"red", 4, "31", "41"},          {"magenta", 5, "35", "45"},
        {"brown", 6, "33", "43"},    {"light grey", 7, "37", "47"},   {"dark grey", 8, "90", ""},
        {"light blue", 9, "94", ""}, {"light green", 10, "92", ""},   {"light cyan", 11, "96", ""},
        {"light red", 12, "91", ""}, {"light magenta", 13, "95", ""}, {"yellow", 14, "93", ""},
        {"white", 15, "97", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(colours_sent_for(row.pc, 0), std::string(row.foreground) + ";40")
            << row.name << " on black";
        if (row.pc >= 8) continue;
        EXPECT_EQ(colours_sent_for(7, row.pc), std::string("37;") + row.background)
            << "light grey on " << row.name;
    }
}

}  // namespace
