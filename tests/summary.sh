#!/usr/bin/env bash
# make test's last words: each build's passed, failed and skipped tests (from the ctest.log that
# make keeps in build/test-<build>), each fuzzer's runs (from build/fuzz/<target>.log), then the one
# line "N passed, N failed, N skipped", a fuzzer counting as one test. A test that skipped itself
# (ctest's "***Skipped", which ctest's own verdict counts among those that passed) is counted apart.
# A build or a fuzzer that left no result counts as one failure. Exits 1 when anything failed.
#   tests/summary.sh BUILD_ROOT BUILD... -- FUZZ_TARGET...
set -uo pipefail
root=$1
shift
builds=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    builds+=("$1")
    shift
done
[ $# -gt 0 ] && shift
passed=0
failed=0
skipped=0

echo
echo "== Summary"
for build in "${builds[@]}"; do
    log=$root/test-$build/ctest.log
    # ctest's verdict: "100% tests passed, 0 tests failed out of 475".
    counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' \
        "$log" 2>/dev/null | tail -n 1)
    if [ -z "$counts" ]; then
        printf '%-28s did not run to its end (see above)\n' "$build:"
        failed=$((failed + 1))
        continue
    fi
    read -r build_failed build_total <<<"$counts"
    # Listed after the verdict under "The following tests did not run:", as "<tab>12 - Name (Skipped)".
    build_skipped=$(awk '/^The following tests did not run:$/ { list = 1; next }
        list && /^[[:space:]]+[0-9]+ - .* \(Skipped\)$/ { n++; next }
        list && /^[[:space:]]+[0-9]+ - / { next }
        { list = 0 }
        END { print n + 0 }' "$log")
    build_passed=$((build_total - build_failed - build_skipped))
    printf '%-28s %d passed, %d failed, %d skipped\n' "$build:" "$build_passed" "$build_failed" \
        "$build_skipped"
    passed=$((passed + build_passed))
    failed=$((failed + build_failed))
    skipped=$((skipped + build_skipped))
done
for target in "$@"; do
    log=$root/fuzz/$target.log
    # libFuzzer's last words after a run without a crash: "Done 1234567 runs in 21 second(s)".
    done_line=$(grep -E '^Done [0-9]+ runs in [0-9]+ second' "$log" 2>/dev/null | tail -n 1)
    if [ -n "$done_line" ]; then
        read -r _ runs _ _ seconds _ <<<"$done_line"
        printf '%-28s %d runs in %d s, no failure\n' "fuzz $target:" "$runs" "$seconds"
        passed=$((passed + 1))
    else
        printf '%-28s failed (see %s)\n' "fuzz $target:" "$log"
        failed=$((failed + 1))
    fi
done
echo "$passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
