// The Debian package built from this build directory (its files, modes and control fields, and
// lintian's verdict) and the manual page's lint.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/installation.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& text) {
    std::size_t first = text.find_first_not_of(" \t\n");
    std::size_t last = text.find_last_not_of(" \t\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

class Package : public testing::Test {
  protected:
    void SetUp() override {
        CommandResult arch = run_command("dpkg --print-architecture");
        ASSERT_EQ(arch.exit_code, 0) << arch.output;
        architecture_ = trimmed(arch.output);
        CommandResult built = build_package(output_.path());
        ASSERT_EQ(built.exit_code, 0) << built.output;
        deb_ = built_package(built);
        ASSERT_FALSE(deb_.empty()) << built.output;
    }

    std::string field(const std::string& name) const {
        return trimmed(run_command("dpkg-deb -f " + shell_quote(deb_) + " " + name).output);
    }

    ScratchDirectory output_;
    std::string architecture_;
    std::string deb_;
};

struct PackagedEntry {
    const char* mode;
    const char* path;
};

TEST_F(Package, IsNamedByVersionAndArchitectureAndHoldsTheFilesUnderUsr) {
    EXPECT_EQ(deb_, output_.path() + "/addrmodes_" ADDRMODES_VERSION "_" + architecture_ + ".deb");
    const PackagedEntry expected[] = {
        {"drwxr-xr-x", "./"},
        {"drwxr-xr-x", "./usr/"},
        {"drwxr-xr-x", "./usr/bin/"},
        {"-rwxr-xr-x", "./usr/bin/addrmodes"},
        {"drwxr-xr-x", "./usr/libexec/"},
        {"drwxr-xr-x", "./usr/libexec/addrmodes/"},
        {"-rwxr-xr-x", "./usr/libexec/addrmodes/addrmodes"},
        {"drwxr-xr-x", "./usr/share/"},
        {"drwxr-xr-x", "./usr/share/addrmodes/"},
        {"-rw-r--r--", "./usr/share/addrmodes/wm.h"},
        {"drwxr-xr-x", "./usr/share/doc/"},
        {"drwxr-xr-x", "./usr/share/doc/addrmodes/"},
        {"-rw-r--r--", "./usr/share/doc/addrmodes/changelog.gz"},
        {"-rw-r--r--", "./usr/share/doc/addrmodes/copyright"},
        {"drwxr-xr-x", "./usr/share/man/"},
        {"drwxr-xr-x", "./usr/share/man/man1/"},
        {"-rw-r--r--", "./usr/share/man/man1/addrmodes.1.gz"},
    };
    std::vector<std::string> want;
    for (const PackagedEntry& entry : expected)
        want.push_back(std::string(entry.mode) + " root/root " + entry.path);
    // dpkg-deb -c: mode, owner/group, size, date, time, path.
    CommandResult listing = run_command("dpkg-deb -c " + shell_quote(deb_));
    ASSERT_EQ(listing.exit_code, 0) << listing.output;
    std::vector<std::string> got;
    static const std::regex entry(R"((\S+) (\S+) +\d+ \S+ \S+ (.*))");
    for (const std::string& line : lines_of(listing.output)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, entry)) << line;
        got.push_back(m[1].str() + " " + m[2].str() + " " + m[3].str());
    }
    std::sort(got.begin(), got.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind(' ')) < b.substr(b.rfind(' '));
    });
    EXPECT_EQ(got, want);

    ScratchDirectory unpacked;
    ASSERT_EQ(run_command("dpkg-deb -x " + shell_quote(deb_) + " " + shell_quote(unpacked.path()))
                  .exit_code,
              0);
    const std::string usr = unpacked.path() + "/usr";
    EXPECT_EQ(read_file(usr + "/share/addrmodes/wm.h"),
              read_file(ADDRMODES_SOURCE_DIR "/data/wm.h"));
    EXPECT_EQ(run_command("zcat " + shell_quote(usr + "/share/man/man1/addrmodes.1.gz")).output,
              read_file(ADDRMODES_SOURCE_DIR "/data/addrmodes.1"));
    EXPECT_EQ(run_command("zcat " + shell_quote(usr + "/share/doc/addrmodes/changelog.gz")).output,
              read_file(ADDRMODES_SOURCE_DIR "/packaging/changelog"));
    // The licence's own text is in the copyright file.
    std::string licence = read_file(ADDRMODES_SOURCE_DIR "/LICENSE");
    std::string copyright = read_file(usr + "/share/doc/addrmodes/copyright");
    for (const char* words : {"Permission is hereby granted", "THE SOFTWARE IS PROVIDED \"AS IS\"",
                              "addrmodes developers"}) {
        EXPECT_NE(licence.find(words), std::string::npos) << words;
        EXPECT_NE(copyright.find(words), std::string::npos) << words;
    }
    // Stripped as Debian strips: no symbol table, no compiler notes.
    CommandResult sections =
        run_command("readelf -S -W " + shell_quote(usr + "/libexec/addrmodes/addrmodes"));
    ASSERT_EQ(sections.exit_code, 0) << sections.output;
    EXPECT_NE(sections.output.find(" .text "), std::string::npos) << sections.output;
    EXPECT_EQ(sections.output.find(" .symtab "), std::string::npos) << sections.output;
    EXPECT_EQ(sections.output.find(" .comment "), std::string::npos) << sections.output;
}

