// The shipped theory text, data/wm.h: code page 866 bytes the program shows on three pages of
// 20 lines inside a 78-column window. Its UTF-8 source for review, data/wm.utf8.txt, must say the
// same thing character for character.
#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "console/cp866.h"

namespace {

constexpr std::size_t MinLines = 60;
constexpr std::size_t MaxColumns = 77;  // a 78th character would wrap in the window
constexpr char CtrlZ = '\x1A';

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot open " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string theory_bytes() {
    return read_file(ADDRMODES_SOURCE_DIR "/data/wm.h");
}

// The lines of a CR LF text, without their line ends. A text ending in CR LF has no empty
// line after the last one.
std::vector<std::string> crlf_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// A code page 866 line as the code points the screen shows.
std::u32string glyphs_of(const std::string& line) {
    std::u32string out;
    for (char c : line)
        out += cp866::Glyphs[static_cast<unsigned char>(c)];
    return out;
}

// A UTF-8 line as code points; a broken sequence fails the test.
std::u32string decode_utf8(const std::string& line, std::size_t line_number) {
    std::u32string out;
    std::size_t i = 0;
    try {
        while (i < line.size())
            out += cp866::decode_utf8_at(line.c_str(), i);
    } catch (const char* what) {
        ADD_FAILURE() << "data/wm.utf8.txt line " << line_number << ": " << what;
    }
    return out;
}

}  // namespace

TEST(TheoryFile, IsNotEmpty) {
    EXPECT_FALSE(theory_bytes().empty());
}

TEST(TheoryFile, EveryByteIsAPrintableCodePage866Character) {
    const std::string bytes = theory_bytes();
    std::size_t line = 1;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b == '\n') {
            ++line;
            continue;
        }
        if (b == '\r') continue;
        EXPECT_GE(b, 0x20) << "control byte 0x" << std::hex << int{b} << std::dec << " in line "
                           << line;
        const char32_t glyph = cp866::Glyphs[b];
        EXPECT_TRUE(glyph >= 0x20 && glyph != 0x7F && !(glyph >= 0x80 && glyph < 0xA0))
            << "byte 0x" << std::hex << int{b} << " does not show as a glyph";
    }
}

TEST(TheoryFile, LinesEndInCrLfThroughout) {
    const std::string bytes = theory_bytes();
    ASSERT_GE(bytes.size(), 2u);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r') {
            EXPECT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "lone CR at byte " << i;
        }
        if (bytes[i] == '\n') {
            EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "lone LF at byte " << i;
        }
    }
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "the last line must end in CR LF too";
}

TEST(TheoryFile, HasNoCtrlZ) {
    EXPECT_EQ(theory_bytes().find(CtrlZ), std::string::npos);
}

TEST(TheoryFile, FillsThreePagesOfTwentyLines) {
    EXPECT_GE(crlf_lines(theory_bytes()).size(), MinLines);
}

TEST(TheoryFile, NoLineIsWiderThanTheWindow) {
    const std::vector<std::string> lines = crlf_lines(theory_bytes());
    for (std::size_t n = 0; n < lines.size(); ++n)
        EXPECT_LE(lines[n].size(), MaxColumns) << "line " << n + 1 << " is too long";
}

TEST(TheoryFile, MatchesItsUtf8Source) {
    const std::vector<std::string> shipped = crlf_lines(theory_bytes());

    const std::string source = read_file(ADDRMODES_SOURCE_DIR "/data/wm.utf8.txt");
    std::vector<std::string> source_lines;
    std::size_t start = 0;
    while (start < source.size()) {
        std::size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string line = source.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        source_lines.push_back(line);
        start = end + 1;
    }

    ASSERT_EQ(shipped.size(), source_lines.size()) << "the two files have different line counts";
    for (std::size_t n = 0; n < shipped.size(); ++n) {
        const std::u32string expected = decode_utf8(source_lines[n], n + 1);
        for (char32_t c : expected)
            EXPECT_GE(cp866::byte_of(c), 0x20)
                << "line " << n + 1 << ": U+" << std::hex << static_cast<unsigned long>(c)
                << std::dec << " has no printable code page 866 byte";
        EXPECT_TRUE(glyphs_of(shipped[n]) == expected)
            << "line " << n + 1 << " of data/wm.h differs from data/wm.utf8.txt";
    }
}
