#!/usr/bin/env bash
# Fuzzing campaigns: builds the fuzz targets with coverage instrumentation of the whole library
# (clang 14, AddressSanitizer and UndefinedBehaviorSanitizer), then runs the chosen targets side
# by side for the given time (fuzz/campaign.sh). Each target starts from its committed seeds
# (fuzz/corpus/NAME) and grows a working corpus in BUILD/fuzz-work/NAME; every crash, leak,
# timeout or sanitizer report is kept there as an artifact to reproduce with
# `BUILD/fuzz/fuzz_NAME ARTIFACT`.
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

exec "$root/fuzz/campaign.sh" "$seconds" "$jobs" "$build/fuzz" "$build/fuzz-work" "${targets[@]}"
