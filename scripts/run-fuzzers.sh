#!/usr/bin/env bash
# Fuzzing campaigns: builds the fuzz targets with coverage instrumentation of the whole library
# (clang 14, AddressSanitizer and UndefinedBehaviorSanitizer), then runs the chosen targets side
# by side for the given time. Each target starts from its committed seeds (fuzz/corpus/NAME) and
# grows a working corpus in the build folder; every crash, leak, timeout or sanitizer report is
# kept there as an artifact to reproduce with `BUILD/fuzz/fuzz_NAME ARTIFACT`.
#
#   scripts/run-fuzzers.sh [-t SECONDS] [-j PROCESSES_PER_TARGET] [TARGET...]
#
# Defaults: 600 seconds, 2 processes per target, every target. Exits non-zero when any target
# left an artifact.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/deps.sh"
tiralo_install_packages "${TIRALO_BUILD_PACKAGES[@]}"

seconds=600
jobs=2
while getopts "t:j:" option; do
    case $option in
    t) seconds=$OPTARG ;;
    j) jobs=$OPTARG ;;
    *) echo "usage: $0 [-t SECONDS] [-j PROCESSES_PER_TARGET] [TARGET...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

build=${TIRALO_FUZZ_BUILD_DIR:-$root/build-fuzz}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
    -DTIRALO_SANITIZE=ON -DTIRALO_FUZZ=ON -DTIRALO_FUZZ_COVERAGE=ON >/dev/null
mapfile -t all < "$build/fuzz/targets.txt"
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
cmake --build "$build" -j "$(nproc)" --target "${targets[@]/#/fuzz_}"

# intercept_tls_get_addr=0: as in the tests (CMakeLists.txt), or the leak check can die at exit.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:halt_on_error=1:intercept_tls_get_addr=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$root/sanitizers/lsan.supp:print_suppressions=0
export LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=offscreen

pids=()
for target in "${targets[@]}"; do
    work=$build/fuzz-work/$target
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$root/fuzz/corpus/$target/"* "$work/corpus/" 2>/dev/null || true
    echo "Fuzzing $target for $seconds s with $jobs processes; log: $work/log.txt"
    # Fork mode keeps going after a finding, so one campaign reports all of them.
    (cd "$work" && "$build/fuzz/fuzz_$target" -fork="$jobs" -ignore_crashes=1 \
        -ignore_timeouts=1 -ignore_ooms=1 -timeout=25 -rss_limit_mb=4096 \
        -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
        -print_final_stats=1 "$work/corpus" > "$work/log.txt" 2>&1) &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

found=0
for target in "${targets[@]}"; do
    work=$build/fuzz-work/$target
    artifacts=$(find "$work/artifacts" -type f | wc -l)
    runs=$(grep -Eo '^#[0-9]+' "$work/log.txt" | tail -n 1 || true)
    echo "$target: ${runs:-#0} executions, $artifacts artifacts"
    [ "$artifacts" -gt 0 ] && found=1 && find "$work/artifacts" -type f
done
exit $found
