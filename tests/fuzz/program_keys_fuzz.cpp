// Arbitrary terminal bytes typed into the whole program on the scripted terminal, with the
// shipped theory file. The input is chunks: a header byte, then (header & 127) terminal bytes, then
// a pause longer than the escape delay; with the header's high bit the chunk's bytes arrive as one
// burst (all but the first key typed ahead), otherwise the keys they make arrive one each time the
// program waits. At every wait the screen must be sound and the terminal emulator that the frames
// are played into must show the model; the run may end only by Alt+X and "y" (exit 1, the screen
// given back) or by Ctrl+C (exit 255, the picture kept).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "tests/fuzz/fuzz_checks.h"
#include "tests/support/emulated_terminal.h"
#include "tests/support/program_runner.h"

namespace {

const ScratchDirectory& program_directory() {
    static ScratchDirectory directory;
    static const bool written = [] {
        std::string text = read_file(ADDRMODES_SOURCE_DIR "/data/wm.h");
        fuzz_check(text.size() > 0, "the shipped theory file can be read");
        directory.write_file("wm.h", text);
        return true;
    }();
    (void)written;
    return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ScratchDirectory& directory = program_directory();
    ScriptedTerminal device;
    KeyDecoder decoder;
    decoder_reset(decoder);
    KeyQueue keys;
    std::size_t i = 0;
    while (i < size) {
        std::uint8_t header = data[i];
        std::size_t end = std::min(size, i + 1 + (header & 127));
        std::string chunk(reinterpret_cast<const char*>(data) + i + 1, end - i - 1);
        i = end;
        if (header & 128) {
            device.type_bytes(chunk);
            continue;
        }
        // The keys the chunk makes, each typed as a terminal sends it, a Ctrl+C among them last.
        for (char byte : chunk)
            decoder_feed(decoder, static_cast<std::uint8_t>(byte), keys);
        decoder_timeout(decoder, keys);
        while (!keys.empty())
            device.type_each({keys.pop()});
        if (keys.break_typed) device.type_each({BreakKey});
        keys.break_typed = false;
    }
    EmulatedTerminal viewer;
    device.on_frame = [&viewer](std::string_view frame) {
        viewer.feed(frame);
        fuzz_check(viewer.differences(Screen).empty(), "the terminal shows the model");
    };
    device.on_wait = [] { check_running_screen(); };

    RunOutcome outcome = run_scripted(device, directory.path());
    if (!outcome.ended) return 0;
    if (outcome.how == ProcessEnd::Restored) {
        fuzz_check(outcome.exit_code == 1, "a restored end is Alt+X and y, exit code 1");
        check_restored_screen();
    } else {
        fuzz_check(outcome.exit_code == 255, "a kept picture is Ctrl+C, exit code 255");
        check_running_screen();
    }
    fuzz_check(outcome.report.empty(), "no report without a theory file error");
    return 0;
}
