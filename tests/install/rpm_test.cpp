// The RPM that make rpm builds (packaging/addrmodes.spec, with rpmbuild): its name, version and
// files beside the Debian package's, its configuration file, rpmlint's verdict, and the package
// installed by rpm into a scratch root, whose command runs there in a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/install/installation.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/theory_text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The documentation, which each format keeps its own way: the Debian package its copyright file
// and changelog, the RPM the licence where the distribution keeps licences (its changelog is in
// the package's header).
bool is_documentation(const std::string& path) {
    return path.rfind("/usr/share/doc/", 0) == 0 || path.rfind("/usr/share/licenses/", 0) == 0;
}

class Rpm : public testing::Test {
  protected:
    void SetUp() override {
        rpm_ = fixture_rpm();
        ASSERT_FALSE(rpm_.empty()) << "no RPM in " ADDRMODES_PACKAGE_DIR;
        deb_ = fixture_package();
        ASSERT_FALSE(deb_.empty()) << "no package in " ADDRMODES_PACKAGE_DIR;
    }

    std::string query(const std::string& format) const {
        CommandResult queried =
            run_command("rpm -qp --qf " + shell_quote(format) + " " + shell_quote(rpm_));
        EXPECT_EQ(queried.exit_code, 0) << queried.output;
        return queried.output;
    }

    std::string rpm_;
    std::string deb_;
};

TEST_F(Rpm, IsNamedByVersionReleaseAndArchitecture) {
    const std::string arch = trimmed(run_command("rpm --eval %_arch").output);
    EXPECT_EQ(rpm_, ADDRMODES_PACKAGE_DIR "/addrmodes-" ADDRMODES_VERSION "-1." + arch + ".rpm");
    EXPECT_EQ(query("%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}"),
              "addrmodes " ADDRMODES_VERSION " 1 " + arch + " MIT");
}

// The same files as the Debian package, with the same modes, but for the documentation; the lab's
// copy of the theory text the one configuration file, kept as the lab left it over an upgrade
// (%config(noreplace): rpm writes the package's as wm.h.rpmnew beside it). The RPM owns its own
// directories and none of the system's.
TEST_F(Rpm, HoldsTheFilesOfTheDebianPackage) {
    // rpm -qlp, with each entry's mode and flags: "c" a configuration file, "n" noreplace.
    std::map<std::string, std::string> rpm_files;
    std::set<std::string> rpm_directories;
    std::vector<std::string> documentation;
    std::string configuration;
    for (const std::string& line :
         lines_of(query("[%{FILEMODES:perms} %{FILEFLAGS:fflags} %{FILENAMES}\n]"))) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"((\S+) (\S*) (/.*))"))) << line;
        const std::string mode = m[1].str(), flags = m[2].str(), path = m[3].str();
        if (flags.find('c') != std::string::npos) configuration += flags + " " + path + "\n";
        if (is_documentation(path))
            documentation.push_back(path);
        else if (mode[0] == 'd')
            rpm_directories.insert(path);
        else
            rpm_files[path] = mode;
    }
    CommandResult listed = run_command("rpm -qlp " + shell_quote(rpm_));
    ASSERT_EQ(listed.exit_code, 0) << listed.output;
    EXPECT_EQ(lines_of(listed.output).size(),
              rpm_files.size() + rpm_directories.size() + documentation.size())
        << listed.output;

    std::map<std::string, std::string> deb_files;
    CommandResult contents = run_command("dpkg-deb -c " + shell_quote(deb_));
    ASSERT_EQ(contents.exit_code, 0) << contents.output;
    for (const std::string& line : lines_of(contents.output)) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, std::regex(R"((\S+) \S+ +\d+ \S+ \S+ \.(.*))")))
            << line;
        if (m[1].str()[0] != 'd' && !is_documentation(m[2].str()))
            deb_files[m[2].str()] = m[1].str();
    }
    EXPECT_GE(deb_files.size(), 8u);
    EXPECT_EQ(rpm_files, deb_files);
    EXPECT_EQ(configuration, "cn /etc/addrmodes/wm.h\n");
    EXPECT_EQ(rpm_directories, (std::set<std::string>{"/etc/addrmodes", "/usr/libexec/addrmodes",
                                                      "/usr/share/addrmodes"}));
    // The documentation: the licence alone, in a directory of its own.
    ASSERT_EQ(documentation.size(), 2u) << listed.output;
    EXPECT_TRUE(std::regex_match(documentation[1],
                                 std::regex("/usr/share/licenses/addrmodes[^/]*/LICENSE")))
        << documentation[1];
}

