#!/usr/bin/env bash
# Runs every benchmark from a build directory configured with -DADDRMODES_BENCH=ON and a web build
# (make bench makes both), and prints one summary table at the end.
# Usage: bench/run_benchmarks.sh [BUILD_DIR [WEB_DIR]]  (build/bench, build/web)
# Environment: ADDRMODES_IDLE_SECONDS (30), ADDRMODES_STARTUP_RUNS (21), ADDRMODES_PTY_KEYS (2000,
# menu keys timed through the pseudo-terminal per program), ADDRMODES_KEY_COUNT (1000, keys counted
# under callgrind per scenario), ADDRMODES_PAGE_LOADS (11, fresh loads of each page in each form),
# ADDRMODES_PAGE_BURSTS (7, bursts of typed input of each size).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build/bench}
web=${2:-build/web}
programs=$build/bench
export ADDRMODES_IDLE_SECONDS=${ADDRMODES_IDLE_SECONDS:-30}
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
export ADDRMODES_BENCH_SUMMARY=$summary

echo "== Machine"
echo "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(nproc) CPUs; $(uname -sr)"
echo "commit $(git -C "$here" rev-parse --short HEAD 2>/dev/null || echo unknown)"

echo
echo "== 1. Decoded keys to a string, no terminal (from the key's arrival to the next wait, its frame rendered)"
"$programs/key_cost_bench" --benchmark_color=false
echo
echo "Instructions per key, counted by callgrind (hardware counters: $(perf stat -x, -e instructions true 2>&1 >/dev/null | grep -q 'not supported' && echo 'not supported here' || echo 'not used, callgrind isolates the key'))"
"$here/instructions_per_key.sh" "$programs/key_instructions" "${ADDRMODES_KEY_COUNT:-1000}"

echo
echo "== 2. Bytes per frame"
"$programs/bytes_per_frame"

echo
echo "== 3-6. The program in a pseudo-terminal beside the ncurses menu program and the C floor: start-up, a menu key, idle, huge theory file"
"$programs/terminal_runs" startup keys idle huge

echo
echo "== 7. The page beside its floor page in headless Chromium: navigation to the first frame, served and from disk; throttled; a menu key"
if [ -f "$web/addrmodes.wasm" ]; then
    node "$here/page_load.mjs" "$web" "$build/addrmodes"
else
    echo "no web build in $web (make web): the page is left out"
fi

echo
echo "== 8. The page's typed input in headless Chromium: a burst of 8 MiB beside one of 1 MiB"
if [ -f "$web/addrmodes.wasm" ]; then
    node "$here/page_input.mjs" "$web"
else
    echo "no web build in $web (make web): the page is left out"
fi

echo
echo "== Summary"
printf '%-68s %10s %-12s  %-14s %10s %6s\n' figure value unit peer "peer value" ratio
awk -F'\t' '{ printf "%-68s %10s %-12s  %-14s %10s %6s\n", $1, $2, $3, $4, $5, $6 }' "$summary"
