/*
 * Runs the whole program inside the test process and turns the exceptions that end it into a
 * RunOutcome. ProgramSetup adds a scratch directory with a theory file and a hook that plays each
 * frame into an emulator and compares it with the global screen model. The hook only records the
 * first mismatch; run() throws it once the run is over. The remaining functions read characters,
 * attributes and the cursor out of a model, converting between window, screen and array positions.
 */
#include "tests/support/program_runner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "console/cp866.h"
#include "shell/startup.h"
#include "tests/support/emulated_terminal.h"

ScratchDirectory::ScratchDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "addrmodes-test-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so path_ is set only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

// Owner permissions are added back first, since a directory that a test made read-only could not
// be emptied. Errors go to `ignored` because an exception must not leave a destructor.
ScratchDirectory::~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void ScratchDirectory::write_file(const std::string& name, std::string_view bytes) const {
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

// The descriptors open in this process, in ascending order: from /proc/self/fd, or, when no
// descriptor is free to list them with (or /proc denies it), by trying each below the limit.
std::vector<int> open_descriptors() {
    std::vector<int> open;
    if (DIR* listing = opendir("/proc/self/fd")) {
        // The listing has a descriptor of its own, which is closed before returning and so must
        // not be reported.
        const int own = dirfd(listing);
        while (const dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own)
                open.push_back(std::atoi(entry->d_name));
        closedir(listing);
        // /proc promises no numeric order, and close_descriptors_opened_since searches the result
        // with binary_search.
        std::sort(open.begin(), open.end());
        return open;
    }
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    // The limit can be huge or infinite, so at most 65536 descriptors are tried.
    const rlim_t tried = std::min<rlim_t>(limit.rlim_cur, 1 << 16);
    for (int fd = 0; static_cast<rlim_t>(fd) < tried; ++fd)
        if (fcntl(fd, F_GETFD) != -1) open.push_back(fd);
    return open;
}

// Compares by number: with 0, 1 and 2 open before and 0, 1, 2 and 5 now, only 5 is closed.
void close_descriptors_opened_since(const std::vector<int>& before) {
    for (int fd : open_descriptors())
        if (!std::binary_search(before.begin(), before.end(), fd)) close(fd);
}

}  // namespace

RunOutcome run_scripted(ScriptedTerminal& terminal, const std::string& directory) {
    auto previous = std::filesystem::current_path();
    const std::vector<int> open_before = open_descriptors();
    // Shared by the normal path and the catch-all, so an unexpected exception also leaves the
    // directory and descriptors as they were.
    auto back = [&] {
        close_descriptors_opened_since(open_before);
        std::filesystem::current_path(previous);
    };
    std::filesystem::current_path(directory);
    attach_terminal(terminal.core());
    RunOutcome outcome;
    try {
        run_program();
    } catch (const ProcessEnded& end) {
        outcome.ended = true;
        outcome.exit_code = end.exit_code;
        outcome.how = end.how;
        outcome.report = end.report;
    } catch (const ScriptExhausted&) {
        outcome.ended = false;
    } catch (...) {
        back();
        throw;
    }
    outcome.note = end_note();
    back();
    return outcome;
}

std::string numbered_theory(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i)
        text += std::string("Строка "_cp) + std::to_string(i) + "\r\n";
    return text;
}

ProgramSetup::ProgramSetup() : viewer_(std::make_unique<EmulatedTerminal>()) {
    directory.write_file("wm.h", numbered_theory(60));
    // The hook captures this, so the object must stay where it was built. Frames are counted for
    // bells and fed even after a mismatch, but only the first mismatch is kept, as later ones may
    // just follow from it.
    device.on_frame = [this](std::string_view frame) {
        bells += static_cast<int>(std::count(frame.begin(), frame.end(), '\a'));
        viewer_->feed(frame);
        if (!first_difference_.empty()) return;
        std::string found = viewer_->differences(Screen);
        if (!found.empty())
            first_difference_ = "at wait " + std::to_string(device.waits) +
                                " the terminal does not show the model:\n" + found;
    };
}

ProgramSetup::~ProgramSetup() = default;

RunOutcome ProgramSetup::run() {
    RunOutcome outcome = run_scripted(device, directory.path());
    // Thrown only after run_scripted has restored the working directory and closed the
    // descriptors. It takes precedence over the outcome, which is then lost.
    if (!first_difference_.empty()) throw std::runtime_error(first_difference_);
    return outcome;
}

void ProgramSetup::pass_title_and_theory() {
    device.type_each({ch(' '), ch(' '), ch(' '), ch(' ')});
}

// Positions are 1-based and the array is 0-based. The span is not clipped, so it must lie within
// one row.
std::string screen_bytes(int column, int row, int length, const ScreenModel& screen) {
    std::string bytes;
    for (int i = 0; i < length; ++i)
        bytes += static_cast<char>(screen.cells[row - 1][column - 1 + i].ch);
    return bytes;
}

std::string window_bytes(int column, int row, int length, const ScreenModel& screen) {
    return screen_bytes(column + 1, row + 1, length, screen);
}

// The window's offset of 1 and the array's base of 0 cancel out: window (1, 1) is screen (2, 2),
// which is cells[1][1].
Cell window_cell(int column, int row, const ScreenModel& screen) {
    return screen.cells[row][column];
}

TextAttribute window_attribute(int column, int row, const ScreenModel& screen) {
    return window_cell(column, row, screen).attr;
}

bool window_span_has(int column, int row, int length, TextAttribute attr,
                     const ScreenModel& screen) {
    for (int i = 0; i < length; ++i)
        if (window_attribute(column + i, row, screen) != attr) return false;
    return true;
}

// With window_left 2, a cursor in screen column 79 gives 78, while column 80 would give 79 and so
// returns 0. The row is judged separately.
int cursor_window_column(const ScreenModel& screen) {
    int column = screen.cursor_column - screen.window_left + 1;
    return column >= 1 && column <= 78 ? column : 0;
}

int cursor_window_row(const ScreenModel& screen) {
    int row = screen.cursor_row - screen.window_top + 1;
    return row >= 1 && row <= 22 ? row : 0;
}

std::string window_picture(const ScreenModel& screen) {
    std::string lines;
    for (int row = 1; row <= 22; ++row) {
        for (int column = 1; column <= 78; ++column) {
            const cp866::Utf8& glyph = cp866::Utf8Glyphs[window_cell(column, row, screen).ch];
            lines.append(glyph.bytes.data(), glyph.length);
        }
        lines += '\n';
    }
    return lines;
}
