#!/usr/bin/env bash
# A running fuzz target ends on SIGINT and on SIGTERM with libFuzzer's own report and final
# statistics, as a campaign's stop ends each job (fuzz/campaign.sh). libFuzzer leaves a signal
# alone when something took it before main(), so nothing the targets link may.
#
#   fuzz/check-stop.sh FUZZ_TARGET SEED_CORPUS
set -euo pipefail
target=$1
seeds=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/stop-waits.sh"

status=0
for signal in INT TERM; do
    mkdir -p "$work/$signal"
    cp "$seeds"/* "$work/$signal/"
    log=$work/$signal.log
    "$target" -print_final_stats=1 "$work/$signal" >"$log" 2>&1 &
    pid=$!
    # Once it fuzzes, libFuzzer's handlers are set: an earlier signal would meet none. The
    # bounds are those of a sanitizer build on a busy machine; the waits end with the event.
    if ! wait_for 120 grep -q INITED "$log"; then
        kill -KILL "$pid" 2>/dev/null || true
        echo "FAIL: $target did not start fuzzing within 120 s"
        cat "$log"
        exit 1
    fi
    kill -"$signal" "$pid"
    # What a campaign's stop takes from an interrupted job is its report. After it libFuzzer's
    # handler removes its fork folder, allocating inside the signal handler: where the signal
    # came while the sanitizer's allocator held its lock (about one signal in twenty on a busy
    # machine), the target never ends, and is killed as the campaign kills it.
    if ! wait_for 30 grep -q "stat::peak_rss_mb" "$log"; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
        echo "FAIL: SIG$signal did not bring libFuzzer's report from $target within 30 s:"
        tail -n 20 "$log"
        status=1
        continue
    fi
    how="ended $target"
    if ! wait_for 10 ended "$pid"; then
        kill -KILL "$pid" 2>/dev/null || true
        how="stopped $target, killed when stuck in libFuzzer's clean-up,"
    fi
    wait "$pid" 2>/dev/null || true
    if grep -q "run interrupted" "$log" && grep -q "stat::number_of_executed_units" "$log"; then
        echo "PASS: SIG$signal $how with libFuzzer's report"
    else
        echo "FAIL: SIG$signal ended $target without libFuzzer's report:"
        tail -n 20 "$log"
        status=1
    fi
done
exit $status
