// The one summary table of a benchmark run: each program appends its figures (figure, value,
// unit, and where there is one the peer it is measured against with the peer's value) to the file
// named by ADDRMODES_BENCH_SUMMARY, and bench/run_benchmarks.sh prints them with the ratio.
#pragma once

#include <string_view>

void add_summary(std::string_view figure, double value, std::string_view unit, int decimals = 0);

// A figure beside its peer: the table shows both and value / peer.
void add_summary(std::string_view figure, double value, std::string_view unit, int decimals,
                 std::string_view peer, double peer_value);
