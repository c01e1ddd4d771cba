#include "bench/key_scenarios.h"

#include <deque>
#include <filesystem>
#include <stdexcept>

#include "shell/startup.h"

namespace {

const Key Space = ch(' ');
const std::vector<Key> ToTheMenu = {Space, Space, Space, Space};

std::vector<Key> joined(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Item 1 (direct addressing) with its one code field filled in: the result is shown.
const std::vector<Key> FillCode = {ch('1'), ch('0'), ch('1'), Enter};

}  // namespace

const std::vector<KeyScenario>& key_scenarios() {
    static const std::vector<KeyScenario> scenarios = {
        // Down in the menu: two captions redrawn, the selection bar moved.
        {"menu_move", ToTheMenu, Down, {}, 0, {}},
        // A digit in the first demonstration's code field, then Backspace (untimed) takes it back.
        {"digit_in_field", joined(ToTheMenu, {Enter}), ch('1'), {Backspace}, 0, {}},
        // The key after a result: the whole window cleared and drawn again with new memory cells;
        // the code is typed again (untimed) to come back to the result.
        {"demonstration_repetition",
         joined(joined(ToTheMenu, {Enter}), FillCode),
         Space,
         FillCode,
         0,
         {}},
        // Theory page 1 to 2 and 2 to 3; page 3 is left for the menu (untimed) so that the theory
        // file is closed before the run is given up and the program started again.
        {"theory_page_turn", {Space}, Space, {}, 2, {Space}},
    };
    return scenarios;
}

const KeyScenario* find_key_scenario(std::string_view name) {
    for (const KeyScenario& scenario : key_scenarios())
        if (scenario.name == name) return &scenario;
    return nullptr;
}

void drive_key_scenario(const KeyScenario& scenario, const std::string& directory,
                        const std::function<bool()>& begin_key,
                        const std::function<void(std::size_t frame_bytes)>& end_key) {
    bool finished = false;
    while (!finished) {
        ScriptedTerminal device;
        std::size_t last_frame = 0;
        device.on_frame = [&](std::string_view frame) { last_frame = frame.size(); };
        std::deque<Key> planned(scenario.lead_in.begin(), scenario.lead_in.end());
        bool measuring = false;
        int measured_in_run = 0;
        device.on_wait = [&] {
            if (measuring) {
                end_key(last_frame);
                measuring = false;
                ++measured_in_run;
                planned.insert(planned.end(), scenario.between.begin(), scenario.between.end());
                if (scenario.per_run > 0 && measured_in_run == scenario.per_run) {
                    planned.insert(planned.end(), scenario.lead_out.begin(),
                                   scenario.lead_out.end());
                }
            }
            if (!planned.empty()) {
                device.type({planned.front()});
                planned.pop_front();
                return;
            }
            // Nothing typed: the program waits with an empty script and the run ends.
            if (scenario.per_run > 0 && measured_in_run == scenario.per_run) return;
            if (!begin_key()) {
                finished = true;
                return;
            }
            device.type({scenario.measured});
            measuring = true;
        };
        RunOutcome outcome = run_scripted(device, directory);
        if (outcome.ended) throw std::runtime_error("the program ended in a key scenario");
    }
}

BenchDirectory::BenchDirectory() {
    std::string text = read_file(ADDRMODES_SOURCE_DIR "/data/wm.h");
    if (text.empty()) throw std::runtime_error("cannot read the shipped theory file data/wm.h");
    directory.write_file("wm.h", text);
}
