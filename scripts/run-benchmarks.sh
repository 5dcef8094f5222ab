#!/usr/bin/env bash
# Builds the benchmarks optimised and runs them under the console client's logging; the run ends
# with each benchmark's ratio to its baseline of the same run and the verdict on every target.
# Arguments go to Google Benchmark (for example --benchmark_filter='WorldStream|CopyBytes').
# Exits non-zero when a target is missed, or when a target's benchmark was selected but it or its
# baseline did not run or failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/bench-build.sh"
tiralo_build_bench_target tiralo-bench
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 LC_ALL=C.UTF-8
exec "$build/bench/tiralo-bench" "$@"