TEST_F(Package, ControlFieldsNameItAndDependOnEveryLibraryTheProgramLoads) {
    EXPECT_EQ(field("Package"), "addrmodes");
    EXPECT_EQ(field("Version"), ADDRMODES_VERSION);
    EXPECT_EQ(field("Architecture"), architecture_);
    EXPECT_EQ(field("Maintainer"), ADDRMODES_MAINTAINER);
    EXPECT_EQ(field("Section"), "education");
    EXPECT_EQ(field("Priority"), "optional");
    EXPECT_TRUE(std::regex_match(field("Installed-Size"), std::regex("[1-9][0-9]*")));
    std::vector<std::string> description = lines_of(field("Description"));
    ASSERT_GE(description.size(), 2u) << "a synopsis and a long description";
    EXPECT_LE(description[0].size(), 80u);

    // Each shared library the program names must come from a package in Depends, with a version.
    const std::string depends = field("Depends");
    std::vector<std::string> depends_items;
    for (std::size_t start = 0; start <= depends.size();) {
        std::size_t end = std::min(depends.find(", ", start), depends.size());
        depends_items.push_back(depends.substr(start, end - start));
        start = end + 2;
    }
    CommandResult dynamic = run_command("objdump -p " + shell_quote(ADDRMODES_BINARY));
    ASSERT_EQ(dynamic.exit_code, 0) << dynamic.output;
    static const std::regex needed(R"(\s*NEEDED\s+(\S+))");
    int libraries = 0;
    for (const std::string& line : lines_of(dynamic.output)) {
        std::smatch m;
        if (!std::regex_match(line, m, needed)) continue;
        ++libraries;
        const std::string soname = m[1].str();
        CommandResult owners = run_command("dpkg-query -S " + shell_quote("*/" + soname));
        ASSERT_EQ(owners.exit_code, 0) << soname << ": " << owners.output;
        bool depended_on = false;
        static const std::regex owner_line(
            R"(([^:,\s]+)(:[^:,\s]+)?(, [^:,\s]+(:[^:,\s]+)?)*: .*)");
        for (const std::string& owner : lines_of(owners.output)) {
            std::smatch o;
            if (!std::regex_match(owner, o, owner_line)) continue;
            const std::string package = o[1].str();
            for (const std::string& item : depends_items)
                depended_on = depended_on || item.rfind(package + " (>= ", 0) == 0;
        }
        EXPECT_TRUE(depended_on) << soname << " (" << trimmed(owners.output)
                                 << ") is not in Depends: " << depends;
    }
    EXPECT_GT(libraries, 0) << dynamic.output;
}

// Same sources, same package: the time stamps come from the changelog, compressed files carry no
// name or time.
TEST_F(Package, BuiltTwiceIsTheSameFile) {
    ScratchDirectory again;
    CommandResult built = build_package(again.path());
    ASSERT_EQ(built.exit_code, 0) << built.output;
    std::string second = again.path() + deb_.substr(deb_.rfind('/'));
    EXPECT_EQ(read_file(second), read_file(deb_));
    EXPECT_FALSE(read_file(deb_).empty());
}

TEST_F(Package, LintianReportsNoErrors) {
    CommandResult lintian = run_command("lintian --fail-on error " + shell_quote(deb_));
    EXPECT_EQ(lintian.exit_code, 0) << lintian.output;
    EXPECT_FALSE(std::regex_search(lintian.output, std::regex("(^|\n)E: "))) << lintian.output;
}

// ---- The manual page

const std::string ManualPage = ADDRMODES_SOURCE_DIR "/data/addrmodes.1";

TEST(ManualPage, PassesGroffAndMandocLint) {
    CommandResult groff = run_command("groff -ww -z -man " + shell_quote(ManualPage));
    EXPECT_EQ(groff.exit_code, 0);
    EXPECT_EQ(groff.output, "");
    CommandResult mandoc = run_command("mandoc -T lint -W style " + shell_quote(ManualPage));
    EXPECT_EQ(mandoc.exit_code, 0);
    EXPECT_EQ(mandoc.output, "");
    CommandResult man =
        run_command("MANWIDTH=80 man -l " + shell_quote(ManualPage) + " 2>&1 >/dev/null");
    EXPECT_EQ(man.exit_code, 0);
    EXPECT_EQ(man.output, "") << "man -l warned";
}

// The page names this version, and the sections that say where the theory file is read, what the
// exit codes are and where the web page comes from.
TEST(ManualPage, NamesTheVersionAndTheSectionsItPromises) {
    const std::string page = read_file(ManualPage);
    EXPECT_TRUE(std::regex_search(
        page, std::regex("^\\.TH ADDRMODES 1 \\S+ \"addrmodes " ADDRMODES_VERSION "\"")));
    for (const char* section : {".SH KEYS", ".SH TERMINALS", ".SH FILES", ".SH EXIT STATUS",
                                ".SH DIAGNOSTICS", ".SH \"WEB PAGE\""})
        EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const char* code : {"\n.B 1\n", "\n.B 2\n", "\n.B 64\n", "\n.B 129\n", "\n.B 255\n"})
        EXPECT_NE(page.find(code), std::string::npos) << code;
    const std::string changelog = read_file(ADDRMODES_SOURCE_DIR "/packaging/changelog");
    EXPECT_EQ(changelog.rfind("addrmodes (" ADDRMODES_VERSION ") ", 0), 0u)
        << "the Debian changelog starts with this version";
}

}  // namespace
