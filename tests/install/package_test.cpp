// The Debian package that make deb builds with debhelper (its files, modes and control fields, its
// configuration file, the C++ run time it takes from Debian, its hardening, the tests its build
// runs, lintian's verdict, a second build, what a build leaves in the tree and the maintainer named
// from make), the version's agreement across the tree, and the manual page's lint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/install/installation.h"
#include "tests/support/named_cases.h"

namespace {

using named_cases::PrintTo;

namespace fs = std::filesystem;

const std::string Changelog = ADDRMODES_SOURCE_DIR "/debian/changelog";

// A field of the latest entry of debian/changelog (dpkg-parsechangelog -S).
std::string changelog_field(const std::string& name) {
    return trimmed(
        run_command("dpkg-parsechangelog -l " + shell_quote(Changelog) + " -S" + name).output);
}

// A field of debian/control's source paragraph.
std::string control_field(const std::string& name) {
    std::smatch m;
    const std::string control = read_file(ADDRMODES_SOURCE_DIR "/debian/control");
    return std::regex_search(control, m, std::regex("(^|\n)" + name + ": ([^\n]*)"))
               ? m[2].str()
               : std::string();
}

class Package : public testing::Test {
  protected:
    void SetUp() override {
        CommandResult arch = run_command("dpkg --print-architecture");
        ASSERT_EQ(arch.exit_code, 0) << arch.output;
        architecture_ = trimmed(arch.output);
        deb_ = fixture_package();
        ASSERT_FALSE(deb_.empty()) << "no package in " ADDRMODES_PACKAGE_DIR;
    }

    std::string field(const std::string& name) const { return field_of(deb_, name); }

    static std::string field_of(const std::string& deb, const std::string& name) {
        return trimmed(run_command("dpkg-deb -f " + shell_quote(deb) + " " + name).output);
    }

    // The package unpacked into `directory`; its program's path.
    std::string unpack(const ScratchDirectory& directory) const {
        CommandResult unpacked =
            run_command("dpkg-deb -x " + shell_quote(deb_) + " " + shell_quote(directory.path()));
        EXPECT_EQ(unpacked.exit_code, 0) << unpacked.output;
        return directory.path() + "/usr/libexec/addrmodes/addrmodes";
    }

