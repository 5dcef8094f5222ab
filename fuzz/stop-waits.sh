# What the stop checks share (sourced): waits on a process's end, polled.

# Polls until the command succeeds, at most the given seconds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Gone, or a child that has ended and is not yet waited for.
ended() {
    local state
    state=$(ps -o stat= -p "$1") || return 0
    [[ $state == Z* ]]
}
