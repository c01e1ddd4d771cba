// The notice a terminal too small for the picture shows: fitted to its width and height, the size
// it has always visible.
#include "console/size_notice.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct NoticeCase {
    int columns, rows;
    std::vector<std::string> lines;
};

// The size, as the test's name has it.
void PrintTo(const NoticeCase& c, std::ostream* out) {
    *out << c.columns << 'x' << c.rows;
}

class SizeNotice : public ::testing::TestWithParam<NoticeCase> {};

TEST_P(SizeNotice, FitsTheTerminal) {
    const NoticeCase& c = GetParam();
    EXPECT_EQ(size_notice_lines(c.columns, c.rows), c.lines);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, SizeNotice,
    ::testing::Values(
        // One line where it fits (short of the last column).
        NoticeCase{59, 1, {"Нужен терминал 80x24, сейчас 59x1 / Need 80x24, now 59x1"}},
        NoticeCase{80, 23, {"Нужен терминал 80x24, сейчас 80x23 / Need 80x24, now 80x23"}},
        // The two halves, each wrapped at blanks; the size found stays with the word before it.
        NoticeCase{58, 24, {"Нужен терминал 80x24, сейчас 58x24", "Need 80x24, now 58x24"}},
        NoticeCase{30, 6, {"Нужен терминал 80x24,", "сейчас 30x6", "Need 80x24, now 30x6"}},
        NoticeCase{
            12, 6, {"Нужен", "терминал", "80x24,", "сейчас 12x6", "Need 80x24,", "now 12x6"}},
        // Too few rows or columns for the words: the sizes alone.
        NoticeCase{30, 2, {"80x24 > 30x2"}}, NoticeCase{12, 5, {"80x24 >", "12x5"}},
        NoticeCase{5, 3, {"80x2", "4 >", "5x3"}}, NoticeCase{5, 1, {"80x2"}}),
    [](const ::testing::TestParamInfo<NoticeCase>& info) {
        return std::to_string(info.param.columns) + "x" + std::to_string(info.param.rows);
    });

}  // namespace
