// What the install tests share: running shell commands, installing this build directory into a
// scratch directory (as make install does, or by unpacking the Debian package built from it), and
// the files such an installation holds.
#pragma once

#include <string>
#include <vector>

#include "tests/support/program_runner.h"

struct CommandResult {
    int exit_code = -1;  // 128 + the signal number if a signal ended the command
    std::string output;  // standard output and standard error together
};

// Runs `command` with /bin/sh -c and collects what it writes.
CommandResult run_command(const std::string& command);

// `text` as one word for the shell.
std::string shell_quote(const std::string& text);

// The lines of a command's output, without their line ends.
std::vector<std::string> lines_of(const std::string& text);

// `text` without the blanks and line ends around it.
std::string trimmed(const std::string& text);

// `make TARGET...` in the source tree, as a user types it, with make's own variables of an
// enclosing make (the test run's) cleared.
CommandResult run_make(const std::string& arguments);

// Builds the Debian package with `make deb` into `output_directory` (its build in
// `output_directory`/deb), with MAINTAINER=`maintainer` unless empty, without the tests that the
// package build runs (DEB_BUILD_OPTIONS=nocheck: the test run's own package build, the fixture,
// runs them); make's last line names the package.
CommandResult build_package(const std::string& output_directory,
                            const std::string& maintainer = "");

// The package that a build's output names (its last line); empty when it names none.
std::string built_package(const CommandResult& built);

// The package that the test run built once for all the install tests (the CTest fixture
// addrmodes_package, make deb into this build directory's package/), and the RPM (addrmodes_rpm,
// make rpm into the same folder); empty when there is none.
std::string fixture_package();
std::string fixture_rpm();

// make install of this build directory into DESTDIR=`destdir`, PREFIX=`prefix`, under umask 077
// (which must not make the installed tree private).
CommandResult install_build(const std::string& destdir, const std::string& prefix);

// An installation under a scratch directory that everyone can enter. `prefix` is where bin/,
// libexec/ and share/ are: the scratch directory's usr/local after make install, its usr after the
// package is unpacked there. In both the prefix is not the one the files were made for.
enum class InstallKind { MakeInstall, UnpackedPackage };

class Installation {
  public:
    explicit Installation(InstallKind kind, const std::string& prefix_inside = "/usr/local");
    // Empty when the installation worked; otherwise what went wrong.
    const std::string& failure() const { return failure_; }
    const std::string& root() const { return root_.path(); }
    const std::string& prefix() const { return prefix_; }
    std::string command() const { return prefix_ + "/bin/addrmodes"; }
    std::string program() const { return prefix_ + "/libexec/addrmodes/addrmodes"; }
    // The lab's copy of the theory text: PREFIX/etc/addrmodes after make install, /etc/addrmodes
    // (below the scratch directory) in the package.
    std::string lab_text() const { return lab_text_; }

  private:
    ScratchDirectory root_;
    std::string prefix_;
    std::string lab_text_;
    std::string failure_;
};

// Every file (not directory) under `directory`, as paths relative to it, sorted.
std::vector<std::string> files_under(const std::string& directory);
