#!/usr/bin/env bash
# A fuzzing campaign on targets already built (scripts/run-fuzzers.sh builds them and runs this):
# the targets side by side for the given time, each from its committed seeds (fuzz/corpus/NAME),
# growing a working corpus in WORK_FOLDER/NAME and keeping every crash, leak, timeout or sanitizer
# report there as an artifact to reproduce with `TARGET_FOLDER/fuzz_NAME ARTIFACT`.
#
#   fuzz/campaign.sh SECONDS PROCESSES_PER_TARGET TARGET_FOLDER WORK_FOLDER TARGET...
#
# Exits non-zero when any target left an artifact.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=$1
jobs=$2
# Absolute: each target runs in its work folder.
bin=$(cd "$3" && pwd)
mkdir -p "$4"
works=$(cd "$4" && pwd)
shift 4
targets=("$@")

# intercept_tls_get_addr=0: as in the tests (CMakeLists.txt), or the leak check can die at exit.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/sanitizers/lsan.supp:print_suppressions=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen

pids=()
for target in "${targets[@]}"; do
    work=$works/$target
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$root/fuzz/corpus/$target/"* "$work/corpus/" 2>/dev/null || true
    echo "Fuzzing $target for $seconds s with $jobs processes; log: $work/log.txt"
    # Fork mode keeps going after a finding, so one campaign reports all of them.
    (cd "$work" && "$bin/fuzz_$target" -fork="$jobs" -ignore_crashes=1 \
        -ignore_timeouts=1 -ignore_ooms=1 -timeout=25 -rss_limit_mb=4096 \
        -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
        -print_final_stats=1 "$work/corpus" > "$work/log.txt" 2>&1) &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

found=0
for target in "${targets[@]}"; do
    work=$works/$target
    artifacts=$(find "$work/artifacts" -type f | wc -l)
    runs=$(grep -Eo '^#[0-9]+' "$work/log.txt" | tail -n 1 || true)
    echo "$target: ${runs:-#0} executions, $artifacts artifacts"
    [ "$artifacts" -gt 0 ] && found=1 && find "$work/artifacts" -type f
done
exit $found
