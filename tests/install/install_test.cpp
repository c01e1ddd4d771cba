// make install's tree (its files, the lab's copy of the theory text, its hardening) and make
// uninstall, and the addrmodes command of an installation (make install's, and the Debian package
// unpacked) started in a pseudo-terminal from directories with and without a theory file of their
// own. Terminal positions: window (1, 1) is terminal (2, 2).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/install/installation.h"
#include "tests/support/e2e_session.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/theory_text.h"

// Test names and failure messages name the kind of installation.
void PrintTo(InstallKind kind, std::ostream* out) {
    *out << (kind == InstallKind::MakeInstall ? "make install" : "unpacked package");
}

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---- The tree

struct InstalledFile {
    const char* path;    // below the prefix
    const char* source;  // the file it is a copy of
    unsigned mode;
};

const std::string BuiltLauncher = ADDRMODES_BUILD_DIR "/launcher/addrmodes";
const InstalledFile InstalledFiles[] = {
    {"bin/addrmodes", BuiltLauncher.c_str(), 0755},
    {"etc/addrmodes/wm.h", ADDRMODES_SOURCE_DIR "/data/wm.h", 0644},
    {"libexec/addrmodes/addrmodes", ADDRMODES_BINARY, 0755},
    {"share/addrmodes/wm.h", ADDRMODES_SOURCE_DIR "/data/wm.h", 0644},
    {"share/applications/addrmodes.desktop", ADDRMODES_SOURCE_DIR "/data/addrmodes.desktop", 0644},
    {"share/doc/addrmodes/LICENSE", ADDRMODES_SOURCE_DIR "/LICENSE", 0644},
    {"share/icons/hicolor/scalable/apps/addrmodes.svg", ADDRMODES_SOURCE_DIR "/data/addrmodes.svg",
     0644},
    {"share/man/man1/addrmodes.1", ADDRMODES_SOURCE_DIR "/data/addrmodes.1", 0644},
    {"share/metainfo/org.example.addrmodes.metainfo.xml",
     ADDRMODES_SOURCE_DIR "/data/org.example.addrmodes.metainfo.xml", 0644},
};
const std::string Record = "share/addrmodes/installed-files.txt";
const std::string LabText = "etc/addrmodes/wm.h";

std::string sha256_of(const std::string& path) {
    const CommandResult sum = run_command("sha256sum " + shell_quote(path));
    return sum.output.substr(0, sum.output.find(' '));
}

TEST(InstallTree, HoldsTheProgramTheoryCommandManualLicenceAndDesktopEntryReadableByEveryone) {
    for (const char* prefix : {"/usr/local", "/opt/addrmodes"}) {
        SCOPED_TRACE(prefix);
        Installation installation(InstallKind::MakeInstall, prefix);
        ASSERT_EQ(installation.failure(), "");

        std::vector<std::string> paths;
        std::string record;
        for (const InstalledFile& file : InstalledFiles) {
            paths.push_back(std::string(prefix).substr(1) + "/" + file.path);
            if (file.path != LabText) record += std::string("file ") + file.path + "\n";
        }
        paths.push_back(std::string(prefix).substr(1) + "/" + Record);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(files_under(installation.root()), paths);
        for (const InstalledFile& file : InstalledFiles) {
            std::string installed = installation.prefix() + "/" + file.path;
            EXPECT_EQ(read_file(installed), read_file(file.source)) << file.path;
            struct stat st {};
            ASSERT_EQ(stat(installed.c_str(), &st), 0) << file.path;
            EXPECT_EQ(st.st_mode & 07777, file.mode) << file.path;
        }
        // The record names every file, and the directories made, none above the prefix.
        const std::string written = read_file(installation.prefix() + "/" + Record);
        EXPECT_NE(written.find(record), std::string::npos) << written;
        // The lab's copy is noted with what was installed, for a later installation to tell.
        EXPECT_NE(written.find("config " + sha256_of(ADDRMODES_SOURCE_DIR "/data/wm.h") + " " +
                               LabText + "\n"),
                  std::string::npos)
            << written;
        EXPECT_NE(written.find("directory share/addrmodes\n"), std::string::npos) << written;
        EXPECT_EQ(written.find(".."), std::string::npos) << written;
        // Installed under umask 077, every directory is still open to everyone.
        for (const fs::directory_entry& entry :
             fs::recursive_directory_iterator(installation.root())) {
            if (entry.is_directory()) {
                EXPECT_EQ(fs::status(entry.path()).permissions(),
                          fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec)
                    << entry.path();
            }
        }
    }
}

