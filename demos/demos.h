// The five addressing demonstrations, each run by the menu's dispatch.
#pragma once

#include <cstdint>
#include <string_view>

void run_direct_demo();
void run_indirect_demo();
void run_indexed_demo();
void run_combination_demo();
void run_relative_indexed_demo();

// The demonstration the menu runs: its item (1 for the first) and its caption (code page 866), by
// which it names itself in what it says of its screens. The menu's dispatch sets it.
struct RunningDemonstration {
    std::uint8_t item = 0;
    std::string_view caption;
};
extern RunningDemonstration RunningDemo;
