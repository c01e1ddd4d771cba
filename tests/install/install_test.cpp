// make install's tree, and the addrmodes command of an installation (make install's, and the
// Debian package unpacked) started in a pseudo-terminal from directories with and without a
// theory file of their own. Terminal positions: window (1, 1) is terminal (2, 2).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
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

TEST(InstallTree, HoldsTheProgramTheoryCommandManualAndLicenceReadableByEveryone) {
    const std::string built_launcher = ADDRMODES_BUILD_DIR "/launcher/addrmodes";
    const InstalledFile expected[] = {
        {"bin/addrmodes", built_launcher.c_str(), 0755},
        {"libexec/addrmodes/addrmodes", ADDRMODES_BINARY, 0755},
        {"share/addrmodes/wm.h", ADDRMODES_SOURCE_DIR "/data/wm.h", 0644},
        {"share/doc/addrmodes/LICENSE", ADDRMODES_SOURCE_DIR "/LICENSE", 0644},
        {"share/man/man1/addrmodes.1", ADDRMODES_SOURCE_DIR "/data/addrmodes.1", 0644},
    };
    for (const char* prefix : {"/usr/local", "/opt/addrmodes"}) {
        SCOPED_TRACE(prefix);
        Installation installation(InstallKind::MakeInstall, prefix);
        ASSERT_EQ(installation.failure(), "");

        std::vector<std::string> paths;
        for (const InstalledFile& file : expected)
            paths.push_back(std::string(prefix).substr(1) + "/" + file.path);
        EXPECT_EQ(files_under(installation.root()), paths);
        for (const InstalledFile& file : expected) {
            std::string installed = installation.prefix() + "/" + file.path;
            EXPECT_EQ(read_file(installed), read_file(file.source)) << file.path;
            struct stat st {};
            ASSERT_EQ(stat(installed.c_str(), &st), 0) << file.path;
            EXPECT_EQ(st.st_mode & 07777, file.mode) << file.path;
        }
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