// Every entry under `root`, directories marked with a trailing slash, with its contents for files:
// what a prefix looks like.
std::vector<std::string> tree_of(const std::string& root) {
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string path = fs::relative(entry.path(), root).string();
        entries.push_back(entry.is_directory() ? path + "/" : path + " " + read_file(entry.path()));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// make uninstall, with the same PREFIX and DESTDIR, takes away the files make install put there and
// the directories it made, and leaves what was there before: other programs' files, directories
// that existed (empty ones too), and a file of a teacher's own in the program's data directory.
// Installing twice over the same prefix changes nothing of that.
TEST(InstallTree, UninstallLeavesThePrefixAsItWas) {
    ScratchDirectory destdir;
    const std::string prefix = "/usr/local";
    const std::string root = destdir.path() + prefix;
    fs::create_directories(root + "/bin");
    fs::create_directories(root + "/share/man/man1");
    fs::create_directories(root + "/share/applications");
    destdir.write_file("usr/local/bin/other", "another program");
    destdir.write_file("usr/local/share/applications/other.desktop", "[Desktop Entry]");
    const std::vector<std::string> before = tree_of(destdir.path());

    for (int times = 1; times <= 2; ++times) {
        SCOPED_TRACE(times);
        for (int i = 0; i < times; ++i) {
            CommandResult installed = install_build(destdir.path(), prefix);
            ASSERT_EQ(installed.exit_code, 0) << installed.output;
        }
        ASSERT_TRUE(fs::exists(root + "/libexec/addrmodes/addrmodes"));
        CommandResult removed = run_make("uninstall DESTDIR=" + shell_quote(destdir.path()) +
                                         " PREFIX=" + shell_quote(prefix));
        ASSERT_EQ(removed.exit_code, 0) << removed.output;
        EXPECT_EQ(tree_of(destdir.path()), before) << removed.output;
    }

    CommandResult installed = install_build(destdir.path(), prefix);
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    destdir.write_file("usr/local/share/addrmodes/notes.txt", "a teacher's notes");
    CommandResult removed = run_make("uninstall DESTDIR=" + shell_quote(destdir.path()) +
                                     " PREFIX=" + shell_quote(prefix));
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    std::vector<std::string> with_notes = before;
    with_notes.push_back("usr/local/share/");
    with_notes.push_back("usr/local/share/addrmodes/");
    with_notes.push_back("usr/local/share/addrmodes/notes.txt a teacher's notes");
    std::sort(with_notes.begin(), with_notes.end());
    with_notes.erase(std::unique(with_notes.begin(), with_notes.end()), with_notes.end());
    EXPECT_EQ(tree_of(destdir.path()), with_notes);
}

// The lab's own theory text in etc/addrmodes survives what make does to the installation: make
// install again (an upgrade from source) neither puts the shipped text back over it nor forgets
// it, and make uninstall leaves it (with its directory) while taking everything else. Unchanged, it
// is the installation's own: a new installation may replace it and make uninstall removes it.
TEST(InstallTree, TheLabsTheoryTextSurvivesReinstallAndUninstall) {
    ScratchDirectory destdir;
    const std::string prefix = "/usr/local";
    const std::string lab_text = destdir.path() + prefix + "/" + LabText;
    auto install = [&] {
        CommandResult installed = install_build(destdir.path(), prefix);
        EXPECT_EQ(installed.exit_code, 0) << installed.output;
        return installed.output;
    };
    auto uninstall = [&] {
        CommandResult removed = run_make("uninstall DESTDIR=" + shell_quote(destdir.path()) +
                                         " PREFIX=" + shell_quote(prefix));
        EXPECT_EQ(removed.exit_code, 0) << removed.output;
        return removed.output;
    };
    const std::string shipped = read_file(ADDRMODES_SOURCE_DIR "/data/wm.h");

    install();
    ASSERT_EQ(read_file(lab_text), shipped);
    // Changed by the lab: kept over a new installation, and said so; still noted as installed.
    const std::string changed = numbered_theory(60);
    destdir.write_file("usr/local/" + LabText, changed);
    EXPECT_NE(install().find("Kept: " + lab_text), std::string::npos);
    EXPECT_EQ(read_file(lab_text), changed);
    EXPECT_EQ(read_file(destdir.path() + prefix + "/share/addrmodes/wm.h"), shipped);
    // make uninstall keeps it, and so its directory, and says so.
    EXPECT_NE(uninstall().find("Kept: " + lab_text), std::string::npos);
    EXPECT_EQ(files_under(destdir.path()), std::vector<std::string>{"usr/local/" + LabText});
    EXPECT_EQ(read_file(lab_text), changed);

    // Left as installed: installing again keeps it the installation's, and make uninstall removes
    // it with the rest.
    fs::remove(lab_text);
    install();
    install();
    EXPECT_EQ(read_file(lab_text), shipped);
    uninstall();
    EXPECT_EQ(files_under(destdir.path()), std::vector<std::string>{});
}

// hardening-check finds on the program that make install installs the protections it finds on the
// packaged one (a strong stack protector, fortified functions, read-only relocations bound at
// start, a position-independent program): the same flags as Debian's packages get. In the
// sanitizers' debugging build, which leaves the fortified functions out, there is nothing to
// compare. Clang compiles glibc's fortified functions but turns none of this program's calls into
// checked ones that hardening-check would find (the printf family's fortified forms need GCC), so
// in the Clang build that one is not looked for.
TEST(InstallTree, TheProgramIsHardenedAsThePackagedOne) {
    if (!ADDRMODES_BUILT_AS_RELEASED)
        GTEST_SKIP() << "this build is the sanitizers' debugging build, not make build's";
    Installation installation(InstallKind::MakeInstall);
    ASSERT_EQ(installation.failure(), "");
    Installation packaged(InstallKind::UnpackedPackage);
    ASSERT_EQ(packaged.failure(), "");
    auto missing = [](const std::string& program) {
        const CommandResult check =
            run_command("hardening-check --lintian " + shell_quote(program));
        std::set<std::string> tags;
        std::istringstream lines(check.output);
        for (std::string line; std::getline(lines, line);)
            if (line.find(':') != std::string::npos) tags.insert(line.substr(0, line.find(':')));
        return tags;
    };
    std::set<std::string> from_source = missing(installation.program());
    if (!ADDRMODES_BUILT_BY_GCC) from_source.erase("no-fortify-functions");
    EXPECT_EQ(from_source, missing(packaged.program()));
    const CommandResult report =
        run_command("hardening-check " + shell_quote(installation.program()));
    for (const char* protection : {"Position Independent Executable: yes", "Stack protected: yes",
                                   "Read-only relocations: yes", "Immediate binding: yes"})
        EXPECT_NE(report.output.find(protection), std::string::npos) << report.output;
    if (ADDRMODES_BUILT_BY_GCC) {
        EXPECT_NE(report.output.find("Fortify Source functions: yes"), std::string::npos)
            << report.output;
    }
}

// The desktop entry and the AppStream metadata, as installed, pass their own validators; the
// metadata's launchable is the installed desktop entry.
TEST(InstallTree, DesktopEntryAndMetadataValidate) {
    Installation installation(InstallKind::MakeInstall);
    ASSERT_EQ(installation.failure(), "");
    const std::string share = installation.prefix() + "/share";
    CommandResult desktop = run_command("desktop-file-validate " +
                                        shell_quote(share + "/applications/addrmodes.desktop"));
    EXPECT_EQ(desktop.exit_code, 0) << desktop.output;
    EXPECT_EQ(desktop.output, "");
    CommandResult metainfo =
        run_command("appstreamcli validate --no-net --pedantic " +
                    shell_quote(share + "/metainfo/org.example.addrmodes.metainfo.xml"));
    EXPECT_EQ(metainfo.exit_code, 0) << metainfo.output;
    CommandResult tree =
        run_command("appstreamcli validate-tree --no-net " + shell_quote(installation.prefix()));
    EXPECT_EQ(tree.exit_code, 0) << tree.output;
    const std::string entry = read_file(share + "/applications/addrmodes.desktop");
    for (const char* line : {"\nExec=addrmodes\n", "\nIcon=addrmodes\n", "\nTerminal=true\n",
                             "\nName[ru]=", "\nComment[ru]=", "\nCategories=Education;"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
}

// make install after make build installs what is built: it neither configures nor builds again (as
// root in a user's tree that would leave files there that the user cannot replace). Run on a tree
// that holds only the Makefile and a build/ whose files are this build directory's.
TEST(InstallTree, MakeInstallInstallsWhatIsBuiltWithoutConfiguringOrBuilding) {
    ScratchDirectory tree;
    fs::create_symlink(ADDRMODES_SOURCE_DIR "/Makefile", tree.path() + "/Makefile");
    fs::create_directory(tree.path() + "/build");
    const std::string build = tree.path() + "/build";
    // The program and the install rules, as links into this build directory; a configure or a
    // build would write new files (the cache, the generated makefiles) here.
    for (const char* name : {"addrmodes", "cmake_install.cmake"})
        fs::create_symlink(ADDRMODES_BUILD_DIR + std::string("/") + name, build + "/" + name);
    std::vector<std::string> before;
    for (const fs::directory_entry& entry : fs::directory_iterator(build))
        before.push_back(entry.path().filename().string());
    std::sort(before.begin(), before.end());

    ScratchDirectory destdir;
    CommandResult installed =
        run_command("env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make --no-print-directory -C " +
                    shell_quote(tree.path()) + " install DESTDIR=" + shell_quote(destdir.path()));
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    EXPECT_EQ(read_file(destdir.path() + "/usr/local/libexec/addrmodes/addrmodes"),
              read_file(ADDRMODES_BINARY));
    std::vector<std::string> after;
    for (const fs::directory_entry& entry : fs::directory_iterator(build))
        after.push_back(entry.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << installed.output;
}

// ---- The command in a pseudo-terminal

class Command : public testing::TestWithParam<InstallKind> {
  protected:
    void SetUp() override {
        installation_ = std::make_unique<Installation>(GetParam());
        ASSERT_EQ(installation_->failure(), "");
        // The directory the command is started in; entered by the unprivileged user too.
        fs::permissions(here_.path(), fs::perms::all, fs::perm_options::add);
    }

    // The command started in `here_`, as "nobody" when the tests run as root.
    PtyOptions unprivileged() const {
        PtyOptions options;
        options.program = ADDRMODES_RUN_UNPRIVILEGED;
        options.arguments = {installation_->command()};
        options.working_directory = here_.path();
        return options;
    }

    std::unique_ptr<Installation> installation_;
    ScratchDirectory here_;
};

std::string kind_name(const testing::TestParamInfo<InstallKind>& info) {
    return info.param == InstallKind::MakeInstall ? "MakeInstall" : "UnpackedPackage";
}

// Leaves the title page and waits for the first theory page to show `first_line` on its row 2.
bool to_first_theory_page(PtyTerminal& terminal, const std::string& first_line) {
    if (!terminal.wait_for_text(37, 3, "НОРИС") || !terminal.settle(60ms)) return false;
    terminal.send(" ");
    return terminal.wait_for_text(2, 3, window_row_text(first_line)) && terminal.settle(60ms);
}

// The installed theory text on the first page, all 20 lines; then the three pages and the menu's
// Alt+X and y end the program with exit code 1, passed through the command. Run by a user who did
// not install it.
TEST_P(Command, FromAnEmptyDirectoryShowsTheInstalledTheoryAndEndsWithExitCodeOne) {
    const std::vector<std::string> lines = shipped_theory_lines();
    ASSERT_GE(lines.size(), 20u);
    PtyTerminal terminal(unprivileged());
    ASSERT_TRUE(to_first_theory_page(terminal, lines[0])) << terminal.screen_text();
    for (int line = 1; line <= 20; ++line)
        EXPECT_EQ(terminal.text_at(2, 2 + line, 78),
                  window_row_text(lines[static_cast<std::size_t>(line - 1)]))
            << "line " << line;
    EXPECT_EQ(terminal.cell(2, 3).bg, 5);

    for (int page = 1; page <= 3; ++page)
        ASSERT_TRUE(send_and_wait_for_change(terminal, " ")) << "page " << page;
    ASSERT_TRUE(terminal.wait_for_screen_text("Меню")) << terminal.screen_text();
    ASSERT_TRUE(send_and_wait_for_change(terminal, "\x1bx")) << terminal.screen_text();
    terminal.send("y");
    EXPECT_EQ(terminal.wait_exit(), 1);
    EXPECT_EQ(terminal.terminal_settings(), terminal.initial_terminal_settings());
}

// A theory file of the current directory wins over the installed one. The command has replaced
// itself with the program (same process), so a signal sent to it reaches the program, and the
// program's exit code for it comes back.
TEST_P(Command, FromADirectoryWithItsOwnTheoryShowsThatTextAndIsTheProgram) {
    here_.write_file("wm.h", numbered_theory(60));
    PtyOptions options;
    options.program = installation_->command();
    options.working_directory = here_.path();
    PtyTerminal terminal(options);
    ASSERT_TRUE(to_first_theory_page(terminal, "Строка 1")) << terminal.screen_text();
    EXPECT_EQ(terminal.text_at(2, 22, 78), window_row_text("Строка 20"));

    std::error_code error;
    fs::path running = fs::read_symlink("/proc/" + std::to_string(terminal.pid()) + "/exe", error);
    EXPECT_EQ(running, fs::canonical(installation_->program())) << error.message();
    terminal.signal(SIGTERM);
    EXPECT_EQ(terminal.wait_exit(), 143);
}

// Started by its name from PATH, where the name is a symbolic link in another directory, the
// command still finds the installation it belongs to.
TEST_P(Command, ThroughASymbolicLinkInPathFindsItsInstallation) {
    ScratchDirectory links;
    fs::permissions(links.path(), fs::perms::all, fs::perm_options::add);
    fs::create_symlink(installation_->command(), links.path() + "/addrmodes");
    PtyOptions options = unprivileged();
    options.arguments = {"/bin/sh", "-c", "exec addrmodes"};
    options.environment = {"PATH=" + links.path() + ":/usr/bin:/bin"};
    PtyTerminal terminal(options);
    const std::vector<std::string> lines = shipped_theory_lines();
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(to_first_theory_page(terminal, lines[0])) << terminal.screen_text();
    EXPECT_TRUE(terminal.running());
}

// The theory text of a line "<name> N" a line, N from 1 to 60, in code page 866 with CR LF.
std::string text_of_lines(const std::string& name) {
    std::string text;
    for (int line = 1; line <= 60; ++line)
        text += name + " " + std::to_string(line) + "\r\n";
    return text;
}

struct TheoryPlace {
    const char* name;
    const char* here;   // the current directory's wm.h; nullptr for none
    bool lab_text;      // the lab's copy in etc/addrmodes is there (otherwise it was removed)
    const char* shown;  // the first theory page's first line; nullptr: the shipped text's
};

// Where the command finds the theory text: the current directory's wm.h whatever it holds (a
// student's C header of that name too), then the lab's copy in etc/addrmodes, then the text
// shipped in share/addrmodes.
TEST_P(Command, TakesTheTheoryFromTheCurrentDirectoryThenTheLabsCopyThenTheShippedText) {
    const std::string header = "/* wm.h: a student's window manager */\r\n#ifndef WM_H\r\n";
    const TheoryPlace places[] = {
        {"current directory over the lab's copy", "Here", true, "Here 1"},
        {"a C header in the current directory", "header", true,
         "/* wm.h: a student's window manager */"},
        {"the lab's copy over the shipped text", nullptr, true, "Lab 1"},
        {"the shipped text without the lab's copy", nullptr, false, nullptr},
    };
    const std::vector<std::string> shipped = shipped_theory_lines();
    ASSERT_FALSE(shipped.empty());
    for (const TheoryPlace& place : places) {
        SCOPED_TRACE(place.name);
        ScratchDirectory directory;
        fs::permissions(directory.path(), fs::perms::all, fs::perm_options::add);
        if (place.here != nullptr)
            directory.write_file("wm.h", std::string(place.here) == "header"
                                             ? header + text_of_lines("line")
                                             : text_of_lines(place.here));
        if (place.lab_text) {
            std::ofstream(installation_->lab_text(), std::ios::binary) << text_of_lines("Lab");
        } else {
            fs::remove(installation_->lab_text());
        }
        PtyOptions options = unprivileged();
        options.working_directory = directory.path();
        PtyTerminal terminal(options);
        EXPECT_TRUE(to_first_theory_page(terminal, place.shown ? place.shown : shipped[0]))
            << terminal.screen_text();
    }
}

struct TheoryFault {
    const char* name;
    std::function<void(const ScratchDirectory&)> make;
    int number;
    // Run in the started process, in the directory, before it becomes the unprivileged user.
    std::function<void()> in_directory = {};
};

// Whatever is named wm.h in the current directory is the program's theory file, even one it cannot
// read: the program reports the failure on the line under the title page and ends with its number,
// as it does when started there itself. So is a wm.h in a current directory that cannot be
// searched (mode 666), where the command cannot tell whether one is there. Run as a user without
// privileges, for whom mode 000 denies the read.
TEST_P(Command, TheoryFileFaultsInTheCurrentDirectoryGiveTheReportAndItsExitCode) {
    const TheoryFault faults[] = {
        {"unreadable",
         [](const ScratchDirectory& d) {
             d.write_file("wm.h", numbered_theory(60));
             fs::permissions(d.path() + "/wm.h", fs::perms::none);
         },
         5},
        {"directory", [](const ScratchDirectory& d) { fs::create_directory(d.path() + "/wm.h"); },
         5},
        {"dangling symbolic link",
         [](const ScratchDirectory& d) { fs::create_symlink("nowhere", d.path() + "/wm.h"); }, 2},
        {"directory that cannot be searched",
         [](const ScratchDirectory& d) { d.write_file("wm.h", numbered_theory(60)); }, 5,
         [] { chmod(".", 0666); }},
    };
    for (const TheoryFault& fault : faults) {
        SCOPED_TRACE(fault.name);
        ScratchDirectory directory;
        fs::permissions(directory.path(), fs::perms::all, fs::perm_options::add);
        fault.make(directory);
        // The report's line, the line on standard error (kept in a file, so that the screen
        // holds the report alone) and the exit code, started by the command or as the program.
        const std::string error_file = directory.path() + "/errors";
        auto run = [&](const std::string& program) {
            PtyOptions options = unprivileged();
            options.arguments = {program};
            options.standard_error = error_file;
            options.working_directory = directory.path();
            options.before_exec = fault.in_directory;
            PtyTerminal terminal(options);
            EXPECT_TRUE(terminal.wait_for_text(37, 3, "НОРИС")) << terminal.screen_text();
            EXPECT_TRUE(terminal.settle(60ms));
            terminal.send(" ");
            std::optional<int> exit_code = terminal.wait_exit();
            fs::permissions(directory.path(), fs::perms::all);
            EXPECT_EQ(terminal.text_at(37, 2, 5), "НОРИС")
                << "the title page stays, scrolled by one row";
            return std::make_tuple(exit_code, terminal.row_text(24), read_file(error_file));
        };
        const auto by_command = run(installation_->command());
        EXPECT_EQ(std::get<0>(by_command), fault.number);
        char number[4];
        std::snprintf(number, sizeof number, "%03d", fault.number);
        EXPECT_TRUE(std::regex_match(std::get<1>(by_command),
                                     std::regex(std::string("Runtime error ") + number +
                                                " at [0-9A-F]{4}:[0-9A-F]{4}\\. {49}")))
            << std::get<1>(by_command);
        EXPECT_NE(std::get<2>(by_command).find("wm.h"), std::string::npos)
            << std::get<2>(by_command);
        EXPECT_NE(std::get<2>(by_command).find(directory.path()), std::string::npos)
            << std::get<2>(by_command);
        EXPECT_EQ(by_command, run(installation_->program()));
    }
}

INSTANTIATE_TEST_SUITE_P(Installed, Command,
                         testing::Values(InstallKind::MakeInstall, InstallKind::UnpackedPackage),
                         kind_name);

}  // namespace
