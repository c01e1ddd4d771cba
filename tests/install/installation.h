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

// Builds the Debian package of this build directory into `output_directory` with
// packaging/build-deb.sh; returns the script's result (its last line names the package).
CommandResult build_package(const std::string& output_directory);

// The package that a build's output names (its last line); empty when it names none.
std::string built_package(const CommandResult& built);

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

  private:
    ScratchDirectory root_;
    std::string prefix_;
    std::string failure_;
};

// Every file (not directory) under `directory`, as paths relative to it, sorted.
std::vector<std::string> files_under(const std::string& directory);
