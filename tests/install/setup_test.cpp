// make's own set-up, as a newcomer meets it: the Debian packages a target needs, installed when
// run as root and otherwise named on one apt-get line that installs them all; and make help. The
// commands make runs (dpkg-query, id, apt-get, sudo) are stand-ins on PATH, so that chosen packages
// look missing and nothing is ever installed.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
// $MISSING as not installed and every other one as installed; id -u prints $FAKE_UID; apt-get and
// sudo note their arguments in $APT_LOG (sudo then runs its command); grep and nproc are the real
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
        write("apt-get", "echo \"apt-get $*\" >>\"$APT_LOG\"\n");
        write("sudo", "echo \"sudo\" >>\"$APT_LOG\"; exec \"$@\"\n");
        link("grep");
        link("nproc");
    }

    // A stand-in for a command that should be found on PATH (node, npm).
    void provide(const std::string& command) { write(command, "exit 0\n"); }

    // `make TARGET` on the source tree's Makefile with only the stand-ins on PATH.
    CommandResult make(const std::string& target, const std::string& missing, int uid) const {
        return run_command(environment(missing, uid) + " /usr/bin/make --no-print-directory -C " +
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
        symlink(target.c_str(), (bin_.path() + "/" + name).c_str());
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

const char* const AptGet = "apt-get -o DPkg::Lock::Timeout=60";

class MissingPackages : public testing::TestWithParam<SetupCase> {
  protected:
    void SetUp() override {
        std::istringstream commands(GetParam().commands);
        for (std::string command; commands >> command;)
            stand_ins_.provide(command);
    }
    StandIns stand_ins_;
};

// Not root: one line names every missing package and make fails; run as it is printed, that line
// installs all of them, in one apt-get that waits for the package system's lock.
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
    ASSERT_TRUE(std::regex_search(made.output, line, std::regex("\n  (sudo apt-get [^\n]*)\n")))
        << made.output;
    EXPECT_EQ(line[1].str(), std::string("sudo ") + AptGet + " install -y " + c.wanted);
    CommandResult typed = stand_ins_.run(line[1].str());
    EXPECT_EQ(typed.exit_code, 0) << typed.output;
    EXPECT_EQ(stand_ins_.apt_log(),
              std::string("sudo\n") + AptGet + " install -y " + c.wanted + "\n");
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
                  std::string(AptGet) + " update\n" + AptGet + " install -y " + c.wanted + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Targets, MissingPackages,
    testing::Values(SetupCase{"TestsNothingMissing", "deps", "", "", ""},
                    SetupCase{"TestsTwoMissing", "deps", "clang lintian", "", "clang lintian"},
                    SetupCase{"RunsBuildWithoutCmakeAndGxx", "build-deps", "cmake g++", "",
                              "cmake g++"},
                    // npm and node are looked for as commands: nodesource's nodejs brings its own
                    // npm, and Debian's npm is wanted only where there is none.
                    SetupCase{"WebWithNodeAndNpm", "web-deps", "", "node npm", ""},
                    SetupCase{"WebWithoutNpm", "web-deps", "", "node", "npm"},
                    SetupCase{"WebOnAFreshMachine", "test-web-deps", "emscripten chromium", "",
                              "emscripten chromium nodejs npm"}),
    named_cases::CaseName());

// make help names every target of the Makefile's .PHONY list, each on a line of its own or beside
// the one it belongs to.
TEST(MakeHelp, NamesEveryTarget) {
    CommandResult help = run_make("help");
    ASSERT_EQ(help.exit_code, 0) << help.output;
    const std::string makefile = read_file(ADDRMODES_SOURCE_DIR "/Makefile");
    std::smatch phony;
    ASSERT_TRUE(std::regex_search(makefile, phony, std::regex(R"(\.PHONY:((?:\\\n|[^\n])*))")));
    std::string targets = std::regex_replace(phony[1].str(), std::regex(R"(\\\n)"), " ");
    std::istringstream in(targets);
    std::set<std::string> listed;
    for (std::string target; in >> target;) {
        listed.insert(target);
        EXPECT_TRUE(
            std::regex_search(help.output, std::regex("(^|[^a-z-])" + target + "([^a-z-]|$)")))
            << target << " is not in make help:\n"
            << help.output;
    }
    EXPECT_GT(listed.size(), 10u);
}

}  // namespace
