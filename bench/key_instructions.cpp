// Instructions per key, for a machine without hardware counters: runs one key scenario a given
// number of times with callgrind's collection switched on only while the measured key is handled
// (from its arrival to the next wait, its frame rendered). Run it under
//   valgrind --tool=callgrind --collect-atstart=no key_instructions SCENARIO COUNT
// and divide the instructions collected by COUNT (bench/instructions_per_key.sh does).
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/key_scenarios.h"

int main(int argc, char** argv) {
    const KeyScenario* scenario = argc == 3 ? find_key_scenario(argv[1]) : nullptr;
    int count = argc == 3 ? std::atoi(argv[2]) : 0;
    if (scenario == nullptr || count < 1) {
        std::fprintf(stderr, "usage: key_instructions SCENARIO COUNT; scenarios:");
        for (const KeyScenario& s : key_scenarios())
            std::fprintf(stderr, " %.*s", static_cast<int>(s.name.size()), s.name.data());
        std::fprintf(stderr, "\n");
        return 2;
    }
    BenchDirectory directory;
    int done = 0;
    drive_key_scenario(
        *scenario, directory.path(),
        [&] {
            if (done == count) return false;
            CALLGRIND_TOGGLE_COLLECT;
            return true;
        },
        [&](std::size_t) {
            CALLGRIND_TOGGLE_COLLECT;
            ++done;
        });
    std::printf("%d keys\n", done);
}
