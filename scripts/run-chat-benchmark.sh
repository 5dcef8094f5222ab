#!/usr/bin/env bash
# Builds the chat benchmark optimised and measures received chat lines shown in the chat form
# beside a bare ListModel: time per line over the first 1,000 and the next 9,000 lines, and the
# resident memory (the median of several runs of each, each a process on an X display of its
# own). Arguments: [--runs N] (default 3). Exits non-zero when a target is missed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/scripts/bench-build.sh"
tiralo_build_bench_target tiralo-chatlist-bench
export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8 no_proxy=127.0.0.1,localhost
unset QT_QUICK_BACKEND
exec "$root/tests/support/with-display.sh" "$build/bench/tiralo-chatlist-bench" "$@"
