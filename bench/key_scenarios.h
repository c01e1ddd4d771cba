// The representative keys whose cost is measured, and the driver that runs the whole program
// through the scripted terminal around them: any number of times the measured key, with untimed
// keys in between that bring the program back to where the key can be typed again.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scripted_terminal.h"

struct KeyScenario {
    std::string_view name;
    std::vector<Key> lead_in;  // from start-up to the first place where `measured` is typed
    Key measured;
    std::vector<Key> between;   // after each measured key, back to where it is typed again
    int per_run = 0;            // measured keys in one run of the program; 0: no limit
    std::vector<Key> lead_out;  // after the last of a run, before the run is given up
};

// menu_move, digit_in_field, demonstration_repetition, theory_page_turn.
const std::vector<KeyScenario>& key_scenarios();
const KeyScenario* find_key_scenario(std::string_view name);

// Runs `scenario` (restarting the program whenever a run has had its `per_run` keys). Before each
// measured key `begin_key` is asked whether to go on; `end_key` is called once the program has
// handled it and rendered its frame, as it waits for the next key, with that frame's size.
void drive_key_scenario(const KeyScenario& scenario, const std::string& directory,
                        const std::function<bool()>& begin_key,
                        const std::function<void(std::size_t frame_bytes)>& end_key);

// A scratch directory holding the shipped theory file.
struct BenchDirectory {
    ScratchDirectory directory;
    BenchDirectory();
    const std::string& path() const { return directory.path(); }
};
