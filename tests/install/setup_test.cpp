// make's own set-up, as a newcomer meets it: the Debian packages a target needs, installed when
// run as root (after an update of the package lists, waiting for their lock) and otherwise named on
// one line that updates the lists and installs them all; make help; and make test's summary. The
// commands make runs (dpkg-query, id, apt-get, sudo, su, sleep) are stand-ins on PATH, so that
// chosen packages look missing and nothing is ever installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/install/installation.h"
#include "tests/support/named_cases.h"

namespace {

using named_cases::PrintTo;

// A folder of stand-ins, the whole PATH of the make it runs: dpkg-query reports the packages in
// $MISSING as not installed and every other one as installed; id -u prints $FAKE_UID; apt-get,
// sudo, su and sleep note their arguments in $APT_LOG (sudo and su then run their command; sleep
// returns at once); apt-get update fails as when another apt holds the package lists' lock for its
// first $LOCKED_UPDATES tries, and with $UPDATE_ERROR when that is set; grep and nproc are the real
// ones.
class StandIns {
  public:
    StandIns() {
        write("dpkg-query",
              "for p; do :; done\n"
              "case \" $MISSING \" in *\" $p \"*) echo \"dpkg-query: no packages found matching "
              "$p\" >&2; exit 1;; esac\n"
              "echo 'install ok installed'\n");
        write("id", "echo \"$FAKE_UID\"\n");
        write("apt-get",
              "echo \"apt-get $*\" >>\"$APT_LOG\"\n"
              "case \" $* \" in *\" update \"*)\n"
              "  if [ -n \"$UPDATE_ERROR\" ]; then echo \"$UPDATE_ERROR\" >&2; exit 100; fi\n"
              "  tries=$(grep -c ' update$' \"$APT_LOG\")\n"
              "  if [ \"$tries\" -le \"${LOCKED_UPDATES:-0}\" ]; then\n"
              "    echo 'E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 "
              "(apt-get)' >&2\n"
              "    echo 'E: Unable to lock directory /var/lib/apt/lists/' >&2; exit 100\n"
              "  fi\n"
              "  echo 'Reading package lists...';;\n"
              "esac\n");
        write("sleep", "echo \"sleep $*\" >>\"$APT_LOG\"\n");
        link("grep");
        link("nproc");
    }

    // A stand-in for a command that should be found on PATH (cmake, c++, make, node, npm, sudo).
    void provide(const std::string& command) {
        if (command == "sudo")
            write("sudo", "echo \"sudo\" >>\"$APT_LOG\"; exec \"$@\"\n");
        else if (command == "su")
            write("su", "echo \"su $1\" >>\"$APT_LOG\"; exec /bin/sh -c \"$2\"\n");
        else
            write(command, "exit 0\n");
    }

    // `make TARGET` on the source tree's Makefile with only the stand-ins on PATH; `environment`:
    // more variables for the stand-ins, as NAME=value words for env.
    CommandResult make(const std::string& target, const std::string& missing, int uid,
                       const std::string& environment = "") const {
        return run_command(this->environment(missing, uid) + " " + environment +
                           " /usr/bin/make --no-print-directory -C " +
                           shell_quote(ADDRMODES_SOURCE_DIR) + " " + target);
    }

    // A command line run as a user types it, with the same PATH.
    CommandResult run(const std::string& line) const {
        return run_command(environment("", 1000) + " /bin/sh -c " + shell_quote(line));
    }

    std::string apt_log() const { return read_file(log()); }

  private:
    std::string environment(const std::string& missing, int uid) const {
        return "env -i PATH=" + shell_quote(bin_.path()) + " MISSING=" + shell_quote(missing) +
               " FAKE_UID=" + std::to_string(uid) + " APT_LOG=" + shell_quote(log());
    }
    std::string log() const { return bin_.path() + "/apt.log"; }

    void write(const std::string& name, const std::string& body) {
        const std::string path = bin_.path() + "/" + name;
        std::ofstream(path) << "#!/bin/sh\n" << body;
        chmod(path.c_str(), 0755);
    }
    void link(const std::string& name) {
        CommandResult real = run_command("command -v " + name);
        std::string target = real.output.substr(0, real.output.find('\n'));
        if (symlink(target.c_str(), (bin_.path() + "/" + name).c_str()) != 0)
            ADD_FAILURE() << "cannot link " << name << " to " << target;
    }

