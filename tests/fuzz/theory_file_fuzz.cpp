// An arbitrary theory file under the title page and the three theory pages: its text may hold
// any byte (controls that move the cursor, ring the bell or scroll, Ctrl+Z, lone CR or LF, lines
// of any length). At every wait the screen must be sound, and the run must end only at the menu
// (the fifth wait, with the menu drawn) or with the run-time error report and its line for
// standard error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/program_runner.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchDirectory directory;
    directory.write_file("wm.h", {reinterpret_cast<const char*>(data), size});
    ScriptedTerminal device;
    device.type_each({ch(' '), ch(' '), ch(' '), ch(' ')});
    device.on_wait = [] { check_running_screen(); };

    RunOutcome outcome = run_scripted(device, directory.path());
    if (outcome.ended) {
        std::string_view report = outcome.report;
        fuzz_check(outcome.how == ProcessEnd::PictureKept && outcome.exit_code > 1 &&
                       outcome.exit_code < 255 && report.starts_with("Runtime error ") &&
                       report.ends_with(".\r\n"),
                   "an end before the menu is the run-time error report");
        fuzz_check(outcome.note.starts_with("addrmodes: wm.h: ") && outcome.note.ends_with("\n"),
                   "the report is followed by the line that says what failed");
        return 0;
    }
    fuzz_check(device.waits == 5, "the script runs out at the menu, the fifth wait");
    fuzz_check(window_bytes(36, 3, 4) == "Меню"_cp, "the menu is drawn");
    return 0;
}
