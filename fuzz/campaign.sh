#!/usr/bin/env bash
# A fuzzing campaign on targets already built (scripts/run-fuzzers.sh builds them and runs this):
# the targets side by side for the given time, each from its committed seeds (fuzz/corpus/NAME),
# growing a working corpus in WORK_FOLDER/NAME and keeping every crash, leak, timeout or sanitizer
# report there as an artifact to reproduce with `TARGET_FOLDER/fuzz_NAME ARTIFACT`.
#
#   fuzz/campaign.sh SECONDS PROCESSES_PER_TARGET TARGET_FOLDER WORK_FOLDER TARGET...
#
# Exits non-zero when any target left an artifact. Ctrl+C (or SIGTERM, or a hang-up) ends every
# target and its jobs at once; the summary follows, and the script then ends by that signal.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=$1
jobs=$2
# The stop below ends targets in fork mode.
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
    echo "$0: the processes per target must be 1 or more, not '$jobs'" >&2
    exit 2
fi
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

# What follows reads /proc itself, not through ps: the machine is busy while a campaign runs, and
# a stop must not wait on a process per look.

# Whether the process has a handler for SIGINT: libFuzzer sets its own once past its start.
catches_int() {
    local key value
    while read -r key value; do
        [ "$key" = SigCgt: ] && return $(((16#$value & 2) == 0))
    done <"/proc/$1/status"
    return 1
}

# Sets `others` to the live processes of the session that a target leads, the target aside: its
# jobs, the shells that run them, its symbolizer.
find_others() {
    local file stat rest
    others=()
    for file in /proc/[0-9]*/stat; do
        { read -r stat <"$file"; } || continue
        # pid (comm) state ppid pgrp session ...; comm may hold anything.
        rest=${stat##*) }
        [ "${rest%% *}" != Z ] || continue
        rest=${rest#* * * }
        [ "${rest%% *}" = "$1" ] && [ "${stat%% *}" != "$1" ] && others+=("${stat%% *}")
    done
    return 0
}

# libFuzzer's folder of a target's jobs: their corpora and logs until the target merges them.
jobs_folder() { echo "${TMPDIR:-/tmp}/libFuzzerTemp.FuzzWithFork$1.dir"; }

# Ends every target with its jobs, and keeps what they did. A target in fork mode runs each job
# through system(), so it ignores SIGINT while a job runs; the job takes SIGINT, but the target
# then counts it as a crash (or, when the job was still starting and dies of it, fuzzes on); on
# SIGTERM the target reports its own statistics, all 0 in fork mode, and leaves its jobs running.
# So each target is held first, and held it neither takes in a job that ends, nor starts one, nor
# removes a job's log. Its jobs are interrupted and write their final statistics into their logs;
# those of every job the target has not merged go into the target's log. A job still starting has
# nothing to tell and is killed. Then the target is killed: its own interrupt would merge nothing
# more either.
stop_targets() {
    local i pid member log job number stats unmerged others rest
    local -A interrupted_jobs=()
    for pid in "${pids[@]}"; do kill -STOP "$pid" || true; done
    # An interrupted job ends in a moment. One that does not by then is busy with something else
    # that holds the signal back (the leak check as it exits, which stops it under ptrace), and
    # is killed.
    local deadline=$((SECONDS + 3))
    while :; do
        rest=()
        for pid in "${pids[@]}"; do
            find_others "$pid"
            rest+=("${others[@]}")
        done
        [ ${#rest[@]} -eq 0 ] && break
        for member in "${rest[@]}"; do
            if [ "$SECONDS" -ge "$deadline" ] || ! catches_int "$member"; then
                kill -KILL "$member" || true
            elif [ -z "${interrupted_jobs[$member]:-}" ]; then
                kill -INT "$member" || true
                interrupted_jobs[$member]=1
            fi
        done
        sleep 0.1
    done
    for i in "${!pids[@]}"; do
        pid=${pids[$i]}
        log=$works/${targets[$i]}/log.txt
        unmerged=
        for job in "$(jobs_folder "$pid")"/*.log; do
            [ -f "$job" ] || continue
            number=$(basename "$job" .log)
            # A job whose line the target printed is merged, its executions counted there.
            grep -q "job: $number " "$log" && continue
            stats=$(grep -E '^==[0-9]+== libFuzzer: run interrupted|^stat::' "$job" || true)
            [ -z "$stats" ] || unmerged+="INFO: job $number, not merged as the campaign stopped:"$'\n'"$stats"$'\n'
        done
        printf '%s' "$unmerged" >>"$log"
        kill -KILL "$pid" || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" || true
        rm -rf "$(jobs_folder "$pid")"
    done
}

# Set before any target starts: from then on, a signal to this script must end them.
interrupted=
trap 'interrupted=INT' INT
trap 'interrupted=TERM' TERM
trap 'interrupted=HUP' HUP

pids=()
for target in "${targets[@]}"; do
    work=$works/$target
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -n "$root/fuzz/corpus/$target/"* "$work/corpus/" 2>/dev/null || true
    echo "Fuzzing $target for $seconds s with $jobs processes; log: $work/log.txt"
    # Fork mode keeps going after a finding, so one campaign reports all of them. A session of
    # its own (the target's pid names it): the terminal's signals reach this script only, which
    # ends the target and its jobs as above.
    (cd "$work" && exec setsid "$bin/fuzz_$target" -fork="$jobs" -ignore_crashes=1 \
        -ignore_timeouts=1 -ignore_ooms=1 -timeout=25 -rss_limit_mb=4096 \
        -max_total_time="$seconds" -artifact_prefix="$work/artifacts/" \
        -print_final_stats=1 "$work/corpus" > "$work/log.txt" 2>&1) &
    pids+=($!)
done
# Returns early when a trapped signal comes.
[ -n "$interrupted" ] || wait || true
# Quiet: processes end as it looks at them, and bash would report each target it kills.
[ -z "$interrupted" ] || stop_targets 2>/dev/null

found=0
for target in "${targets[@]}"; do
    work=$works/$target
    artifacts=$(find "$work/artifacts" -type f | wc -l)
    # The target's last line counts the executions of the jobs it merged; the final statistics
    # of the jobs interrupted by a stop count theirs.
    runs=$(awk '/^#[0-9]+/ { merged = substr($1, 2) + 0 }
                /^stat::number_of_executed_units:/ { interrupted += $2 }
                END { print merged + interrupted }' "$work/log.txt")
    echo "$target: #$runs executions, $artifacts artifacts"
    [ "$artifacts" -gt 0 ] && found=1 && find "$work/artifacts" -type f
done
if [ -n "$interrupted" ]; then
    # As the signal's default would have ended it, so that whoever ran it stops too.
    trap - "$interrupted"
    kill -s "$interrupted" $$
fi
exit $found