    ScratchDirectory bin_;
};

struct SetupCase {
    const char* name;
    const char* target;
    const char* missing;   // packages dpkg-query reports missing
    const char* commands;  // stand-in commands on PATH, blank-separated
    const char* wanted;    // what the apt-get line must install, in this order; "" for none
};

const std::string AptGet = "apt-get -o DPkg::Lock::Timeout=60";

class MissingPackages : public testing::TestWithParam<SetupCase> {
  protected:
    void SetUp() override {
        std::istringstream commands(GetParam().commands);
        for (std::string command; commands >> command;) {
            stand_ins_.provide(command);
            has_sudo_ = has_sudo_ || command == "sudo";
        }
    }
    StandIns stand_ins_;
    bool has_sudo_ = false;
};

// Not root: one line names every missing package and make fails; run as it is printed, that line
// updates the package lists (a machine that never did cannot find the packages) and installs all
// of them in one apt-get that waits for the package system's lock. With sudo it is sudo's; without,
// su's.
TEST_P(MissingPackages, AreNamedOnOneLineForAnyoneElse) {
    const SetupCase& c = GetParam();
    CommandResult made = stand_ins_.make(c.target, c.missing, 1000);
    EXPECT_EQ(stand_ins_.apt_log(), "");
    if (std::string(c.wanted).empty()) {
        EXPECT_EQ(made.exit_code, 0) << made.output;
        return;
    }
    EXPECT_NE(made.exit_code, 0) << made.output;
    std::smatch line;
    ASSERT_TRUE(std::regex_search(made.output, line, std::regex("\n  ((sudo|su) [^\n]*)\n")))
        << made.output;
    const std::string install = AptGet + " install -y " + c.wanted;
    if (has_sudo_)
        EXPECT_EQ(line[1].str(), "sudo apt-get update && sudo " + install);
    else
        EXPECT_EQ(line[1].str(), "su -c 'apt-get update && " + install + "'");
    stand_ins_.provide(has_sudo_ ? "sudo" : "su");
    CommandResult typed = stand_ins_.run(line[1].str());
    EXPECT_EQ(typed.exit_code, 0) << typed.output;
    EXPECT_EQ(stand_ins_.apt_log(), has_sudo_ ? "sudo\napt-get update\nsudo\n" + install + "\n"
                                              : "su -c\napt-get update\n" + install + "\n");
}

// Root: the missing packages are installed, after an update of the package lists, and make goes on.
TEST_P(MissingPackages, AreInstalledForRoot) {
    const SetupCase& c = GetParam();
    CommandResult made = stand_ins_.make(c.target, c.missing, 0);
    EXPECT_EQ(made.exit_code, 0) << made.output;
    if (std::string(c.wanted).empty())
        EXPECT_EQ(stand_ins_.apt_log(), "");
    else
        EXPECT_EQ(stand_ins_.apt_log(),
                  AptGet + " update\n" + AptGet + " install -y " + c.wanted + "\n");
}

// The build's commands (cmake, a C++ compiler, make), like the page's node and npm, are looked for
// on PATH: a cmake installed from elsewhere serves, and a PATH without one is a missing package,
// even where dpkg knows Debian's. The tests' Debian packages are looked for as packages (the
// package build checks its Build-Depends as dpkg knows them).
INSTANTIATE_TEST_SUITE_P(
    Targets, MissingPackages,
    testing::Values(
        SetupCase{"TestsNothingMissing", "deps", "", "cmake c++ make ctest sudo", ""},
        SetupCase{"TestsTwoMissing", "deps", "clang lintian", "cmake c++ make ctest sudo",
                  "clang lintian"},
        SetupCase{"TestsWithoutSudo", "deps", "rpmlint", "cmake c++ make ctest", "rpmlint"},
        SetupCase{"BuildOnAFreshMachine", "build-deps", "cmake g++ make", "sudo", "cmake g++ make"},
        SetupCase{"BuildWithCmakeFromElsewhere", "build-deps", "cmake", "cmake c++ make sudo", ""},
        SetupCase{"BuildWithoutCmakeOnPath", "build-deps", "", "c++ make sudo", "cmake"},
        SetupCase{"BuildWithoutCompiler", "build-deps", "", "cmake make", "g++"},
        SetupCase{"RpmWithoutRpmbuild", "rpm-deps", "", "cmake c++ make sudo", "rpm"},
        // npm and node are looked for as commands: nodesource's nodejs brings its own npm, and
        // Debian's npm is wanted only where there is none.
        SetupCase{"WebWithNodeAndNpm", "web-deps", "", "node npm cmake make sudo", ""},
        SetupCase{"WebWithoutNpm", "web-deps", "", "node cmake make sudo", "npm"},
        SetupCase{"WebOnAFreshMachine", "test-web-deps", "emscripten chromium", "sudo",
                  "emscripten chromium nodejs npm cmake make"}),
    named_cases::CaseName());

struct LockCase {
    const char* name;
    int locked_updates;        // tries of apt-get update that find the lists locked
    const char* update_error;  // another failure of apt-get update; "" for none
    int sleeps;                // seconds waited
    bool installed;
    const char* said;  // what make says, in its output
};

class PackageListsLock : public testing::TestWithParam<LockCase> {};

// Root on a newly booted machine, where apt's own daily update holds the package lists' lock:
// apt-get update is tried again each second, up to 60 s, saying so; then the install goes on. A
// lock held longer, or any other failure of the update, stops make with apt's own message.
TEST_P(PackageListsLock, IsWaitedForUpToAMinute) {
    const LockCase& c = GetParam();
    StandIns stand_ins;
    for (const char* command : {"c++", "make"})
        stand_ins.provide(command);
    CommandResult made = stand_ins.make("build-deps", "", 0,
                                        "LOCKED_UPDATES=" + std::to_string(c.locked_updates) +
                                            " UPDATE_ERROR=" + shell_quote(c.update_error));
    EXPECT_EQ(made.exit_code == 0, c.installed) << made.output;
    EXPECT_NE(made.output.find(c.said), std::string::npos) << made.output;
    std::string log;
    const int updates = c.update_error[0] != '\0' ? 1 : std::min(c.locked_updates, c.sleeps) + 1;
    for (int i = 0; i < updates; ++i) {
        log += AptGet + " update\n";
        if (i < c.sleeps) log += "sleep 1\n";
    }
    if (c.installed) log += AptGet + " install -y cmake\n";
    EXPECT_EQ(stand_ins.apt_log(), log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PackageListsLock,
    testing::Values(
        LockCase{"Free", 0, "", 0, true, "Reading package lists"},
        LockCase{"HeldForThreeSeconds", 3, "", 3, true,
                 "Waiting up to 60 s for the package lists' lock, held by another apt:\n"
                 "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 "
                 "(apt-get)\n"},
        LockCase{"HeldLonger", 1000, "", 60, false,
                 "The package lists are still locked after 60 s"},
        LockCase{"OtherFailure", 0, "E: The repository 'x' does not have a Release file.", 0, false,
                 "E: The repository 'x' does not have a Release file."}),
    named_cases::CaseName());

// make help gives every target of the Makefile's .PHONY list a line of its own, "make TARGET" and
// what it does, and lists nothing else.
TEST(MakeHelp, GivesEveryTargetALineOfItsOwn) {
    CommandResult help = run_make("help");
    ASSERT_EQ(help.exit_code, 0) << help.output;
    const std::string makefile = read_file(ADDRMODES_SOURCE_DIR "/Makefile");
    std::smatch phony;
    ASSERT_TRUE(std::regex_search(makefile, phony, std::regex(R"(\.PHONY:((?:\\\n|[^\n])*))")));
    std::string targets = std::regex_replace(phony[1].str(), std::regex(R"(\\\n)"), " ");
    std::istringstream in(targets);
    std::set<std::string> listed;
    for (std::string target; in >> target;)
        listed.insert(target);
    EXPECT_GT(listed.size(), 10u);
    std::set<std::string> helped;
    std::istringstream lines(help.output);
    static const std::regex line_of_a_target("make ([a-z-]+) +[^ ].*");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, line_of_a_target)) << line;
        EXPECT_TRUE(helped.insert(m[1].str()).second) << m[1].str() << " twice";
    }
    EXPECT_EQ(helped, listed);
}

