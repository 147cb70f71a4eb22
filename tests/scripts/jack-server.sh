# Sourced by the tests that need JACK: a private JACK server with the dummy driver
# (no sound card), on a server name of its own so that it never meets a user's server.
#   start_jack_server NAME   starts it, exports JACK_DEFAULT_SERVER, returns once clients can connect
#   stop_jack_server         stops it

start_jack_server() {
    export JACK_DEFAULT_SERVER=$1
    # Clients must never start a server of their own when this one is missing.
    export JACK_NO_START_SERVER=1
    jack_server_log=$(mktemp)
    jackd --no-realtime --name "$1" -d dummy -r 48000 -p 256 >"$jack_server_log" 2>&1 &
    jack_server_pid=$!
    for _ in $(seq 1 100); do
        jack_lsp >/dev/null 2>&1 && return 0
        kill -0 "$jack_server_pid" 2>/dev/null || break
        sleep 0.1
    done
    echo "the JACK server $1 did not start:"
    cat "$jack_server_log"
    return 1
}

stop_jack_server() {
    [[ -n "${jack_server_pid:-}" ]] || return 0
    kill "$jack_server_pid" 2>/dev/null || true
    wait "$jack_server_pid" 2>/dev/null || true
    rm -f "$jack_server_log"
    jack_server_pid=""
}
