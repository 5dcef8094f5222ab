#!/usr/bin/env bash
# Ctrl+C ends a fuzzing campaign at once: the terminal's SIGINT to the campaign's process group
# ends every target and every job a target runs, and the summary still follows, with the
# executions the campaign made and no finding for the job that was interrupted.
#
#   fuzz/check-campaign-stop.sh TARGET_FOLDER (with fuzz_chatmarkup)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=$1
work=$(mktemp -d)
out=$work/out.txt
log=$work/runs/chatmarkup/log.txt
pid=

# The campaign's processes all name the work folder in their command lines (target, its jobs and
# the shells that start them).
campaign_processes() { pgrep -f -- "$work/" || true; }

cleanup() {
    if [ -n "$pid" ]; then
        kill -KILL -- -"$pid" 2>/dev/null || true
    fi
    local left
    for left in $(campaign_processes); do kill -KILL "$left" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    echo "--- campaign output:"
    cat "$out"
    echo "--- target log (tail):"
    tail -n 20 "$log" 2>/dev/null || true
    exit 1
}

. "$here/stop-waits.sh"

# As a terminal starts a command: a process group of its own, SIGINT not ignored (a background
# command of a script ignores it). libFuzzer's temporary folders go into the work folder.
mkdir "$work/tmp"
TMPDIR=$work/tmp setsid env --default-signal=INT \
    "$here/campaign.sh" 300 2 "$bin" "$work/runs" chatmarkup >"$out" 2>&1 &
pid=$!

# Interrupted once a job fuzzes: the executions to show are then those of the running jobs, or of
# a job that has just ended. The bound is that of a sanitizer build on a busy machine; the wait
# ends with the event.
fuzzing() { grep -qs INITED "$work"/tmp/*/*.log || ended "$pid"; }
wait_for 120 fuzzing || fail "no job of the campaign fuzzed within 120 s"
ended "$pid" && fail "the campaign ended before the interrupt"

kill -INT -- -"$pid"
wait_for 30 ended "$pid" || fail "Ctrl+C did not end the campaign within 30 s"
status=0
wait "$pid" || status=$?
pid=
left=$(campaign_processes)
[ -z "$left" ] || fail "processes of the campaign outlived it: $(ps -o pid=,args= -p "${left//$'\n'/,}")"
[ "$status" -eq 130 ] || fail "the campaign ended with status $status, not as interrupted (130)"

summary=$(grep -E '^chatmarkup: #[0-9]+ executions, [0-9]+ artifacts$' "$out") \
    || fail "no summary after Ctrl+C"
runs=$(sed -E 's/^chatmarkup: #([0-9]+) .*/\1/' <<<"$summary")
merged=$(grep -Eo '^#[0-9]+' "$log" | tail -n 1 | tr -d '#' || true)
if [ "$runs" -eq 0 ] || [ "$runs" -lt "${merged:-0}" ]; then
    fail "the summary shows $runs executions; the jobs the target merged made ${merged:-0}"
fi
if [[ $summary != *" 0 artifacts" ]] || [ -n "$(ls -A "$work/runs/chatmarkup/artifacts")" ]; then
    fail "the interrupted job left an artifact: $summary"
fi
[ -z "$(ls -A "$work/tmp")" ] || fail "libFuzzer's temporary folders were left: $(ls "$work/tmp")"
echo "PASS: Ctrl+C ended the campaign and its jobs: $summary"
