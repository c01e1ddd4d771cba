#!/usr/bin/env bash
# Instructions per key for each key scenario, counted by callgrind (for machines where perf has no
# hardware counters). Usage: instructions_per_key.sh PATH/TO/key_instructions [COUNT]
set -euo pipefail
driver=$1
count=${2:-200}
if ! command -v valgrind >/dev/null; then
    echo "valgrind is not installed: no instruction counts (apt-get install valgrind)" >&2
    exit 0
fi
summary() {
    if [ -n "${ADDRMODES_BENCH_SUMMARY:-}" ]; then printf '%s\t%s\t%s\n' "$1" "$2" "$3" >> "$ADDRMODES_BENCH_SUMMARY"; fi
}
for scenario in menu_move digit_in_field demonstration_repetition theory_page_turn; do
    log=$(mktemp)
    valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=/dev/null \
        "$driver" "$scenario" "$count" > /dev/null 2> "$log"
    collected=$(sed -n 's/^==[0-9]*== Collected : \([0-9]*\).*/\1/p' "$log")
    rm -f "$log"
    per_key=$((collected / count))
    printf '%-26s %10d instructions per key (%d keys)\n' "$scenario" "$per_key" "$count"
    summary "instructions per key, $scenario" "$per_key" "instructions"
done