// ---- make test's summary

// A build directory's ctest.log as ctest writes it, with `failed` failures and `skipped` tests
// that skipped themselves out of `total`, and one test that did not run because it is disabled
// (which ctest leaves out of its total).
std::string ctest_log(int total, int failed, int skipped) {
    std::string log = "Test project /build\n";
    for (int i = 1; i <= total; ++i) {
        const char* verdict = i <= failed             ? "***Failed  "
                              : i <= failed + skipped ? "***Skipped "
                                                      : "   Passed  ";
        log += "      Start " + std::to_string(i) + ": Suite.Case" + std::to_string(i) + "\n" +
               std::to_string(i) + "/" + std::to_string(total) + " Test #" + std::to_string(i) +
               ": Suite.Case" + std::to_string(i) + " ......" + verdict + " 0.01 sec\n";
    }
    const int passed_percent = total == 0 ? 100 : (total - failed) * 100 / total;
    log += "\n" + std::to_string(passed_percent) + "% tests passed, " + std::to_string(failed) +
           " tests failed out of " + std::to_string(total) +
           "\n\nTotal Test time (real) = 1.00 sec\n";
    log += "\nThe following tests did not run:\n";
    for (int i = failed + 1; i <= failed + skipped; ++i)
        log += "\t" + std::to_string(i) + " - Suite.Case" + std::to_string(i) + " (Skipped)\n";
    log += "\t" + std::to_string(total + 1) + " - Suite.Off (Disabled)\n";
    if (failed > 0) {
        log += "\nThe following tests FAILED:\n";
        for (int i = 1; i <= failed; ++i)
            log += "\t" + std::to_string(i) + " - Suite.Case" + std::to_string(i) + " (Failed)\n";
        log += "Errors while running CTest\n";
    }
    return log;
}

