/*
 * Runs shell commands for the install tests and lays out scratch installations for them to
 * inspect. The make, install and unpack helpers here compose a command string, passing paths
 * through shell_quote, and hand it to run_command, which returns exit code and output together. An
 * Installation makes its scratch directory enterable, then fills it by one of two routes and keeps
 * a failed command's exit code and output as text instead of throwing.
 */
#include "tests/install/installation.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

CommandResult run_command(const std::string& command) {
    CommandResult result;
    // Redirecting the shell itself covers each command of a list or pipeline, and the shell's own
    // messages; a 2>&1 at the end would cover just the last command.
    std::string redirected = "exec 2>&1; " + command;
    FILE* pipe = popen(redirected.c_str(), "r");
    // exit_code is still -1 here, so a shell that could not be started does not pass for success.
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.output.append(buffer, n);
    // The pipe is read to its end first, so a command with much output is neither blocked nor cut
    // off by the close.
    int status = pclose(pipe);
    if (WIFEXITED(status))
        result.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.exit_code = 128 + WTERMSIG(status);
    return result;
}

// Inside single quotes the shell takes all but the quote itself literally, so each quote closes
// the word, adds an escaped one and reopens: it's becomes 'it'\''s'. Empty text becomes '', still
// one argument.
std::string shell_quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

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
    // For blank or empty text both searches give npos, and substr from there would throw. For "
    // ab\n" first is 1 and last is 2, so two characters are kept.
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

CommandResult run_make(const std::string& arguments) {
    // `arguments` goes in unquoted so that it can hold several words; callers quote the values
    // inside it.
    return run_command("env -u MAKEFLAGS -u MAKELEVEL -u MFLAGS make --no-print-directory -C " +
                       shell_quote(ADDRMODES_SOURCE_DIR) + " " + arguments);
}

CommandResult build_package(const std::string& output_directory, const std::string& maintainer) {
    std::string arguments =
        "deb JOBS=4 DEB_BUILD_OPTIONS=nocheck DEB_DIR=" + shell_quote(output_directory);
    if (!maintainer.empty()) arguments += " MAINTAINER=" + shell_quote(maintainer);
    return run_make(arguments);
}

std::string built_package(const CommandResult& built) {
    std::string output = built.output;
    // Without this the last newline found would be the final one, and the result would be empty.
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    std::size_t start = output.rfind('\n');
    return start == std::string::npos ? output : output.substr(start + 1);
}

namespace {

// The one file in the fixtures' folder whose name begins with `start` and ends with `extension`.
std::string fixture_file(const std::string& start, const std::string& extension) {
    std::error_code error;
    // With the error code, a missing folder gives an empty loop and so "", not an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(ADDRMODES_PACKAGE_DIR, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(start, 0) == 0 && entry.path().extension() == extension)
            return entry.path().string();
    }
    return "";
}

}  // namespace

std::string fixture_package() {
    return fixture_file("addrmodes_", ".deb");
}

std::string fixture_rpm() {
    return fixture_file("addrmodes-", ".rpm");
}

CommandResult install_build(const std::string& destdir, const std::string& prefix) {
    return run_command("umask 077 && DESTDIR=" + shell_quote(destdir) + " " +
                       shell_quote(ADDRMODES_CMAKE) + " --install " +
                       shell_quote(ADDRMODES_BUILD_DIR) + " --prefix " + shell_quote(prefix));
}

Installation::Installation(InstallKind kind, const std::string& prefix_inside) {
    // Entered by the unprivileged user too; what lies below gets its modes from the installation.
    fs::permissions(root_.path(), fs::perms::owner_all | fs::perms::group_read |
                                      fs::perms::group_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    CommandResult result;
    if (kind == InstallKind::MakeInstall) {
        prefix_ = root_.path() + prefix_inside;
        lab_text_ = prefix_ + "/etc/addrmodes/wm.h";
        // The prefix is passed without the scratch root, since DESTDIR puts that in front.
        result = install_build(root_.path(), prefix_inside);
    } else {
        // The package fixes its own paths, so prefix_inside has no effect here.
        prefix_ = root_.path() + "/usr";
        lab_text_ = root_.path() + "/etc/addrmodes/wm.h";
        const std::string package = fixture_package();
        if (package.empty()) {
            failure_ = "no package in " ADDRMODES_PACKAGE_DIR;
            return;
        }
        result =
            run_command("dpkg-deb -x " + shell_quote(package) + " " + shell_quote(root_.path()));
    }
    if (result.exit_code != 0)
        failure_ = "exit code " + std::to_string(result.exit_code) + ":\n" + result.output;
}

std::vector<std::string> files_under(const std::string& directory) {
    std::vector<std::string> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
        if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), directory).string());
    // Directory iteration has no specified order; sorting makes lists comparable.
    std::sort(files.begin(), files.end());
    return files;
}
