#!/usr/bin/env bash
# Builds the graphical program optimised and measures its start-up to the first frame of its
# window, and its resident memory once idle, beside a minimal Qt Quick window (the median of
# several runs of each, on an X display of its own). Arguments: [--runs N] (default 7). Exits
# non-zero when the start-up is not within twice the baseline.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/bench-build.sh"
tiralo_build_bench_target tiralo-startup-bench
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8
unset QT_QUICK_BACKEND
exec "$root/tests/support/with-display.sh" "$build/bench/tiralo-startup-bench" "$@"