    std::string architecture_;
    std::string deb_;
};

struct PackagedEntry {
    const char* mode;
    const char* path;
};

TEST_F(Package, IsNamedByVersionAndArchitectureAndHoldsTheFilesUnderUsr) {
    EXPECT_EQ(deb_,
              ADDRMODES_PACKAGE_DIR "/addrmodes_" ADDRMODES_VERSION "_" + architecture_ + ".deb");
    const PackagedEntry expected[] = {
        {"drwxr-xr-x", "./"},
        {"drwxr-xr-x", "./etc/"},
        {"drwxr-xr-x", "./etc/addrmodes/"},
        {"-rw-r--r--", "./etc/addrmodes/wm.h"},
        {"drwxr-xr-x", "./usr/"},
        {"drwxr-xr-x", "./usr/bin/"},
        {"-rwxr-xr-x", "./usr/bin/addrmodes"},
        {"drwxr-xr-x", "./usr/libexec/"},
        {"drwxr-xr-x", "./usr/libexec/addrmodes/"},
        {"-rwxr-xr-x", "./usr/libexec/addrmodes/addrmodes"},
        {"drwxr-xr-x", "./usr/share/"},
        {"drwxr-xr-x", "./usr/share/addrmodes/"},
        {"-rw-r--r--", "./usr/share/addrmodes/wm.h"},
        {"drwxr-xr-x", "./usr/share/applications/"},
        {"-rw-r--r--", "./usr/share/applications/addrmodes.desktop"},
        {"drwxr-xr-x", "./usr/share/doc/"},
        {"drwxr-xr-x", "./usr/share/doc/addrmodes/"},
        {"-rw-r--r--", "./usr/share/doc/addrmodes/changelog.gz"},
        {"-rw-r--r--", "./usr/share/doc/addrmodes/copyright"},
        {"drwxr-xr-x", "./usr/share/icons/"},
        {"drwxr-xr-x", "./usr/share/icons/hicolor/"},
        {"drwxr-xr-x", "./usr/share/icons/hicolor/scalable/"},
        {"drwxr-xr-x", "./usr/share/icons/hicolor/scalable/apps/"},
        {"-rw-r--r--", "./usr/share/icons/hicolor/scalable/apps/addrmodes.svg"},
        {"drwxr-xr-x", "./usr/share/man/"},
        {"drwxr-xr-x", "./usr/share/man/man1/"},
        {"-rw-r--r--", "./usr/share/man/man1/addrmodes.1.gz"},
        {"drwxr-xr-x", "./usr/share/metainfo/"},
        {"-rw-r--r--", "./usr/share/metainfo/org.example.addrmodes.metainfo.xml"},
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
    const std::string program = unpack(unpacked);
    const std::string usr = unpacked.path() + "/usr";
    const std::pair<const char*, const char*> copies[] = {
        {"/../etc/addrmodes/wm.h", "/data/wm.h"},
        {"/share/addrmodes/wm.h", "/data/wm.h"},
        {"/share/applications/addrmodes.desktop", "/data/addrmodes.desktop"},
        {"/share/icons/hicolor/scalable/apps/addrmodes.svg", "/data/addrmodes.svg"},
        {"/share/metainfo/org.example.addrmodes.metainfo.xml",
         "/data/org.example.addrmodes.metainfo.xml"},
        {"/share/doc/addrmodes/copyright", "/debian/copyright"},
    };
    for (const auto& [installed, source] : copies)
        EXPECT_EQ(read_file(usr + installed), read_file(ADDRMODES_SOURCE_DIR + std::string(source)))
            << installed;
    EXPECT_EQ(run_command("zcat " + shell_quote(usr + "/share/man/man1/addrmodes.1.gz")).output,
              read_file(ADDRMODES_SOURCE_DIR "/data/addrmodes.1"));
    EXPECT_EQ(run_command("zcat " + shell_quote(usr + "/share/doc/addrmodes/changelog.gz")).output,
              read_file(Changelog));
    // The licence's own text is in the copyright file.
    const std::string licence = read_file(ADDRMODES_SOURCE_DIR "/LICENSE");
    const std::string copyright = read_file(usr + "/share/doc/addrmodes/copyright");
    for (const char* words : {"Permission is hereby granted", "THE SOFTWARE IS PROVIDED \"AS IS\"",
                              "addrmodes developers"}) {
        EXPECT_NE(licence.find(words), std::string::npos) << words;
        EXPECT_NE(copyright.find(words), std::string::npos) << words;
    }
    // Stripped as Debian strips: no symbol table, no compiler notes.
    CommandResult sections = run_command("readelf -S -W " + shell_quote(program));
    ASSERT_EQ(sections.exit_code, 0) << sections.output;
    EXPECT_NE(sections.output.find(" .text "), std::string::npos) << sections.output;
    EXPECT_EQ(sections.output.find(" .symtab "), std::string::npos) << sections.output;
    EXPECT_EQ(sections.output.find(" .comment "), std::string::npos) << sections.output;
}

// The lab's copy of the theory text is the package's one configuration file: dpkg keeps it as the
// lab left it over a reinstall (and an upgrade, asking where the package's text changed too),
// leaves it when the package is removed, and takes it away only when the package is purged. Run by
// dpkg on a database of its own in a scratch directory.
TEST_F(Package, TheLabsTheoryTextIsAConfigurationFileThatAReinstallKeeps) {
    CommandResult conffiles = run_command("dpkg-deb -I " + shell_quote(deb_) + " conffiles");
    EXPECT_EQ(conffiles.output, "/etc/addrmodes/wm.h\n");
    ScratchDirectory root;
    fs::create_directories(root.path() + "/var/lib/dpkg/info");
    fs::create_directories(root.path() + "/var/lib/dpkg/updates");
    root.write_file("var/lib/dpkg/status", "");
    auto dpkg = [&](const std::string& arguments) {
        CommandResult result = run_command("dpkg --root=" + shell_quote(root.path()) +
                                           " --log=/dev/null --force-not-root --force-depends " +
                                           arguments + " </dev/null");
        EXPECT_EQ(result.exit_code, 0) << arguments << ":\n" << result.output;
        return result;
    };
    const std::string lab_text = root.path() + "/etc/addrmodes/wm.h";
    const std::string shipped = read_file(ADDRMODES_SOURCE_DIR "/data/wm.h");
    dpkg("-i " + shell_quote(deb_));
    ASSERT_EQ(read_file(lab_text), shipped);
    const std::string changed = numbered_theory(60);
    root.write_file("etc/addrmodes/wm.h", changed);
    dpkg("-i " + shell_quote(deb_));
    EXPECT_EQ(read_file(lab_text), changed);
    EXPECT_EQ(read_file(root.path() + "/usr/share/addrmodes/wm.h"), shipped);
    // dpkg --verify names the lab's change as one to a configuration file, and nothing else.
    CommandResult verify = run_command("dpkg --root=" + shell_quote(root.path()) +
                                       " --force-not-root --verify addrmodes");
    EXPECT_EQ(verify.output, "??5?????? c /etc/addrmodes/wm.h\n");
    dpkg("--remove addrmodes");
    EXPECT_EQ(read_file(lab_text), changed);
    EXPECT_FALSE(fs::exists(root.path() + "/usr/bin/addrmodes"));
    dpkg("--purge addrmodes");
    EXPECT_FALSE(fs::exists(lab_text));
}

// The shared libraries that the packaged program names, each with its Debian package in Depends.
TEST_F(Package, ControlFieldsNameItAndDependOnEveryLibraryTheProgramLoads) {
    EXPECT_EQ(field("Package"), "addrmodes");
    EXPECT_EQ(field("Version"), ADDRMODES_VERSION);
    EXPECT_EQ(field("Architecture"), architecture_);
    EXPECT_EQ(field("Maintainer"), control_field("Maintainer"));
    EXPECT_EQ(field("Section"), "education");
    EXPECT_EQ(field("Priority"), "optional");
    EXPECT_TRUE(std::regex_match(field("Installed-Size"), std::regex("[1-9][0-9]*")));
    std::vector<std::string> description = lines_of(field("Description"));
    ASSERT_GE(description.size(), 2u) << "a synopsis and a long description";
    EXPECT_LE(description[0].size(), 80u);

    const std::string depends = field("Depends");
    std::vector<std::string> depends_items;
    for (std::size_t start = 0; start <= depends.size();) {
        std::size_t end = std::min(depends.find(", ", start), depends.size());
        depends_items.push_back(depends.substr(start, end - start));
        start = end + 2;
    }
    ScratchDirectory unpacked;
    CommandResult dynamic = run_command("objdump -p " + shell_quote(unpack(unpacked)));
    ASSERT_EQ(dynamic.exit_code, 0) << dynamic.output;
    static const std::regex needed(R"(\s*NEEDED\s+(\S+))");
    std::set<std::string> sonames;
    for (const std::string& line : lines_of(dynamic.output)) {
        std::smatch m;
        if (!std::regex_match(line, m, needed)) continue;
        const std::string soname = m[1].str();
        sonames.insert(soname);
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
    EXPECT_TRUE(sonames.count("libc.so.6")) << dynamic.output;
    // The C++ run time is Debian's, loaded from libstdc++6 (so that its security fixes reach the
    // program), not a copy linked in.
    EXPECT_TRUE(sonames.count("libstdc++.so.6")) << dynamic.output;
    EXPECT_TRUE(
        std::any_of(depends_items.begin(), depends_items.end(),
                    [](const std::string& item) { return item.rfind("libstdc++6 (>= ", 0) == 0; }))
        << depends;
}

// hardening-check finds every protection that Debian's build flags and the build's own
// -fstack-clash-protection and -fcf-protection give. The one it cannot find on a system whose C
// library start files carry no control-flow marking (Debian 12's do not; the linker then marks no
// program) is control-flow integrity: there it must be the only one missing.
TEST_F(Package, HardeningCheckFindsEveryProtection) {
    ScratchDirectory unpacked;
    const std::string program = unpack(unpacked);
    CommandResult check = run_command("hardening-check --lintian " + shell_quote(program));
    std::set<std::string> missing;
    for (const std::string& line : lines_of(check.output))
        if (line.find(':') != std::string::npos) missing.insert(line.substr(0, line.find(':')));
    const bool start_files_marked = run_command("readelf -n \"$(gcc -print-file-name=Scrt1.o)\"")
                                        .output.find("x86 feature: IBT") != std::string::npos;
    if (!start_files_marked) missing.erase("no-cfprotection");
    EXPECT_EQ(missing, std::set<std::string>()) << check.output;
    const CommandResult report = run_command("hardening-check " + shell_quote(program));
    for (const char* protection :
         {"Position Independent Executable: yes", "Stack protected: yes",
          "Fortify Source functions: yes", "Read-only relocations: yes", "Immediate binding: yes"})
        EXPECT_NE(report.output.find(protection), std::string::npos) << report.output;
}

// The package build runs the unit tests and the whole-program tests in dh_auto_test, every one of
// them (the test names' check too) and nothing else; it compiles with the developers' warnings,
// but not as errors (a newer compiler's new warning must not stop it). Read from the output of the
// test run's package build (package/deb.log).
TEST_F(Package, ItsBuildRunsTheUnitAndProgramTestsWithoutWarningsAsErrors) {
    const std::string log = read_file(ADDRMODES_PACKAGE_DIR "/deb.log");
    ASSERT_NE(log.find("dh_auto_test"), std::string::npos) << "no package build in deb.log";
    int expected = 1;  // TestNames.ReadableInEveryBinary
    for (const char* binary : {"unit_tests", "program_tests"}) {
        const CommandResult listed = run_command(shell_quote(ADDRMODES_BUILD_DIR "/tests/") +
                                                 binary + " --gtest_list_tests");
        ASSERT_EQ(listed.exit_code, 0) << listed.output;
        for (const std::string& line : lines_of(listed.output))
            expected += line.rfind("  ", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT(expected, 100);
    EXPECT_NE(
        log.find("\n100% tests passed, 0 tests failed out of " + std::to_string(expected) + "\n"),
        std::string::npos)
        << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    std::smatch compile;
    ASSERT_TRUE(std::regex_search(
        log, compile, std::regex("\n[^\n]*c\\+\\+ [^\n]* -Wall -Wextra -Wpedantic [^\n]*\n")))
        << "no compiler line with the warnings";
    EXPECT_FALSE(std::regex_search(log, std::regex("-Werror( |\n)"))) << compile[0];
}

// Same sources, same package, wherever it is built, and with DEB_BUILD_OPTIONS=nocheck, which
// neither builds nor runs the tests: the time stamps come from the changelog, the build's paths are
// mapped away. The build writes nothing beside the source tree.
TEST_F(Package, BuiltAgainWithoutTestsIsTheSameFileAndNothingIsLeftBesideTheTree) {
    const fs::path parent = fs::path(ADDRMODES_SOURCE_DIR).parent_path();
    auto strays = [&parent] {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(parent))
            if (entry.path().filename().string().rfind("addrmodes_", 0) == 0)
                found.push_back(entry.path().string());
        return found;
    };
    const std::vector<std::string> before = strays();
    ScratchDirectory again;
    CommandResult built = build_package(again.path());
    ASSERT_EQ(built.exit_code, 0) << built.output;
    EXPECT_EQ(built.output.find("tests passed"), std::string::npos) << built.output;
    EXPECT_EQ(built.output.find("unit_tests"), std::string::npos) << built.output;
    const std::string second = built_package(built);
    EXPECT_EQ(second, again.path() + deb_.substr(deb_.rfind('/')));
    EXPECT_EQ(read_file(second), read_file(deb_));
    EXPECT_FALSE(read_file(deb_).empty());
    EXPECT_EQ(strays(), before);
}

// What dpkg-buildpackage leaves in the tree it builds (debhelper's files, CMake's obj-* directory)
// is what .gitignore leaves out of git status: each entry the test run's package build added to
// its copy of the tree, as git status would list it (a new directory as a whole).
TEST_F(Package, WhatItsBuildLeavesInTheTreeIsIgnoredByGit) {
    if (run_command("git -C " + shell_quote(ADDRMODES_SOURCE_DIR) + " rev-parse").exit_code != 0)
        GTEST_SKIP() << "the source tree is not a git work tree";
    const std::string copy = ADDRMODES_PACKAGE_DIR "/deb/addrmodes";
    std::set<std::string> added;
    for (auto entry = fs::recursive_directory_iterator(copy);
         entry != fs::recursive_directory_iterator(); ++entry) {
        const std::string path = fs::relative(entry->path(), copy).string();
        if (fs::exists(fs::symlink_status(ADDRMODES_SOURCE_DIR "/" + path))) continue;
        added.insert(entry->is_directory() ? path + "/" : path);
        entry.disable_recursion_pending();
    }
    ASSERT_TRUE(added.count("debian/debhelper-build-stamp")) << "no package build in " << copy;
    for (const std::string& path : added) {
        // --no-index: as for a file not yet in git.
        CommandResult ignored = run_command("git -C " + shell_quote(ADDRMODES_SOURCE_DIR) +
                                            " check-ignore -q --no-index " + shell_quote(path));
        EXPECT_EQ(ignored.exit_code, 0) << path << " is not ignored by .gitignore";
    }
}

// make deb MAINTAINER="Name <address>" names the maintainer in the package and its changelog,
// written as given, whatever characters the name holds: the package as dpkg and lintian read it.
TEST_F(Package, MaintainerNamedFromMake) {
    // Quotes and a backslash as lintian wants them in a name: within a quoted word.
    const std::string maintainer = "Кафедра \"ЭВМ \\ Lab\" & Co/O'Brien <lab@example.org>";
    ScratchDirectory output;
    CommandResult built = build_package(output.path(), maintainer);
    ASSERT_EQ(built.exit_code, 0) << built.output;
    const std::string deb = built_package(built);
    EXPECT_EQ(field_of(deb, "Maintainer"), maintainer);
    ScratchDirectory unpacked;
    ASSERT_EQ(run_command("dpkg-deb -x " + shell_quote(deb) + " " + shell_quote(unpacked.path()))
                  .exit_code,
              0);
    const std::string changelog =
        run_command("zcat " +
                    shell_quote(unpacked.path() + "/usr/share/doc/addrmodes/changelog.gz"))
            .output;
    EXPECT_NE(changelog.find("\n -- " + maintainer + "  " + changelog_field("Date") + "\n"),
              std::string::npos)
        << changelog;
    ScratchDirectory temporary;
    CommandResult lintian = run_command("TMPDIR=" + shell_quote(temporary.path()) +
                                        " lintian --pedantic " + shell_quote(deb) + " 2>/dev/null");
    EXPECT_EQ(lintian.output, "");
}

struct MaintainerCase {
    const char* name;
    const char* maintainer;
};

class Maintainer : public testing::TestWithParam<MaintainerCase> {};

// packaging/set_maintainer.sh, which make deb runs on its copy of debian/: the name goes into the
// control file and the latest changelog entry's signature byte for byte, the date stays, nothing
// else changes.
TEST_P(Maintainer, IsWrittenAsGiven) {
    const std::string maintainer = GetParam().maintainer;
    ScratchDirectory copy;
    const std::string debian = copy.path() + "/debian";
    fs::copy(ADDRMODES_SOURCE_DIR "/debian", debian, fs::copy_options::recursive);
    CommandResult set =
        run_command(shell_quote(ADDRMODES_SOURCE_DIR "/packaging/set_maintainer.sh") + " " +
                    shell_quote(maintainer) + " " + shell_quote(debian));
    ASSERT_EQ(set.exit_code, 0) << set.output;
    const std::string control = read_file(ADDRMODES_SOURCE_DIR "/debian/control");
    const std::string old_maintainer = "Maintainer: " + control_field("Maintainer") + "\n";
    std::string want_control = control;
    want_control.replace(want_control.find(old_maintainer), old_maintainer.size(),
                         "Maintainer: " + maintainer + "\n");
    EXPECT_EQ(read_file(debian + "/control"), want_control);
    EXPECT_EQ(trimmed(run_command("dpkg-parsechangelog -l " + shell_quote(debian + "/changelog") +
                                  " -SMaintainer")
                          .output),
              maintainer);
    std::string want_changelog = read_file(Changelog);
    const std::string old_signature = " -- " + changelog_field("Maintainer") + "  ";
    want_changelog.replace(want_changelog.find(old_signature), old_signature.size(),
                           " -- " + maintainer + "  ");
    EXPECT_EQ(read_file(debian + "/changelog"), want_changelog);
}

INSTANTIATE_TEST_SUITE_P(
    Names, Maintainer,
    testing::Values(MaintainerCase{"Ampersand", "Lab A & B <lab@example.org>"},
                    MaintainerCase{"Backslash", "Lab A \\& B\\1 <lab@example.org>"},
                    MaintainerCase{"Slash", "Lab A/B <lab@example.org>"},
                    MaintainerCase{"Quotes", "Lab \"A\" O'Brien <lab@example.org>"},
                    MaintainerCase{"Cyrillic", "Кафедра ЭВМ <kafedra@example.org>"}),
    named_cases::CaseName());

// A MAINTAINER that is not "Name <address>" is refused with a message that says what it must be,
// and stops make deb at once, before it builds anything.
TEST(Maintainer, NotNameAndAddressIsRejected) {
    for (const char* maintainer :
         {"", "Ada Lovelace", "<ada@example.org>", "Ada Lovelace <ada.example.org>",
          "Ada Lovelace <ada@example.org> and more", "Ada <ada@example.org>\nX: y",
          "Ada  <ada@example.org>", " Ada <ada@example.org>", "Ada <ada <x>@example.org>",
          "Ada\t<ada@example.org>"}) {
        SCOPED_TRACE(maintainer);
        CommandResult checked =
            run_command(shell_quote(ADDRMODES_SOURCE_DIR "/packaging/set_maintainer.sh") + " " +
                        shell_quote(maintainer));
        EXPECT_EQ(checked.exit_code, 2) << checked.output;
        EXPECT_NE(checked.output.find("MAINTAINER must be \"Name <address>\""), std::string::npos)
            << checked.output;
    }
    ScratchDirectory output;
    CommandResult built = build_package(output.path(), "Ada Lovelace");
    EXPECT_NE(built.exit_code, 0) << built.output;
    EXPECT_NE(built.output.find("MAINTAINER must be \"Name <address>\""), std::string::npos)
        << built.output;
    EXPECT_FALSE(fs::exists(output.path() + "/deb")) << built.output;
}

// lintian, pedantic and with its informational and experimental tags, reports nothing. Its
// temporary files (it leaves mldbm-* files behind) go to a folder of the test's own.
TEST_F(Package, LintianPedanticReportsNothing) {
    ScratchDirectory temporary;
    CommandResult lintian =
        run_command("TMPDIR=" + shell_quote(temporary.path()) +
                    " lintian --pedantic --display-info --display-experimental " +
                    shell_quote(deb_) + " 2>/dev/null");
    EXPECT_EQ(lintian.exit_code, 0) << lintian.output;
    EXPECT_EQ(lintian.output, "");
}

// ---- The version, whose one place is debian/changelog

TEST(Version, TheBuildTheManualPageAndTheMetadataNameTheChangelogsVersionAndDate) {
    EXPECT_EQ(changelog_field("Version"), ADDRMODES_VERSION);
    const std::string date =
        trimmed(run_command("date -u -d @" + changelog_field("Timestamp") + " +%F").output);
    ASSERT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d)"))) << date;
    const std::string page = read_file(ADDRMODES_SOURCE_DIR "/data/addrmodes.1");
    EXPECT_TRUE(std::regex_search(
        page, std::regex("^\\.TH ADDRMODES 1 " + date + " \"addrmodes " ADDRMODES_VERSION "\"")))
        << page.substr(0, page.find('\n'));
    const std::string metainfo =
        read_file(ADDRMODES_SOURCE_DIR "/data/org.example.addrmodes.metainfo.xml");
    EXPECT_NE(metainfo.find("<release version=\"" ADDRMODES_VERSION "\" date=\"" + date + "\"/>"),
              std::string::npos);
    // The RPM's spec: its Version, and its latest %changelog entry's date and version-release.
    const std::string spec = read_file(ADDRMODES_SOURCE_DIR "/packaging/addrmodes.spec");
    EXPECT_NE(spec.find("\nVersion:        " ADDRMODES_VERSION "\n"), std::string::npos);
    const std::string rpm_date = trimmed(
        run_command("LC_ALL=C date -u -d @" + changelog_field("Timestamp") + " '+%a %b %d %Y'")
            .output);
    EXPECT_TRUE(std::regex_search(spec, std::regex("\n%changelog\n\\* " + rpm_date + " [^\n]+ - " +
                                                   ADDRMODES_VERSION "-1\n")))
        << rpm_date;
}

// make rpm stops, naming both, where the spec's Version is not debian/changelog's: run on a copy of
// the tree whose spec names another.
TEST(Version, MakeRpmRefusesASpecOfAnotherVersion) {
    ScratchDirectory tree;
    for (const char* file : {"Makefile", "debian", "packaging"})
        fs::copy(ADDRMODES_SOURCE_DIR + std::string("/") + file, tree.path() + "/" + file,
                 fs::copy_options::recursive);
    const std::string spec = tree.path() + "/packaging/addrmodes.spec";
    std::string text = read_file(spec);
    const std::size_t line = text.find("\nVersion:");
    ASSERT_NE(line, std::string::npos);
    text.replace(line, text.find('\n', line + 1) - line, "\nVersion:        9.9.9");
    tree.write_file("packaging/addrmodes.spec", text);
    CommandResult made = run_command("env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make -C " +
                                     shell_quote(tree.path()) + " rpm");
    EXPECT_NE(made.exit_code, 0) << made.output;
    EXPECT_NE(made.output.find(
                  "packaging/addrmodes.spec has Version 9.9.9, debian/changelog " ADDRMODES_VERSION
                  ": they must agree"),
              std::string::npos)
        << made.output;
    EXPECT_FALSE(fs::exists(tree.path() + "/build")) << made.output;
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

// The sections that say where the theory file is read, what the exit codes are and where the web
// page comes from.
TEST(ManualPage, HasTheSectionsItPromises) {
    const std::string page = read_file(ManualPage);
    for (const char* section : {".SH KEYS", ".SH TERMINALS", ".SH FILES", ".SH EXIT STATUS",
                                ".SH DIAGNOSTICS", ".SH \"WEB PAGE\""})
        EXPECT_NE(page.find(std::string("\n") + section + "\n"), std::string::npos) << section;
    for (const char* code : {"\n.B 1\n", "\n.B 2\n", "\n.B 64\n", "\n.B 129\n", "\n.B 255\n"})
        EXPECT_NE(page.find(code), std::string::npos) << code;
}

}  // namespace