struct SummaryCase {
    const char* name;
    int gcc_total, gcc_failed, gcc_skipped;
    int sanitize_total, sanitize_failed, sanitize_skipped;
    bool fuzzer_done;
    const char* gcc_line;  // each build's line after its name
    const char* sanitize_line;
    const char* last_line;
    int exit_code;
};

// A line of the summary: the name in a column of its own, then what it says.
std::string summary_line(const std::string& name, const std::string& text) {
    return name + std::string(name.size() < 28 ? 28 - name.size() : 0, ' ') + " " + text + "\n";
}

class Summary : public testing::TestWithParam<SummaryCase> {};

// Each build's line and the last one count a test that skipped itself apart from those that
// passed, though ctest's own verdict counts it among them; a fuzzer that ran to its end is one
// test passed, one that did not one failure.
TEST_P(Summary, CountsSkippedTestsApart) {
    const SummaryCase& c = GetParam();
    ScratchDirectory root;
    for (const char* directory : {"test-gcc", "test-sanitize", "fuzz"})
        std::filesystem::create_directory(root.path() + "/" + directory);
    root.write_file("test-gcc/ctest.log", ctest_log(c.gcc_total, c.gcc_failed, c.gcc_skipped));
    root.write_file("test-sanitize/ctest.log",
                    ctest_log(c.sanitize_total, c.sanitize_failed, c.sanitize_skipped));
    root.write_file("fuzz/keys.log", c.fuzzer_done ? "#1 INITED\nDone 1234 runs in 20 second(s)\n"
                                                   : "==1==ERROR: AddressSanitizer\n");
    CommandResult summary = run_command(shell_quote(ADDRMODES_SOURCE_DIR "/tests/summary.sh") +
                                        " " + shell_quote(root.path()) + " gcc sanitize -- keys");
    EXPECT_EQ(summary.exit_code, c.exit_code) << summary.output;
    EXPECT_NE(summary.output.find(summary_line("gcc:", c.gcc_line) +
                                  summary_line("sanitize:", c.sanitize_line)),
              std::string::npos)
        << summary.output;
    std::string last = summary.output.substr(0, summary.output.size() - 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_EQ(last, c.last_line) << summary.output;
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Summary,
    testing::Values(SummaryCase{"AllPassed", 5, 0, 0, 4, 0, 0, true,
                                "5 passed, 0 failed, 0 skipped", "4 passed, 0 failed, 0 skipped",
                                "10 passed, 0 failed, 0 skipped", 0},
                    SummaryCase{"OneSkippedInTheSanitizerBuild", 5, 0, 0, 5, 0, 1, true,
                                "5 passed, 0 failed, 0 skipped", "4 passed, 0 failed, 1 skipped",
                                "10 passed, 0 failed, 1 skipped", 0},
                    SummaryCase{"FailedSkippedAndAFuzzerThatFailed", 6, 2, 1, 3, 0, 3, false,
                                "3 passed, 2 failed, 1 skipped", "0 passed, 0 failed, 3 skipped",
                                "3 passed, 3 failed, 4 skipped", 1}),
    named_cases::CaseName());

}  // namespace
