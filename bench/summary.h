// The one summary table of a benchmark run: each program appends its figures (figure, value,
// unit) to the file named by ADDRMODES_BENCH_SUMMARY, and bench/run_benchmarks.sh prints them.
#pragma once

#include <string_view>

void add_summary(std::string_view figure, double value, std::string_view unit, int decimals = 0);
