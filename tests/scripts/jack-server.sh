# A private JACK server for a test, on the dummy driver (no sound card, no
# realtime rights needed). Source this file, then:
#   start_jack_server NAME   starts it and waits until clients can reach it; every
#                            JACK client the test starts afterwards uses it
#   stop_jack_server         stops it (safe to call twice, or when none started)
# It runs at 48 kHz in periods of jack_server_period frames.

jack_server_period=256

start_jack_server() {
    export JACK_DEFAULT_SERVER=$1
    # A client must never start a server of its own when this one is not there.
    export JACK_NO_START_SERVER=1
    export JACK_NO_AUDIO_RESERVATION=1
    jack_server_log=$(mktemp)
    jackd --no-realtime --name "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p "$jack_server_period" >"$jack_server_log" 2>&1 &
    jack_server_pid=$!
    local _
    for _ in $(seq 1 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$jack_server_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the JACK server $JACK_DEFAULT_SERVER did not answer within 10 s:"
    cat "$jack_server_log"
    return 1
}

stop_jack_server() {
    if [[ -n "${jack_server_pid:-}" ]]; then
        kill -TERM "$jack_server_pid" 2>/dev/null || true
        wait "$jack_server_pid" 2>/dev/null || true
        jack_server_pid=""
    fi
    if [[ -n "${jack_server_log:-}" ]]; then
        rm -f "$jack_server_log"
        jack_server_log=""
    fi
}