// rpmlint finds no error. Its filters (packaging/addrmodes.rpmlintrc) leave out only what does not
// apply: the signature, which whoever publishes the package adds with their own key, and wm.h
// taken for a C header.
TEST_F(Rpm, RpmlintFindsNoError) {
    CommandResult lint = run_command(
        "rpmlint -r " + shell_quote(ADDRMODES_SOURCE_DIR "/packaging/addrmodes.rpmlintrc") + " " +
        shell_quote(rpm_));
    EXPECT_EQ(lint.exit_code, 0) << lint.output;
    EXPECT_NE(lint.output.find(" 0 errors, "), std::string::npos) << lint.output;
    EXPECT_EQ(lint.output.find(": E: "), std::string::npos) << lint.output;
}

// Installed by rpm into a scratch root (its own database there; the libraries it needs are the
// system's, so their packages are not asked for), the package is what it says it is: rpm -V finds
// every file as packaged, the texts are the tree's, the program is hardened as the Debian package's
// is, and the command, started from an empty directory by a user who did not install it, runs the
// program with the lab's copy of the theory text (the shipped one) to its title page and the first
// theory page.
TEST_F(Rpm, InstalledIntoAScratchRootRunsToItsTitlePage) {
    ScratchDirectory root;
    fs::permissions(root.path(),
                    fs::perms::all & ~(fs::perms::group_write | fs::perms::others_write));
    auto rpm = [&](const std::string& arguments) {
        return run_command("rpm --root " + shell_quote(root.path()) + " --dbpath /var/lib/rpm " +
                           arguments + " 2>&1");
    };
    CommandResult installed = rpm("--nodeps -i " + shell_quote(rpm_));
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    EXPECT_EQ(
        trimmed(rpm("-q addrmodes").output),
        "addrmodes-" ADDRMODES_VERSION "-1." + trimmed(run_command("rpm --eval %_arch").output));
    CommandResult verified = rpm("-V --nodeps --nouser --nogroup addrmodes");
    EXPECT_EQ(verified.exit_code, 0) << verified.output;

    const std::string usr = root.path() + "/usr";
    const std::pair<std::string, const char*> copies[] = {
        {root.path() + "/etc/addrmodes/wm.h", "/data/wm.h"},
        {usr + "/share/addrmodes/wm.h", "/data/wm.h"},
        {usr + "/share/applications/addrmodes.desktop", "/data/addrmodes.desktop"},
        {usr + "/share/metainfo/org.example.addrmodes.metainfo.xml",
         "/data/org.example.addrmodes.metainfo.xml"},
    };
    for (const auto& [installed_file, source] : copies)
        EXPECT_EQ(read_file(installed_file), read_file(ADDRMODES_SOURCE_DIR + std::string(source)))
            << installed_file;
    EXPECT_EQ(run_command("zcat " + shell_quote(usr + "/share/man/man1/addrmodes.1.gz")).output,
              read_file(ADDRMODES_SOURCE_DIR "/data/addrmodes.1"));

    ScratchDirectory unpacked;
    ASSERT_EQ(run_command("dpkg-deb -x " + shell_quote(deb_) + " " + shell_quote(unpacked.path()))
                  .exit_code,
              0);
    EXPECT_EQ(read_file(usr + "/bin/addrmodes"), read_file(unpacked.path() + "/usr/bin/addrmodes"));
    const std::string program = usr + "/libexec/addrmodes/addrmodes";
    auto missing = [](const std::string& path) {
        return run_command("hardening-check --lintian " + shell_quote(path)).output;
    };
    const std::string deb_program = unpacked.path() + "/usr/libexec/addrmodes/addrmodes";
    EXPECT_EQ(std::regex_replace(missing(program), std::regex(":.*"), ""),
              std::regex_replace(missing(deb_program), std::regex(":.*"), ""));

    ScratchDirectory here;
    fs::permissions(here.path(), fs::perms::all, fs::perm_options::add);
    PtyOptions options;
    options.program = ADDRMODES_RUN_UNPRIVILEGED;
    options.arguments = {usr + "/bin/addrmodes"};
    options.working_directory = here.path();
    PtyTerminal terminal(options);
    ASSERT_TRUE(terminal.wait_for_text(37, 3, "НОРИС")) << terminal.screen_text();
    ASSERT_TRUE(terminal.settle(60ms));
    std::error_code error;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(terminal.pid()) + "/exe", error),
              fs::canonical(program))
        << error.message();
    terminal.send(" ");
    const std::vector<std::string> lines = shipped_theory_lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(terminal.wait_for_text(2, 3, window_row_text(lines[0]))) << terminal.screen_text();
}

}  // namespace
