// The line that the README and the manual page give for making a teacher's Windows-1251 or UTF-8
// text into the wm.h the program reads: the same line in both (the manual page as man shows it),
// run by the shell as it stands on the shipped theory text saved in Windows-1251 (with CR LF and
// with LF line ends) and in UTF-8, gives the shipped wm.h back byte for byte.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/install/installation.h"

namespace {

const std::string Shipped = ADDRMODES_SOURCE_DIR "/data/wm.h";

// The first line of `text` that holds `marker`, without the blanks around it; empty where none.
std::string line_with(const std::string& text, const std::string& marker) {
    std::size_t at = text.find(marker);
    if (at == std::string::npos) return {};
    std::size_t start = text.rfind('\n', at) + 1;  // npos + 1 is 0: the first line
    std::size_t end = text.find('\n', at);
    std::string line =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    return std::regex_replace(line, std::regex("^\\s+|\\s+$"), "");
}

// The conversion line of the README and of the manual page as man shows it (overstriking, for
// bold and underlining on a terminal, taken out).
const std::string Marker = "iconv -f WINDOWS-1251 -t CP866";

std::string readme_line() {
    return line_with(read_file(ADDRMODES_SOURCE_DIR "/README.md"), Marker);
}

std::string manual_line() {
    CommandResult shown =
        run_command("MANWIDTH=200 man -l " + shell_quote(ADDRMODES_SOURCE_DIR "/data/addrmodes.1"));
    return line_with(std::regex_replace(shown.output, std::regex(".\b"), ""), Marker);
}

TEST(TeacherText, TheReadmeAndTheManualPageGiveOneConversionLine) {
    EXPECT_NE(readme_line(), "");
    EXPECT_EQ(manual_line(), readme_line());
}

// The shipped text saved by an editor: in `encoding` (iconv's name), with LF line ends where
// `lf`.
std::string saved(const std::string& encoding, bool lf) {
    CommandResult text = run_command("iconv -f CP866 -t " + encoding + " " + shell_quote(Shipped) +
                                     (lf ? " | tr -d '\\r'" : ""));
    EXPECT_EQ(text.exit_code, 0) << text.output;
    return text.output;
}

TEST(TeacherText, TheLineMakesTheShippedWmHFromItsWindows1251AndUtf8Texts) {
    const std::string line = readme_line();
    ASSERT_NE(line, "");
    const std::string shipped = read_file(Shipped);
    ASSERT_FALSE(shipped.empty());
    struct Case {
        const char* what;
        std::string text;
        std::string line;
    };
    const Case cases[] = {
        {"Windows-1251, CR LF", saved("WINDOWS-1251", false), line},
        {"Windows-1251, LF", saved("WINDOWS-1251", true), line},
        {"UTF-8, LF, with -f UTF-8", saved("UTF-8", true),
         std::regex_replace(line, std::regex("-f WINDOWS-1251"), "-f UTF-8")},
    };
    for (const Case& c : cases) {
        ScratchDirectory directory;
        directory.write_file("text.txt", c.text);
        CommandResult run = run_command("cd " + shell_quote(directory.path()) + " && " + c.line);
        EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.output;
        EXPECT_EQ(read_file(directory.path() + "/wm.h"), shipped) << c.what;
    }
    // The line's exit status is iconv's: a text that is no UTF-8, read as UTF-8, fails.
    ScratchDirectory directory;
    directory.write_file("text.txt", std::string("\xff\xfe", 2));
    CommandResult wrong =
        run_command("cd " + shell_quote(directory.path()) + " && " +
                    std::regex_replace(line, std::regex("-f WINDOWS-1251"), "-f UTF-8"));
    EXPECT_NE(wrong.exit_code, 0) << "a text that is not UTF-8, read as UTF-8";
}

}  // namespace
